// The networks a radio scan found, read from the driver's BSSID list answer (the NDIS
// NDIS_802_11_BSSID_LIST_EX layout: a count, then entries of their own length, each with its
// information elements).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zep::config {

// One network of the list.
struct BssidInfo {
  uint8_t mac[6] = {};
  uint8_t ssidLength = 0;    // 0..32
  char ssid[33] = {};        // NUL-terminated
  uint32_t privacy = 0;      // non-zero: the network encrypts
  int32_t rssi = 0;          // dBm
  uint32_t networkType = 0;  // 2 OFDM 5 GHz, 3 OFDM 2.4 GHz
  uint32_t beaconPeriod = 0;
  uint32_t frequencyKHz = 0;
  uint32_t channel = 0;         // from the frequency
  uint32_t infrastructure = 0;  // 0 ad hoc, 1 infrastructure
  uint8_t rates[16] = {};
  std::vector<uint8_t> ies;  // the 12 fixed beacon bytes, then the information elements
};

// Parses a BSSID list (`list` starts at the count). False, leaving `out` untouched, when the list
// is malformed: a count of entries that do not fit, an entry length below the fixed part or past
// the end, an element length past its entry, or an SSID length above 32. Nothing outside `list`
// is read.
bool parseBssidList(std::span<const uint8_t> list, std::vector<BssidInfo>& out);

// Calls `visit` with the id and body of each information element in `elements` (the part after
// the 12 fixed beacon bytes). False when an element runs past the end (the whole elements before
// it have been visited).
bool forEachElement(std::span<const uint8_t> elements,
                    const std::function<void(uint8_t id, std::span<const uint8_t> body)>& visit);

// Asks the driver to scan (when `scan` is set) and reads its BSSID list into `out`. False, with
// `out` emptied, when the driver does not answer or its list is malformed.
bool readBssidList(bool scan, std::vector<BssidInfo>& out);

}  // namespace zep::config
