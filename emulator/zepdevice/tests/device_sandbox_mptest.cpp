// Every program on a device folder as a user (or an attacker) would meet it: only zepdevice makes
// devices, a damaged registry stops every program before it reads or writes anything, device
// paths never lead out of the device, a folder given for a file gets a clear error, and what the
// programs make is their owner's alone. Whatever a boot started is ended when the test ends.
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

class DeviceSandbox : public zep::testing::DeviceProgramsTest {
 protected:
  DeviceSandbox() : DeviceProgramsTest("sandbox") {}

  void create() { ASSERT_EQ(run("zepdevice", {"create"}).exitCode, 0); }
};

TEST_F(DeviceSandbox, WritingThroughADevicePathNeverLeavesTheDevice) {
  create();
  const fs::path program = binDir() / "zepsupp";
  const std::string before = slurp(program);
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  fs::create_symlink(outside / "planted.zep", dir_ / "fs" / "Temp" / "planted.zep");
  fs::create_symlink(outside, dir_ / "fs" / "Linked");
  for (const char* path : {"\\Windows\\zepsupp.exe", "\\windows\\ZEPSUPP.EXE",
                           "\\Temp\\planted.zep", "\\Linked\\new.zep"}) {
    SCOPED_TRACE(path);
    const Result r = run("zepcfg", {"export", path});
    EXPECT_EQ(r.exitCode, 1) << r.output;
  }
  EXPECT_EQ(slurp(program), before) << "the built program was overwritten";
  EXPECT_TRUE(fs::is_empty(outside));
  // The programs themselves still start through their links.
  EXPECT_EQ(run("zepdevice", {"run", "zepWLANoff.exe"}).exitCode, 1) << "no driver runs";
  const Result exported = run("zepcfg", {"export", "\\Temp\\mine.zep"});
  EXPECT_EQ(exported.exitCode, 0) << exported.output;
}

TEST_F(DeviceSandbox, OnlyZepdeviceMakesDevices) {
  const fs::path empty = root_ / "empty";
  fs::create_directories(empty);
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"zepcfg", {"list"}},
      {"zepcfg", {"no-such-command"}},
      {"zepcfg", {"global", "show"}},
      {"zepreg", {"show", "HKLM"}},
      {"zepreg", {"import", "-"}},
      {"zepdevice", {"boot"}},
      {"zepdevice", {"status"}},
      {"zepdevice", {"show"}},
      {"zepdevice", {"stop"}},
      {"kav", {}},
      {"zepradio", {}},
  };
  for (const fs::path& device : {dir_, empty}) {
    for (const auto& [program, args] : runs) {
      SCOPED_TRACE(program + " " + (args.empty() ? "" : args[0]) + " on " + device.string());
      const Result r = run(program, args, device);
      EXPECT_NE(r.exitCode, 0) << r.output;
      EXPECT_NE(r.output.find("zepdevice --device " + device.string() + " create"),
                std::string::npos)
          << r.output;
    }
  }
  EXPECT_FALSE(fs::exists(dir_)) << "a mistyped folder was made a device";
  EXPECT_TRUE(fs::is_empty(empty));
}

// A registry of random bytes and a real registry cut short: every program says so and stops;
// the file stays exactly as it was.
TEST_F(DeviceSandbox, EveryProgramRefusesADamagedRegistry) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"zepcfg", {"list"}},
      {"zepcfg", {"global", "show"}},
      {"zepcfg", {"status"}},
      {"zepcfg", {"export", "\\Temp\\x.zep"}},
      {"zepcfg", {"show", "Office"}},
      {"zepcfg", {"add", "new", "--ssid", "n"}},
      {"zepreg", {"export", "HKLM"}},
      {"zepdevice", {"boot"}},
      {"zepdevice", {"status"}},
      {"zepdevice", {"show"}},
      {"zepdevice", {"run", "zepWLANon.exe"}},
      {"kav", {}},
      {"zepradio", {}},
  };
  struct Damage {
    const char* what;
    void (*make)(const fs::path& file);
  };
  const Damage damages[] = {
      {"random bytes",
       [](const fs::path& f) {
         std::string bytes(32 * 1024, '\0');
         uint32_t state = 7;
         for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
         std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
       }},
      {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    stopDevice();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    create();
    // The device at rest: zepreg closes the registry when it ends, which folds the log into the
    // file.
    ASSERT_EQ(run("zepreg", {"show", "HKLM"}).exitCode, 0);
    ASSERT_FALSE(fs::exists(dir_ / "registry.db-wal"));
    damage.make(dir_ / "registry.db");
    const std::string before = slurp(dir_ / "registry.db");
    for (const auto& [program, args] : runs) {
      SCOPED_TRACE(program + " " + (args.empty() ? "" : args[0]));
      const Result r = run(program, args);
      EXPECT_NE(r.exitCode, 0) << r.output;
      EXPECT_NE(r.output.find("damaged registry"), std::string::npos) << r.output;
    }
    EXPECT_EQ(slurp(dir_ / "registry.db"), before);
    EXPECT_FALSE(fs::exists(dir_ / "fs" / "Temp" / "x.zep"));
    EXPECT_FALSE(fs::exists(dir_ / "run" / "pids")) << "nothing was started";
  }
}

TEST_F(DeviceSandbox, AFolderWhereAFileBelongsIsAClearError) {
  const fs::path folder = root_ / "folder";
  fs::create_directories(folder);
  Result r = run("zepdevice", {"create", "--from", folder.string()});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find(folder.string() + " is not a file"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "registry.db"));

  create();
  r = run("zepreg", {"import", folder.string()});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find(folder.string() + " is a folder"), std::string::npos) << r.output;

  fs::remove(dir_ / "device.json");
  fs::create_directory(dir_ / "device.json");
  for (const char* command : {"boot", "status", "show"}) {
    SCOPED_TRACE(command);
    r = run("zepdevice", {command});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("device.json"), std::string::npos) << r.output;
  }
}

// What create, boot, the tools and the device programs make is the owner's alone.
TEST_F(DeviceSandbox, EverythingInTheDeviceIsItsOwnersAlone) {
  ::umask(022);
  create();
  ASSERT_EQ(run("zepdevice", {"boot"}).exitCode, 0);
  EXPECT_EQ(run("zepcfg", {"export", "\\Windows\\Programs\\all.zep"}).exitCode, 0);
  EXPECT_EQ(run("zepreg", {"set", "HKLM\\Test", "n", "dword", "1"}).exitCode, 0);
  EXPECT_EQ(run("zepdevice", {"run", "zepWLANon.exe"}).exitCode, 0);
  EXPECT_EQ(run("zepdevice", {"stop"}).exitCode, 0);
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
  size_t seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (entry.is_symlink()) continue;  // a link's own bits mean nothing
    ++seen;
    const auto perms = entry.symlink_status().permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << entry.path();
  }
  EXPECT_GT(seen, 10u);
  for (const char* made : {"registry.db", "device.json", "run/serial.log", "run/zepradio.log",
                           "fs/Windows/Programs/all.zep"})
    EXPECT_TRUE(fs::exists(dir_ / made)) << made;
}

}  // namespace
