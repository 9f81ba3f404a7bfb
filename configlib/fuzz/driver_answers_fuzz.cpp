// Fuzz target: what the library reads from the radio driver's answers, on arbitrary bytes: the
// BSSID list of a scan and its information elements, and the SSID and regulatory domain answers
// (through a fake driver that answers with the bytes). A refused list leaves the caller's list
// alone; nothing read may exceed its field.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "configlib/bssid_list.h"
#include "configlib/config_records.h"
#include "configlib/driver_channel.h"

namespace {

std::span<const uint8_t> gAnswer;

bool fakeDriver(uint32_t, uint8_t* body, uint32_t bodySize) {
  std::memset(body, 0, bodySize);
  std::memcpy(body, gAnswer.data(), std::min<size_t>(bodySize, gAnswer.size()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zep::config::setDriverTransport(fakeDriver);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::vector<zep::config::BssidInfo> list(1);
  list[0].ssidLength = 7;
  if (!zep::config::parseBssidList(bytes, list)) {
    if (list.size() != 1 || list[0].ssidLength != 7) __builtin_trap();
  } else {
    for (const auto& b : list) {
      if (b.ssidLength > 32 || std::strlen(b.ssid) > b.ssidLength) __builtin_trap();
      if (b.ies.size() > size) __builtin_trap();
      if (b.ies.size() < 12) continue;
      size_t total = 0;
      zep::config::forEachElement(
          std::span<const uint8_t>(b.ies).subspan(12),
          [&](uint8_t, std::span<const uint8_t> body) { total += 2 + body.size(); });
      if (total > b.ies.size() - 12) __builtin_trap();
    }
  }

  // The driver's body starts at the second word of the caller's buffer.
  gAnswer = bytes;
  uint8_t ssid[33];
  GetCurrentSSID(ssid);
  if (ssid[0] > 32) __builtin_trap();
  for (size_t i = 1u + ssid[0]; i < sizeof ssid; ++i) {
    if (ssid[i] != 0) __builtin_trap();
  }
  const int domain = GetRegDomain();
  if (domain < 0 || domain > static_cast<int>(REGDOMAIN_KCC)) __builtin_trap();
  return 0;
}
