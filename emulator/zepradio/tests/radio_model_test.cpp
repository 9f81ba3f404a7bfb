// The emulated radio driver in one process: association of the active profile, the status it
// reports, the radio and FCC states, authentication reports, the scan list as the library parses
// it (also when its counts and lengths lie), and the device description it starts from.
#include "emulator/zepradio/radio_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "configlib/bssid_list.h"
#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "emulator/radio_requests.h"
#include "emulator/zepradio/bss_elements.h"
#include "platform/ndis.h"
#include "platform/network.h"
#include "platform/text.h"
#include "test_support/store_fixture.h"

namespace {

using zep::emu::RadioModel;
using zep::testing::makeProfile;
using zep::testing::TempDevice;

// The device description every fixture starts from: one radio, a DHCP range and six networks
// covering WPA2-PSK, WPA2-EAP, open, WEP, WPA-PSK and an ad hoc cell, in the order the scan-list
// test indexes them. Warehouse has rssi -55 with a swing of 6, so its reported signal must stay
// within -61 to -49.
constexpr char kWorld[] = R"({
  "radio": { "type": 259, "driverVersion": "3.5.9", "ndisVersion": "6.30", "regDomain": 1,
             "mac": "00:17:23:0a:0b:0c" },
  "dhcp": { "firstAddress": "192.0.2.100", "gateway": "192.0.2.1", "mask": "255.255.255.0" },
  "networks": [
    { "ssid": "Warehouse", "bssid": "00:11:22:33:44:01", "channel": 6, "rssi": -55, "rssiSwing": 6,
      "security": "wpa2-psk", "key": "correct horse battery", "apName": "AP-WH-01", "apIp": "192.0.2.1" },
    { "ssid": "Office", "bssid": "00:11:22:33:44:02", "channel": 36, "security": "wpa2-eap", "dtim": 2 },
    { "ssid": "Guest", "bssid": "00:11:22:33:44:03", "channel": 11, "security": "open" },
    { "ssid": "Legacy", "bssid": "00:11:22:33:44:04", "channel": 1, "security": "wep", "key": "0102030405" },
    { "ssid": "Old", "bssid": "00:11:22:33:44:05", "channel": 3, "security": "wpa-psk", "key": "12345678" },
    { "ssid": "Cell", "bssid": "02:11:22:33:44:06", "channel": 1, "mode": "adhoc", "security": "open" }
  ]
})";

// Each test gets a fresh device directory, a freshly initialised configuration store and a started
// model, so no association, radio state or stored profile carries over between tests.
class RadioModelTest : public ::testing::Test {
 protected:
  RadioModelTest() {
    // The description is written before it is loaded, because loadWorld reads the device.json it
    // produces.
    device_.describe(kWorld);
    // The store must exist before start(), which takes the radio state and any pending FCC test
    // from it.
    InitConfigStore();
    std::vector<std::string> warnings;
    world_ = zep::emu::loadWorld(device_.dir() / "device.json", warnings);
    // A warning would mean some member fell back to a default, and the expectations below rely on
    // the values given in kWorld.
    EXPECT_TRUE(warnings.empty());
    model_ = std::make_unique<RadioModel>(world_, device_.dir() / "device.json");
    model_->start();
  }

  // A set or get request as the library builds it; the body after the call.
  std::vector<uint8_t> request(uint32_t code, bool set, std::vector<uint32_t> args, size_t bodySize,
                               bool* accepted = nullptr, DWORD* returned = nullptr) {
    // Builds the body the way the library does. The first word is the signature for a set and 0
    // for a get, and each argument follows in its own 4-byte word. For example, args {1} with
    // bodySize 8 gives the signature in bytes 0 to 3 and 1 in bytes 4 to 7.
    std::vector<uint8_t> body(bodySize, 0);
    const uint32_t first = set ? kIoctlSignature : 0;
    if (bodySize >= 4) std::memcpy(body.data(), &first, 4);
    // An argument is written only if its whole word fits, so arguments beyond the body size are
    // silently dropped.
    for (size_t i = 0; i < args.size() && 4 * (i + 2) <= bodySize; ++i)
      std::memcpy(body.data() + 4 * (i + 1), &args[i], 4);
    // The input span is empty; the model reads the request from, and writes its answer into, the
    // same body.
    const auto a = model_->handleDriver(code, {}, body);
    if (accepted) *accepted = a.result;
    if (returned) *returned = a.returned;
    return body;
  }

  // Cases reuse names such as "wh", so an existing record is modified in place rather than added a
  // second time. The profile is then activated in the store, and the activate request passes its
  // store index, as the library would.
  void activate(ConfigRecord rec) {
    if (FindConfigIndex(rec.ConfigName) > 0)
      ASSERT_EQ(ModifyConfig(rec.ConfigName, &rec), ZEPERR_SUCCESS);
    else
      ASSERT_EQ(AddConfig(&rec), ZEPERR_SUCCESS);
    ASSERT_EQ(ActivateConfig(rec.ConfigName), ZEPERR_SUCCESS);
    bool ok = false;
    request(kIoctlActivate, true, {static_cast<uint32_t>(FindConfigIndex(rec.ConfigName))}, 8, &ok);
    ASSERT_TRUE(ok);
  }

  // The status body must be exactly 135 bytes, and all 135 must come back; the record starts after
  // the leading 4-byte word.
  StatusRecord status() {
    DWORD returned = 0;
    bool ok = false;
    const auto body = request(kIoctlStatus, false, {}, 135, &ok, &returned);
    EXPECT_TRUE(ok);
    EXPECT_EQ(returned, 135u);
    StatusRecord s;
    std::memcpy(&s, body.data() + 4, sizeof s);
    return s;
  }

  TempDevice device_;
  zep::emu::WorldDesc world_;
  std::unique_ptr<RadioModel> model_;
};

// strcpy writes the passphrase into the record's secret area, so the passphrase must fit that
// area.
ConfigRecord pskProfile(const char* name, const char* ssid, uint32_t wepType, const char* psk) {
  ConfigRecord rec = makeProfile(name, ssid);
  rec.WEPType = wepType;
  std::strcpy(reinterpret_cast<char*>(SecretBytes(&rec, secret::psk)), psk);
  return rec;
}

// The key goes 4 bytes into the slot chosen by transmitSlot. Byte 0 is 2 for a 13-byte key and 1
// otherwise.
ConfigRecord wepProfile(const char* name, const char* ssid, std::vector<uint8_t> key,
                        int transmitSlot) {
  ConfigRecord rec = makeProfile(name, ssid);
  rec.WEPType = WEP_STATIC;
  uint8_t* entry = SecretBytes(&rec, secret::wepKeys) + transmitSlot * secret::kWepKeyEntrySize;
  entry[0] = key.size() == 13 ? 2 : 1;
  entry[1] = 1;
  std::memcpy(entry + 4, key.data(), key.size());
  return rec;
}

// Each case is paired with the card state it must reach, covering wrong keys, wrong ciphers, an
// SSID that differs only in case, and a mode mismatch.
TEST_F(RadioModelTest, ProfilesAssociateOnlyWithANetworkTheirSecurityAndKeyFit) {
  struct Case {
    const char* what;
    ConfigRecord rec;
    uint32_t cardState;
  };
  ConfigRecord office = makeProfile("office", "Office");
  office.WEPType = WPA2_AES;
  office.EAPType = EAP_PEAP_MSCHAP;
  ConfigRecord officeTkip = office;
  officeTkip.WEPType = WPA2_TKIP;
  ConfigRecord guest = makeProfile("guest", "Guest");
  ConfigRecord cell = makeProfile("cell", "Cell");
  cell.RadioMode = kRadioModeAdHoc;
  ConfigRecord cellAsInfra = makeProfile("cell2", "Cell");
  const std::vector<Case> cases = {
      {"WPA2-PSK passphrase", pskProfile("wh", "Warehouse", WPA2_PSK, "correct horse battery"),
       CARD_ASSOCIATED},
      {"wrong passphrase", pskProfile("wh", "Warehouse", WPA2_PSK, "correct horse battery!"),
       CARD_NOT_ASSOCIATED},
      {"WPA2-PSK with TKIP on a CCMP network",
       pskProfile("wh", "Warehouse", WPA2_PSK_TKIP, "correct horse battery"), CARD_NOT_ASSOCIATED},
      {"WPA-PSK (TKIP)", pskProfile("old", "Old", WPA_PSK, "12345678"), CARD_ASSOCIATED},
      {"SSID not in range", pskProfile("x", "Nowhere", WPA2_PSK, "correct horse battery"),
       CARD_NOT_ASSOCIATED},
      {"SSID differs in case", pskProfile("y", "warehouse", WPA2_PSK, "correct horse battery"),
       CARD_NOT_ASSOCIATED},
      {"802.1X on WPA2-EAP", office, CARD_ASSOCIATED},
      {"802.1X with the wrong cipher", officeTkip, CARD_NOT_ASSOCIATED},
      {"open", guest, CARD_ASSOCIATED},
      {"static WEP", wepProfile("wep", "Legacy", {1, 2, 3, 4, 5}, 2), CARD_ASSOCIATED},
      {"static WEP, other key", wepProfile("wep", "Legacy", {1, 2, 3, 4, 6}, 0),
       CARD_NOT_ASSOCIATED},
      {"ad hoc cell", cell, CARD_ASSOCIATED},
      {"ad hoc cell from an infrastructure profile", cellAsInfra, CARD_NOT_ASSOCIATED},
  };
  // All cases run against one model, so each activation must replace whatever association the
  // previous case left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    activate(c.rec);
    EXPECT_EQ(model_->cardState(), c.cardState);
    const auto adapters = zep::platform::readAdapters();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].ip, c.cardState == CARD_ASSOCIATED ? "192.0.2.100" : "0.0.0.0");
  }
  // The outside supplicant's settings name no network.
  ActivateConfig("ThirdPartyConfig");
  // Index 0 is passed after activating ThirdPartyConfig, which is not expected to associate with
  // any network.
  request(kIoctlActivate, true, {0}, 8);
  // The unary plus makes the constant a prvalue, so the assertion macro does not bind a reference
  // to it.
  EXPECT_EQ(model_->cardState(), +CARD_NOT_ASSOCIATED);
}

TEST_F(RadioModelTest, StatusOfAnAssociatedRadio) {
  ConfigRecord rec = pskProfile("wh", "Warehouse", WPA2_PSK, "correct horse battery");
  // TxPower 30 is expected back unchanged in the status.
  rec.TxPower = 30;
  activate(rec);
  const StatusRecord s = status();
  EXPECT_EQ(+s.cardState, CARD_ASSOCIATED);
  // The last bytes of apMac and clientMac come from the last bytes of the network's bssid (01) and
  // the radio's mac (0c).
  EXPECT_EQ(s.apMac[5], 0x01);
  EXPECT_EQ(s.apIp[0], 192);
  EXPECT_EQ(s.apIp[3], 1);
  EXPECT_STREQ(s.apName, "AP-WH-01");
  EXPECT_EQ(+s.channel, 6u);
  EXPECT_GE(+s.rssi, -61);
  EXPECT_LE(+s.rssi, -49);
  EXPECT_EQ(+s.txPower, 30u);
  // driverVersion "3.5.9" is expected packed one byte per part, as 0x00030509.
  EXPECT_EQ(+s.driverVersion, 0x00030509u);
  EXPECT_EQ(+s.radioType, 259u);
  // beaconPeriod appears nowhere in the description, so 100 is the model's own value.
  EXPECT_EQ(+s.beaconPeriod, 100u);
  EXPECT_EQ(s.clientMac[5], 0x0c);
  EXPECT_EQ(s.clientIp[0], 0);  // the library fills it from the adapter list

  // The SSID answer is a 4-byte length at offset 4 followed by the bytes at offset 8: here 9 and
  // "Warehouse".
  auto body = request(kIoctlNdisSsid, false, {}, 44);
  uint32_t length;
  std::memcpy(&length, body.data() + 4, 4);
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(body.data() + 8), 9), "Warehouse");
  body = request(kIoctlRegDomain, false, {}, 8);
  EXPECT_EQ(body[4], 1);
  // ndisVersion "6.30" comes back as byte 30 at offset 4 and byte 6 at offset 5.
  body = request(kIoctlNdisDriverVersion, false, {}, 8);
  EXPECT_EQ(body[4], 30);
  EXPECT_EQ(body[5], 6);
}

TEST_F(RadioModelTest, RadioOffFccTestAndAuthenticationStates) {
  ConfigRecord office = makeProfile("office", "Office");
  office.WEPType = WPA2_AES;
  office.EAPType = EAP_PEAP_MSCHAP;
  activate(office);
  EXPECT_EQ(model_->cardState(), +CARD_ASSOCIATED);
  bool ok = false;
  request(kEmuIoctlAuthenticated, true, {1}, 8, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(model_->cardState(), +CARD_AUTHENTICATED);
  // Reactivating the same index keeps the authentication, since the profile the supplicant
  // reported for has not changed.
  request(kIoctlActivate, true, {1}, 8);  // the same profile again keeps its authentication
  EXPECT_EQ(model_->cardState(), +CARD_AUTHENTICATED);
  request(kEmuIoctlAuthenticated, true, {0}, 8, &ok);
  EXPECT_EQ(model_->cardState(), +CARD_ASSOCIATED);
  // A set request without the signature is refused, even when it would only repeat an earlier
  // report.
  request(kEmuIoctlAuthenticated, false, {1}, 8, &ok);  // without the signature
  EXPECT_FALSE(ok);

  // Radio off overrides association in the reported card state.
  request(kIoctlRadioState, true, {0}, 8, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(model_->cardState(), +CARD_RADIO_DISABLED);
  auto body = request(kIoctlRadioState, false, {}, 8);
  EXPECT_EQ(body[4], 0);
  // With the radio off there is no association, so an authentication report is refused. The
  // scan-list request below is refused as well.
  request(kEmuIoctlAuthenticated, true, {1}, 8, &ok);
  EXPECT_FALSE(ok);  // nothing to authenticate
  request(kIoctlNdisBssidList, false, {}, 16004, &ok);
  EXPECT_FALSE(ok);
  // A radio state of 2 is refused; 0 and 1 are accepted.
  request(kIoctlRadioState, true, {2}, 8, &ok);
  EXPECT_FALSE(ok);
  // Turning the radio back on associates again with the active Office profile.
  request(kIoctlRadioState, true, {1}, 8);
  EXPECT_EQ(model_->cardState(), +CARD_ASSOCIATED);

  // While the FCC test runs, the status reports CARD_FCC_TEST and channel 2 instead of the
  // associated network. A first argument of 4 is refused, and 0 ends the test, after which the
  // association shows again.
  request(kIoctlFccTest, true, {2, 6, 2, 50, 0}, 24, &ok);
  EXPECT_TRUE(ok);
  StatusRecord s = status();
  EXPECT_EQ(+s.cardState, CARD_FCC_TEST);
  EXPECT_EQ(+s.channel, 2u);
  request(kIoctlFccTest, true, {4, 6, 2, 50, 0}, 24, &ok);
  EXPECT_FALSE(ok);
  request(kIoctlFccTest, true, {0, 6, 2, 50, 0}, 24, &ok);
  EXPECT_EQ(model_->cardState(), +CARD_ASSOCIATED);

  // A guest profile cannot be reported authenticated.
  activate(makeProfile("guest", "Guest"));
  request(kEmuIoctlAuthenticated, true, {1}, 8, &ok);
  EXPECT_FALSE(ok);
}

// Each request is malformed in a different way: a status body of 100 bytes instead of 135, a set
// without its signature, a 2-byte body too short for the signature, and an unknown code. The
// pass-through request at the end is the well-formed one and is accepted.
TEST_F(RadioModelTest, MalformedRequestsAreRefused) {
  bool ok = true;
  request(kIoctlStatus, false, {}, 100, &ok);
  EXPECT_FALSE(ok);
  request(kIoctlActivate, false, {1}, 8, &ok);  // a set request without its signature
  EXPECT_FALSE(ok);
  request(kIoctlReload, true, {}, 2, &ok);
  EXPECT_FALSE(ok);
  request(0x12345678, false, {}, 8, &ok);
  EXPECT_FALSE(ok);
  request(kIoctlPassThrough, true, {1, 2, 3, 4, 5}, 24, &ok);
  EXPECT_TRUE(ok);
}

TEST_F(RadioModelTest, NdisBindingAndRebind) {
  // The binding's device name and description are built from this registry value.
  WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "ZEPMX20R1");
  NDISUIO_QUERY_BINDING query{};
  std::vector<uint8_t> out(1044, 0);
  auto a = model_->handleNdisUio(IOCTL_NDISUIO_QUERY_BINDING,
                                 {reinterpret_cast<uint8_t*>(&query), sizeof query}, out);
  ASSERT_TRUE(a.result);
  NDISUIO_QUERY_BINDING got;
  std::memcpy(&got, out.data(), sizeof got);
  // The offsets and lengths are in bytes and must lie within what was returned. Each length
  // includes the terminating NUL, which is why /2 - 1 gives the character count.
  ASSERT_LE(got.DeviceNameOffset + got.DeviceNameLength, a.returned);
  ASSERT_LE(got.DeviceDescrOffset + got.DeviceDescrLength, a.returned);
  std::u16string name(reinterpret_cast<const char16_t*>(out.data() + got.DeviceNameOffset),
                      got.DeviceNameLength / 2 - 1);
  EXPECT_EQ(name, u"\\DEVICE\\ZEPMX20R11");
  std::u16string description(reinterpret_cast<const char16_t*>(out.data() + got.DeviceDescrOffset),
                             got.DeviceDescrLength / 2 - 1);
  EXPECT_EQ(zep::platform::narrow8(description).substr(0, 9), "ZEPMX20R1");
  // Only binding 0 exists, so index 1 fails with ERROR_NO_MORE_ITEMS.
  query.BindingIndex = 1;
  a = model_->handleNdisUio(IOCTL_NDISUIO_QUERY_BINDING,
                            {reinterpret_cast<uint8_t*>(&query), sizeof query}, out);
  EXPECT_FALSE(a.result);
  EXPECT_EQ(a.lastError, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  query.BindingIndex = 0;
  // This buffer holds the query header plus 4 bytes, which is too small for the strings, so the
  // query fails with ERROR_INSUFFICIENT_BUFFER.
  std::vector<uint8_t> tiny(sizeof query + 4);
  a = model_->handleNdisUio(IOCTL_NDISUIO_QUERY_BINDING,
                            {reinterpret_cast<uint8_t*>(&query), sizeof query}, tiny);
  EXPECT_EQ(a.lastError, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  activate(makeProfile("guest", "Guest"));
  // The rebind input is a multi-string: the adapter name, then "NDISUIO", each NUL-terminated,
  // with a final extra NUL. Its size is in bytes, so two per char16_t.
  auto rebind = [&](const std::u16string& adapter) {
    std::u16string multi = adapter + u'\0' + u"NDISUIO" + u'\0' + u'\0';
    return model_->handleNdis(IOCTL_NDIS_REBIND_ADAPTER,
                              {reinterpret_cast<const uint8_t*>(multi.data()), multi.size() * 2},
                              {});
  };
  // Rebinding the emulator's own adapter keeps the association; any other name fails with
  // ERROR_FILE_NOT_FOUND.
  EXPECT_TRUE(rebind(u"ZEPMX20R11").result);
  EXPECT_EQ(model_->cardState(), +CARD_ASSOCIATED);
  a = rebind(u"OTHER1");
  EXPECT_FALSE(a.result);
  EXPECT_EQ(a.lastError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RadioModelTest, ScanListParsesWithItsElements) {
  bool ok = false;
  request(kIoctlNdisScan, true, {}, 16004, &ok);
  EXPECT_TRUE(ok);
  DWORD returned = 0;
  const auto body = request(kIoctlNdisBssidList, false, {}, 16004, &ok, &returned);
  ASSERT_TRUE(ok);
  std::vector<zep::config::BssidInfo> list;
  // The list is parsed from after the leading 4-byte word, up to the returned length.
  ASSERT_TRUE(
      zep::config::parseBssidList(std::span<const uint8_t>(body.data() + 4, returned - 4), list));
  // There is one entry per described network, in description order, so the indices below match
  // kWorld.
  ASSERT_EQ(list.size(), world_.networks.size());
  EXPECT_STREQ(list[0].ssid, "Warehouse");
  EXPECT_EQ(list[0].channel, 6u);
  EXPECT_EQ(list[0].privacy, 1u);
  EXPECT_EQ(list[0].infrastructure, 1u);
  EXPECT_EQ(list[1].channel, 36u);
  EXPECT_EQ(list[1].networkType, 2u);
  // The ad hoc Cell reports infrastructure 0, and the open Guest network reports privacy 0.
  EXPECT_EQ(list[5].infrastructure, 0u);
  EXPECT_EQ(list[2].privacy, 0u);
  // The security elements follow the network's security.
  auto elementsOf = [](const zep::config::BssidInfo& b) {
    std::vector<uint8_t> ids;
    // The first 12 bytes of ies are the fixed fields that come before the information elements.
    EXPECT_TRUE(zep::config::forEachElement(
        std::span<const uint8_t>(b.ies).subspan(12),
        [&](uint8_t id, std::span<const uint8_t>) { ids.push_back(id); }));
    return ids;
  };
  const auto wh = elementsOf(list[0]);
  EXPECT_NE(std::find(wh.begin(), wh.end(), 48), wh.end());  // RSN
  const auto old = elementsOf(list[4]);
  EXPECT_NE(std::find(old.begin(), old.end(), 221), old.end());  // WPA
  EXPECT_EQ(std::find(old.begin(), old.end(), 48), old.end());
  const auto guest = elementsOf(list[2]);
  EXPECT_EQ(std::find(guest.begin(), guest.end(), 48), guest.end());
  EXPECT_EQ(guest.front(), 0);  // SSID first
}

TEST(BssidListTest, ListsWhoseCountsAndLengthsLieAreRefusedWithoutReadingOutside) {
  zep::emu::NetworkDesc n;
  n.ssid = "Warehouse";
  n.security = zep::emu::Security::Wpa2Psk;
  // A valid two-entry list is built first. Each case below corrupts one 4-byte word of it, or
  // truncates it.
  const auto entry = zep::emu::bssidEntry(n, -50, 0);
  std::vector<uint8_t> good(4 + 2 * entry.size());
  ASSERT_EQ(zep::emu::writeBssidList({entry, entry}, good), good.size());
  std::vector<zep::config::BssidInfo> list;
  ASSERT_TRUE(zep::config::parseBssidList(good, list));
  ASSERT_EQ(list.size(), 2u);

  // put takes the vector by value, so good stays intact for every case.
  auto put = [](std::vector<uint8_t> v, size_t at, uint32_t value) {
    std::memcpy(v.data() + at, &value, 4);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // This is the offset of the second entry's length word: the 4-byte count plus the first entry.
  const size_t second = 4 + entry.size();
  const Case cases[] = {
      {"count beyond the entries", put(good, 0, 3)},
      {"huge count", put(good, 0, 0xFFFFFFFF)},
      {"entry length below the fixed part", put(good, 4, 20)},
      {"entry length past the end", put(good, second, static_cast<uint32_t>(entry.size() + 4))},
      {"zero entry length", put(good, 4, 0)},
      {"element length past the entry", put(good, 4 + 112, static_cast<uint32_t>(entry.size()))},
      {"SSID length above 32", put(good, 4 + 12, 33)},
      {"cut in the middle", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"no count", std::vector<uint8_t>(good.begin(), good.begin() + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exactly sized heap copies, so a read past the end shows in the sanitizer build.
    std::vector<uint8_t> exact(c.bytes);
    // The output starts with one element, so any write by a failed parse would show as a size
    // change.
    std::vector<zep::config::BssidInfo> out(1);
    EXPECT_FALSE(zep::config::parseBssidList(exact, out));
    EXPECT_EQ(out.size(), 1u);  // untouched
  }
  // A count of 0 is a valid, empty list, and a successful parse replaces the output's previous
  // contents.
  std::vector<zep::config::BssidInfo> none(1);
  EXPECT_TRUE(zep::config::parseBssidList(put(std::vector<uint8_t>(4), 0, 0), none));
  EXPECT_TRUE(none.empty());

  int visited = 0;
  // Two elements parse: id 0 with "ab", and id 3 with one byte. Id 48 then claims 20 bytes but
  // only 1 remains, so the walk fails after visiting 2.
  const std::vector<uint8_t> elements = {0, 2, 'a', 'b', 3, 1, 6, 48, 20, 1};  // the last runs over
  EXPECT_FALSE(
      zep::config::forEachElement(elements, [&](uint8_t, std::span<const uint8_t>) { ++visited; }));
  EXPECT_EQ(visited, 2);
}

TEST(DeviceDescriptionTest, BadMembersKeepTheirDefaults) {
  std::vector<std::string> warnings;
  // The bad members are a non-numeric type, a too-short mac, a private first address, an empty
  // SSID, a bad bssid, an unknown security and an unaccepted AP address. Each is expected to leave
  // its default in place.
  auto world = zep::emu::parseWorld(R"({
    "radio": { "type": "x", "mac": "00:11", "driverVersion": "1.2.3", "ndisVersion": "6.10" },
    "dhcp": { "firstAddress": "10.0.0.5", "gateway": "203.0.113.1" },
    "networks": [ { "ssid": "A", "bssid": "00:11:22:33:44:55", "security": "wpa-psk" },
                  { "ssid": "", "bssid": "00:11:22:33:44:56" },
                  { "ssid": "B", "bssid": "bad" },
                  { "ssid": "C", "bssid": "00:11:22:33:44:57", "security": "rot13" },
                  { "ssid": "D", "bssid": "00:11:22:33:44:58", "apIp": "8.8.8.8" } ]
  })",
                                    warnings);
  // Type "x" and mac "00:11" are rejected, so 259 and the default mac ending in 0x0c remain.
  // "1.2.3" packs to 0x00010203.
  EXPECT_EQ(world.radio.type, 259u);
  EXPECT_EQ(world.radio.mac[5], 0x0c);
  EXPECT_EQ(world.radio.driverVersion, 0x00010203u);
  EXPECT_EQ(world.radio.ndisMinor, 10);
  EXPECT_EQ(zep::emu::ipv4Text(world.dhcp.firstAddress),
            "192.0.2.100");  // a private address is refused
  EXPECT_EQ(zep::emu::ipv4Text(world.dhcp.gateway), "203.0.113.1");
  // Three of the five networks are dropped. The second one kept carries no AP address.
  ASSERT_EQ(world.networks.size(), 2u);
  EXPECT_EQ(world.networks[0].cipher, zep::emu::Cipher::Tkip);  // WPA defaults to TKIP
  EXPECT_EQ(world.networks[1].apIp, 0u);
  // The bad members produce at least 6 warnings between them.
  EXPECT_GE(warnings.size(), 6u);

  warnings.clear();
  // Text that is not JSON gives exactly one warning and the default world, with its single
  // Warehouse network.
  world = zep::emu::parseWorld("{ not json", warnings);
  EXPECT_EQ(warnings.size(), 1u);
  ASSERT_EQ(world.networks.size(), 1u);
  EXPECT_EQ(world.networks[0].ssid, "Warehouse");
  // An explicit empty networks array is kept empty rather than replaced by the default network.
  world = zep::emu::parseWorld(R"({"networks": []})", warnings);
  EXPECT_TRUE(world.networks.empty());
}

}  // namespace
