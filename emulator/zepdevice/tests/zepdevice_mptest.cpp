// zepdevice on a temporary device folder: create, boot, status, run and stop, and clear messages
// for a missing or damaged device. Whatever a boot started is ended when the test ends.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;
  std::string output;  // standard output and error
};

class ZepDevice : public ::testing::Test {
 protected:
  ZepDevice() {
    char pattern[] = "/tmp/zep-zepdevice-XXXXXX";
    root_ = ::mkdtemp(pattern);
    dir_ = root_ / "device";
  }
  ~ZepDevice() override {
    run({"stop"});
    // Whatever stop could not end is ended here by its recorded process id.
    std::ifstream pids(dir_ / "run" / "pids");
    std::string name;
    int pid = 0;
    unsigned long long start = 0;
    while (pids >> name >> pid >> start)
      if (pid > 0 && startTimeOf(pid) == start) ::kill(pid, SIGKILL);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static unsigned long long startTimeOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
      if (i == 22) return std::stoull(field);
    return 0;
  }

  // Runs zepdevice --device DIR ARGS and collects what it printed.
  Result run(std::vector<std::string> args) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "zepdevice";
    args.insert(args.begin(), {program.string(), "--device", dir_.string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (root_ / "out.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Result r;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(ZepDevice, CreateBootStatusRunStop) {
  Result r = run({"create"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(dir_ / "fs" / "Windows" / "zepsupp.exe"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "fs" / "Windows" / "zepWLANon.exe"));
  EXPECT_FALSE(fs::exists(dir_ / "fs" / "Windows" / "zepdevice.exe")) << "a host tool";
  EXPECT_FALSE(fs::exists(dir_ / "fs" / "Windows" / "zepdevice_mptest.exe"));
  for (const char* store : {"MY", "Root", "CA"}) EXPECT_TRUE(fs::is_empty(dir_ / "certs" / store));
  EXPECT_EQ(run({"create"}).exitCode, 1) << "a second create keeps the device";
  EXPECT_EQ(run({"create", "--if-missing"}).exitCode, 0);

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

  EXPECT_EQ(run({"run", "\\Windows\\zepWLANon.exe"}).exitCode,
            fs::exists(dir_ / "run" / "dev" / "SSI1") ? 0 : 1);
  r = run({"run", "nothere.exe"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_NE(r.output.find("no such program"), std::string::npos) << r.output;

  r = run({"stop"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("stopped zepsupp.exe"), std::string::npos) << r.output;
  r = run({"status"});
  EXPECT_NE(r.output.find("suppRunning 0"), std::string::npos) << r.output;
}

TEST_F(ZepDevice, MissingOrDamagedDevicesAreNamed) {
  for (const char* command : {"boot", "status", "show"}) {
    const Result r = run({command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.output.find("no device folder " + dir_.string()), std::string::npos) << r.output;
  }
  ASSERT_EQ(run({"create"}).exitCode, 0);
  std::ofstream(dir_ / "device.json") << "{\"os\": {\"major\": 6,,}";
  for (const char* command : {"boot", "status", "show"}) {
    const Result r = run({command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.output.find("device.json is damaged at byte 20"), std::string::npos) << r.output;
  }
  fs::remove(dir_ / "registry.db");
  const Result r = run({"boot"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find(dir_.string() + " is not a device (registry.db missing"),
            std::string::npos)
      << r.output;

  std::ofstream(root_ / "bad.json") << "[1, 2";
  fs::remove_all(dir_);
  const Result from = run({"create", "--from", (root_ / "bad.json").string()});
  EXPECT_EQ(from.exitCode, 1);
  EXPECT_NE(from.output.find("bad.json is damaged"), std::string::npos) << from.output;
}

}  // namespace
