// File version information read from the stamps compiled into binaries: the default and a
// binary's own stamp, damaged or missing stamps, stamps across read chunks, and the queries.
#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/kobj_test_support.h"

// Stamps this test program with its own version; the test below expects 0x00070006 and 0x00050004,
// each pair of numbers packed as high and low 16 bits.
ZEP_FILE_VERSION(7, 6, 5, 4, "version test");

namespace zep::platform::testing {
namespace {

using VersionInfo = KobjDevice;

// Writes `size` filler bytes with `stamp` placed at `offset`.
void writeWithStamp(const std::filesystem::path& file, size_t size, size_t offset,
                    const VersionStamp* stamp) {
  // Filler is 'x'; the stamp is copied raw at `offset`, so the caller keeps offset +
  // sizeof(VersionStamp) within `size`.
  std::vector<char> bytes(size, 'x');
  if (stamp) std::memcpy(bytes.data() + offset, stamp, sizeof *stamp);
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ok is set only once every step of versionOf has succeeded.
struct Version {
  DWORD ms = 0, ls = 0;
  bool ok = false;
};

Version versionOf(const char16_t* name) {
  Version v;
  // Preset to 99 so the check proves the size call writes 0 into it.
  DWORD handle = 99;
  const DWORD size = GetFileVersionInfoSizeW(name, &handle);
  EXPECT_EQ(handle, 0u);
  if (size == 0) return v;
  std::vector<uint8_t> data(size);
  if (!GetFileVersionInfoW(name, 0, size, data.data())) return v;
  void* p = nullptr;
  UINT len = 0;
  // The root query must give exactly one VS_FIXEDFILEINFO, otherwise the result counts as not
  // found.
  if (!VerQueryValueW(data.data(), u"\\", &p, &len) || len != sizeof(VS_FIXEDFILEINFO)) return v;
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, p, sizeof fixed);
  EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
  v = {fixed.dwFileVersionMS, fixed.dwFileVersionLS, true};
  return v;
}

TEST_F(VersionInfo, BinariesCarryTheirStamps) {
  // This test program carries the default stamp and its own; its own wins.
  std::filesystem::create_symlink("/proc/self/exe", dir_ / "fs" / "Windows" / "self.exe");
  Version v = versionOf(u"self.exe");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.ms, 0x00070006u);
  EXPECT_EQ(v.ls, 0x00050004u);
  // The helper carries only the project's default.
  v = versionOf(u"\\Windows\\kobj_helper.exe");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.ms, 0x00030005u);
  EXPECT_EQ(v.ls, 0x00000014u);
}

TEST_F(VersionInfo, StampsAreFoundAnywhereAndOnlyWhenWhole) {
  const auto windows = dir_ / "fs" / "Windows";
  // The expected values pack the last four numbers two per DWORD: 2 and 10 into ms, 300 and 4000
  // into ls.
  const VersionStamp good = makeVersionStamp(1, 2, 10, 300, 4000, "made");
  VersionStamp damaged = good;
  damaged.parts[3] = 4001;  // the check no longer fits
  // The stamp starts 20 bytes before the 1 MiB mark in a file slightly larger than 1 MiB, so it
  // spans read chunks.
  writeWithStamp(windows / "edge.dll", (1 << 20) + 500, (1 << 20) - 20, &good);  // across chunks
  // Places the stamp so that it ends on the file's last byte.
  writeWithStamp(windows / "end.dll", 4096, 4096 - sizeof good, &good);
  writeWithStamp(windows / "damaged.dll", 4096, 100, &damaged);
  writeWithStamp(windows / "plain.dll", 4096, 0, nullptr);
  // Holds only the first 40 bytes of a valid stamp.
  std::ofstream(windows / "cut.dll", std::ios::binary)
      .write(reinterpret_cast<const char*>(&good), 40);

  for (const char16_t* name : {u"edge.dll", u"end.dll"}) {
    const Version v = versionOf(name);
    ASSERT_TRUE(v.ok) << toUtf8(name);
    EXPECT_EQ(v.ms, (2u << 16) | 10u);
    EXPECT_EQ(v.ls, (300u << 16) | 4000u);
  }
  struct Missing {
    const char16_t* name;
    DWORD error;
  };
  // A file that exists but has no whole stamp reports ERROR_RESOURCE_TYPE_NOT_FOUND; a missing
  // file, also one in a missing folder, reports ERROR_FILE_NOT_FOUND.
  const Missing missing[] = {{u"damaged.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
                             {u"plain.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
                             {u"cut.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
                             {u"absent.dll", ERROR_FILE_NOT_FOUND},
                             {u"\\No\\absent.dll", ERROR_FILE_NOT_FOUND}};
  for (const auto& m : missing) {
    EXPECT_EQ(GetFileVersionInfoSizeW(m.name, nullptr), 0u) << toUtf8(m.name);
    EXPECT_EQ(GetLastError(), m.error) << toUtf8(m.name);
  }
  EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
}

TEST_F(VersionInfo, QueriesAndBufferRules) {
  const VersionStamp stamp = makeVersionStamp(1, 1, 2, 3, 4, "Radio driver");
  writeWithStamp(dir_ / "fs" / "Windows" / "drv.dll", 512, 64, &stamp);
  const DWORD size = GetFileVersionInfoSizeW(u"drv.dll", nullptr);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> data(size);
  // A buffer one byte short fails with ERROR_INSUFFICIENT_BUFFER, and a null buffer fails too.
  EXPECT_FALSE(GetFileVersionInfoW(u"drv.dll", 0, size - 1, data.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(GetFileVersionInfoW(u"drv.dll", 0, size, nullptr));
  ASSERT_TRUE(GetFileVersionInfoW(u"drv.dll", 0, size, data.data()));

  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\VarFileInfo\\Translation", &p, &len));
  DWORD translation = 0;
  std::memcpy(&translation, p, 4);
  EXPECT_EQ(translation, 0x04B00409u);
  const std::pair<const char16_t*, const char*> texts[] = {
      {u"\\StringFileInfo\\040904B0\\FileVersion", "1.2.3.4"},
      {u"\\stringfileinfo\\040904b0\\fileversion", "1.2.3.4"},
      {u"\\StringFileInfo\\040904B0\\FileDescription", "Radio driver"},
  };
  for (const auto& [query, expected] : texts) {
    ASSERT_TRUE(VerQueryValueW(data.data(), query, &p, &len)) << toUtf8(query);
    EXPECT_EQ(toUtf8(static_cast<const char16_t*>(p)), expected);
    EXPECT_EQ(len, std::strlen(expected) + 1);
  }
  // An empty query, a trailing backslash, an unknown value name and a block with no value name all
  // fail.
  for (const char16_t* bad : {u"", u"\\StringFileInfo\\040904B0\\",
                              u"\\StringFileInfo\\040904B0\\Nope", u"\\VarFileInfo"})
    EXPECT_FALSE(VerQueryValueW(data.data(), bad, &p, &len)) << toUtf8(bad);
  EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", &p, &len));

  VS_FIXEDFILEINFO fixed;
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\", &p, &len));
  std::memcpy(&fixed, p, sizeof fixed);
  EXPECT_EQ(fixed.dwFileType, 2u);  // a library
}

// Module names match regardless of case: COREDLL.DLL fails with ERROR_PROC_NOT_FOUND for an
// unknown export, while an unknown module fails with ERROR_MOD_NOT_FOUND.
TEST(CoreLibrary, ExportsTheVersionCallsByName) {
  EXPECT_EQ(coreLibraryExport("coredll.dll", "VerQueryValueW"),
            reinterpret_cast<void*>(&VerQueryValueW));
  EXPECT_EQ(coreLibraryExport("COREDLL.DLL", "Nope"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(coreLibraryExport("other.dll", "VerQueryValueW"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
}  // namespace zep::platform::testing
