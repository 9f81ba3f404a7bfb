// The reversible scramble applied to every 128-byte secret block before it leaves memory, in the
// registry and in settings files alike.
#pragma once

#include <cstdint>

inline constexpr uint32_t kScrambleKeySave1 = 0x6B2D4F81u;
inline constexpr uint32_t kScrambleKeySave2 = 0x1E7A3C55u;
inline constexpr uint32_t kScrambleKeySave3 = 0x4C9B2E73u;
inline constexpr uint32_t kScrambleKeySave4 = 0x27D4A6B9u;
inline constexpr uint32_t kScrambleKeyAdminPwd = 0x5A3C9E17u;

// Scrambles a 128-byte block in place under `key`. Uses and reseeds the runtime's process-wide
// pseudo-random generator; calls from several threads are serialised.
void ScrambleBlock(uint8_t block[128], uint32_t key);

// The exact inverse of ScrambleBlock under the same key.
void UnscrambleBlock(uint8_t block[128], uint32_t key);
