// Events and mutexes shared by the processes of one device: auto- and manual-reset wake-ups,
// "already exists" across processes, and objects released when their holder dies.
#include "platform/kernel_objects.h"

#include <gtest/gtest.h>

#include "platform/tests/kobj_test_support.h"

namespace zep::platform::testing {
namespace {

using KernelObjectsAcrossProcesses = KobjDevice;

TEST_F(KernelObjectsAcrossProcesses, AutoResetReleasesOneWaitingProcessPerSet) {
  HANDLE e = CreateEventW(nullptr, 0, 0, u"auto");
  HANDLE first = start("wait-event auto 20000");
  HANDLE second = start("wait-event auto 20000");
  ASSERT_TRUE(first && second);
  // Both must be waiting before the set: a helper that had not opened the event yet would fail.
  EXPECT_EQ(WaitForSingleObject(first, 300), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(second, 300), WAIT_TIMEOUT);
  SetEvent(e);
  const HANDLE both[] = {first, second};
  const DWORD r = WaitForMultipleObjects(2, both, 0, 20000);
  ASSERT_TRUE(r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1);
  HANDLE ended = both[r - WAIT_OBJECT_0], other = both[1 - (r - WAIT_OBJECT_0)];
  EXPECT_EQ(exitCodeOf(ended), 0);
  EXPECT_EQ(WaitForSingleObject(other, 300), WAIT_TIMEOUT) << "one set woke two processes";
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "the woken process did not take the set";
  SetEvent(e);
  EXPECT_EQ(exitCodeOf(other), 0);
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(e);
}

TEST_F(KernelObjectsAcrossProcesses, ManualResetReleasesEveryWaitingProcess) {
  HANDLE e = CreateEventW(nullptr, 1, 0, u"manual");
  HANDLE first = start("wait-event manual 20000");
  HANDLE second = start("wait-event manual 20000");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(WaitForSingleObject(first, 300), WAIT_TIMEOUT);
  SetEvent(e);
  EXPECT_EQ(exitCodeOf(first), 0);
  EXPECT_EQ(exitCodeOf(second), 0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  // A process that waits with a time-out and is not signalled reports the time-out.
  ResetEvent(e);
  HANDLE timed = start("wait-event manual 50");
  EXPECT_EQ(exitCodeOf(timed), 1);
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(timed);
  CloseHandle(e);
}

TEST_F(KernelObjectsAcrossProcesses, AlreadyExistsAndOpenFollowTheHolders) {
  HANDLE e = CreateEventW(nullptr, 0, 0, u"named");
  HANDLE p = start("create-event named");
  EXPECT_EQ(exitCodeOf(p), 183);
  CloseHandle(p);
  CloseHandle(e);
  // Nobody holds it now: a new process makes a new one and cannot open the old one.
  p = start("open-event named");
  EXPECT_EQ(exitCodeOf(p), ERROR_FILE_NOT_FOUND);
  CloseHandle(p);
  p = start("create-event named");
  EXPECT_EQ(exitCodeOf(p), 0);
  CloseHandle(p);
}

TEST_F(KernelObjectsAcrossProcesses, ObjectsOfADeadProcessAreReleased) {
  HANDLE ready = CreateEventW(nullptr, 1, 0, u"ready");
  HANDLE holder = start("hold held ready");
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, 0, u"held");
  ASSERT_NE(opened, nullptr);
  CloseHandle(opened);
  ASSERT_TRUE(TerminateProcess(holder, 5));
  EXPECT_EQ(exitCodeOf(holder), 5);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, u"held"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseHandle(holder);
  CloseHandle(ready);
}

TEST_F(KernelObjectsAcrossProcesses, MutexOfACrashedHolderIsAbandonedToTheNextWaiter) {
  HANDLE ready = CreateEventW(nullptr, 1, 0, u"ready");
  HANDLE holder = start("own-mutex lock ready");
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  HANDLE m = CreateMutexW(nullptr, 1, u"lock");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(ReleaseMutex(m)) << "an existing mutex must not be owned by its second creator";
  EXPECT_EQ(WaitForSingleObject(m, 100), WAIT_TIMEOUT);
  // The holder is waiting too: a wait on the mutex and the process together sees the process end.
  TerminateProcess(holder, 1);
  EXPECT_EQ(WaitForSingleObject(m, 20000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
  CloseHandle(holder);
  CloseHandle(ready);
}

}  // namespace
}  // namespace zep::platform::testing
