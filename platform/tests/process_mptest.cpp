// Started device programs: arguments and device inherited, ids, exit codes, waits, termination.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/kobj_test_support.h"

namespace zep::platform::testing {
namespace {

using StartedProcesses = KobjDevice;

// Returns the file's lines with the newlines removed; a file that cannot be opened gives an empty
// list.
std::vector<std::string> lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(StartedProcesses, ProgramGetsItsArgumentsAndTheDeviceAndReportsItsExitCode) {
  const auto report = dir_ / "report.txt";
  // The quoted pair arrives as a single argument, so the report lists the device folder, then one,
  // then two three.
  std::u16string line = toUtf16("report " + report.string() + " one \"two three\"");
  PROCESS_INFORMATION pi{};
  // The name has no .exe and different case, yet it still finds the helper link in \Windows.
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\KOBJ_HELPER", line.data(), nullptr, nullptr, 0, 0,
                             nullptr, nullptr, nullptr, &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  // The started process's thread id is the same number as its process id.
  EXPECT_EQ(pi.dwThreadId, pi.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  ASSERT_TRUE(GetExitCodeProcess(pi.hThread, &code));  // the thread handle tells the same
  EXPECT_EQ(code, 7u);
  // The first report line is ZEP_DEVICE, which the helper inherits as this test's device folder.
  EXPECT_EQ(lines(report), (std::vector<std::string>{dir_.string(), "one", "two three"}));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

TEST_F(StartedProcesses, RunningProcessIsStillActiveUntilTerminated) {
  HANDLE ready = CreateEventW(nullptr, 1, 0, u"ready");
  HANDLE p = start("hold x ready");
  ASSERT_NE(p, nullptr);
  // The helper sets ready only after it has created its own event, so once this wait returns the
  // process is known to be running.
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_TIMEOUT);
  // The process handle also works as a thread handle for the priority calls.
  EXPECT_TRUE(SetThreadPriority(p, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(p), THREAD_PRIORITY_HIGHEST);
  ASSERT_TRUE(TerminateProcess(p, 42));
  EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, 42u);
  // Terminating a process that has already ended still succeeds, and the first exit code is kept.
  EXPECT_TRUE(TerminateProcess(p, 1));  // already ended: still TRUE, code kept
  GetExitCodeProcess(p, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(p);
  CloseHandle(ready);
  // Once closed, the handle is invalid, so TerminateProcess fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(TerminateProcess(ready, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace zep::platform::testing
