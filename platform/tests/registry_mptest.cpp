// The registry shared by several processes: another process's commits reach a warm cache, its
// deletions reach open handles, a read transaction keeps one snapshot, and concurrent writers
// lose no update.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/registry_test_support.h"

// `environ` is handed to `posix_spawn` so each helper runs with this test's environment, including
// whatever selects the device.
extern char** environ;

namespace zep::platform::testing {
namespace {

using Names = std::vector<std::u16string>;
// Upper bound for how long `wait()` waits for a helper to exit: 60000 ms, one minute.
constexpr int kChildTimeoutMs = 60000;

// A registry_helper process; killed if the test gives up on it.
class Helper {
 public:
  // Finds `registry_helper` next to the running test binary through `/proc/self/exe` and puts its
  // path first as `argv[0]`. If the spawn fails, `pid_` is left at -1 and `wait()` reports -1.
  explicit Helper(std::vector<std::string> args) {
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string program = (dir / "registry_helper").string();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // The `argv` pointers point into the strings held by `args`, which live until the constructor
    // returns, after `posix_spawn` has already started the child with them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  // A helper that was never reaped is killed and reaped here, so an assertion that stops a test
  // early leaves no running writer and no zombie behind.
  ~Helper() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Copies are deleted because two owners of one pid would both kill and reap it.
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The exit code, or -1 when it did not start, crashed or did not end in time.
  int wait() {
    if (pid_ <= 0) return -1;
    // `pidfd_open` gives a descriptor that becomes readable when the child exits, which allows a
    // timed poll; when it cannot be opened, the code goes straight to a `waitpid` that blocks with
    // no time limit.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      int ready = poll(&p, 1, kChildTimeoutMs);
      close(fd);
      // `poll` returns 0 on timeout and -1 on error; in both cases `pid_` is kept, so the
      // destructor still kills and reaps the child.
      if (ready != 1) return -1;  // the destructor kills it
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    // Clearing `pid_` after the child is reaped stops the destructor from signalling a pid number
    // that may since belong to another process.
    pid_ = -1;
    // A helper killed by a signal, such as one that crashed, maps to -1 like a start failure, so
    // only a clean exit 0 passes the tests' checks.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The temporary `Helper` dies at the end of this statement, so a helper that timed out is killed
// before the test goes on.
int runHelper(std::vector<std::string> args) { return Helper(std::move(args)).wait(); }

// The first lookups put into this process's cache A's value, B's absence, the value list, the
// missing Later and an empty subkey list; after the helpers change each one, the reads must show
// the new state rather than the cached answers.
TEST_F(RegistryTest, WarmCacheSeesAnotherProcessesCommits) {
  Key shared;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Shared", shared), ERROR_SUCCESS);
  ASSERT_EQ(setDword(shared, u"A", 1), ERROR_SUCCESS);
  DWORD v = 0;
  ASSERT_EQ(queryDword(shared, u"A", v), ERROR_SUCCESS);
  ASSERT_EQ(queryDword(shared, u"B", v), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(valueNames(shared), Names{u"A"});
  Key later;
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Shared\\Later", later), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(subkeyNames(shared), Names{});

  // Each helper exits before the next starts, so its commit is finished before the reads below.
  ASSERT_EQ(runHelper({"set", "Shared", "A", "2"}), 0);
  ASSERT_EQ(runHelper({"set", "Shared", "B", "3"}), 0);
  // Creates `Shared\Later`, which this process looked up as missing above.
  ASSERT_EQ(runHelper({"set", "Shared\\Later", "C", "4"}), 0);

  ASSERT_EQ(queryDword(shared, u"A", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
  ASSERT_EQ(queryDword(shared, u"B", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(valueNames(shared), (Names{u"A", u"B"}));
  EXPECT_EQ(subkeyNames(shared), Names{u"Later"});
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Shared\\Later", later), ERROR_SUCCESS);
  ASSERT_EQ(queryDword(later, u"C", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 4u);
}

// Victim is read once so that it is cached, then deleted by another process; reads and writes
// through the still-open handle must return `ERROR_KEY_DELETED` instead of the cached value.
TEST_F(RegistryTest, AnotherProcessesDeleteReachesOpenHandles) {
  Key victim;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Victim", victim), ERROR_SUCCESS);
  ASSERT_EQ(setDword(victim, u"v", 1), ERROR_SUCCESS);
  DWORD v = 0;
  ASSERT_EQ(queryDword(victim, u"v", v), ERROR_SUCCESS);

  ASSERT_EQ(runHelper({"delete-key", "Victim"}), 0);
  EXPECT_EQ(queryDword(victim, u"v", v), ERROR_KEY_DELETED);
  EXPECT_EQ(setDword(victim, u"v", 2), ERROR_KEY_DELETED);
  Key again;
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Victim", again), ERROR_FILE_NOT_FOUND);

  // Recreated elsewhere: the old handle still names the deleted key.
  Key fresh;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Victim", fresh), ERROR_SUCCESS);
  ASSERT_EQ(setDword(fresh, u"v", 5), ERROR_SUCCESS);
  ASSERT_EQ(queryDword(fresh, u"v", v), ERROR_SUCCESS);
  // `recreate-key` deletes the key that `fresh` names and creates an empty one at the same path;
  // `fresh` keeps naming the deleted key, while a newly opened handle finds the new key without v.
  ASSERT_EQ(runHelper({"recreate-key", "Victim"}), 0);
  EXPECT_EQ(queryDword(fresh, u"v", v), ERROR_KEY_DELETED);
  Key newest;
  ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Victim", newest), ERROR_SUCCESS);
  EXPECT_EQ(queryDword(newest, u"v", v), ERROR_FILE_NOT_FOUND);
}

// While the read transaction is open, the helpers commit A=2, B and `Snap\New`, yet reads inside
// it still show A=1, no B and no New; only after the commit do A and B read 2.
TEST_F(RegistryTest, ReadTransactionKeepsOneSnapshot) {
  Key k;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Snap", k), ERROR_SUCCESS);
  ASSERT_EQ(setDword(k, u"A", 1), ERROR_SUCCESS);
  DWORD a = 0, b = 0;
  {
    RegistryTransaction txn(RegistryTransaction::Mode::Read);
    ASSERT_TRUE(txn.ok());
    ASSERT_EQ(queryDword(k, u"A", a), ERROR_SUCCESS);
    // Another process's write must be able to commit while this process holds a read transaction;
    // if it were held off, `runHelper` would time out and return -1.
    ASSERT_EQ(runHelper({"set", "Snap", "A", "2"}), 0);
    ASSERT_EQ(runHelper({"set", "Snap", "B", "2"}), 0);
    ASSERT_EQ(runHelper({"set", "Snap\\New", "C", "2"}), 0);
    EXPECT_EQ(queryDword(k, u"A", a), ERROR_SUCCESS);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(queryDword(k, u"B", b), ERROR_FILE_NOT_FOUND);  // not read before: from the file
    Key fresh;
    EXPECT_EQ(openKey(k, u"New", fresh), ERROR_FILE_NOT_FOUND);
    // Committing the read transaction ends the snapshot, which is why the reads after this block
    // see the helpers' values.
    EXPECT_EQ(txn.commit(), ERROR_SUCCESS);
  }
  ASSERT_EQ(queryDword(k, u"A", a), ERROR_SUCCESS);
  EXPECT_EQ(a, 2u);
  ASSERT_EQ(queryDword(k, u"B", b), ERROR_SUCCESS);
  EXPECT_EQ(b, 2u);
}

// Three writers, two helpers and this process, each do `kRounds` read-add-write rounds inside
// write transactions; with 30 rounds each the counter must end at 90, so any lost update shows as
// a lower total.
TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate) {
  Key k;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Counter", k), ERROR_SUCCESS);
  constexpr int kRounds = 30;
  // Both helpers are started before the loop so that their rounds overlap this process's; they are
  // waited on only after it.
  Helper first({"bump", "Counter", "n", std::to_string(kRounds)});
  Helper second({"bump", "Counter", "n", std::to_string(kRounds)});
  for (int i = 0; i < kRounds; ++i) {
    RegistryTransaction txn(RegistryTransaction::Mode::Write);
    ASSERT_TRUE(txn.ok());
    DWORD n = 0;
    LONG e = queryDword(k, u"n", n);
    // `ERROR_FILE_NOT_FOUND` occurs when this process's round comes before any writer has created
    // n; n then stays 0 and 1 is written.
    ASSERT_TRUE(e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND) << e;
    ASSERT_EQ(setDword(k, u"n", n + 1), ERROR_SUCCESS);
    ASSERT_EQ(txn.commit(), ERROR_SUCCESS);
  }
  ASSERT_EQ(first.wait(), 0);
  ASSERT_EQ(second.wait(), 0);
  DWORD n = 0;
  ASSERT_EQ(queryDword(k, u"n", n), ERROR_SUCCESS);
  EXPECT_EQ(n, 3u * kRounds);
}

// The forked child inherits `k` and the parent's cached state; it must read the parent's value and
// store its own, and afterwards the parent must still write and see a helper's commit.
TEST_F(RegistryTest, ForkedChildOpensItsOwnConnection) {
  Key k;
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Fork", k), ERROR_SUCCESS);
  ASSERT_EQ(setDword(k, u"parent", 1), ERROR_SUCCESS);
  DWORD v = 0;
  ASSERT_EQ(queryDword(k, u"parent", v), ERROR_SUCCESS);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // `_exit` skips `atexit` handlers and static destructors, so the child runs no gtest or registry
  // teardown; its result travels only in the exit status.
  if (pid == 0) {
    DWORD seen = 0;
    bool ok = queryDword(k, u"parent", seen) == ERROR_SUCCESS && seen == 1 &&
              setDword(k, u"child", 2) == ERROR_SUCCESS;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(queryDword(k, u"child", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
  // Shows that the parent's own connection still works after the child used the inherited handle.
  ASSERT_EQ(setDword(k, u"after", 3), ERROR_SUCCESS);
  ASSERT_EQ(runHelper({"set", "Fork", "helper", "4"}), 0);
  ASSERT_EQ(queryDword(k, u"helper", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 4u);
}

}  // namespace
}  // namespace zep::platform::testing
