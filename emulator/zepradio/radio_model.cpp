/*
 * Emulates the radio driver's state and answers its requests. RadioModel keeps the world read from
 * the device description, the radio switch, an FCC test mode and the index of the network the
 * current profile is associated with. reassociate() recomputes that index from the stored profile
 * and then republishes the network adapter. handleDriver serves the driver ioctls, handleNetwork
 * counts datagrams sent, and handleNdisUio and handleNdis answer binding queries and rebinds. The
 * handlers, start and cardState take mutex_; the helpers they call (reassociate, fccActive,
 * cardStateLocked, status, bssidList) expect it to be held already.
 */
#include "emulator/zepradio/radio_model.h"

#include <openssl/evp.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "emulator/radio_requests.h"
#include "emulator/zepradio/bss_elements.h"
#include "platform/byte_order.h"
#include "platform/ndis.h"
#include "platform/network.h"
#include "platform/text.h"

namespace zep::emu {

namespace {

using zep::platform::StreamAnswer;

constexpr uint32_t kSignature = kIoctlSignature;

// Word i sits at byte offset 4*i, in host order. Callers check the buffer size with needs() first.
uint32_t word(std::span<const uint8_t> body, size_t i) {
  uint32_t v = 0;
  std::memcpy(&v, body.data() + 4 * i, 4);
  return v;
}

void putWord(std::span<uint8_t> body, size_t i, uint32_t v) {
  std::memcpy(body.data() + 4 * i, &v, 4);
}

// returned is the byte count reported back. A refusal leaves result unset and carries only the
// error.
StreamAnswer accepted(DWORD returned = 0) {
  StreamAnswer a;
  a.result = true;
  a.returned = returned;
  return a;
}

StreamAnswer refused(DWORD error) {
  StreamAnswer a;
  a.lastError = error;
  return a;
}

// Both characters must be hex digits before sscanf runs, because %2x on its own skips leading
// whitespace. Empty text succeeds with an empty out, so callers test for emptiness.
bool hexBytes(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v;
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1)
      return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// The 32-byte pairwise master key of a WPA key: 64 hex digits as they are, a passphrase through
// PBKDF2 with the SSID. Empty for a key that is neither.
std::vector<uint8_t> masterKey(const std::string& key, const std::string& ssid) {
  std::vector<uint8_t> pmk;
  // A 64-character key that is not all hex falls through to the length check and, being over 63,
  // gives no key.
  if (key.size() == 64 && hexBytes(key, pmk)) return pmk;
  if (key.size() < 8 || key.size() > 63) return {};
  pmk.resize(32);
  if (!PKCS5_PBKDF2_HMAC_SHA1(key.data(), static_cast<int>(key.size()),
                              reinterpret_cast<const unsigned char*>(ssid.data()),
                              static_cast<int>(ssid.size()), 4096, 32, pmk.data()))
    return {};
  return pmk;
}

// Reads up to field.width bytes and stops at the first NUL, so an unterminated field contributes
// its full width.
std::string profileText(const ConfigRecord& rec, SecretField field) {
  const auto* p = reinterpret_cast<const char*>(SecretBytes(&rec, field));
  return std::string(p, strnlen(p, field.width));
}

// The WEP key the profile transmits with (the one marked, else key 1).
std::vector<uint8_t> transmitWepKey(const ConfigRecord& rec) {
  // Each entry keeps a size code in byte 0, a transmit mark in byte 1 and the key bytes from byte
  // 4. The loop never breaks, so when several entries are marked the last one wins. Size code 1
  // gives 5 bytes, 2 gives 13, and anything else an empty key.
  const uint8_t* table = SecretBytes(&rec, secret::wepKeys);
  const uint8_t* chosen = table;
  for (int i = 0; i < 4; ++i)
    if (table[i * secret::kWepKeyEntrySize + 1] == 1) chosen = table + i * secret::kWepKeyEntrySize;
  const size_t length = chosen[0] == 1 ? 5 : chosen[0] == 2 ? 13 : 0;
  return std::vector<uint8_t>(chosen + 4, chosen + 4 + length);
}

bool isBgOnly(uint32_t radioType) {
  return radioType == 0 || radioType == 256 || radioType == 2 || radioType == 258;
}

bool isNType(uint32_t radioType) {
  return radioType == 2 || radioType == 3 || radioType == 258 || radioType == 259;
}

}  // namespace

RadioModel::RadioModel(WorldDesc world, std::filesystem::path descriptionFile)
    : world_(std::move(world)), descriptionFile_(std::move(descriptionFile)) {}

// state starts at 1 and the FCC values at 0 before the reads. An FCCtest value outside 1..3 leaves
// the current test mode untouched, and a txTestTime of 0 makes the test untimed.
void RadioModel::readStore() {
  uint32_t state = 1;
  ReadConfigDword(kKeyGlobalConfig, "RadioState", &state);
  radioOn_ = state != 0;
  uint32_t fcc = 0, duration = 0;
  ReadConfigDword(kKeyGlobalConfig, "FCCtest", &fcc);
  ReadConfigDword(kKeyGlobalConfig, "txTestTime", &duration);
  if (fcc >= 1 && fcc <= 3) {
    fccMode_ = fcc;
    fccTimed_ = duration != 0;
    fccUntil_ = Clock::now() + std::chrono::milliseconds(duration);
  }
}

// Reads the store before reassociating, so radioOn_ and the FCC mode are current when the profile
// is matched.
void RadioModel::start() {
  std::lock_guard lock(mutex_);
  readStore();
  WriteRegDword(kParmsKey, "DriverVersion", world_.radio.driverVersion);
  WriteRegDword(kParmsKey, "DriverFullVersion", world_.radio.driverFullVersion);
  WriteConfigDword(kKeyGlobalConfig, "RadioChipSet", world_.radio.chipSet);
  WriteConfigDword(kKeyGlobalConfig, "TXPOWER_MAX_VALUE", world_.radio.txPowerMax);
  reassociate();
}

void RadioModel::announce() { WriteConfigDword(kKeyGlobalConfig, "driveON", 1); }

void RadioModel::shutdown() {
  WriteConfigDword(kKeyGlobalConfig, "driveON", 0);
  zep::platform::withdrawAdapters();
}

// Besides answering, this ends a timed test whose deadline has passed and reassociates, so callers
// must hold mutex_. With fccTimed_ false, the mode lasts until it is set again.
bool RadioModel::fccActive() {
  if (fccMode_ != 0 && fccTimed_ && Clock::now() >= fccUntil_) {
    fccMode_ = 0;  // the test ran its time: back to normal operation
    reassociate();
  }
  return fccMode_ != 0;
}

// A 5 GHz network is hidden when isBgOnly accepts the radio type.
bool RadioModel::visible(const NetworkDesc& n) const {
  return !(is5GHz(n.channel) && isBgOnly(world_.radio.type));
}

bool RadioModel::fits(const ConfigRecord& rec, const NetworkDesc& n) const {
  const bool tkip = n.cipher == Cipher::Tkip;
  // Both keys go through masterKey with the network's SSID, so a passphrase matches its own
  // 64-hex-digit form. A profile key that gives no master key never matches.
  auto pskFits = [&] {
    const auto mine = masterKey(profileText(rec, secret::psk), n.ssid);
    return !mine.empty() && mine == masterKey(n.key, n.ssid);
  };
  switch (n.security) {
    case Security::Open:
      return rec.WEPType == WEP_NONE;
    case Security::Wep: {
      // 802.1X profiles match only WEP networks without a static key. Static profiles must
      // transmit exactly the network's hex key.
      if (rec.WEPType == WEP_8021X || rec.WEPType == CKIP_8021X) return n.key.empty();
      if (rec.WEPType != WEP_STATIC && rec.WEPType != CKIP_STATIC) return false;
      std::vector<uint8_t> key;
      return hexBytes(n.key, key) && !key.empty() && key == transmitWepKey(rec);
    }
    case Security::WpaPsk:
      // The profile's WEPType must name both the security and the cipher: TKIP selects one
      // constant, and any other cipher selects the other.
      return rec.WEPType == (tkip ? WPA_PSK : WPA_PSK_AES) && pskFits();
    case Security::Wpa2Psk:
      return rec.WEPType == (tkip ? WPA2_PSK_TKIP : WPA2_PSK) && pskFits();
    case Security::WpaEap:
      return rec.WEPType == (tkip ? WPA_TKIP : WPA_AES);
    case Security::Wpa2Eap:
      return rec.WEPType == (tkip ? WPA2_TKIP : WPA2_AES);
    case Security::Cckm:
      return rec.WEPType == (tkip ? WPA_CCKM : WPA2_CCKM);
    case Security::WapiPsk:
      // WAPI compares the key text directly, with no derivation.
      return rec.WEPType == WAPI_PSK && !n.key.empty() && profileText(rec, secret::psk) == n.key;
  }
  return false;
}

int32_t RadioModel::rssiOf(const NetworkDesc& n) const {
  // A slow swing of 40 s, different per network, so levels cross over time.
  const double t = std::chrono::duration<double>(Clock::now() - started_).count();
  // Example: rssi -60, rssiSwing 10, bssid[5] 0 and 10 s since started_ give sin(pi/2) = 1, so
  // -50.
  const double phase = static_cast<double>(n.bssid[5]) * 0.7;
  return n.rssi + static_cast<int32_t>(
                      std::lround(n.rssiSwing * std::sin(t * 2 * std::numbers::pi / 40.0 + phase)));
}

void RadioModel::reassociate() {
  const int before = network_;
  network_ = -1;
  const uint32_t type = world_.radio.type;
  // Radio types 100 and 101 never associate, and cardStateLocked reports them as CARD_FOREIGN.
  const bool foreign = type == 100 || type == 101;
  int index = 0;
  char name[kConfigNameSize] = {};
  GetCurrentConfig(&index, name);
  ConfigRecord rec{};
  // There is no association while the radio is off, a test runs, the card is foreign or faulty, no
  // profile is current (index 0 or less), or GetConfig fails.
  if (radioOn_ && fccMode_ == 0 && !foreign && !world_.radio.fault && index > 0 &&
      GetConfig(name, &rec) == ZEPERR_SUCCESS) {
    const std::string ssid(rec.SSID, strnlen(rec.SSID, sizeof rec.SSID));
    // The first network in list order that matches SSID, visibility, ad hoc mode and keys wins.
    for (size_t i = 0; i < world_.networks.size(); ++i) {
      const NetworkDesc& n = world_.networks[i];
      if (n.ssid == ssid && visible(n) && (rec.RadioMode == kRadioModeAdHoc) == n.adhoc &&
          fits(rec, n)) {
        network_ = static_cast<int>(i);
        break;
      }
    }
  }
  // The snapshot is the raw profile bytes plus the low byte of the index, the same form
  // kEmuIoctlAuthenticated stores.
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&rec),
                             reinterpret_cast<uint8_t*>(&rec) + sizeof rec);
  bytes.push_back(static_cast<uint8_t>(index));
  // An authentication holds while the same profile stays associated; anything else needs a new one.
  if (network_ < 0 || bytes != authenticatedProfile_) authenticated_ = false;
  // associatedAt_ restarts when the network changes or the profile's bytes change. That resets the
  // beacon count status() derives from it.
  if (network_ >= 0 && (before != network_ || std::memcmp(&profile_, &rec, sizeof rec) != 0))
    associatedAt_ = Clock::now();
  profile_ = rec;
  profileIndex_ = index;
  // Logs only when the network changes, not on every recomputation.
  if (network_ != before) {
    if (network_ >= 0)
      std::printf("[zepradio] associated with \"%s\" as %s\n",
                  world_.networks[network_].ssid.c_str(),
                  ipv4Text(world_.dhcp.firstAddress).c_str());
    else
      std::printf("[zepradio] not associated\n");
    std::fflush(stdout);
  }
  // Runs every time; publishAdapter itself skips an adapter that has not changed.
  publishAdapter();
}

void RadioModel::publishAdapter() {
  zep::platform::AdapterEntry a;
  a.name = zep::config::driverInstanceName8() + "1";
  a.description = world_.radio.description;
  a.mac.assign(world_.radio.mac, world_.radio.mac + 6);
  if (network_ >= 0) {
    a.ip = ipv4Text(world_.dhcp.firstAddress);
    a.mask = ipv4Text(world_.dhcp.mask);
    a.gateway = ipv4Text(world_.dhcp.gateway);
    a.dhcpServer = ipv4Text(world_.dhcp.gateway);
  }
  // The MAC is not part of the key because it changes only with world_, and a reload clears
  // publishedAdapter_. A failed publish leaves the key as it was, so the next call tries again.
  const std::string key = a.name + a.description + a.ip + a.mask + a.gateway;
  if (key == publishedAdapter_) return;
  if (zep::platform::publishAdapters({a})) publishedAdapter_ = key;
}

// The checks run in this order, so a fault hides a foreign card, and both hide the radio switch
// and any test. Authenticated is reported only for a profile with an EAP type.
uint32_t RadioModel::cardStateLocked() {
  const uint32_t type = world_.radio.type;
  if (world_.radio.fault) return CARD_ERROR;
  if (type == 100 || type == 101) return CARD_FOREIGN;
  if (!radioOn_) return CARD_RADIO_DISABLED;
  if (fccActive()) return CARD_FCC_TEST;
  if (network_ < 0) return CARD_NOT_ASSOCIATED;
  return authenticated_ && profile_.EAPType != EAP_NONE ? CARD_AUTHENTICATED : CARD_ASSOCIATED;
}

// May reassociate as a side effect, through fccActive.
uint32_t RadioModel::cardState() {
  std::lock_guard lock(mutex_);
  return cardStateLocked();
}

// Relies on handleDriver having checked that out holds 4 + sizeof(StatusRecord) bytes. The record
// goes after the first word.
StreamAnswer RadioModel::status(std::span<uint8_t> out) {
  StatusRecord s{};
  s.cardState = cardStateLocked();
  std::memcpy(s.clientMac, world_.radio.mac, 6);
  s.driverVersion = world_.radio.driverVersion;
  s.radioType = world_.radio.type;
  s.txPower = profile_.TxPower != 0 ? profile_.TxPower : world_.radio.txPowerMax;
  // During a test, the channel field carries the test mode.
  if (s.cardState == CARD_FCC_TEST) {
    s.channel = fccMode_;
  } else if ((s.cardState == CARD_ASSOCIATED || s.cardState == CARD_AUTHENTICATED) &&
             network_ >= 0) {
    const NetworkDesc& n = world_.networks[network_];
    std::memcpy(s.apMac, n.bssid, 6);
    // A network with no address of its own reports the DHCP gateway.
    const uint32_t apIp = n.apIp ? n.apIp : world_.dhcp.gateway;
    std::memcpy(s.apIp, &apIp, 4);
    std::strncpy(s.apName, n.apName.c_str(), sizeof s.apName - 1);
    s.channel = n.channel;
    s.rssi = rssiOf(n);
    s.bitRate = profile_.BitRate != 0 ? profile_.BitRate : isNType(world_.radio.type) ? 130 : 108;
    s.dtim = n.dtim;
    s.beaconPeriod = n.beaconInterval;
    const uint32_t type = world_.radio.type;
    // For types 256 and 257, the field holds a 0..100 quality of 2 * (rssi + 100): -70 gives 60,
    // and -40 clamps to 100. Other types count beacon intervals of 1.024 ms per unit since
    // association: interval 100 over 5 s gives 5000 / 102.4, so 48.
    if (type == 256 || type == 257) {
      const int quality = 2 * (s.rssi + 100);
      s.beacons = static_cast<uint32_t>(quality < 0 ? 0 : quality > 100 ? 100 : quality);
    } else {
      const double ms =
          std::chrono::duration<double, std::milli>(Clock::now() - associatedAt_).count();
      s.beacons = static_cast<uint32_t>(ms / (n.beaconInterval * 1.024));
    }
  }
  std::memcpy(out.data() + 4, &s, sizeof s);
  return accepted(4 + sizeof s);
}

StreamAnswer RadioModel::bssidList(std::span<uint8_t> out) {
  std::vector<std::vector<uint8_t>> entries;
  // One timestamp, in microseconds since started_, is shared by every entry of the list.
  const uint64_t nowUs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count());
  for (const NetworkDesc& n : world_.networks)
    if (visible(n)) entries.push_back(bssidEntry(n, rssiOf(n), nowUs));
  // The first word of out is left as it was and the list starts after it, hence the 4 added to the
  // bytes written.
  const size_t used = writeBssidList(entries, out.subspan(4));
  return accepted(static_cast<DWORD>(4 + used));
}

StreamAnswer RadioModel::handleDriver(DWORD code, std::span<const uint8_t> /*in*/,
                                      std::span<uint8_t> out) {
  std::lock_guard lock(mutex_);
  // Every request carries at least its first word; a set request its signature.
  auto needs = [&](size_t words) { return out.size() >= 4 * words; };
  if (out.size() < 4) return refused(ERROR_INSUFFICIENT_BUFFER);
  // Any first word other than kSignature makes the request a query.
  const bool set = word(out, 0) == kSignature;
  // Runs before the switch so every answer below sees an expired test already ended.
  fccActive();  // ends a test whose time is up

  switch (code) {
    case kIoctlActivate:
      if (!set) return refused(ERROR_INVALID_PARAMETER);
      if (!needs(2)) return refused(ERROR_INSUFFICIENT_BUFFER);
      // A second word that is negative as a signed value skips reassociation but is still
      // accepted.
      if (static_cast<int32_t>(word(out, 1)) >= 0) reassociate();
      return accepted();
    case kIoctlRadioState:
      if (!needs(2)) return refused(ERROR_INSUFFICIENT_BUFFER);
      if (set) {
        const uint32_t state = word(out, 1);
        // Only 0 and 1 are accepted.
        if (state > 1) return refused(ERROR_INVALID_PARAMETER);
        radioOn_ = state == 1;
        reassociate();
        return accepted();
      }
      putWord(out, 1, radioOn_ ? 1 : 0);
      return accepted(8);
    case kIoctlRegDomain:
      if (set) return refused(ERROR_INVALID_PARAMETER);
      if (!needs(2)) return refused(ERROR_INSUFFICIENT_BUFFER);
      putWord(out, 1, world_.radio.regDomain);
      return accepted(8);
    case kIoctlFccTest: {
      if (!set) return refused(ERROR_INVALID_PARAMETER);
      if (!needs(6)) return refused(ERROR_INSUFFICIENT_BUFFER);
      // Mode 0 ends a test. A non-zero duration sets a deadline in milliseconds that fccActive
      // enforces.
      const uint32_t mode = word(out, 1), duration = word(out, 5);
      if (mode > 3) return refused(ERROR_INVALID_PARAMETER);
      fccMode_ = mode;
      fccTimed_ = duration != 0;
      fccUntil_ = Clock::now() + std::chrono::milliseconds(duration);
      // While a mode is set, reassociate drops any association.
      reassociate();
      return accepted();
    }
    case kIoctlStatus:
      if (set) return refused(ERROR_INVALID_PARAMETER);
      if (out.size() < 4 + sizeof(StatusRecord)) return refused(ERROR_INSUFFICIENT_BUFFER);
      return status(out);
    case kIoctlReload: {
      if (!set) return refused(ERROR_INVALID_PARAMETER);
      std::vector<std::string> warnings;
      // Replaces the whole world, then rereads the store and clears the published key so the
      // adapter is published again even if unchanged.
      world_ = loadWorld(descriptionFile_, warnings);
      for (const auto& w : warnings) std::printf("[zepradio] device.json: %s\n", w.c_str());
      std::fflush(stdout);
      readStore();
      publishedAdapter_.clear();
      reassociate();
      return accepted();
    }
    case kIoctlPassThrough:
      if (!set) return refused(ERROR_INVALID_PARAMETER);
      if (!needs(6)) return refused(ERROR_INSUFFICIENT_BUFFER);
      // Accepted once the size check passes, without acting on the payload.
      return accepted();
    case kIoctlNdisSsid: {
      // Ten words: the length goes in word 1, then a 32-byte SSID field zeroed before the copy,
      // for 40 bytes answered.
      if (!needs(10)) return refused(ERROR_INSUFFICIENT_BUFFER);
      const bool associated = network_ >= 0 && !fccActive() && radioOn_;
      const std::string ssid = associated ? world_.networks[network_].ssid : std::string();
      putWord(out, 1, static_cast<uint32_t>(ssid.size()));
      std::memset(out.data() + 8, 0, 32);
      std::memcpy(out.data() + 8, ssid.data(), ssid.size());
      return accepted(8 + 32);
    }
    case kIoctlNdisDriverVersion:
      if (!needs(2)) return refused(ERROR_INSUFFICIENT_BUFFER);
      // The major version goes in the high byte: 5 and 1 give 0x0501.
      putWord(out, 1, uint32_t{world_.radio.ndisMajor} << 8 | world_.radio.ndisMinor);
      return accepted(8);
    case kIoctlNdisScan:
      // A scan changes no state; it only succeeds or fails with the radio.
      return radioOn_ && !fccActive() ? accepted() : refused(ERROR_NOT_SUPPORTED);
    case kIoctlNdisBssidList:
      if (!needs(2)) return refused(ERROR_INSUFFICIENT_BUFFER);
      if (!radioOn_ || fccActive()) return refused(ERROR_NOT_SUPPORTED);
      return bssidList(out);
    case kEmuIoctlAuthenticated: {
      if (!set) return refused(ERROR_INVALID_PARAMETER);
      if (!needs(2)) return refused(ERROR_INSUFFICIENT_BUFFER);
      const bool yes = word(out, 1) != 0;
      // Setting true needs an association and an EAP profile. Setting false always passes, and
      // both store the snapshot.
      if (yes && (network_ < 0 || profile_.EAPType == EAP_NONE))
        return refused(ERROR_NOT_SUPPORTED);
      authenticated_ = yes;
      // Uses the same form reassociate builds, so the authentication holds until the profile bytes
      // or the index change or the association is lost.
      authenticatedProfile_.assign(reinterpret_cast<uint8_t*>(&profile_),
                                   reinterpret_cast<uint8_t*>(&profile_) + sizeof profile_);
      authenticatedProfile_.push_back(static_cast<uint8_t>(profileIndex_));
      return accepted();
    }
    case kEmuIoctlTxCounters:
      if (!needs(4)) return refused(ERROR_INSUFFICIENT_BUFFER);
      // These counters are kept by handleNetwork.
      putWord(out, 1, txDatagrams_);
      putWord(out, 2, txBytes_);
      putWord(out, 3, txLastFill_);
      return accepted(16);
    default:
      return refused(ERROR_NOT_SUPPORTED);
  }
}

StreamAnswer RadioModel::handleNetwork(DWORD code, std::span<const uint8_t> in,
                                       std::span<uint8_t> /*out*/) {
  namespace ws = zep::platform::winsock;
  std::lock_guard lock(mutex_);
  // Sockets depend only on the radio being on and not faulty, not on any association.
  const bool up = radioOn_ && !world_.radio.fault;
  switch (code) {
    case zep::platform::kNetBind:
      if (in.size() < sizeof(zep::platform::NetBindRequest)) return refused(ws::WSAEINVAL);
      return up ? accepted() : refused(ws::WSAEADDRNOTAVAIL);
    case zep::platform::kNetSendTo: {
      if (in.size() < sizeof(zep::platform::NetSendToHeader)) return refused(ws::WSAEINVAL);
      if (!up) return refused(ws::WSAENETDOWN);
      const auto payload = in.subspan(sizeof(zep::platform::NetSendToHeader));
      ++txDatagrams_;
      // An empty payload counts as a datagram of 0 bytes and keeps the previous txLastFill_.
      txBytes_ += static_cast<uint32_t>(payload.size());
      if (!payload.empty()) txLastFill_ = payload[0];
      return accepted();
    }
    default:
      return refused(ws::WSAEINVAL);
  }
}

StreamAnswer RadioModel::handleNdisUio(DWORD code, std::span<const uint8_t> in,
                                       std::span<uint8_t> out) {
  if (code != IOCTL_NDISUIO_QUERY_BINDING) return refused(ERROR_NOT_SUPPORTED);
  if (in.size() < sizeof(NDISUIO_QUERY_BINDING) || out.size() < sizeof(NDISUIO_QUERY_BINDING))
    return refused(ERROR_INSUFFICIENT_BUFFER);
  NDISUIO_QUERY_BINDING query;
  std::memcpy(&query, in.data(), sizeof query);
  // Binding index 0 is the only binding.
  if (query.BindingIndex != 0) return refused(ERROR_NO_MORE_ITEMS);  // one adapter: the radio
  std::u16string name, description;
  {
    std::lock_guard lock(mutex_);
    name = u"\\DEVICE\\" + zep::platform::widen8(zep::config::driverInstanceName8() + "1");
    description = zep::platform::widen8(world_.radio.description);
  }
  // Both strings carry their terminator, which their lengths include at two bytes per unit.
  name.push_back(u'\0');
  description.push_back(u'\0');
  const size_t nameBytes = name.size() * 2, descriptionBytes = description.size() * 2;
  // Layout: the query struct, then the name, then the description, with offsets counted from the
  // start of out. Example: a 10-unit name becomes 22 bytes, which puts the description at sizeof
  // query + 22.
  const size_t total = sizeof query + nameBytes + descriptionBytes;
  if (out.size() < total) return refused(ERROR_INSUFFICIENT_BUFFER);
  query.DeviceNameOffset = sizeof query;
  query.DeviceNameLength = static_cast<DWORD>(nameBytes);
  query.DeviceDescrOffset = static_cast<DWORD>(sizeof query + nameBytes);
  query.DeviceDescrLength = static_cast<DWORD>(descriptionBytes);
  std::memcpy(out.data(), &query, sizeof query);
  std::memcpy(out.data() + query.DeviceNameOffset, name.data(), nameBytes);
  std::memcpy(out.data() + query.DeviceDescrOffset, description.data(), descriptionBytes);
  return accepted(static_cast<DWORD>(total));
}

StreamAnswer RadioModel::handleNdis(DWORD code, std::span<const uint8_t> in, std::span<uint8_t>) {
  if (code != IOCTL_NDIS_REBIND_ADAPTER) return refused(ERROR_NOT_SUPPORTED);
  std::u16string adapter;
  // Reads little-endian UTF-16 units up to a NUL or the buffer end; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(zep::platform::loadLe16(&in[i]));
    if (c == 0) break;
    adapter.push_back(c);
  }
  // The name is parsed before locking because that step touches only in.
  std::lock_guard lock(mutex_);
  if (zep::platform::narrow8(adapter) != zep::config::driverInstanceName8() + "1")
    return refused(ERROR_FILE_NOT_FOUND);
  // A rebind drops the link and binds again: the association starts over.
  ++rebinds_;
  // Clearing network_ first makes reassociate see a change from -1: a network found again is
  // logged anew and its associatedAt_ restarts. The authentication still holds if the same profile
  // is found.
  network_ = -1;
  reassociate();
  return accepted();
}

}  // namespace zep::emu
