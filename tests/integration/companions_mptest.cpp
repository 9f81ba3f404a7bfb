// Companion programs really started: where LaunchCompanion finds each program and what it
// returns, and the supplicant's start and stop handshake.
#include "configlib/companions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "configlib/credentials.h"
#include "emulator/radio_requests.h"
#include "platform/kernel_objects.h"
#include "platform/process.h"
#include "platform/stream_device.h"
#include "test_support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using zep::testing::TempDevice;

// Helper programs are looked up next to the running test binary, which is found through
// /proc/self/exe.
fs::path binDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Ends every process the test started, also when an assertion left the test early.
struct EndStarted {
  // Each test declares this after its TempDevice, so started processes are ended before their
  // device folder is removed.
  ~EndStarted() { zep::platform::terminateStartedProcesses(); }
};

// Waits in real time (at most `ms`) until GlobalConfig `name` holds `value`.
bool waitForConfig(const char* name, uint32_t value, int ms = 20000) {
  // The event is auto-reset and is never set, so each wait on it is simply a 20 ms pause.
  HANDLE tick = CreateEventW(nullptr, 0, 0, nullptr);
  bool seen = false;
  // Polls every 20 ms. With the default 20000 ms, that is at most 1000 reads.
  for (int waited = 0; waited < ms && !seen; waited += 20) {
    // Starting from ~value means a read that leaves v untouched can never count as a match.
    uint32_t v = ~value;
    seen = ReadConfigDword(kKeyGlobalConfig, name, &v) == 0 && v == value;
    if (!seen) WaitForSingleObject(tick, 20);
  }
  CloseHandle(tick);
  return seen;
}

TEST(LaunchCompanionStarts, TheProgramFoundByTheSearchRules) {
  struct Case {
    const char* what;
    int type;
    std::vector<std::string> programs;  // device folders (below fs/) holding the program
    const char* suppSpawnPath;
    const char* spawnPath;
    const char* appLocation;
    std::string startedFrom;
  };
  // In each case, programs lists where copies of the program exist below fs/. The next three
  // fields are the supplicant's SpawnPath, the general SpawnPath and the AppLocation fallback;
  // nullptr leaves a setting unset. startedFrom is the copy that must be the one run.
  const Case cases[] = {
      {"bare name in \\Windows",
       0,
       {"Windows/zepWLANon.exe"},
       nullptr,
       "\\Sp",
       nullptr,
       "Windows/zepWLANon.exe"},
      {"supplicant folder first",
       4,
       {"Oskel/zepsupp.exe", "Sp/zepsupp.exe", "Windows/zepsupp.exe"},
       "\\Oskel",
       "\\Sp",
       nullptr,
       "Oskel/zepsupp.exe"},
      {"companion folder for the supplicant",
       4,
       {"Sp/zepsupp.exe", "Windows/zepsupp.exe"},
       nullptr,
       "\\Sp",
       nullptr,
       "Sp/zepsupp.exe"},
      {"no folder: \\Windows",
       4,
       {"Windows/zepsupp.exe"},
       nullptr,
       nullptr,
       nullptr,
       "Windows/zepsupp.exe"},
      // The command buffer would cut this folder to "\Program Files\Oske": the program named
      // in the folder named is started, never a shortened name.
      {"long folder",
       4,
       {"Program Files/Oskel Supplicant/zepsupp.exe", "Program Files/Oske.exe"},
       "\\Program Files\\Oskel Supplicant",
       nullptr,
       nullptr,
       "Program Files/Oskel Supplicant/zepsupp.exe"},
      {"fallback folder", 2, {"Apps/zepgina.exe"}, nullptr, nullptr, "\\Apps", "Apps/zepgina.exe"},
      {"fallback with the supplicant folder",
       4,
       {"Apps/Oskel/zepsupp.exe"},
       "\\Oskel",
       nullptr,
       "\\Apps",
       "Apps/Oskel/zepsupp.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh device and its own process cleanup, so settings and programs from one
    // case cannot steer the next.
    TempDevice device;
    EndStarted end;
    for (const auto& p : c.programs) {
      const fs::path at = device.dir() / "fs" / p;
      fs::create_directories(at.parent_path());
      // Every program location is a link to companion_helper, which records the path it was
      // started from.
      fs::create_symlink(binDir() / "companion_helper", at);
    }
    if (c.suppSpawnPath)
      WriteRegString("SOFTWARE\\Oskel\\Supplicant", "SpawnPath", c.suppSpawnPath);
    if (c.spawnPath) WriteRegString("SOFTWARE\\Oskel", "SpawnPath", c.spawnPath);
    if (c.appLocation) WriteConfigString(kKeyGlobalConfig, "AppLocation", c.appLocation);
    // The named event is manual-reset and is made before the launch, so the helper's OpenEventW
    // finds it and the signal stays set until the wait sees it.
    HANDLE started = CreateEventW(nullptr, 1, 0, u"companion.started");
    ASSERT_EQ(LaunchCompanion(c.type), 0);
    ASSERT_EQ(WaitForSingleObject(started, 20000), WAIT_OBJECT_0);
    CloseHandle(started);
    char where[260] = {};
    // Reads the path the helper wrote to "Test"/"started".
    ASSERT_EQ(ReadRegString("Test", "started", where, sizeof where), 0);
    EXPECT_EQ(std::string(where), c.startedFrom);
  }
}

TEST(Supplicant, RunsUntilAskedToStop) {
  TempDevice device;
  EndStarted end;
  fs::create_symlink(binDir() / "zepsupp", device.dir() / "fs" / "Windows" / "zepsupp.exe");
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  PROCESS_INFORMATION pi{};
  // The supplicant is started directly by its bare name, and the test expects it to be found in
  // the Windows folder.
  ASSERT_TRUE(CreateProcessW(u"zepsupp.exe", nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                             nullptr, &pi));
  // The supplicant announces itself by setting suppRunning to 1.
  ASSERT_TRUE(waitForConfig("suppRunning", 1));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 200), WAIT_TIMEOUT) << "ended without being asked";

  // A second supplicant of the same device leaves the first alone.
  ASSERT_EQ(LaunchCompanion(COMPANION_SUPPLICANT), 0);
  // The first supplicant must still be running 300 ms after the second launch.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 300), WAIT_TIMEOUT);

  SignalSupplicantStop();
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  // The code starts at 1 so that a failed GetExitCodeProcess cannot pass as an exit code of 0.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  // Starts at 1 so only a value actually read back as 0 passes.
  uint32_t running = 1;
  ASSERT_EQ(ReadConfigDword(kKeyGlobalConfig, "suppRunning", &running), 0);
  EXPECT_EQ(running, 0u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// A radio driver in this process that accepts every request and keeps the authentication
// reports of the supplicant.
class AuthRecorder {
 public:
  // Auto-reset event, set once per arriving report so that next() wakes up.
  AuthRecorder() : arrived_(CreateEventW(nullptr, 0, 0, nullptr)) {}
  ~AuthRecorder() {
    server_.stop();
    CloseHandle(arrived_);
  }
  bool start() {
    std::string error;
    // Serves SSI1: in this process. Every request is answered as successful with the whole output
    // buffer returned; only authentication reports are kept.
    return server_.start(
        u"SSI1:",
        [this](DWORD code, std::span<const uint8_t>, std::span<uint8_t> out) {
          // The reported value is the 32-bit word at bytes 4 to 7 of the output buffer, so at
          // least 8 bytes are required.
          if (code == kEmuIoctlAuthenticated && out.size() >= 8) {
            uint32_t value = 0;
            std::memcpy(&value, out.data() + 4, 4);
            std::lock_guard lock(mutex_);
            reports_.push_back(value);
            SetEvent(arrived_);
          }
          zep::platform::StreamAnswer answer;
          answer.result = true;
          answer.returned = static_cast<DWORD>(out.size());
          return answer;
        },
        error);
  }
  // The next report (in real time, at most 20 s), or -1.
  int next() {
    // Up to 1000 rounds of 20 ms, which is 20 s. The list is checked under the lock, but the wait
    // happens outside it.
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(mutex_);
        // taken_ advances, so each report is handed out exactly once.
        if (taken_ < reports_.size()) return static_cast<int>(reports_[taken_++]);
      }
      WaitForSingleObject(arrived_, 20);
    }
    return -1;
  }
  size_t pending() {
    std::lock_guard lock(mutex_);
    return reports_.size() - taken_;
  }

 private:
  zep::platform::StreamDeviceServer server_;
  HANDLE arrived_;
  std::mutex mutex_;
  std::vector<uint32_t> reports_;
  size_t taken_ = 0;
};

TEST(Supplicant, ReportsAuthenticationOfTheActiveProfileByItsCredentials) {
  TempDevice device;
  EndStarted end;
  // Two accounts: alice on PEAP-MSCHAP and bob on LEAP. The credentials given to the profile are
  // compared against these.
  device.describe(R"({"accounts": [{"user": "alice", "password": "Secret-1", "eap": "peap-mschap"},
                                  {"user": "bob", "password": "Leap-2", "eap": "leap"}]})");
  fs::create_symlink(binDir() / "zepsupp", device.dir() / "fs" / "Windows" / "zepsupp.exe");
  // The recorder serves SSI1: before the supplicant starts, so no report is lost.
  AuthRecorder driver;
  ASSERT_TRUE(driver.start());
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  ConfigRecord office = zep::testing::makeProfile("Office", "Office");
  office.WEPType = WPA2_AES;
  office.EAPType = EAP_PEAP_MSCHAP;
  ASSERT_EQ(SetMsPeapCred(&office, "alice", "Secret-1", 0, nullptr), ZEPERR_SUCCESS);
  ASSERT_EQ(AddConfig(&office), ZEPERR_SUCCESS);
  ConfigRecord open = zep::testing::makeProfile("Guest", "Guest");
  ASSERT_EQ(AddConfig(&open), ZEPERR_SUCCESS);
  ASSERT_EQ(ActivateConfig("Office"), ZEPERR_SUCCESS);

  ASSERT_TRUE(LaunchCompanion(COMPANION_SUPPLICANT) == 0);
  EXPECT_EQ(driver.next(), 1) << "matching credentials";

  // New credentials are taken up without a restart: bob's password, but bob uses LEAP.
  ASSERT_EQ(SetMsPeapCred(&office, "bob", "Leap-2", 0, nullptr), ZEPERR_SUCCESS);
  ASSERT_EQ(ModifyConfig("Office", &office), ZEPERR_SUCCESS);
  EXPECT_EQ(driver.next(), 0) << "account of another method";
  // The password differs only in the case of its first letter, and that is enough for a report of
  // 0.
  ASSERT_EQ(SetMsPeapCred(&office, "alice", "secret-1", 0, nullptr), ZEPERR_SUCCESS);
  ASSERT_EQ(ModifyConfig("Office", &office), ZEPERR_SUCCESS);
  EXPECT_EQ(driver.next(), 0) << "wrong password";

  // A profile without 802.1X is not reported; coming back to one is.
  ASSERT_EQ(ActivateConfig("Guest"), ZEPERR_SUCCESS);
  ASSERT_EQ(SetMsPeapCred(&office, "alice", "Secret-1", 0, nullptr), ZEPERR_SUCCESS);
  ASSERT_EQ(ModifyConfig("Office", &office), ZEPERR_SUCCESS);
  ASSERT_EQ(ActivateConfig("Office"), ZEPERR_SUCCESS);
  EXPECT_EQ(driver.next(), 1);
  EXPECT_EQ(driver.pending(), 0u);

  SignalSupplicantStop();
  // After the stop signal, the supplicant must clear suppRunning.
  EXPECT_TRUE(waitForConfig("suppRunning", 0));
}

}  // namespace
