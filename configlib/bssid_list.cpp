/*
 * Decodes the driver's BSSID list answer into BssidInfo records and walks the information elements
 * of one entry. readBssidList can first ask for a scan, then fetches the list from the driver into
 * a 16008-byte buffer and hands the list part to parseBssidList. Before reading any field,
 * parseBssidList checks each length against the bytes that remain, then reads the fields at fixed
 * offsets.
 */
#include "configlib/bssid_list.h"

#include <cstring>

#include "configlib/config_records.h"
#include "configlib/driver_channel.h"

namespace zep::config {

namespace {

constexpr size_t kFixedSize = 116;  // entry bytes before the information elements
constexpr size_t kBufferSize = 16008;

uint32_t u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool parseBssidList(std::span<const uint8_t> list, std::vector<BssidInfo>& out) {
  if (list.size() < 4) return false;
  const uint32_t count = u32(list.data());
  // Every entry needs its fixed part: a count that cannot fit is a lie, caught before any work.
  if (count > (list.size() - 4) / kFixedSize) return false;
  std::vector<BssidInfo> found;
  found.reserve(count);
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t left = list.size() - at;
    if (left < kFixedSize) return false;
    const uint8_t* e = list.data() + at;
    const uint32_t length = u32(e);
    // An entry's own length moves at to the next entry, so it must cover at least the fixed part
    // and stay inside the list; the element length checked next must then fit inside that entry,
    // which keeps the ies copy within the list.
    if (length < kFixedSize || length > left) return false;
    const uint32_t ieLength = u32(e + 112);
    if (ieLength > length - kFixedSize) return false;
    BssidInfo b;
    std::memcpy(b.mac, e + 4, 6);
    const uint32_t ssidLength = u32(e + 12);
    if (ssidLength > 32) return false;
    b.ssidLength = static_cast<uint8_t>(ssidLength);
    std::memcpy(b.ssid, e + 16, ssidLength);
    b.privacy = u32(e + 48);
    b.rssi = static_cast<int32_t>(u32(e + 52));
    b.networkType = u32(e + 56);
    b.beaconPeriod = u32(e + 64);
    b.frequencyKHz = u32(e + 72);
    // The entry gives the frequency in kHz and FrequencyToChannel is handed MHz: 2437000 becomes
    // 2437.
    b.channel = FrequencyToChannel(b.frequencyKHz / 1000);
    b.infrastructure = u32(e + 92);
    std::memcpy(b.rates, e + 96, 16);
    b.ies.assign(e + kFixedSize, e + kFixedSize + ieLength);
    found.push_back(std::move(b));
    at += length;
  }
  // found reaches out only after every entry parsed, so a failure partway leaves out as it was.
  out = std::move(found);
  return true;
}

bool forEachElement(std::span<const uint8_t> elements,
                    const std::function<void(uint8_t id, std::span<const uint8_t> body)>& visit) {
  size_t at = 0;
  while (at < elements.size()) {
    // For bytes {0, 3, a, b, c, 1, 5, x}, element 0 with three body bytes is visited, at moves to
    // 5, and element 1 claims 5 bytes where only 1 remains, so the walk returns false.
    if (elements.size() - at < 2) return false;
    const uint8_t id = elements[at];
    const size_t length = elements[at + 1];
    if (elements.size() - at - 2 < length) return false;
    visit(id, elements.subspan(at + 2, length));
    at += 2 + length;
  }
  return true;
}

bool readBssidList(bool scan, std::vector<BssidInfo>& out) {
  out.clear();
  std::vector<uint8_t> buffer(kBufferSize);
  if (scan && !DriverIoctlSet(kIoctlNdisScan, buffer.data(), kBufferSize)) return false;
  // The buffer is zeroed between the scan request and the list request, so no bytes left by the
  // scan call are read as list data.
  std::fill(buffer.begin(), buffer.end(), 0);
  uint32_t answered = 0;
  if (!driverRequest(false, kIoctlNdisBssidList, buffer.data(), kBufferSize, &answered) ||
      answered < 8)
    return false;
  // The list starts after the body's first word and ends where the driver's answer ends.
  return parseBssidList(std::span<const uint8_t>(buffer.data() + 8, answered - 4), out);
}

}  // namespace zep::config
