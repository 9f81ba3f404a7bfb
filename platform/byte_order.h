// Little-endian loads and stores of the packed records, stored values and driver buffers: the
// 32-bit fields of the records sit at odd addresses, so they are read and written byte-wise.
#pragma once

#include <cstdint>

namespace zep::platform {

// The 32-bit little-endian word at `p` (any alignment).
inline uint32_t loadLe32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Writes `value` as a 32-bit little-endian word at `p` (any alignment).
inline void storeLe32(void* p, uint32_t value) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
  b[2] = static_cast<uint8_t>(value >> 16);
  b[3] = static_cast<uint8_t>(value >> 24);
}

// The 16-bit little-endian word at `p` (any alignment).
inline uint16_t loadLe16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Writes `value` as a 16-bit little-endian word at `p` (any alignment).
inline void storeLe16(void* p, uint16_t value) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace zep::platform
