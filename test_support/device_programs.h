// A fixture for tests that run the built programs as separate processes on a temporary device
// folder: each run's exit code and output, and clean-up of whatever a boot started, by the
// process ids the device recorded (only processes that are still the ones recorded).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zep::testing {

// What a program run gave: its exit code (128 + signal when killed; -1 when it did not start)
// and everything it printed on standard output and error.
struct ProgramResult {
  int exitCode = -1;
  std::string output;
};

// The bytes of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeviceProgramsTest : public ::testing::Test {
 protected:
  // `tag` names the temporary folder (/tmp/zep-TAG-XXXXXX); the device is its "device" folder,
  // which no test has created yet.
  explicit DeviceProgramsTest(const char* tag) {
    std::string pattern = std::string("/tmp/zep-") + tag + "-XXXXXX";
    root_ = ::mkdtemp(pattern.data());
    dir_ = root_ / "device";
  }
  ~DeviceProgramsTest() override {
    stopDevice();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The folder of the built programs (this test's own).
  static std::filesystem::path binDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
  }

  // Runs a built program with --device DIR (the test's device unless `device` is given) and
  // `args`, standard input empty, Qt offscreen and ending after its first window. A program
  // still running after a minute (it should have refused at once) is killed.
  ProgramResult run(const std::string& program, std::vector<std::string> args,
                    std::filesystem::path device = {}) {
    const std::string path = (binDir() / program).string();
    args.insert(args.begin(), {path, "--device", (device.empty() ? dir_ : device).string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "ZEP_UI_EXIT_AFTER_SHOW=1"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = (root_ / "out.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ProgramResult r;
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
      const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1) ::kill(pid, SIGKILL);
        ::close(fd);
      }
      int status = 0;
      if (waitpid(pid, &status, 0) == pid)
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.output = slurp(out);
    return r;
  }

  // Ends whatever a boot of the test's device started: through zepdevice stop, then by the
  // recorded process ids for anything that did not end (only a process whose start time is
  // still the recorded one, so a reused id is left alone).
  void stopDevice() {
    const std::filesystem::path pids = dir_ / "run" / "pids";
    if (!std::filesystem::exists(pids)) return;
    run("zepdevice", {"stop"});
    std::ifstream in(pids);
    std::string name;
    int pid = 0;
    unsigned long long start = 0;
    while (in >> name >> pid >> start)
      if (pid > 0 && startTimeOf(pid) == start) ::kill(pid, SIGKILL);
  }

  // The start time of a process in clock ticks since boot (field 22 of /proc/PID/stat); 0 when
  // there is no such process.
  static unsigned long long startTimeOf(int pid) {
    const std::string text = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
      if (i == 22) return std::stoull(field);
    return 0;
  }

  std::filesystem::path root_;
  std::filesystem::path dir_;
};

}  // namespace zep::testing
