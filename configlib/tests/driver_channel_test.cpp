// The driver channel against a recording driver that serves "SSI1:" in a fresh device: the bytes
// of every request, the answers as the library reads them (also short, long and lying ones), the
// radio switch and its waits on a virtual clock, the FCC test calls and the test transmitter.
#include "configlib/driver_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "configlib/config_store.h"
#include "platform/clock.h"
#include "platform/fault_points.h"
#include "platform/network.h"
#include "platform/stream_device.h"
#include "test_support/stepping_clock.h"
#include "test_support/store_fixture.h"

namespace {

using zep::platform::StreamAnswer;
using zep::testing::makeProfile;
using zep::testing::TempDevice;

// One request as the driver saw it.
struct Seen {
  uint32_t code;
  size_t inSize;
  std::vector<uint8_t> body;
  uint32_t word(size_t i) const {
    uint32_t v = 0;
    if (body.size() >= 4 * (i + 1)) std::memcpy(&v, body.data() + 4 * i, 4);
    return v;
  }
};

// A driver serving "SSI1:" that records every request. Get requests are answered from `answers`
// (bytes written after the body's first word); the returned size is 4 + the answer's size unless
// `returned` says otherwise; codes in `refused` are refused; `misbehave` replaces the answer.
class RecordingDriver {
 public:
  RecordingDriver() {
    std::string error;
    started_ = server_.start(
        u"SSI1:",
        [this](DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out) {
          std::lock_guard lock(mutex_);
          seen_.push_back({code, in.size(), {out.begin(), out.end()}});
          if (misbehave_.count(code)) return misbehave_[code];
          StreamAnswer a;
          if (refused_.count(code)) {
            a.lastError = ERROR_NOT_SUPPORTED;
            return a;
          }
          a.result = true;
          auto it = answers_.find(code);
          if (it != answers_.end() && out.size() > 4) {
            std::memcpy(out.data() + 4, it->second.data(),
                        std::min(out.size() - 4, it->second.size()));
            a.returned = static_cast<DWORD>(4 + it->second.size());
          }
          if (returned_.count(code)) a.returned = returned_[code];
          return a;
        },
        error);
    EXPECT_TRUE(started_) << error;
  }

  void answer(uint32_t code, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    answers_[code] = std::move(bytes);
  }
  void answerWord(uint32_t code, uint32_t v) {
    answer(code, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  void answerStatus(const StatusRecord& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    answer(kIoctlStatus, std::vector<uint8_t>(p, p + sizeof s));
  }
  void returned(uint32_t code, DWORD size) {
    std::lock_guard lock(mutex_);
    returned_[code] = size;
  }
  void refuse(uint32_t code) {
    std::lock_guard lock(mutex_);
    refused_.insert(code);
  }
  void misbehave(uint32_t code, StreamAnswer a) {
    std::lock_guard lock(mutex_);
    misbehave_[code] = std::move(a);
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Seen> seen(uint32_t code) {
    std::vector<Seen> out;
    for (auto& s : seen())
      if (s.code == code) out.push_back(s);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::map<uint32_t, std::vector<uint8_t>> answers_;
  std::map<uint32_t, DWORD> returned_;
  std::set<uint32_t> refused_;
  std::map<uint32_t, StreamAnswer> misbehave_;
  zep::platform::StreamDeviceServer server_;
  bool started_ = false;
};

class DriverChannelTest : public ::testing::Test {
 protected:
  DriverChannelTest() {
    zep::config::resetRadioGeneration();
    InitConfigStore();
  }
  ~DriverChannelTest() override {
    zep::platform::installClock(nullptr);
    zep::config::resetRadioGeneration();
  }
  void useVirtualClock() { zep::platform::installClock(&clock_); }
  void setOsMajor(int major) {
    device_.describe("{\"os\": {\"major\": " + std::to_string(major) + ", \"minor\": 0}}");
  }

  TempDevice device_;
  zep::platform::VirtualClock clock_;
};

StatusRecord associatedStatus() {
  StatusRecord s{};
  s.cardState = CARD_ASSOCIATED;
  const uint8_t mac[6] = {0x00, 0x17, 0x23, 1, 2, 3};
  const uint8_t ap[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
  std::memcpy(s.clientMac, mac, 6);
  std::memcpy(s.apMac, ap, 6);
  std::strcpy(s.apName, "AP-WH-01");
  std::strcpy(s.profileName, "driver's own");  // the library fills these
  s.eapType = 77;
  s.channel = 6;
  s.rssi = -55;
  s.driverVersion = 0x00030509;
  s.radioType = 259;
  s.beacons = 1234;
  return s;
}

zep::platform::AdapterEntry adapter(const std::string& description, const std::string& ip) {
  zep::platform::AdapterEntry a;
  a.name = "A1";
  a.description = description;
  a.ip = ip;
  return a;
}

// ---- The bytes of each request -----------------------------------------------------------------

TEST_F(DriverChannelTest, EveryRequestCarriesItsCodeSizeAndWords) {
  setOsMajor(7);
  RecordingDriver driver;
  driver.answerWord(kIoctlNdisDriverVersion, 0x0614);
  struct Case {
    const char* call;
    std::function<void()> run;
    uint32_t code;
    size_t bodySize;
    std::vector<uint32_t> words;  // from the body's first word on
  };
  const Case cases[] = {
      {"ActivateConfig",
       [] { ActivateConfig("ThirdPartyConfig"); },
       kIoctlActivate,
       8,
       {kIoctlSignature, 0}},
      {"ReloadDriver", [] { ReloadDriver(); }, kIoctlReload, 8, {kIoctlSignature, 0}},
      {"GetRegDomain", [] { GetRegDomain(); }, kIoctlRegDomain, 8, {0, 0}},
      {"SetFccTestMode",
       [] { SetFccTestMode(2, 0, 0x1006, 30, 1000); },
       kIoctlFccTest,
       24,
       {kIoctlSignature, 2, 0x1006, 2, 30, 1000}},
      {"GetCurrentStatus",
       [] {
         StatusRecord s;
         GetCurrentStatus(&s);
       },
       kIoctlStatus,
       135,
       {0}},
      {"SendDriverRequest",
       [] { SendDriverRequest(1, 2, 3, 4, 0xFFFFFFFF); },
       kIoctlPassThrough,
       24,
       {kIoctlSignature, 1, 2, 3, 4, 0xFFFFFFFF}},
      {"GetCurrentSSID",
       [] {
         uint8_t ssid[33];
         GetCurrentSSID(ssid);
       },
       kIoctlNdisSsid,
       44,
       {0}},
      {"radio generation",
       [] { zep::config::radioGeneration(); },
       kIoctlNdisDriverVersion,
       8,
       {0, 0}},
      {"scan",
       [] {
         std::vector<uint8_t> b(16008);
         DriverIoctlSet(kIoctlNdisScan, b.data(), 16008);
       },
       kIoctlNdisScan,
       16004,
       {kIoctlSignature}},
      {"BSSID list",
       [] {
         std::vector<uint8_t> b(16008);
         DriverIoctlGet(kIoctlNdisBssidList, b.data(), 16008);
       },
       kIoctlNdisBssidList,
       16004,
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    zep::config::resetRadioGeneration();
    driver.clear();
    c.run();
    const auto seen = driver.seen(c.code);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].inSize, 0u);  // there is never an input buffer
    EXPECT_EQ(seen[0].body.size(), c.bodySize);
    for (size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(seen[0].word(i), c.words[i]) << "word " << i;
  }
  EXPECT_EQ(zep::config::radioGeneration(), 4);  // NDIS 6.20
}

TEST_F(DriverChannelTest, BuffersTooSmallForTheFirstWordAreNotSent) {
  RecordingDriver driver;
  uint8_t buffer[8] = {};
  EXPECT_EQ(DriverIoctlSet(kIoctlReload, nullptr, 12), 0);
  EXPECT_EQ(DriverIoctlSet(kIoctlReload, buffer, 7), 0);
  EXPECT_EQ(DriverIoctlGet(kIoctlRegDomain, buffer, 8), 1);
  EXPECT_EQ(driver.seen().size(), 1u);
}

// ---- Status ------------------------------------------------------------------------------------

TEST_F(DriverChannelTest, StatusIsCompletedWithTheClientIpAndTheActiveProfile) {
  ConfigRecord rec = makeProfile("Warehouse scanner", "Warehouse");
  std::strcpy(rec.ClientName, "scanner-07");
  rec.WEPType = WPA2_AES;
  rec.EAPType = EAP_PEAP_MSCHAP;
  ASSERT_EQ(AddConfig(&rec), ZEPERR_SUCCESS);
  ASSERT_EQ(ActivateConfig("Warehouse scanner"), ZEPERR_SUCCESS);
  ASSERT_EQ(WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "ZEPMX20R1"), 0);
  ASSERT_TRUE(zep::platform::publishAdapters(
      {adapter("Other adapter", "198.51.100.1"), adapter("ZEPMX20R1 802.11abgn", "192.0.2.100")}));
  RecordingDriver driver;
  driver.answerStatus(associatedStatus());

  StatusRecord s;
  ASSERT_EQ(GetCurrentStatus(&s), ZEPERR_SUCCESS);
  EXPECT_EQ(+s.cardState, CARD_ASSOCIATED);
  EXPECT_EQ(std::vector<uint8_t>(s.clientIp, s.clientIp + 4),
            (std::vector<uint8_t>{192, 0, 2, 100}));
  EXPECT_STREQ(s.profileName, "Warehouse scanner");
  EXPECT_STREQ(s.clientName, "scanner-07");
  EXPECT_EQ(+s.eapType, +EAP_PEAP_MSCHAP);
  EXPECT_STREQ(s.apName, "AP-WH-01");
  EXPECT_EQ(+s.rssi, -55);
  EXPECT_EQ(+s.beacons, 1234u);
  EXPECT_EQ(+s.driverVersion, 0x00030509u);
  EXPECT_EQ(GetCurrentStatus(nullptr), ZEPERR_FAIL);
}

TEST_F(DriverChannelTest, ClientIpLookupCases) {
  struct Case {
    const char* what;
    const char* driverName;  // null: the value is missing
    bool apKnown;
    std::vector<zep::platform::AdapterEntry> adapters;
    std::vector<uint8_t> ip;
  };
  const Case cases[] = {
      {"no access point: no lookup",
       "ZEPMX20R1",
       false,
       {adapter("ZEPMX20R1 x", "192.0.2.5")},
       {0, 0, 0, 0}},
      {"first matching adapter",
       "ZEPMX20R1",
       true,
       {adapter("ZEPMX20R1 a", "192.0.2.5"), adapter("ZEPMX20R1 b", "192.0.2.6")},
       {192, 0, 2, 5}},
      {"missing name means ZEP",
       nullptr,
       true,
       {adapter("ZEP radio", "192.0.2.7")},
       {192, 0, 2, 7}},
      {"a one-letter name means ZEP",
       "Z",
       true,
       {adapter("ZEP radio", "192.0.2.8")},
       {192, 0, 2, 8}},
      {"prefix compared case by case",
       "ZEPMX20R1",
       true,
       {adapter("zepmx20r1", "192.0.2.9")},
       {0, 0, 0, 0}},
      {"no adapters", "ZEPMX20R1", true, {}, {0, 0, 0, 0}},
      {"garbled address", "ZEPMX20R1", true, {adapter("ZEPMX20R1", "192.0.2.999")}, {0, 0, 0, 0}},
      {"address with junk", "ZEPMX20R1", true, {adapter("ZEPMX20R1", "192.0.2.1x")}, {0, 0, 0, 0}},
  };
  RecordingDriver driver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.driverName)
      WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", c.driverName);
    else
      WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "");
    if (c.adapters.empty())
      zep::platform::withdrawAdapters();
    else
      zep::platform::publishAdapters(c.adapters);
    StatusRecord answer = associatedStatus();
    if (!c.apKnown) std::memset(answer.apMac, 0, 6);
    driver.answerStatus(answer);
    StatusRecord s;
    GetCurrentStatus(&s);
    EXPECT_EQ(std::vector<uint8_t>(s.clientIp, s.clientIp + 4), c.ip);
  }
}

// Anything but a whole status record counts as no answer.
TEST_F(DriverChannelTest, StatusAnswersThatAreNotAWholeRecordAreNoAnswer) {
  WriteRegDword(kParmsKey, "DriverVersion", 0x0301);
  RecordingDriver driver;
  driver.answerStatus(associatedStatus());
  StreamAnswer hangUp;
  hangUp.hangUp = true;
  StreamAnswer garbled;
  garbled.sendRaw = true;
  garbled.raw.assign(40, 0xEE);
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"record without the first word", [&] { driver.returned(kIoctlStatus, 131); }},
      {"half a record", [&] { driver.returned(kIoctlStatus, 70); }},
      {"nothing", [&] { driver.returned(kIoctlStatus, 0); }},
      {"refused", [&] { driver.refuse(kIoctlStatus); }},
      {"driver hangs up", [&] { driver.misbehave(kIoctlStatus, hangUp); }},
      {"garbled answer", [&] { driver.misbehave(kIoctlStatus, garbled); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    StatusRecord s;
    ASSERT_EQ(GetCurrentStatus(&s), ZEPERR_SUCCESS);
    EXPECT_EQ(+s.cardState, CARD_NOT_PRESENT);
    EXPECT_EQ(+s.driverVersion, 0x0301u);
    EXPECT_EQ(+s.rssi, 0);
    EXPECT_STREQ(s.apName, "");
    EXPECT_STREQ(s.profileName, "Default");
  }
}

// ---- Without a driver --------------------------------------------------------------------------

TEST_F(DriverChannelTest, EveryCallHasItsNoDriverResult) {
  WriteRegDword(kParmsKey, "DriverVersion", 0x00030001);
  StatusRecord s;
  ASSERT_EQ(GetCurrentStatus(&s), ZEPERR_SUCCESS);
  EXPECT_EQ(+s.cardState, CARD_NOT_PRESENT);
  EXPECT_EQ(+s.driverVersion, 0x00030001u);
  EXPECT_STREQ(s.profileName, "Default");
  EXPECT_EQ(GetRegDomain(), 3);
  EXPECT_EQ(ReloadDriver(), ZEPERR_FAIL);
  EXPECT_EQ(SetFccTestMode(1, 2, 6, 0, 0), ZEPERR_FAIL);
  EXPECT_EQ(SendDriverRequest(1, 0, 0, 0, 0), ZEPERR_FAIL);
  uint8_t ssid[33];
  std::memset(ssid, 0xCC, sizeof ssid);
  EXPECT_EQ(GetCurrentSSID(ssid), ZEPERR_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(ssid, ssid + 33), std::vector<uint8_t>(33, 0));
  EXPECT_EQ(GetCurrentSSID(nullptr), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(ActivateConfig("Default"), ZEPERR_SUCCESS);
  setOsMajor(7);
  EXPECT_EQ(zep::config::radioGeneration(), 1);
}

// ---- Short, long and lying answers -------------------------------------------------------------

TEST_F(DriverChannelTest, RegulatoryDomainAnswers) {
  RecordingDriver driver;
  struct Case {
    uint32_t word;
    DWORD returned;
    int domain;
  };
  const Case cases[] = {{0, 8, 0}, {4, 8, 4},    {2, 8, 2},
                        {5, 8, 3}, {0xFF, 8, 3}, {0x0101, 8, 1},  // only the low byte counts
                        {1, 4, 3}};                               // no word in the answer
  for (const Case& c : cases) {
    driver.answerWord(kIoctlRegDomain, c.word);
    driver.returned(kIoctlRegDomain, c.returned);
    EXPECT_EQ(GetRegDomain(), c.domain) << c.word << "/" << c.returned;
  }
}

TEST_F(DriverChannelTest, SsidAnswersAreReadOnlyWithinWhatTheDriverFilled) {
  RecordingDriver driver;
  auto ssidAnswer = [](uint32_t length, const std::string& text) {
    std::vector<uint8_t> bytes(4 + 32, 0);
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, text.data(), std::min<size_t>(text.size(), 32));
    return bytes;
  };
  struct Case {
    const char* what;
    uint32_t length;
    std::string text;
    DWORD returned;  // 0: as answered
    std::string expected;
  };
  const Case cases[] = {
      {"plain", 9, "Warehouse", 0, "Warehouse"},
      {"32 bytes", 32, std::string(32, 'x'), 0, std::string(32, 'x')},
      {"length above 32", 33, std::string(32, 'x'), 0, ""},
      {"huge length", 0xFFFFFFFF, "abc", 0, ""},
      {"length beyond what was filled", 9, "Warehouse", 12, ""},
      {"no length", 9, "Warehouse", 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver.answer(kIoctlNdisSsid, ssidAnswer(c.length, c.text));
    driver.returned(kIoctlNdisSsid, c.returned ? c.returned : 40);
    uint8_t out[33];
    std::memset(out, 0xCC, sizeof out);
    ASSERT_EQ(GetCurrentSSID(out), ZEPERR_SUCCESS);
    EXPECT_EQ(out[0], c.expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), c.expected.size()), c.expected);
    for (size_t i = 1 + c.expected.size(); i < 33; ++i) EXPECT_EQ(out[i], 0) << i;
  }
}

TEST_F(DriverChannelTest, RadioGenerationFollowsTheNdisVersionOnNewSystems) {
  struct Case {
    int osMajor;
    std::vector<uint8_t> version;  // minor, major
    DWORD returned;
    int generation;
  };
  const Case cases[] = {{7, {30, 6}, 8, 5}, {7, {20, 6}, 8, 4}, {7, {10, 6}, 8, 3},
                        {7, {0, 6}, 8, 2},  {7, {30, 5}, 8, 1}, {6, {30, 6}, 8, 1},
                        {7, {30, 6}, 5, 1}};
  RecordingDriver driver;
  for (const Case& c : cases) {
    setOsMajor(c.osMajor);
    driver.answer(kIoctlNdisDriverVersion, c.version);
    driver.returned(kIoctlNdisDriverVersion, c.returned);
    zep::config::resetRadioGeneration();
    EXPECT_EQ(zep::config::radioGeneration(), c.generation);
  }
  driver.clear();
  EXPECT_EQ(zep::config::radioGeneration(), 1);  // detected once
  EXPECT_TRUE(driver.seen().empty());
}

// ---- Radio switching on the virtual clock ------------------------------------------------------

std::vector<uint32_t> disableWaitWithStuckSupplicant() {
  std::vector<uint32_t> waits(24, 100);
  waits.push_back(2000);
  waits.push_back(100);
  waits.push_back(50);
  return waits;
}

TEST_F(DriverChannelTest, RadioDisableWaitsForTheSupplicantAtMostFourAndAHalfSeconds) {
  RecordingDriver driver;
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 1);
  useVirtualClock();
  EXPECT_EQ(RadioDisable(), ZEPERR_SUCCESS);
  EXPECT_EQ(clock_.sleeps(), disableWaitWithStuckSupplicant());
  EXPECT_EQ(clock_.sleptMs(), 25u * 100 + 2000 + 50);
  uint32_t state = 7;
  ReadConfigDword(kKeyGlobalConfig, "RadioState", &state);
  EXPECT_EQ(state, 0u);
  const auto switches = driver.seen(kIoctlRadioState);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0].word(0), kIoctlSignature);
  EXPECT_EQ(switches[0].word(1), 0u);
  EXPECT_EQ(driver.seen(kIoctlActivate).at(0).word(1), 0xFFFFFFFFu);  // the settings changed
}

TEST_F(DriverChannelTest, RadioSwitchOutcomesAndTheirWaits) {
  struct Case {
    const char* what;
    bool enable;
    bool driverAccepts;
    uint32_t suppRunning;  // 2: the value is missing
    int result;
    std::vector<uint32_t> sleeps;
  };
  const Case cases[] = {
      {"disable, supplicant already gone", false, true, 0, ZEPERR_SUCCESS, {50}},
      {"disable, no supplicant value", false, true, 2, ZEPERR_SUCCESS, {50}},
      {"disable refused", false, false, 1, ZEPERR_FAIL, {3000}},
      {"enable, supplicant running", true, true, 1, ZEPERR_SUCCESS, {2000}},
      {"enable refused", true, false, 1, ZEPERR_FAIL, {3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDriver driver;
    if (!c.driverAccepts) driver.refuse(kIoctlRadioState);
    if (c.suppRunning == 2) {
      HKEY key;
      const std::u16string path = u"Comm\\ZEPMX20R1\\Parms\\Configs\\GlobalConfig";
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, u"suppRunning");
        RegCloseKey(key);
      }
    } else {
      WriteConfigDword(kKeyGlobalConfig, "suppRunning", c.suppRunning);
    }
    zep::platform::VirtualClock clock;
    zep::platform::installClock(&clock);
    EXPECT_EQ(c.enable ? RadioEnable() : RadioDisable(), c.result);
    zep::platform::installClock(nullptr);
    EXPECT_EQ(clock.sleeps(), c.sleeps);
    uint32_t state = 7;
    ReadConfigDword(kKeyGlobalConfig, "RadioState", &state);
    EXPECT_EQ(state, c.enable ? 1u : 0u);
    // A refused enable puts the active profile back into the driver.
    const auto activations = driver.seen(kIoctlActivate);
    const bool reactivated = !activations.empty() && activations.back().word(1) == 1;
    EXPECT_EQ(reactivated, c.enable && !c.driverAccepts);
  }
}

TEST_F(DriverChannelTest, RadioSwitchReadsTheStoreWithoutAskingTheDriver) {
  setOsMajor(7);
  RecordingDriver driver;
  driver.answer(kIoctlNdisDriverVersion, {30, 6});
  driver.answerWord(kIoctlRadioState, 1);
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 0);
  useVirtualClock();
  EXPECT_EQ(RadioDisable(), ZEPERR_SUCCESS);
  const auto switches = driver.seen(kIoctlRadioState);
  ASSERT_EQ(switches.size(), 1u);  // the set request only, no read of the radio state
  EXPECT_EQ(switches[0].word(0), kIoctlSignature);
}

// Time per thread: the first switcher's waits hold until the test lets it go, so a second
// switch meets the in-progress flag.
class GateClock final : public zep::platform::Clock {
 public:
  explicit GateClock(std::thread::id held) : held_(held) {}
  uint64_t nowMs() override { return 0; }
  void sleepMs(uint32_t ms) override {
    std::unique_lock lock(mutex_);
    sleeps_[std::this_thread::get_id()].push_back(ms);
    if (std::this_thread::get_id() == held_) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
  }
  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<uint32_t> sleepsOf(std::thread::id id) {
    std::lock_guard lock(mutex_);
    return sleeps_[id];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id held_;
  bool waiting_ = false;
  bool released_ = false;
  std::map<std::thread::id, std::vector<uint32_t>> sleeps_;
};

TEST_F(DriverChannelTest, SecondSwitchWaitsTwoAndAHalfSecondsForTheFirstThenGoesAhead) {
  RecordingDriver driver;
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 1);
  std::promise<std::thread::id> firstId;
  std::promise<void> clockReady;
  std::unique_ptr<GateClock> clock;
  int firstResult = -1;
  std::thread first([&] {
    firstId.set_value(std::this_thread::get_id());
    clockReady.get_future().wait();
    firstResult = RadioDisable();  // holds the flag while it polls the supplicant
  });
  clock = std::make_unique<GateClock>(firstId.get_future().get());
  zep::platform::installClock(clock.get());
  clockReady.set_value();
  clock->waitUntilHeld();
  EXPECT_EQ(RadioEnable(), ZEPERR_SUCCESS);
  std::vector<uint32_t> expected(25, 100);
  expected.push_back(2000);
  EXPECT_EQ(clock->sleepsOf(std::this_thread::get_id()), expected);
  clock->release();
  first.join();
  zep::platform::installClock(nullptr);
  EXPECT_EQ(firstResult, ZEPERR_SUCCESS);
}

// ---- FCC tests ---------------------------------------------------------------------------------

TEST_F(DriverChannelTest, StartFccTestChecksAndStoresItsArguments) {
  struct Case {
    uint32_t mode, rate, channel, power;
    int result;
    uint32_t storedRate, storedPower;
  };
  const Case cases[] = {
      {1, 0, 6, 0, ZEPERR_POWERCYCLE_REQUIRED, 2, 0},             // rate 0 means 2
      {2, 108, 0x1006, 20, ZEPERR_POWERCYCLE_REQUIRED, 108, 50},  // bit 12 ignored; power 20 → 50
      {3, 22, 165, 30, ZEPERR_POWERCYCLE_REQUIRED, 22, 30},
      {3, 11, 0x2024, 1, ZEPERR_POWERCYCLE_REQUIRED, 11, 1},
      {4, 2, 6, 0, ZEPERR_FAIL, 0, 0},
      {0, 2, 6, 0, ZEPERR_FAIL, 0, 0},
      {1, 3, 6, 0, ZEPERR_FAIL, 0, 0},  // not a legacy rate
      {1, 2, 166, 0, ZEPERR_FAIL, 0, 0},
      {1, 2, 0x1000, 0, ZEPERR_FAIL, 0, 0},  // channel 0
      {1, 2, 0x4006, 0, ZEPERR_FAIL, 0, 0},  // bit 14 is not ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.mode << "/" << c.rate << "/" << c.channel << "/" << c.power);
    WriteConfigDword(kKeyGlobalConfig, "FCCtest", 0);
    EXPECT_EQ(StartFccTest(c.mode, c.rate, c.channel, c.power, 30000), c.result);
    GlobalSettings gs;
    GetGlobalSettings(&gs);
    if (c.result == ZEPERR_POWERCYCLE_REQUIRED) {
      EXPECT_EQ(+gs.FCCtest, c.mode);
      EXPECT_EQ(+gs.TestChan, c.channel);
      EXPECT_EQ(+gs.TestRate, c.storedRate);
      EXPECT_EQ(+gs.TestPwr, c.storedPower);
      EXPECT_EQ(+gs.txTestTime, 30000u);
    } else {
      EXPECT_EQ(+gs.FCCtest, 0u);
    }
  }
}

TEST_F(DriverChannelTest, SetFccTestModeClearsTheStoredTestWhenAccepted) {
  RecordingDriver driver;
  WriteConfigDword(kKeyGlobalConfig, "FCCtest", 2);
  EXPECT_EQ(SetFccTestMode(4, 2, 6, 0, 0), ZEPERR_FAIL);
  EXPECT_EQ(SetFccTestMode(1, 5, 6, 0, 0), ZEPERR_FAIL);
  EXPECT_TRUE(driver.seen(kIoctlFccTest).empty());
  driver.refuse(kIoctlFccTest);
  EXPECT_EQ(SetFccTestMode(1, 2, 6, 0, 0), ZEPERR_FAIL);
  uint32_t fcc = 9;
  ReadConfigDword(kKeyGlobalConfig, "FCCtest", &fcc);
  EXPECT_EQ(fcc, 2u);
}

TEST_F(DriverChannelTest, SetFccTestModeAccepted) {
  RecordingDriver driver;
  WriteConfigDword(kKeyGlobalConfig, "FCCtest", 2);
  EXPECT_EQ(SetFccTestMode(0, 0, 1, 7, 0), ZEPERR_SUCCESS);
  uint32_t fcc = 9;
  ReadConfigDword(kKeyGlobalConfig, "FCCtest", &fcc);
  EXPECT_EQ(fcc, 0u);
  EXPECT_EQ(driver.seen(kIoctlFccTest).at(0).word(3), 2u);  // rate 0 went out as 2
}

// ---- Pass-through request ----------------------------------------------------------------------

TEST_F(DriverChannelTest, PassThroughWithZeroFirstValueReactivatesTheOwnProfile) {
  RecordingDriver driver;
  driver.refuse(kIoctlPassThrough);
  EXPECT_EQ(SendDriverRequest(0, 1, 2, 3, 4), ZEPERR_FAIL);
  ASSERT_EQ(driver.seen(kIoctlActivate).size(), 1u);  // also when refused
  EXPECT_EQ(driver.seen(kIoctlActivate)[0].word(1), 1u);
  driver.clear();
  EXPECT_EQ(SendDriverRequest(5, 1, 2, 3, 4), ZEPERR_FAIL);
  EXPECT_TRUE(driver.seen(kIoctlActivate).empty());
  ActivateConfig("ThirdPartyConfig");
  driver.clear();
  SendDriverRequest(0, 0, 0, 0, 0);
  EXPECT_TRUE(driver.seen(kIoctlActivate).empty());  // the outside supplicant is not re-applied
}

// ---- Driver-side global values ------------------------------------------------------------------

TEST_F(DriverChannelTest, DriverSideValuesAndInstanceNames) {
  uint32_t first = 9, second = 9;
  EXPECT_EQ(GetTxPowerMax(1, &first, &second), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(GetTxPowerMax(0, nullptr, nullptr), ZEPERR_INVALID_PARAMETER);
  EXPECT_NE(GetTxPowerMax(0, &first, &second), ZEPERR_SUCCESS);  // missing
  EXPECT_EQ(second, 9u);
  WriteConfigDword(kKeyGlobalConfig, "TXPOWER_MAX_VALUE", 63);
  EXPECT_EQ(GetTxPowerMax(0, &first, &second), ZEPERR_SUCCESS);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 63u);
  EXPECT_EQ(GetRadioChipSet(), 0u);
  WriteConfigDword(kKeyGlobalConfig, "RadioChipSet", 4);
  EXPECT_EQ(GetRadioChipSet(), 4u);
  uint32_t ignore = 5;
  EXPECT_EQ(GetIgnoreNullSsid(nullptr), ZEPERR_INVALID_PARAMETER);
  EXPECT_NE(GetIgnoreNullSsid(&ignore), ZEPERR_SUCCESS);
  EXPECT_EQ(ignore, 0u);
  EXPECT_EQ(SetIgnoreNullSsid(1), ZEPERR_SUCCESS);
  EXPECT_EQ(GetIgnoreNullSsid(&ignore), ZEPERR_SUCCESS);
  EXPECT_EQ(ignore, 1u);

  EXPECT_EQ(zep::config::driverInstanceNameWide(), u"ZEPMX20R1");
  EXPECT_EQ(zep::config::driverInstanceName8(), "ZEP");
  WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "X");
  EXPECT_EQ(zep::config::driverInstanceNameWide(), u"ZEPMX20R1");
  EXPECT_EQ(zep::config::driverInstanceName8(), "ZEP");
  WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "WLAN2");
  EXPECT_EQ(zep::config::driverInstanceNameWide(), u"WLAN2");
  EXPECT_EQ(zep::config::driverInstanceName8(), "WLAN2");
}

// ---- Test transmitter --------------------------------------------------------------------------

using zep::testing::SteppingClock;

// The emulated network's owner: counts datagrams and keeps the last one.
struct NetworkOwner {
  std::mutex mutex;
  uint32_t datagrams = 0;
  std::vector<uint8_t> last;
  zep::platform::NetBindRequest bound{};
  zep::platform::StreamDeviceServer server;
  NetworkOwner() {
    std::string error;
    EXPECT_TRUE(server.startAt(
        zep::platform::networkStackSocketPath(),
        [this](DWORD code, std::span<const uint8_t> in, std::span<uint8_t>) {
          std::lock_guard lock(mutex);
          if (code == zep::platform::kNetBind && in.size() >= sizeof bound)
            std::memcpy(&bound, in.data(), sizeof bound);
          if (code == zep::platform::kNetSendTo) {
            ++datagrams;
            last.assign(in.begin(), in.end());
          }
          StreamAnswer a;
          a.result = true;
          return a;
        },
        error))
        << error;
  }
};

TEST_F(DriverChannelTest, TestTransmitterSendsUntilStopped) {
  static SteppingClock* clock = new SteppingClock;  // outlives a late transmitter thread
  zep::platform::installClock(clock);
  NetworkOwner owner;
  ASSERT_EQ(TestTransmit(1, 0x5A), ZEPERR_SUCCESS);
  EXPECT_EQ(zep::config::testTransmitState(), 1);
  const auto sleeps = clock->sleeps();
  ASSERT_GE(sleeps.size(), 5u);
  EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 5),
            std::vector<uint32_t>(5, 500));
  EXPECT_EQ(TestTransmit(1, 0x11), ZEPERR_SUCCESS);  // already running: nothing changes
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard lock(owner.mutex);
      if (owner.datagrams >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(TestTransmit(0, 0), ZEPERR_SUCCESS);
  EXPECT_EQ(zep::config::testTransmitState(), 0);
  std::lock_guard lock(owner.mutex);
  EXPECT_GE(owner.datagrams, 3u);
  EXPECT_EQ(owner.bound.address, zep::platform::winsock::ipv4(10, 0, 0, 255));
  ASSERT_EQ(owner.last.size(), sizeof(zep::platform::NetSendToHeader) + 1472);
  zep::platform::NetSendToHeader header;
  std::memcpy(&header, owner.last.data(), sizeof header);
  EXPECT_EQ(header.toAddress, zep::platform::winsock::ipv4(255, 255, 255, 255));
  EXPECT_EQ(header.toPort, 0);
  EXPECT_EQ(owner.last.back(), 0x5A);
  EXPECT_EQ(TestTransmit(0, 0), ZEPERR_SUCCESS);  // not running
}

TEST_F(DriverChannelTest, TestTransmitterWithoutANetworkKeepsTryingToBindUntilStopped) {
  static SteppingClock* clock = new SteppingClock;
  zep::platform::installClock(clock);
  ASSERT_EQ(TestTransmit(1, 0xA5), ZEPERR_SUCCESS);
  EXPECT_EQ(zep::config::testTransmitState(), 1);
  EXPECT_EQ(TestTransmit(0, 0), ZEPERR_SUCCESS);
  EXPECT_EQ(zep::config::testTransmitState(), 0);
}

TEST_F(DriverChannelTest, TestTransmitterThatCannotStartFails) {
  static SteppingClock* clock = new SteppingClock;
  zep::platform::installClock(clock);
  zep::platform::faults::failAt(zep::platform::FaultPoint::ThreadStart, 1);
  EXPECT_EQ(TestTransmit(1, 0xA5), ZEPERR_FAIL);
  zep::platform::faults::reset();
  EXPECT_EQ(zep::config::testTransmitState(), 0);
  EXPECT_EQ(TestTransmit(0, 0), ZEPERR_SUCCESS);  // nothing runs
}

}  // namespace
