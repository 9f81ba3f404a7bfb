// Named and unnamed events and mutexes within one process: kinds, names, lifetime, ownership and
// waits on the real and the virtual clock.
#include "platform/kernel_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/tests/kobj_test_support.h"

namespace zep::platform::testing {
namespace {

using KernelObjects = KobjDevice;

// Closes a handle when the test leaves.
struct Closer {
  HANDLE h;
  // Skips a null handle, so a Closer may hold the result of a create that failed.
  ~Closer() {
    if (h) CloseHandle(h);
  }
};

TEST_F(KernelObjects, AutoResetEventReleasesOneWaitPerSet) {
  // Arguments are attributes, manual reset, initial state and name: here an auto-reset event that
  // starts unsignalled.
  HANDLE e = CreateEventW(nullptr, 0, 0, u"auto");
  Closer c{e};
  ASSERT_NE(e, nullptr);
  // A new name leaves the last error at 0, where an existing one would give ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(e));
  ASSERT_TRUE(SetEvent(e));  // setting twice still releases one wait
  // The successful wait consumes the signal, so the next zero wait times out.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(KernelObjects, ManualResetEventStaysSignalledUntilReset) {
  // Manual-reset and already signalled, so waits do not consume the signal.
  HANDLE e = CreateEventW(nullptr, 1, 1, u"manual");
  Closer c{e};
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(KernelObjects, SecondCreateSharesTheObjectAndReportsAlreadyExists) {
  HANDLE first = CreateEventW(nullptr, 1, 0, u"shared");
  Closer c1{first};
  // The second create asks for another kind and state: the existing object keeps its own.
  HANDLE second = CreateEventW(nullptr, 0, 1, u"shared");
  Closer c2{second};
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The object stays unsignalled, whatever the second create asked for.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // still manual-reset
  // Names are case-sensitive: another spelling is another object.
  HANDLE other = CreateEventW(nullptr, 0, 0, u"SHARED");
  Closer c3{other};
  // A last error of 0 shows that SHARED made a new object instead of opening shared.
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(KernelObjects, OpenEventNeedsAHolder) {
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, u"nobody"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE e = CreateEventW(nullptr, 0, 0, u"held");
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, 0, u"held");
  ASSERT_NE(opened, nullptr);
  SetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  CloseHandle(opened);
  CloseHandle(e);
  // The last handle is gone: so is the object and its state.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, u"held"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Recreated with other arguments and without ERROR_ALREADY_EXISTS, which shows the old object
  // was destroyed.
  HANDLE again = CreateEventW(nullptr, 1, 0, u"held");
  Closer c{again};
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
}

TEST_F(KernelObjects, BadNamesAndKindsGiveTheirErrors) {
  // 260 characters is accepted. One more gives ERROR_FILENAME_EXCED_RANGE for create, open and
  // mutex alike.
  const std::u16string longest(260, u'n');
  const std::u16string tooLong(261, u'n');
  struct Case {
    const char* what;
    HANDLE (*call)(const std::u16string&);
    std::u16string name;
    DWORD error;
  };
  auto create = [](const std::u16string& n) { return CreateEventW(nullptr, 0, 0, n.c_str()); };
  auto open = [](const std::u16string& n) { return OpenEventW(EVENT_ALL_ACCESS, 0, n.c_str()); };
  auto mutex = [](const std::u16string& n) { return CreateMutexW(nullptr, 0, n.c_str()); };
  const Case cases[] = {
      {"open empty", open, u"", ERROR_INVALID_PARAMETER},
      {"create too long", create, tooLong, ERROR_FILENAME_EXCED_RANGE},
      {"open too long", open, tooLong, ERROR_FILENAME_EXCED_RANGE},
      {"mutex too long", mutex, tooLong, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    // Cleared so that each row's error comes from its own call.
    SetLastError(0);
    EXPECT_EQ(c.call(c.name), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, nullptr), nullptr);

  HANDLE ok = CreateEventW(nullptr, 0, 0, longest.c_str());
  Closer c1{ok};
  EXPECT_NE(ok, nullptr);
  // An empty name makes an unnamed event, which nobody else can open.
  HANDLE unnamed = CreateEventW(nullptr, 0, 1, u"");
  Closer c2{unnamed};
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_OBJECT_0);

  HANDLE m = CreateMutexW(nullptr, 0, u"kind");
  Closer c3{m};
  // A name held by a mutex cannot be created or opened as an event, and the kind mismatch gives
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(CreateEventW(nullptr, 0, 0, u"kind"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, u"kind"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Each call refuses a handle of the other kind.
  EXPECT_FALSE(SetEvent(m));
  EXPECT_FALSE(ReleaseMutex(ok));
}

// Ownership is counted per acquisition. The owning thread must release as many times as it
// acquired before another thread can take the mutex.
TEST_F(KernelObjects, MutexIsOwnedRecursivelyByOneThread) {
  HANDLE m = CreateMutexW(nullptr, 1, u"m");
  Closer c{m};
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner again: level 2
  DWORD otherWait = 0, otherRelease = 0, otherError = 0;
  // Another thread can neither take nor release a mutex that it does not own.
  std::thread([&] {
    otherWait = WaitForSingleObject(m, 0);
    otherRelease = ReleaseMutex(m);
    otherError = GetLastError();
  }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_EQ(otherRelease, 0u);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));

  ASSERT_TRUE(ReleaseMutex(m));  // level 1 remains
  std::thread([&] { otherWait = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  ASSERT_TRUE(ReleaseMutex(m));
  // After both releases another thread takes the mutex and releases it before ending, so it is not
  // abandoned.
  std::thread([&] {
    otherWait = WaitForSingleObject(m, 0);
    otherRelease = ReleaseMutex(m);
  }).join();
  EXPECT_EQ(otherWait, WAIT_OBJECT_0);
  EXPECT_EQ(otherRelease, 1u);
  // The main thread no longer owns the mutex.
  EXPECT_FALSE(ReleaseMutex(m));
}

// The helper thread takes the mutex and ends without releasing it. The next waiter gets
// WAIT_ABANDONED and becomes the owner.
TEST_F(KernelObjects, MutexOfAnEndedThreadIsAbandoned) {
  HANDLE m = CreateMutexW(nullptr, 0, u"ab");
  Closer c{m};
  DWORD taken = 0;
  std::thread([&] { taken = WaitForSingleObject(m, 0); }).join();
  ASSERT_EQ(taken, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));  // now ours
  // The abandoned take counted once, so a second release fails.
  EXPECT_FALSE(ReleaseMutex(m));
}

// A wait for any takes only the lowest-index signalled handle: b at index 1, while c stays
// signalled.
TEST_F(KernelObjects, WaitForMultipleTakesTheFirstSignalledOnly) {
  HANDLE a = CreateEventW(nullptr, 0, 0, u"a");
  HANDLE b = CreateEventW(nullptr, 0, 1, u"b");
  HANDLE c = CreateEventW(nullptr, 0, 1, nullptr);
  Closer ca{a}, cb{b}, cc{c};
  const HANDLE all[] = {a, b, c};
  EXPECT_EQ(WaitForMultipleObjects(3, all, 0, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);  // c was not taken
  // b and c were consumed by the waits above and a was never set.
  EXPECT_EQ(WaitForMultipleObjects(3, all, 0, 0), WAIT_TIMEOUT);

  struct Bad {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
  };
  const HANDLE withBad[] = {a, reinterpret_cast<HANDLE>(0x7777)};
  // A count of 0 or 65, a null array and a wait for all each fail with ERROR_INVALID_PARAMETER. An
  // unknown handle value fails with ERROR_INVALID_HANDLE.
  const Bad bad[] = {{0, all, 0, ERROR_INVALID_PARAMETER},
                     {65, all, 0, ERROR_INVALID_PARAMETER},
                     {3, nullptr, 0, ERROR_INVALID_PARAMETER},
                     {3, all, 1, ERROR_INVALID_PARAMETER},
                     {2, withBad, 0, ERROR_INVALID_HANDLE}};
  for (const auto& x : bad) {
    EXPECT_EQ(WaitForMultipleObjects(x.count, x.handles, x.all, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), x.error);
  }
}

// The helper blocks with INFINITE until go is set and then answers on back. The main thread's
// infinite wait returns only after that round trip.
TEST_F(KernelObjects, InfiniteWaitIsWokenByAnotherThread) {
  HANDLE go = CreateEventW(nullptr, 0, 0, u"go");
  HANDLE back = CreateEventW(nullptr, 0, 0, nullptr);
  Closer c1{go}, c2{back};
  std::thread t([&] {
    if (WaitForSingleObject(go, INFINITE) == WAIT_OBJECT_0) SetEvent(back);
  });
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(back, INFINITE), WAIT_OBJECT_0);
  t.join();
}

TEST_F(KernelObjects, TimedWaitOnTheVirtualClockMovesItByTheTimeOut) {
  // A virtual clock starting at 1000 ms. Once it is installed, a timed wait that expires records a
  // sleep of its full time-out instead of blocking.
  VirtualClock clock(1000);
  installClock(&clock);
  HANDLE e = CreateEventW(nullptr, 0, 0, u"v");
  EXPECT_EQ(WaitForSingleObject(e, 750), WAIT_TIMEOUT);
  // A zero time-out does not sleep.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  // An event that is already signalled returns at once, so 5000 is never recorded as a sleep.
  EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
  // Uninstalled before the local clock goes out of scope.
  installClock(nullptr);
  CloseHandle(e);
  EXPECT_EQ(clock.sleeps(), std::vector<uint32_t>{750});
  // 1000 at the start plus the 750 slept gives 1750.
  EXPECT_EQ(clock.nowMs(), 1750u);
}

}  // namespace
}  // namespace zep::platform::testing
