// Start-up of a program with windows to its first painted window, timed as whole processes
// (posix_spawn, then wait) on Qt's offscreen platform: the bare Qt program qt_five_tabs, and the
// command in ZEP_STARTUP_CMD (words separated by spaces, no quoting), which runs with
// ZEP_UI_EXIT_AFTER_SHOW=1 so a program of the window layer ends once its first dialog is shown.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The environment of the timed programs: ours, offscreen, with the start-up probe on.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
        std::strncmp(*e, "ZEP_UI_EXIT_AFTER_SHOW=", 23) != 0)
      env.emplace_back(*e);
  env.emplace_back("QT_QPA_PLATFORM=offscreen");
  env.emplace_back("ZEP_UI_EXIT_AFTER_SHOW=1");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void timeProcess(benchmark::State& state, std::vector<std::string> args) {
  if (args.empty()) {
    state.SkipWithError("no command");
    return;
  }
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
      state.SkipWithError(("cannot start " + args[0]).c_str());
      return;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      state.SkipWithError((args[0] + " did not exit normally").c_str());
      return;
    }
  }
}

void BM_QtFiveTabs(benchmark::State& state) { timeProcess(state, {ZEP_QT_FIVE_TABS}); }
BENCHMARK(BM_QtFiveTabs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartupCommand(benchmark::State& state) {
  const char* cmd = std::getenv("ZEP_STARTUP_CMD");
  if (!cmd || !*cmd) {
    state.SkipWithError("ZEP_STARTUP_CMD is not set");
    return;
  }
  std::vector<std::string> args;
  std::istringstream words(cmd);
  for (std::string w; words >> w;) args.push_back(w);
  timeProcess(state, args);
}
BENCHMARK(BM_StartupCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
