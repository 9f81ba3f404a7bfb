// The library against the real emulated radio driver (the zepradio program) on a temporary
// device: association, the status record, a scan list, radio switching, the test transmitter,
// and the driver's clean end on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "configlib/bssid_list.h"
#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "emulator/radio_requests.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "test_support/stepping_clock.h"
#include "test_support/store_fixture.h"

// Passed to posix_spawn so that zepradio inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using zep::testing::makeProfile;
using zep::testing::TempDevice;

// Three networks are defined. Only Warehouse carries a key, an AP name and an AP address. "3.5.9"
// comes back later as 0x00030509, one byte per part.
constexpr char kWorld[] = R"({
  "os": { "major": 7, "minor": 0 },
  "radio": { "type": 259, "driverVersion": "3.5.9", "ndisVersion": "6.20", "regDomain": 1,
             "mac": "00:17:23:0a:0b:0c", "description": "ZEPMX20R1 802.11abgn Wireless LAN Adapter" },
  "dhcp": { "firstAddress": "192.0.2.100", "gateway": "192.0.2.1", "mask": "255.255.255.0" },
  "networks": [
    { "ssid": "Warehouse", "bssid": "00:11:22:33:44:01", "channel": 6, "rssi": -55, "rssiSwing": 6,
      "security": "wpa2-psk", "key": "correct horse battery", "apName": "AP-WH-01", "apIp": "192.0.2.1" },
    { "ssid": "Office", "bssid": "00:11:22:33:44:02", "channel": 36, "security": "wpa2-eap" },
    { "ssid": "Guest", "bssid": "00:11:22:33:44:03", "channel": 11, "security": "open" }
  ]
})";

// The zepradio process; stopped by pid when the test ends, also when it fails.
class RadioProcess {
 public:
  // Starts zepradio from next to the test binary with --device and the folder. If the spawn fails,
  // pid_ stays -1 and started() reports false.
  explicit RadioProcess(const fs::path& device) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "zepradio";
    std::string path = program.string(), option = "--device", dir = device.string();
    char* argv[] = {path.data(), option.data(), dir.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  // SIGKILL followed by waitpid reaps the process. After a successful terminate(), pid_ is -1 and
  // this is skipped.
  ~RadioProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RadioProcess(const RadioProcess&) = delete;
  RadioProcess& operator=(const RadioProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Sends SIGTERM and returns the exit code, or -1 when it did not end within 10 s.
  int terminate() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    // A pidfd becomes readable when the process ends, which bounds the wait to 10 s. If pidfd_open
    // fails, waitpid waits without a limit.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 10000);
      ::close(fd);
      if (ready != 1) return -1;
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    // Only a normal exit yields its code. A process ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits (in real time: another process is coming up) until the driver reports itself up.
bool waitForDriver() {
  // Polls driveON up to 1000 times at 10 ms intervals, about 10 s in all.
  for (int i = 0; i < 1000; ++i) {
    uint32_t up = 0;
    if (ReadConfigDword(kKeyGlobalConfig, "driveON", &up) == 0 && up == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

using zep::testing::SteppingClock;

ConfigRecord warehouseProfile(const char* name, const char* psk) {
  ConfigRecord rec = makeProfile(name, "Warehouse");
  std::strcpy(rec.ClientName, "scanner-07");
  rec.WEPType = WPA2_PSK;
  // The pre-shared key is copied into the record's secret area for psk.
  std::strcpy(reinterpret_cast<char*>(SecretBytes(&rec, secret::psk)), psk);
  return rec;
}

TEST(EmulatedDriverTest, LibraryAgainstTheRunningDriver) {
  TempDevice device;
  device.describe(kWorld);
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  ASSERT_EQ(WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "ZEPMX20R1"), 0);
  ConfigRecord good = warehouseProfile("Warehouse", "correct horse battery");
  ConfigRecord bad = warehouseProfile("Warehouse old key", "not the key at all");
  ASSERT_EQ(AddConfig(&good), ZEPERR_SUCCESS);
  ASSERT_EQ(AddConfig(&bad), ZEPERR_SUCCESS);
  ASSERT_EQ(ActivateConfig("Warehouse"), ZEPERR_SUCCESS);  // no driver yet: stored for later
  zep::config::resetRadioGeneration();

  RadioProcess radio(device.dir());
  ASSERT_TRUE(radio.started());
  ASSERT_TRUE(waitForDriver());
  // The running driver creates its device nodes under run/dev, and terminate() checks that they
  // are removed.
  EXPECT_TRUE(fs::exists(device.dir() / "run" / "dev" / "SSI1"));
  EXPECT_TRUE(fs::exists(device.dir() / "run" / "dev" / "UIO1"));
  EXPECT_TRUE(fs::exists(device.dir() / "run" / "dev" / "NDS0"));
  uint32_t value = 0;
  ASSERT_EQ(ReadRegDword(kParmsKey, "DriverVersion", &value), 0);
  EXPECT_EQ(value, 0x00030509u);

  // Associated with the profile whose key fits.
  StatusRecord s;
  // The activation stored before the driver started is applied once it comes up. Warehouse's key
  // matches kWorld, so the card associates.
  ASSERT_EQ(GetCurrentStatus(&s), ZEPERR_SUCCESS);
  EXPECT_EQ(+s.cardState, CARD_ASSOCIATED);
  EXPECT_STREQ(s.profileName, "Warehouse");
  EXPECT_STREQ(s.clientName, "scanner-07");
  // The address is dhcp.firstAddress, and the AP MAC is Warehouse's bssid.
  EXPECT_EQ(std::vector<uint8_t>(s.clientIp, s.clientIp + 4),
            (std::vector<uint8_t>{192, 0, 2, 100}));
  EXPECT_EQ(std::vector<uint8_t>(s.apMac, s.apMac + 6),
            (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x01}));
  EXPECT_STREQ(s.apName, "AP-WH-01");
  EXPECT_EQ(+s.channel, 6u);
  EXPECT_EQ(+s.radioType, 259u);
  EXPECT_EQ(+s.driverVersion, 0x00030509u);
  uint8_t ssid[33];
  // The SSID comes back as a length byte followed by up to 32 bytes, hence 33.
  ASSERT_EQ(GetCurrentSSID(ssid), ZEPERR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ssid + 1), ssid[0]), "Warehouse");
  EXPECT_EQ(GetRegDomain(), 1);
  EXPECT_EQ(zep::config::radioGeneration(), 4);

  // A scan list with every network in range.
  std::vector<zep::config::BssidInfo> list;
  // The list follows the order of the networks in kWorld.
  ASSERT_TRUE(zep::config::readBssidList(true, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_STREQ(list[0].ssid, "Warehouse");
  EXPECT_STREQ(list[1].ssid, "Office");
  EXPECT_EQ(list[1].channel, 36u);
  EXPECT_STREQ(list[2].ssid, "Guest");

  // The wrong key: not associated, and no address.
  ASSERT_EQ(ActivateConfig("Warehouse old key"), ZEPERR_SUCCESS);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_NOT_ASSOCIATED);
  EXPECT_EQ(s.clientIp[0], 0);
  GetCurrentSSID(ssid);
  EXPECT_EQ(ssid[0], 0);
  // Repairing the key of the active profile re-applies it.
  ConfigRecord fixed = warehouseProfile("Warehouse old key", "correct horse battery");
  // Modifying the profile that is active applies it again, so the repaired key associates.
  ASSERT_EQ(ModifyConfig("Warehouse old key", &fixed), ZEPERR_SUCCESS);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_ASSOCIATED);

  // Radio off and on, the waits on virtual time.
  SteppingClock clock;
  // From here until installClock(nullptr), the library's waits run on the stepping clock.
  zep::platform::installClock(&clock);
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 0);
  EXPECT_EQ(RadioDisable(), ZEPERR_SUCCESS);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_RADIO_DISABLED);
  GlobalSettings gs;
  EXPECT_EQ(GetGlobalSettings(&gs), ZEPERR_SUCCESS);
  EXPECT_EQ(+gs.RadioState, 0u);  // from the driver on this radio generation
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 1);
  EXPECT_EQ(RadioEnable(), ZEPERR_SUCCESS);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_ASSOCIATED);

  // The test transmitter's datagrams reach the emulated network.
  ASSERT_EQ(TestTransmit(1, 0x5A), ZEPERR_SUCCESS);
  uint8_t counters[20] = {};
  // Polls the transmit counters up to 1000 times at 5 ms intervals, stopping once the low bytes of
  // the datagram count are nonzero. Every read must succeed.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_NE(DriverIoctlGet(kEmuIoctlTxCounters, counters, sizeof counters), 0);
    if (counters[8] | counters[9]) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(TestTransmit(0, 0), ZEPERR_SUCCESS);
  zep::platform::installClock(nullptr);
  // The datagram count is at bytes 8 to 11, the byte count at 12 to 15, and byte 16 holds the
  // pattern given to TestTransmit.
  uint32_t datagrams = 0, bytes = 0;
  std::memcpy(&datagrams, counters + 8, 4);
  std::memcpy(&bytes, counters + 12, 4);
  EXPECT_GT(datagrams, 0u);
  EXPECT_EQ(bytes, datagrams * 1472u);
  EXPECT_EQ(counters[16], 0x5A);

  // An FCC test in the driver, then back.
  EXPECT_EQ(SetFccTestMode(1, 2, 6, 50, 0), ZEPERR_SUCCESS);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_FCC_TEST);
  EXPECT_EQ(+s.channel, 1u);
  // Mode 0 with the same arguments ends the test mode, and the card returns to associated.
  EXPECT_EQ(SetFccTestMode(0, 2, 6, 50, 0), ZEPERR_SUCCESS);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_ASSOCIATED);

  // SIGTERM: a clean end, the device no longer served.
  EXPECT_EQ(radio.terminate(), 0);
  EXPECT_FALSE(fs::exists(device.dir() / "run" / "dev" / "SSI1"));
  EXPECT_FALSE(fs::exists(device.dir() / "run" / "dev" / "UIO1"));
  ASSERT_EQ(ReadConfigDword(kKeyGlobalConfig, "driveON", &value), 0);
  EXPECT_EQ(value, 0u);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_NOT_PRESENT);
  EXPECT_EQ(+s.driverVersion, 0x00030509u);  // the version the driver stored
}

TEST(EmulatedDriverTest, AuthenticationReportedByTheSupplicant) {
  TempDevice device;
  device.describe(kWorld);
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  ConfigRecord office = makeProfile("Office", "Office");
  office.WEPType = WPA2_AES;
  office.EAPType = EAP_PEAP_MSCHAP;
  ASSERT_EQ(AddConfig(&office), ZEPERR_SUCCESS);
  ASSERT_EQ(ActivateConfig("Office"), ZEPERR_SUCCESS);
  RadioProcess radio(device.dir());
  ASSERT_TRUE(radio.started());
  ASSERT_TRUE(waitForDriver());
  StatusRecord s;
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_ASSOCIATED);
  EXPECT_EQ(+s.eapType, +EAP_PEAP_MSCHAP);
  // A 12-byte request with byte 8 set to 1 is sent as the authentication report, which the
  // driver's status then shows as authenticated.
  uint8_t buffer[12] = {};
  buffer[8] = 1;
  ASSERT_NE(DriverIoctlSet(kEmuIoctlAuthenticated, buffer, sizeof buffer), 0);
  GetCurrentStatus(&s);
  EXPECT_EQ(+s.cardState, CARD_AUTHENTICATED);
  EXPECT_EQ(radio.terminate(), 0);
}

}  // namespace
