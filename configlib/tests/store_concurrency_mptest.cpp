// Two processes rewrite different profiles many times while this one reads: every record read is
// whole, none is lost, and nothing of one writer shows in the other's profile.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/tests/store_pattern.h"
#include "test_support/store_fixture.h"

extern char** environ;

namespace {

using zep::testing::patternIteration;
using zep::testing::patternRecord;

// A started child process; killed by its pid if still running when the test ends.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // True once the child has ended; its exit status in `status`.
  bool poll() {
    if (finished_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      finished_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return finished_;
  }
  // Waits for the child to end.
  void wait() {
    siginfo_t info;
    // Blocks until it has ended, leaving it to poll() to collect.
    while (!poll()) ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  int exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  bool finished_ = false;
  int exitCode_ = -1;
};

std::string helperPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "store_writer_helper")
      .string();
}

TEST(StoreConcurrency, ParallelRewritesAreNeverSeenTornOrMixed) {
  zep::testing::TempDevice device;
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  std::vector<ConfigRecord> recs = {patternRecord("alpha", 1, 0), patternRecord("beta", 2, 0),
                                    patternRecord("gamma", 3, 0)};
  ASSERT_EQ(SetAllConfigs(3, recs.data()), ZEPERR_SUCCESS);
  ASSERT_EQ(ActivateConfig("gamma"), ZEPERR_SUCCESS);

  constexpr int kIterations = 300;
  const std::string helper = helperPath();
  Child alpha({helper, "alpha", "1", std::to_string(kIterations)});
  Child beta({helper, "beta", "2", std::to_string(kIterations)});
  ASSERT_TRUE(alpha.started() && beta.started());

  int lastAlpha = 0, lastBeta = 0, reads = 0;
  bool alphaDone = false, betaDone = false;
  while (!(alphaDone && betaDone)) {
    alphaDone = alpha.poll();
    betaDone = beta.poll();
    ConfigRecord rec;
    ASSERT_EQ(GetConfig("alpha", &rec), ZEPERR_SUCCESS);
    const int a = patternIteration(rec, "alpha", 1);
    ASSERT_GE(a, lastAlpha) << "alpha read torn, mixed or going back";
    lastAlpha = a;

    ConfigRecord all[20];
    uint32_t count = 0;
    ASSERT_EQ(GetAllConfigs(all, &count), ZEPERR_SUCCESS);
    ASSERT_EQ(count, 3u);
    const int b = patternIteration(all[1], "beta", 2);
    ASSERT_GE(b, lastBeta) << "beta read torn, mixed or going back";
    lastBeta = b;
    ASSERT_EQ(patternIteration(all[2], "gamma", 3), 0);
    ++reads;
  }
  EXPECT_EQ(alpha.exitCode(), 0);
  EXPECT_EQ(beta.exitCode(), 0);

  // The last write of each writer is what the store holds.
  ConfigRecord rec;
  ASSERT_EQ(GetConfig("alpha", &rec), ZEPERR_SUCCESS);
  EXPECT_EQ(patternIteration(rec, "alpha", 1), kIterations - 1);
  ASSERT_EQ(GetConfig("beta", &rec), ZEPERR_SUCCESS);
  EXPECT_EQ(patternIteration(rec, "beta", 2), kIterations - 1);
  EXPECT_GT(reads, 0);
}

// Four processes each turn the auto-profile bit of their own profile off and on, ending with on:
// every read-modify-write of the global record is one transaction, so no writer's bit is lost.
TEST(StoreConcurrency, ParallelAutoProfileMembersAllLand) {
  zep::testing::TempDevice device;
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  const std::vector<std::string> names = {"p1", "p2", "p3", "p4"};
  std::vector<ConfigRecord> recs;
  for (size_t i = 0; i < names.size(); ++i)
    recs.push_back(patternRecord(names[i].c_str(), static_cast<int>(i + 1), 0));
  ASSERT_EQ(SetAllConfigs(static_cast<uint32_t>(recs.size()), recs.data()), ZEPERR_SUCCESS);
  ASSERT_EQ(SetAutoProfile(1), ZEPERR_SUCCESS);

  constexpr int kIterations = 201;
  const std::string helper = helperPath();
  std::vector<std::unique_ptr<Child>> writers;
  for (const auto& name : names) {
    writers.push_back(std::make_unique<Child>(
        std::vector<std::string>{helper, "member", name, std::to_string(kIterations)}));
    ASSERT_TRUE(writers.back()->started());
  }
  for (auto& writer : writers) {
    writer->wait();
    EXPECT_EQ(writer->exitCode(), 0);
  }

  GlobalSettings gs;
  ASSERT_EQ(GetStoredGlobalSettings(&gs), ZEPERR_SUCCESS);
  EXPECT_EQ(gs.autoProfile, 0x1Fu) << "bit 0 kept and the bits of profiles 1..4 set";
  for (const auto& name : names) {
    uint32_t member = 0;
    ASSERT_EQ(GetAutoProfileMember(name.c_str(), &member), ZEPERR_SUCCESS);
    EXPECT_EQ(member, 1u) << name;
  }
}

}  // namespace
