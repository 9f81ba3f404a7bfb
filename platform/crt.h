// The parts of the device's C runtime that stored data depends on.
#pragma once

#include <cstdint>

namespace zep::crt {

inline constexpr int kRandMax = 0x7FFF;

// Seeds the runtime's process-wide pseudo-random generator (state = seed).
void srand(uint32_t seed);

// Next value of the runtime's linear congruential generator:
// state = state * 214013 + 2531011 (mod 2^32), result = (state >> 16) & 0x7FFF.
int rand();

}  // namespace zep::crt
