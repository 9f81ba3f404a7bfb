// Requests of the emulated device's own, served by the emulated radio driver beside the driver
// requests the library sends. The body layout is that of a set request: the signature word, then
// the arguments.
#pragma once

#include <cstdint>

// The supplicant stand-in reports 802.1X authentication of the active profile: u32 1 =
// authenticated (card state 3 while associated), 0 = not (back to associated). Buffer size 12.
inline constexpr uint32_t kEmuIoctlAuthenticated = 0xFFFEDAF0u;

// What the test transmitter has sent into the emulated network so far (a get request, buffer
// size 20): u32 datagrams, u32 bytes, u32 the first byte of the last datagram.
inline constexpr uint32_t kEmuIoctlTxCounters = 0xFFFEDAF1u;
