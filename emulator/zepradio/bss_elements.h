// What the emulated radio reports about a network in range: the information elements of its
// beacons and its entry in the NDIS BSSID list (NDIS_WLAN_BSSID_EX layout, little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/zepradio/device_description.h"

namespace zep::emu {

// Layout of one BSSID list entry: the fixed part before the information elements.
inline constexpr size_t kBssidEntryFixedSize = 116;
inline constexpr size_t kBssidOffsetMac = 4;
inline constexpr size_t kBssidOffsetSsid = 12;  // u32 length, 32 bytes
inline constexpr size_t kBssidOffsetPrivacy = 48;
inline constexpr size_t kBssidOffsetRssi = 52;
inline constexpr size_t kBssidOffsetNetworkType = 56;
inline constexpr size_t kBssidOffsetConfiguration = 60;  // 32 bytes
inline constexpr size_t kBssidOffsetInfrastructure = 92;
inline constexpr size_t kBssidOffsetRates = 96;  // 16 bytes
inline constexpr size_t kBssidOffsetIeLength = 112;

// The variable information elements of the network's beacons: SSID, rates, DS parameter set,
// TIM (infrastructure) or IBSS parameter set (ad hoc), and the security element its security and
// cipher call for (RSN for WPA2 and CCKM with CCMP, the WPA vendor element for WPA and CCKM with
// TKIP, the WAPI element for WAPI).
std::vector<uint8_t> beaconElements(const NetworkDesc& n);

// One list entry with the 12 fixed beacon bytes (timestamp, interval, capabilities) and the
// elements above; its length is a multiple of 4.
std::vector<uint8_t> bssidEntry(const NetworkDesc& n, int32_t rssi, uint64_t timestampUs);

// Writes the list (u32 count, then entries) into `out`, as many entries as fit whole; the bytes
// written, or 0 when not even the count fits.
size_t writeBssidList(const std::vector<std::vector<uint8_t>>& entries, std::span<uint8_t> out);

}  // namespace zep::emu
