// Profiles whose every field derives from (writer tag, iteration), so a reader can tell a whole
// record from a torn or mixed one.
#pragma once

#include <cstdio>
#include <cstring>

#include "configlib/config_records.h"

namespace zep::testing {

inline ConfigRecord patternRecord(const char* name, int tag, int iteration) {
  static constexpr uint32_t kPowers[] = {0, 1, 5, 10, 20, 30, 50};
  static constexpr uint32_t kRates[] = {0, 2, 4, 11, 12, 18, 22, 24, 36, 48, 72, 96, 108};
  ConfigRecord rec{};
  std::snprintf(rec.ConfigName, sizeof rec.ConfigName, "%s", name);
  std::snprintf(rec.SSID, sizeof rec.SSID, "t%d-%d", tag, iteration);
  std::snprintf(rec.ClientName, sizeof rec.ClientName, "c%d", iteration);
  rec.TxPower = kPowers[iteration % 7];
  rec.AuthType = static_cast<uint32_t>(iteration % 2);
  rec.PowerSave = static_cast<uint32_t>(iteration % 3);
  rec.WEPType = 5;  // WPA2 PSK, no EAP
  rec.BitRate = kRates[iteration % 13];
  rec.RadioMode = static_cast<uint32_t>(iteration % 7);
  uint8_t* area = SecretArea(&rec);
  for (size_t i = 0; i < kSecretAreaSize; ++i)
    area[i] = static_cast<uint8_t>(i * 31 + iteration * 7 + tag);
  // The marks say "not set", so the record passes the check whatever the other bytes hold.
  SetSecretWord(&rec, secret::save1Mark, secret::kMarkNotSet);
  SetSecretWord(&rec, secret::save2Mark, secret::kMarkNotSet);
  SetSecretWord(&rec, secret::save3Mark, secret::kMarkNotSet);
  SetSecretWord(&rec, secret::save4Mark, secret::kMarkNotSet);
  *SecretBytes(&rec, secret::credState) = 0;
  return rec;
}

// The iteration a record was written in, or -1 when it is not one whole pattern record.
inline int patternIteration(const ConfigRecord& rec, const char* name, int tag) {
  int readTag = 0, iteration = 0;
  if (std::sscanf(rec.SSID, "t%d-%d", &readTag, &iteration) != 2 || readTag != tag) return -1;
  const ConfigRecord expected = patternRecord(name, tag, iteration);
  return std::memcmp(&expected, &rec, sizeof rec) == 0 ? iteration : -1;
}

}  // namespace zep::testing
