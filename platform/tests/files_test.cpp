// Device files, the heap and thread calls, and their fault points.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fault_points.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "test_support/registry_test_support.h"

namespace {

using namespace zep::platform;
namespace faults = zep::platform::faults;

// Views a string's characters as bytes without copying. The view is valid only while s lives, so
// it is passed straight into the call.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Each test runs in its own TempDevice, where a device path such as \Temp\x maps to fs/Temp/x
// under the device directory. TearDown disarms the fault points so that an armed one cannot leak
// into the next test.
class FilesTest : public ::testing::Test {
 protected:
  // fs/Temp must exist before any \Temp path can be opened or created.
  void SetUp() override { std::filesystem::create_directories(device_.dir() / "fs" / "Temp"); }
  void TearDown() override { faults::reset(); }

  std::filesystem::path host(const char* name) const {
    return device_.dir() / "fs" / "Temp" / name;
  }
  std::string contents(const char* name) const {
    std::ifstream in(host(name), std::ios::binary);
    // Gives an empty string when the host file cannot be opened.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Names in fs/Temp (a failed replacement must leave no new file behind).
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(device_.dir() / "fs" / "Temp"))
      ++n;
    return n;
  }

  zep::platform::testing::TempDevice device_;
};

TEST_F(FilesTest, WrittenFileReadsBackAndIsTheOwnersAlone) {
  File out;
  ASSERT_EQ(createFile("\\Temp\\a.bin", out), ERROR_SUCCESS);
  ASSERT_EQ(out.write(bytesOf("hello")), ERROR_SUCCESS);
  EXPECT_EQ(out.flush(), ERROR_SUCCESS);
  EXPECT_EQ(out.close(), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(::stat(host("a.bin").c_str(), &st), 0);
  // New files get mode 0600, so only the owner can read or write them.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  File in;
  ASSERT_EQ(openFile("\\TEMP\\A.BIN", in), ERROR_SUCCESS);  // components match in any case
  uint64_t size = 0;
  ASSERT_EQ(in.size(&size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  uint8_t buffer[16];
  size_t got = 0;
  ASSERT_EQ(in.read(buffer, &got), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "hello");
  // A read after the whole content succeeds with 0 bytes, which is how end of file shows.
  ASSERT_EQ(in.read(buffer, &got), ERROR_SUCCESS);
  EXPECT_EQ(got, 0u);  // end of file
}

TEST_F(FilesTest, ErrorCodes) {
  std::filesystem::create_directories(host("folder"));
  { std::ofstream(host("there")) << "x"; }
  std::filesystem::create_symlink(host("there"), host("link"));
  struct Case {
    const char* path;
    LONG open;
    LONG remove;
  } const cases[] = {
      {"\\Temp\\missing", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"\\NoFolder\\x", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"\\Temp\\..\\..\\registry.db", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"\\Temp\\folder", ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED},
  };
  // A path that climbs out with .. and the empty path are both reported as a missing path. A
  // folder cannot be opened as a file (path not found) and cannot be deleted (access denied).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    File f;
    EXPECT_EQ(openFile(c.path, f), c.open);
    // A failed open leaves the File closed.
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(deleteFile(c.path), c.remove);
  }
  File f;
  // A symbolic link is refused for opening and for creation, and its target keeps its content.
  EXPECT_NE(openFile("\\Temp\\link", f), ERROR_SUCCESS) << "links are not followed";
  EXPECT_NE(createFile("\\Temp\\link", f), ERROR_SUCCESS);
  EXPECT_EQ(contents("there"), "x");
  // With true, createFile fails with ERROR_FILE_EXISTS instead of replacing an existing file.
  EXPECT_EQ(createFile("\\Temp\\there", f, true), ERROR_FILE_EXISTS);
  EXPECT_EQ(renameFile("\\Temp\\missing", "\\Temp\\other"), ERROR_FILE_NOT_FOUND);
}

// A pipe left where a file should be is refused at once, never waited on.
TEST_F(FilesTest, APipeIsNotAFile) {
  ASSERT_EQ(::mkfifo(host("pipe").c_str(), 0600), 0);
  File f;
  EXPECT_EQ(openFile("\\Temp\\pipe", f), ERROR_ACCESS_DENIED);
  EXPECT_EQ(createFile("\\Temp\\pipe", f), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(f.isOpen());
}

// Each row arms one fault point at its n-th call. The atomic write must then fail, keep the old
// content and leave no extra entry in the folder.
TEST_F(FilesTest, AtomicReplacementKeepsTheOldFileAtEveryFailure) {
  ASSERT_EQ(writeFileAtomically("\\Temp\\s.zep", bytesOf("old")), ERROR_SUCCESS);
  // Counted after the first write, so the target file itself is included.
  const size_t before = entries();
  struct Case {
    FaultPoint point;
    uint64_t n;  // FileWrite: 1 the write, 2 the rename
  } const cases[] = {
      {FaultPoint::FileWrite, 1}, {FaultPoint::FileWrite, 2}, {FaultPoint::FileFlush, 1}};
  for (const auto& c : cases) {
    // Packs the point and n into one trace number.
    SCOPED_TRACE(static_cast<int>(c.point) * 10 + static_cast<int>(c.n));
    faults::failAt(c.point, c.n);
    EXPECT_EQ(writeFileAtomically("\\Temp\\s.zep", bytesOf("new text")), ERROR_WRITE_FAULT);
    EXPECT_TRUE(faults::fired(c.point));
    faults::reset();
    EXPECT_EQ(contents("s.zep"), "old");
    EXPECT_EQ(entries(), before);
  }
  ASSERT_EQ(writeFileAtomically("\\Temp\\s.zep", bytesOf("new text")), ERROR_SUCCESS);
  EXPECT_EQ(contents("s.zep"), "new text");
  EXPECT_EQ(entries(), before);
}

TEST_F(FilesTest, FaultPointsFailExactlyTheNthCall) {
  // Arms the third allocation, so only that call fails and the fourth succeeds again.
  faults::failAt(FaultPoint::Allocation, 3);
  void* blocks[4];
  for (auto& b : blocks) b = allocate(8);
  EXPECT_NE(blocks[0], nullptr);
  EXPECT_NE(blocks[1], nullptr);
  EXPECT_EQ(blocks[2], nullptr);
  EXPECT_NE(blocks[3], nullptr);
  // A call that fails is still counted: four allocations make four calls.
  EXPECT_EQ(faults::calls(FaultPoint::Allocation), 4u);
  EXPECT_TRUE(faults::fired(FaultPoint::Allocation));
  EXPECT_FALSE(faults::fired(FaultPoint::FileWrite));
  for (void* b : blocks) release(b);

  // Page mapping counts as Allocation. Armed at 1, the first mapping fails and the next one
  // succeeds.
  faults::failAt(FaultPoint::Allocation, 1);
  EXPECT_EQ(mapPages(4096), nullptr);
  void* pages = mapPages(4096);
  ASSERT_NE(pages, nullptr);
  // Fresh pages read as zero, and touching the last byte checks that the whole 4096 bytes are
  // mapped.
  EXPECT_EQ(static_cast<unsigned char*>(pages)[4095], 0);
  unmapPages(pages, 4096);

  // A registry write outside a transaction fails at once with ERROR_CANTWRITE.
  faults::failAt(FaultPoint::RegistryWrite, 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_CANTWRITE);
  {
    // Inside the transaction the key creation is call 1 and succeeds, while the commit is call 2
    // and fails.
    faults::failAt(FaultPoint::RegistryWrite, 2);  // the commit
    RegistryTransaction tx(RegistryTransaction::Mode::Write);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(tx.commit(), ERROR_CANTWRITE);
  }
  // The failed commit leaves no key A behind.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  faults::reset();
  // reset also clears the call counts.
  EXPECT_EQ(faults::calls(FaultPoint::RegistryWrite), 0u);
  void* block = allocate(1);
  EXPECT_NE(block, nullptr) << "nothing armed after reset";
  release(block);
}

TEST_F(FilesTest, ThreadStartCanFail) {
  std::atomic<bool> ran{false};
  faults::failAt(FaultPoint::ThreadStart, 1);
  // The armed start fails with ERROR_NOT_ENOUGH_MEMORY, and the body never runs.
  EXPECT_EQ(startThread([&] { ran = true; }), ERROR_NOT_ENOUGH_MEMORY);
  // An empty callable is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(startThread({}), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ran.load());
}

}  // namespace
