// The version stamp every program and library of the project carries: a fixed record compiled
// into each binary, which the file-version calls find by its marker.
#pragma once

#include <cstdint>

namespace zep::platform {

// One stamp. `marker` opens it, `check` closes it (checkSum of the fields between), so a copy of
// the marker alone is never taken for a stamp.
struct VersionStamp {
  char marker[16];
  uint32_t priority;  // 0: the project's default; higher: the binary's own version
  uint16_t parts[4];  // file version, most significant first
  char description[64];
  uint32_t check;
};

inline constexpr char kVersionStampMarker[16] = {
    '\x7f', 'Z', 'E', 'P', '-', 'V', 'E', 'R', 'S', 'I', 'O', 'N', '-', '\x7f', '\x01', '\x02'};

// The check word of a stamp: a simple rolling sum over priority, parts and description.
constexpr uint32_t versionStampCheck(uint32_t priority, const uint16_t (&parts)[4],
                                     const char (&description)[64]) {
  uint32_t h = 0x5A455056u ^ priority;
  for (uint16_t p : parts) h = h * 31u + p;
  for (char c : description) h = h * 31u + static_cast<uint8_t>(c);
  return h;
}

// Builds a stamp at compile time.
constexpr VersionStamp makeVersionStamp(uint32_t priority, uint16_t a, uint16_t b, uint16_t c,
                                        uint16_t d, const char* text) {
  VersionStamp s{};
  for (int i = 0; i < 16; ++i) s.marker[i] = kVersionStampMarker[i];
  s.priority = priority;
  s.parts[0] = a;
  s.parts[1] = b;
  s.parts[2] = c;
  s.parts[3] = d;
  for (int i = 0; i < 63 && text[i]; ++i) s.description[i] = text[i];
  s.check = versionStampCheck(priority, s.parts, s.description);
  return s;
}

// The project's version, carried by every binary that includes the platform's types.
[[gnu::used]] inline constexpr VersionStamp kDefaultVersionStamp =
    makeVersionStamp(0, 3, 5, 0, 20, "Zep Wi-Fi management software");

}  // namespace zep::platform

// Gives a program or library its own file version (use once, at namespace scope, in one source).
#define ZEP_FILE_VERSION(a, b, c, d, text)                                     \
  [[gnu::used]] constexpr ::zep::platform::VersionStamp zepFileVersionStamp_ = \
      ::zep::platform::makeVersionStamp(1, a, b, c, d, text)
