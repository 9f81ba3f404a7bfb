// The profiles the benchmarks store: a PSK profile per number, the same in every program.
#pragma once

#include <cstdio>

#include "configlib/config_records.h"

inline ConfigRecord benchProfile(int n) {
  ConfigRecord rec{};
  std::snprintf(rec.ConfigName, sizeof rec.ConfigName, "Profile %02d", n);
  std::snprintf(rec.SSID, sizeof rec.SSID, "net-%d", n);
  std::snprintf(rec.ClientName, sizeof rec.ClientName, "hh-%d", n);
  rec.PowerSave = 2;
  rec.RadioMode = 10;
  rec.WEPType = 5;
  std::snprintf(reinterpret_cast<char*>(rec.Save3) + 4, 65, "passphrase-%d", n);
  return rec;
}
