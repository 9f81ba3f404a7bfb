// zepdevice on a temporary device folder: create, boot, status, run and stop, and clear messages
// for a missing or damaged device. Whatever a boot started is ended when the test ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/device_programs.h"

namespace {

namespace fs = std::filesystem;
using Result = zep::testing::ProgramResult;
using zep::testing::slurp;

// Tests zepdevice through the shared device-program fixture, with dir_ as the device folder and
// root_ as the place for files outside it.
class ZepDevice : public zep::testing::DeviceProgramsTest {
 protected:
  ZepDevice() : DeviceProgramsTest("zepdevice") {}

  // Runs zepdevice --device DIR ARGS and collects what it printed.
  Result run(std::vector<std::string> args) {
    // Every run in this fixture is a zepdevice run against dir_.
    return DeviceProgramsTest::run("zepdevice", std::move(args));
  }
};

TEST_F(ZepDevice, CreateBootStatusRunStop) {
  Result r = run({"create"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Device programs appear as symlinks under their .exe names, while host tools and test binaries
  // stay out of fs/Windows.
  EXPECT_TRUE(fs::is_symlink(dir_ / "fs" / "Windows" / "zepsupp.exe"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "fs" / "Windows" / "zepWLANon.exe"));
  EXPECT_FALSE(fs::exists(dir_ / "fs" / "Windows" / "zepdevice.exe")) << "a host tool";
  EXPECT_FALSE(fs::exists(dir_ / "fs" / "Windows" / "zepdevice_mptest.exe"));
  for (const char* store : {"MY", "Root", "CA"}) EXPECT_TRUE(fs::is_empty(dir_ / "certs" / store));
  // A plain second create fails with 1. With --if-missing, the existing sound device is kept and
  // the exit code is 0.
  EXPECT_EQ(run({"create"}).exitCode, 1) << "a second create keeps the device";
  EXPECT_EQ(run({"create", "--if-missing"}).exitCode, 0);

  // A leftover subfolder in run/ that boot must remove.
  fs::create_directories(dir_ / "run" / "old");
  r = run({"boot"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("started the supplicant zepsupp.exe"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("suppRunning 1"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "run" / "old")) << "boot empties run/";
  EXPECT_EQ(run({"boot"}).exitCode, 1) << "booting a running device";

  r = run({"status"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("zepsupp.exe"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("running"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("suppRunning 1"), std::string::npos) << r.output;
  // The built programs' own version stamps, read through the library.
  EXPECT_NE(r.output.find("components: Supplicant 3.5.0.20, KAV 3.5.0.20, Radio On 3.5.0.20, "
                          "Radio Off 3.5.0.20"),
            std::string::npos)
      << r.output;

  // The expected exit code of the radio-on program follows whether run/dev/SSI1 exists: 0 when it
  // does, 1 when it does not.
  EXPECT_EQ(run({"run", "\\Windows\\zepWLANon.exe"}).exitCode,
            fs::exists(dir_ / "run" / "dev" / "SSI1") ? 0 : 1);
  r = run({"run", "nothere.exe"});
  // 127 is what run returns when the program cannot be started.
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_NE(r.output.find("no such program"), std::string::npos) << r.output;

  r = run({"stop"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("stopped zepsupp.exe"), std::string::npos) << r.output;
  r = run({"status"});
  // After stop, the supplicant flag reads 0 again.
  EXPECT_NE(r.output.find("suppRunning 0"), std::string::npos) << r.output;
}

TEST_F(ZepDevice, MissingOrDamagedDevicesAreNamed) {
  // Before create the folder does not exist, and each command must name it.
  for (const char* command : {"boot", "status", "show"}) {
    const Result r = run({command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.output.find("no device folder " + dir_.string()), std::string::npos) << r.output;
  }
  ASSERT_EQ(run({"create"}).exitCode, 0);
  // A malformed description: each command must report where the damage is, not just fail.
  std::ofstream(dir_ / "device.json") << "{\"os\": {\"major\": 6,,}";
  for (const char* command : {"boot", "status", "show"}) {
    const Result r = run({command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.output.find("device.json is damaged at byte 20"), std::string::npos) << r.output;
  }
  // Without registry.db the folder no longer counts as a device, even though device.json remains.
  fs::remove(dir_ / "registry.db");
  const Result r = run({"boot"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find(dir_.string() + " is not a device (registry.db missing"),
            std::string::npos)
      << r.output;

  std::ofstream(root_ / "bad.json") << "[1, 2";
  // The folder is removed so that create gets as far as loading the unterminated array in
  // bad.json.
  fs::remove_all(dir_);
  const Result from = run({"create", "--from", (root_ / "bad.json").string()});
  EXPECT_EQ(from.exitCode, 1);
  EXPECT_NE(from.output.find("bad.json is damaged"), std::string::npos) << from.output;
}

}  // namespace
