// The companion calls that start nothing: launch failures and their exact results, the stop
// event, the tray service record, component and library versions, and the shell wait of the
// certificate folder lookup.
#include "configlib/companions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/kernel_objects.h"
#include "platform/text.h"
#include "test_support/store_fixture.h"

namespace {

using zep::testing::TempDevice;

TEST(LaunchCompanion, FailuresGiveOneOrTheSecondAttemptsError) {
  TempDevice device;
  // Creates fs/Apps so that "\Apps" names a folder that exists but holds no program. Launching
  // from it fails with file-not-found, while "\Nowhere" fails with path-not-found.
  std::filesystem::create_directories(device.dir() / "fs" / "Apps");
  struct Case {
    int type;
    const char* appLocation;  // null: not stored
    int expected;
  };
  // The rows share one device and run in order, and AppLocation is written only when a row gives
  // one. The first two rows see no stored value only because they run before any write. From the
  // third row on, each row sees the value it stores itself.
  const Case cases[] = {
      {0, nullptr, 1},
      {4, nullptr, 1},
      {1, "", 1},
      {2, "\\Apps", ERROR_FILE_NOT_FOUND},      // the folder exists, the program not
      {3, "\\Nowhere", ERROR_PATH_NOT_FOUND},   // no such folder
      {-1, "\\Apps", ERROR_INVALID_PARAMETER},  // unknown types start nothing
      {5, "\\Apps", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    if (c.appLocation) WriteConfigString(kKeyGlobalConfig, "AppLocation", c.appLocation);
    EXPECT_EQ(LaunchCompanion(c.type), c.expected)
        << "type " << c.type << " AppLocation " << (c.appLocation ? c.appLocation : "(none)");
  }
  // A supplicant folder too long for any path is refused, not shortened.
  WriteConfigString(kKeyGlobalConfig, "AppLocation", "\\Apps");
  // The stored SpawnPath is one backslash plus 250 characters, 251 in all. The launch must refuse
  // the resulting path with the file-name range error and must not cut it to fit.
  WriteRegString("SOFTWARE\\Oskel\\Supplicant", "SpawnPath",
                 ("\\" + std::string(250, 'f')).c_str());
  EXPECT_EQ(LaunchCompanion(COMPANION_SUPPLICANT), ERROR_FILENAME_EXCED_RANGE);
}

TEST(SupplicantStopEvent, SignalReachesTheHolderOnce) {
  TempDevice device;
  HANDLE stop = OpenSupplicantStopEvent();
  ASSERT_NE(stop, nullptr);
  // A newly opened stop event starts unsignalled.
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT);
  SignalSupplicantStop();
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT);  // auto-reset
  // SetEventHandle returns nonzero on a handle that is open, and the next wait shows that it
  // signals the event.
  EXPECT_NE(SetEventHandle(stop), 0);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
  CloseHandle(stop);
  // Nobody holds it: the signal has nobody to reach and leaves nothing behind.
  SignalSupplicantStop();
  // With its only handle closed, the named event no longer exists. Opening it by name gives null,
  // which shows that SignalSupplicantStop did not create it.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, u"SuppStopEvent"), nullptr);
  // A handle that is already closed and a null handle both return 0.
  EXPECT_EQ(SetEventHandle(stop), 0);
  EXPECT_EQ(SetEventHandle(nullptr), 0);
}

// Reads a value of HKLM "Services\KAVtray": its type and bytes; type 0 when missing.
std::pair<DWORD, std::vector<uint8_t>> trayValue(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Services\\KAVtray", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {0, {}};
  std::vector<uint8_t> data(512);
  DWORD size = static_cast<DWORD>(data.size()), type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) type = 0;
  RegCloseKey(key);
  data.resize(type ? size : 0);
  return {type, data};
}

std::vector<uint8_t> textBytes(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.insert(out.end(), {0, 0});
  return out;
}

// Lays out a REG_DWORD low byte first. For example, 8 gives {8, 0, 0, 0}.
std::vector<uint8_t> dwordBytes(DWORD v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

TEST(RegisterTrayService, WritesTheRecordOnceWithTheContextNameOfTheSystem) {
  // Each row gives an OS major version, the value name the context word must use on that version,
  // and the other name, which must stay absent. Version 5 uses "Context"; versions 6 and 7 use
  // "ServiceContext".
  for (const auto& [major, context, other] :
       {std::tuple{5, u"Context", u"ServiceContext"}, std::tuple{6, u"ServiceContext", u"Context"},
        std::tuple{7, u"ServiceContext", u"Context"}}) {
    TempDevice device;
    device.describe("{\"os\": {\"major\": " + std::to_string(major) + ", \"minor\": 0}}");
    // The Services parent key does not exist yet, so registration fails with -1. The test then
    // creates the key and registers again.
    EXPECT_EQ(RegisterTrayService(), -1) << "no Services key";
    HKEY services = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Services", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &services, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(services);
    ASSERT_EQ(RegisterTrayService(), 0);

    const std::pair<const char16_t*, std::pair<DWORD, std::vector<uint8_t>>> expected[] = {
        {u"DLL", {REG_SZ, textBytes(u"KAVtray.dll")}},
        {u"Prefix", {REG_SZ, textBytes(u"KAV")}},
        {u"Index", {REG_DWORD, dwordBytes(0)}},
        {context, {REG_DWORD, dwordBytes(0)}},
        {u"Keep", {REG_DWORD, dwordBytes(1)}},
        {u"Order", {REG_DWORD, dwordBytes(8)}},
        {u"Flags", {REG_DWORD, dwordBytes(0)}},
        {u"DisplayName", {REG_SZ, textBytes(u"KAVtray Service")}},
        {u"Description", {REG_SZ, textBytes(u"Vantor signal strength tray icon")}},
    };
    for (const auto& [name, value] : expected)
      EXPECT_EQ(trayValue(name), value)
          << "major " << major << " value " << zep::platform::toUtf8(name);
    EXPECT_EQ(trayValue(other).first, 0u) << "major " << major;
    EXPECT_EQ(trayValue(u"DLL").second.size(), 24u);  // characters × 2 + 2

    // A second registration keeps what is there.
    WriteRegDword("Services\\KAVtray", "Flags", 4);
    WriteRegString("Services\\KAVtray", "DLL", "other.dll");
    EXPECT_EQ(RegisterTrayService(), 0);
    EXPECT_EQ(trayValue(u"Flags").second, dwordBytes(4));
    EXPECT_EQ(trayValue(u"DLL").second, textBytes(u"other.dll"));
  }
}

// Writes a file carrying a version stamp into \Windows.
void installComponent(const TempDevice& device, const char* file, uint16_t a, uint16_t b,
                      uint16_t c, uint16_t d) {
  // Writes a 300-byte file of dots with the version stamp copied in at byte 100. Only the stamp's
  // bytes carry meaning.
  const auto stamp = zep::platform::makeVersionStamp(1, a, b, c, d, file);
  std::string bytes(300, '.');
  std::memcpy(bytes.data() + 100, &stamp, sizeof stamp);
  std::ofstream(device.dir() / "fs" / "Windows" / file, std::ios::binary) << bytes;
}

TEST(GetComponentVersions, ReportsInstalledFilesInTableOrder) {
  TempDevice device;
  // One entry more than the table holds, so that a write past the reported count would show in
  // entries[3].
  ComponentVersion entries[kComponentCount + 1];
  // Starts count at 99, so the 0 checked next can only come from the call.
  uint32_t count = 99;
  EXPECT_EQ(GetComponentVersions(nullptr, 5, &count), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(GetComponentVersions(entries, 5, nullptr), ZEPERR_INVALID_PARAMETER);
  // A capacity of 0 fails with insufficient memory and sets count to 0, even though nothing is
  // installed.
  EXPECT_EQ(GetComponentVersions(entries, 0, &count), ZEPERR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(GetComponentVersions(entries, kComponentCount, &count), ZEPERR_SUCCESS);
  EXPECT_EQ(count, 0u) << "nothing is installed";

  installComponent(device, "kav.exe", 3, 5, 2, 2);
  installComponent(device, "zepsupp.exe", 1, 0, 65535, 7);
  // A file with no version stamp takes no row in the output.
  std::ofstream(device.dir() / "fs" / "Windows" / "zep_gina.exe") << "no stamp";  // skipped
  installComponent(device, "zepWLANoff.exe", 3, 5, 0, 20);
  // Fills the entries with 0x55 so the test can tell written rows from untouched ones.
  std::memset(entries, 0x55, sizeof entries);
  ASSERT_EQ(GetComponentVersions(entries, kComponentCount, &count), ZEPERR_SUCCESS);
  ASSERT_EQ(count, 3u);
  // Rows follow the table order, not the order of installation: kav.exe was written first but
  // appears second. 65535 is printed in full as a decimal field.
  const std::pair<const char*, const char*> expected[] = {
      {"Supplicant", "1.0.65535.7"}, {"KAV", "3.5.2.2"}, {"Radio Off", "3.5.0.20"}};
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(entries[i].name, expected[i].first);
    EXPECT_STREQ(entries[i].version, expected[i].second);
    // Byte 31 must be NUL, so each name ends inside its 32-byte field.
    EXPECT_EQ(entries[i].name[31], 0);
  }
  EXPECT_EQ(static_cast<uint8_t>(entries[3].name[0]), 0x55) << "written past the count";

  // Smaller than the table: filled up to the capacity, then the rows left make it fail.
  ASSERT_EQ(GetComponentVersions(entries, 2, &count), ZEPERR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(entries[1].name, "KAV");
  // A capacity of 3 holds all three installed files, yet the call still fails, because rows of the
  // table remain after the third entry. Success needs room for the whole table, not just the files
  // present.
  ASSERT_EQ(GetComponentVersions(entries, 3, &count), ZEPERR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(count, 3u) << "rows remain after the third entry";
}

TEST(LibraryVersion, IsTheFixedNumber) {
  uint32_t v = 0;
  EXPECT_EQ(GetLibraryVersion(nullptr), ZEPERR_FAIL);
  EXPECT_EQ(GetLibraryVersion(&v), ZEPERR_SUCCESS);
  EXPECT_EQ(v, 0x03050014u);
  EXPECT_EQ(VersionBindingError(), 0u);
  // With null arguments the bound version query returns 0.
  EXPECT_EQ(BoundVerQueryValue(nullptr, u"\\", nullptr, nullptr), 0);
}

TEST(DefaultCertPath, WaitsForTheShellOnlyWhenItsEventExists) {
  struct Case {
    bool eventExists;
    bool signalled;
    uint32_t waitTime;  // APIWaitTime
    std::vector<uint32_t> sleeps;
  };
  // A sleep is expected only when the shell-ready event exists, is unsignalled and APIWaitTime is
  // nonzero. In that case there is exactly one sleep of APIWaitTime, for example 700.
  const Case cases[] = {
      {false, false, 700, {}},
      {true, true, 700, {}},
      {true, false, 700, {700}},
      {true, false, 0, {}},
  };
  for (const auto& c : cases) {
    TempDevice device;
    WriteConfigDword(kKeyGlobalConfig, "APIWaitTime", c.waitTime);
    HANDLE ready =
        c.eventExists ? CreateEventW(nullptr, 1, c.signalled, u"SYSTEM/ShellAPIReady") : nullptr;
    // The virtual clock records requested sleeps instead of waiting. It is removed right after the
    // call, before the checks, so no later code runs against it.
    zep::platform::VirtualClock clock;
    zep::platform::installClock(&clock);
    char path[65];
    const int rc = GetDefaultCertPath(path);
    zep::platform::installClock(nullptr);
    if (ready) CloseHandle(ready);
    EXPECT_EQ(rc, ZEPERR_SUCCESS);
    // Every case must give the same path, whether or not a wait took place.
    EXPECT_STREQ(path, "\\Windows\\Programs\\Vantor\\Certs");
    EXPECT_EQ(clock.sleeps(), c.sleeps)
        << "event " << c.eventExists << " signalled " << c.signalled;
  }
}

}  // namespace
