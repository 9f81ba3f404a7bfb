// Fuzz target: the settings file reader on arbitrary file bytes, read from memory so that no file
// or store is written per input. Guard bytes around the records catch writes past them.
#include <cstdint>
#include <cstring>
#include <span>

#include "configlib/config_records.h"
#include "configlib/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  struct Guarded {
    uint8_t before[16];
    ConfigRecord profiles[20];
    GlobalSettings global;
    ThirdPartySettings thirdParty;
    uint8_t after[16];
  };
  static Guarded g;
  std::memset(&g, 0xA5, sizeof g);
  SettingsBundle bundle{0, g.profiles, &g.thirdParty, &g.global};
  uint32_t active = 0xFFFFFFFFu;
  const int result =
      zep::config::readSettingsBytes(std::span<const uint8_t>(data, size), &bundle, &active);
  if (bundle.profileCount > 20) __builtin_trap();
  for (uint8_t b : g.before) {
    if (b != 0xA5) __builtin_trap();
  }
  for (uint8_t b : g.after) {
    if (b != 0xA5) __builtin_trap();
  }
  // A refused file leaves every record as it was.
  if (result != ZEPERR_SUCCESS) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
    for (size_t i = 0; i < sizeof g; ++i) {
      if (bytes[i] != 0xA5) __builtin_trap();
    }
    if (active != 0xFFFFFFFFu) __builtin_trap();
  }
  return 0;
}
