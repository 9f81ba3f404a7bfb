/*
 * Builds the bytes the emulated radio reports for one network. beaconElements assembles the
 * information elements. bssidEntry puts them behind the 12 fixed beacon bytes and the fixed
 * list-entry fields. writeBssidList packs finished entries behind a count. The helpers in the
 * anonymous namespace append 16-bit values low byte first, type-length-value elements and 4-byte
 * suites to a growing vector. The rates element and the entry's rates field both come from
 * rates(), so they report the same set for a channel.
 */
#include "emulator/zepradio/bss_elements.h"

#include <cstring>

#include "configlib/config_records.h"

namespace zep::emu {

namespace {

// Low byte first, so a value of 1 becomes the two bytes 01 00.
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// Unlike put16, this writes in place at p, which must already have 4 bytes of room.
void put32(uint8_t* p, uint32_t x) { std::memcpy(p, &x, 4); }

// The element is the id, one length byte (body.size() cast to uint8_t), then the body.
void element(std::vector<uint8_t>& v, uint8_t id, const std::vector<uint8_t>& body) {
  v.push_back(id);
  v.push_back(static_cast<uint8_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
}

// A suite is the 3-byte OUI followed by one type byte.
void suite(std::vector<uint8_t>& v, const uint8_t oui[3], uint8_t type) {
  v.insert(v.end(), oui, oui + 3);
  v.push_back(type);
}

constexpr uint8_t kRsnOui[3] = {0x00, 0x0F, 0xAC};
constexpr uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2};
constexpr uint8_t kCiscoOui[3] = {0x00, 0x40, 0x96};
constexpr uint8_t kWapiOui[3] = {0x00, 0x14, 0x72};

// Group, pairwise and key management suites of an RSN or WPA element.
std::vector<uint8_t> cipherSuites(const uint8_t oui[3], Cipher cipher, const uint8_t akmOui[3],
                                  uint8_t akm) {
  std::vector<uint8_t> v;
  put16(v, 1);  // version
  // CCMP gives suite type 4 and every other cipher gives 2, for both group and pairwise. Example:
  // WPA2-PSK with CCMP yields 18 bytes: version, RSN suite 4, count 1, RSN suite 4, count 1, then
  // RSN key management 2.
  const uint8_t type = cipher == Cipher::Ccmp ? 4 : 2;
  suite(v, oui, type);  // group
  put16(v, 1);
  suite(v, oui, type);  // pairwise
  put16(v, 1);
  suite(v, akmOui, akm);
  return v;
}

// On 2.4 GHz, four more rates follow separately, in element 50 and after these eight in the
// entry's rates field.
std::vector<uint8_t> rates(const NetworkDesc& n) {
  if (is5GHz(n.channel)) return {0x8c, 0x12, 0x98, 0x24, 0xb0, 0x48, 0x60, 0x6c};
  return {0x82, 0x84, 0x8b, 0x96, 0x0c, 0x12, 0x18, 0x24};
}

}  // namespace

std::vector<uint8_t> beaconElements(const NetworkDesc& n) {
  std::vector<uint8_t> v;
  // The SSID bytes go in as they are, with no terminator.
  element(v, 0, std::vector<uint8_t>(n.ssid.begin(), n.ssid.end()));
  element(v, 1, rates(n));
  element(v, 3, {static_cast<uint8_t>(n.channel)});
  // Ad hoc networks carry a two-byte zero ATIM window instead of the four-byte element whose
  // second byte is the DTIM period.
  if (n.adhoc)
    element(v, 6, {0, 0});  // ATIM window
  else
    element(v, 5, {0, static_cast<uint8_t>(n.dtim), 0, 0});
  if (!is5GHz(n.channel)) element(v, 50, {0x30, 0x48, 0x60, 0x6c});  // extended rates
  // psk picks key management type 2 over 1 in the RSN and WPA bodies below. CCKM ignores it and
  // uses type 0 under kCiscoOui.
  const bool psk = n.security == Security::WpaPsk || n.security == Security::Wpa2Psk;
  switch (n.security) {
    case Security::Wpa2Psk:
    case Security::Wpa2Eap: {
      // 18 suite bytes plus the two capability bytes make a 20-byte body, or 22 bytes with the
      // element header.
      std::vector<uint8_t> body = cipherSuites(kRsnOui, n.cipher, kRsnOui, psk ? 2 : 1);
      put16(body, 0);  // capabilities
      element(v, 48, body);
      break;
    }
    case Security::WpaPsk:
    case Security::WpaEap: {
      // The vendor element puts kWpaOui and type 1 in front of the 18 suite bytes, making 22 body
      // bytes and no capabilities field.
      std::vector<uint8_t> body(kWpaOui, kWpaOui + 3);
      body.push_back(1);
      const auto suites = cipherSuites(kWpaOui, n.cipher, kWpaOui, psk ? 2 : 1);
      body.insert(body.end(), suites.begin(), suites.end());
      element(v, 221, body);
      break;
    }
    case Security::Cckm:
      // CCKM follows the cipher: it uses the RSN layout for CCMP and the WPA vendor layout
      // otherwise.
      if (n.cipher == Cipher::Ccmp) {
        std::vector<uint8_t> body = cipherSuites(kRsnOui, n.cipher, kCiscoOui, 0);
        put16(body, 0);
        element(v, 48, body);
      } else {
        std::vector<uint8_t> body(kWpaOui, kWpaOui + 3);
        body.push_back(1);
        const auto suites = cipherSuites(kWpaOui, n.cipher, kCiscoOui, 0);
        body.insert(body.end(), suites.begin(), suites.end());
        element(v, 221, body);
      }
      break;
    case Security::WapiPsk: {
      std::vector<uint8_t> body;
      put16(body, 1);  // version
      put16(body, 1);
      suite(body, kWapiOui, 2);  // key management: PSK
      put16(body, 1);
      suite(body, kWapiOui, 1);  // unicast: SMS4
      suite(body, kWapiOui, 1);  // multicast: SMS4
      put16(body, 0);            // capabilities
      put16(body, 0);            // BKID count
      element(v, 68, body);
      break;
    }
    // No security element is added here. WEP shows only through the privacy bit and privacy word
    // set in bssidEntry.
    case Security::Open:
    case Security::Wep:
      break;
  }
  return v;
}

std::vector<uint8_t> bssidEntry(const NetworkDesc& n, int32_t rssi, uint64_t timestampUs) {
  // The first 12 bytes are the fixed beacon fields: an 8-byte timestamp, a 2-byte interval and
  // 2-byte capabilities, all copied in host order.
  std::vector<uint8_t> ies(12, 0);
  std::memcpy(ies.data(), &timestampUs, 8);
  const uint16_t interval = static_cast<uint16_t>(n.beaconInterval);
  std::memcpy(ies.data() + 8, &interval, 2);
  // The 0x0010 bit is set under the same condition as the privacy word below, for any security but
  // Open.
  uint16_t capabilities = n.adhoc ? 0x0002 : 0x0001;
  if (n.security != Security::Open) capabilities |= 0x0010;
  std::memcpy(ies.data() + 10, &capabilities, 2);
  const auto elements = beaconElements(n);
  ies.insert(ies.end(), elements.begin(), elements.end());

  // Rounds up to a multiple of 4. Example: SSID "lab" on 2.4 GHz, infrastructure, Open gives 30
  // element bytes and 42 IE bytes; 116 + 42 + 3 = 161 masks down to 160.
  const size_t length = (kBssidEntryFixedSize + ies.size() + 3) & ~size_t{3};
  // The vector is zero-filled, so the padding, the unused SSID bytes and the unused rate bytes
  // stay zero.
  std::vector<uint8_t> e(length, 0);
  put32(e.data(), static_cast<uint32_t>(length));
  std::memcpy(e.data() + kBssidOffsetMac, n.bssid, 6);
  put32(e.data() + kBssidOffsetSsid, static_cast<uint32_t>(n.ssid.size()));
  // The SSID sits after its 4-byte length, inside a 32-byte field.
  std::memcpy(e.data() + kBssidOffsetSsid + 4, n.ssid.data(), n.ssid.size());
  put32(e.data() + kBssidOffsetPrivacy, n.security != Security::Open ? 1 : 0);
  put32(e.data() + kBssidOffsetRssi, static_cast<uint32_t>(rssi));
  put32(e.data() + kBssidOffsetNetworkType, is5GHz(n.channel) ? 2 : 3);  // OFDM5 / OFDM24
  uint8_t* config = e.data() + kBssidOffsetConfiguration;
  // The configuration block starts with its own length, 32.
  put32(config, 32);
  put32(config + 4, n.beaconInterval);
  put32(config + 8, 0);                                      // ATIM window
  put32(config + 12, ChannelToFrequency(n.channel) * 1000);  // kHz
  put32(e.data() + kBssidOffsetInfrastructure, n.adhoc ? 0 : 1);
  // On 2.4 GHz, the four extended rates follow the eight basic ones, filling 12 of the 16 bytes.
  const auto r = rates(n);
  std::memcpy(e.data() + kBssidOffsetRates, r.data(), r.size());
  if (!is5GHz(n.channel)) {
    const uint8_t ext[4] = {0x30, 0x48, 0x60, 0x6c};
    std::memcpy(e.data() + kBssidOffsetRates + r.size(), ext, 4);
  }
  // The IE length counts the 12 fixed bytes and the elements, but not the padding.
  put32(e.data() + kBssidOffsetIeLength, static_cast<uint32_t>(ies.size()));
  std::memcpy(e.data() + kBssidEntryFixedSize, ies.data(), ies.size());
  return e;
}

size_t writeBssidList(const std::vector<std::vector<uint8_t>>& entries, std::span<uint8_t> out) {
  // If there is no room even for the count, nothing is written.
  if (out.size() < 4) return 0;
  size_t used = 4;
  uint32_t count = 0;
  for (const auto& e : entries) {
    // The loop stops at the first entry that does not fit instead of skipping it, so later,
    // smaller entries are dropped too. Example: 100 bytes of room and two 60-byte entries give
    // count 1 and 64 bytes used.
    if (used + e.size() > out.size()) break;
    std::memcpy(out.data() + used, e.data(), e.size());
    used += e.size();
    ++count;
  }
  // The count is written last, once known, and covers only the whole entries copied.
  put32(out.data(), count);
  return used;
}

}  // namespace zep::emu
