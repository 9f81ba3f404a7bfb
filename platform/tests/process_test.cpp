// Starting device programs: the name rules and every failure's error code, command-line splitting
// and thread priorities. (Started processes are tested in process_mptest.)
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/tests/kobj_test_support.h"

namespace zep::platform::testing {
namespace {

using Processes = KobjDevice;

TEST_F(Processes, FailuresGiveThePlatformErrorCodes) {
  // Bad programs are set up under \Windows: a folder named like a program, a text file without
  // execute permission, an executable script with no program format, and a dangling link.
  std::filesystem::create_directories(dir_ / "fs" / "Windows" / "folder.exe");
  std::ofstream(dir_ / "fs" / "Windows" / "text.exe") << "not a program";
  ::chmod((dir_ / "fs" / "Windows" / "text.exe").c_str(), 0644);
  std::ofstream(dir_ / "fs" / "Windows" / "script.exe") << "garbage\n";
  ::chmod((dir_ / "fs" / "Windows" / "script.exe").c_str(), 0755);
  std::filesystem::create_symlink(dir_ / "gone", dir_ / "fs" / "Windows" / "dangling.exe");
  // Links lead only to the built programs: not to another program of this machine, and never
  // through a linked folder.
  std::filesystem::create_symlink("/bin/true", dir_ / "fs" / "Windows" / "host.exe");
  // A link to the folder that holds the built programs; reaching the helper through it must still
  // fail.
  std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe").parent_path(),
                                  dir_ / "fs" / "Bin");
  struct Case {
    const char16_t* name;
    DWORD error;
  };
  // Bare names are looked up in \Windows. A missing folder, or a path through "..", is path not
  // found. A real file that is not a program is a bad format, and a folder or a link to a host
  // program is access denied.
  const Case cases[] = {
      {u"", ERROR_INVALID_PARAMETER},
      {u"missing.exe", ERROR_FILE_NOT_FOUND},
      {u"\\Windows\\missing.exe", ERROR_FILE_NOT_FOUND},
      {u"dangling.exe", ERROR_FILE_NOT_FOUND},
      {u"\\NoFolder\\x.exe", ERROR_PATH_NOT_FOUND},
      {u"\\Windows\\..\\x.exe", ERROR_PATH_NOT_FOUND},
      {u"folder.exe", ERROR_ACCESS_DENIED},
      {u"text.exe", ERROR_BAD_EXE_FORMAT},
      {u"script.exe", ERROR_BAD_EXE_FORMAT},
      {u"host.exe", ERROR_ACCESS_DENIED},
      {u"\\Bin\\kobj_helper", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // The last error is cleared so that each case's code can only come from this call.
    SetLastError(0);
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(
        CreateProcessW(c.name, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &pi))
        << toUtf8(c.name);
    EXPECT_EQ(GetLastError(), c.error) << toUtf8(c.name);
  }
  // With no name and no command line at all, the call fails as an invalid parameter.
  EXPECT_FALSE(
      CreateProcessW(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Processes, BareNamesLiveInWindowsAndGetExe) {
  const std::string windows = (dir_ / "fs" / "Windows").string();
  // A bare name maps to \Windows and matches the existing link whatever its case. A name without
  // an extension gets .exe, even in \Temp where no such file exists, while a name with an
  // extension such as lib.dll keeps it.
  EXPECT_EQ(programHostPath(u"kobj_helper"), windows + "/kobj_helper.exe");
  EXPECT_EQ(programHostPath(u"KOBJ_HELPER.EXE"), windows + "/kobj_helper.exe");
  EXPECT_EQ(programHostPath(u"\\windows\\kobj_helper.exe"), windows + "/kobj_helper.exe");
  EXPECT_EQ(programHostPath(u"\\Temp\\tool"), (dir_ / "fs" / "Temp" / "tool.exe").string());
  EXPECT_EQ(programHostPath(u"\\Temp\\lib.dll"), (dir_ / "fs" / "Temp" / "lib.dll").string());
}

TEST(CommandLine, SplitsAtBlanksAndGroupsQuotes) {
  using Args = std::vector<std::string>;
  // Blanks and tabs separate arguments and a run of them counts once. Quotes group text and join
  // with the text next to them, and an empty pair of quotes gives an empty argument.
  const std::pair<std::u16string, Args> cases[] = {
      {u"", {}},
      {u"   ", {}},
      {u"a b  c", {"a", "b", "c"}},
      {u"\"two words\" x", {"two words", "x"}},
      {u"pre\"mid dle\"post", {"premid dlepost"}},
      {u"\"\" empty", {"", "empty"}},
      {u"\tx\t", {"x"}},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(splitCommandLine(line), expected) << toUtf8(line);
}

TEST(ThreadPriority, LevelsZeroToSevenPerThread) {
  // A thread starts at normal priority. Setting one thread's level leaves a newly started thread
  // at normal.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_IDLE);
  // The values -1, 8 and 251 fall outside levels 0 to 7, so each is refused with
  // ERROR_INVALID_PARAMETER.
  for (int bad : {-1, 8, 251}) {
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  int other = -1;
  std::thread([&] { other = GetThreadPriority(GetCurrentThread()); }).join();
  EXPECT_EQ(other, THREAD_PRIORITY_NORMAL);
  // Setting normal again leaves later tests on this thread starting from normal.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  // A value that is not a handle gives THREAD_PRIORITY_ERROR_RETURN and ERROR_INVALID_HANDLE.
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x1234)), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_NE(GetCurrentThreadId(), 0u);
  // The process id is the host's own process id.
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

}  // namespace
}  // namespace zep::platform::testing
