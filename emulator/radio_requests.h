// Requests of the emulated device's own, served by the emulated radio driver beside the driver
// requests the library sends. The body layout is that of a set request: the signature word, then
// the arguments.
#pragma once

#include <cstdint>

// The supplicant stand-in reports 802.1X authentication of the active profile: u32 1 =
// authenticated (card state 3 while associated), 0 = not (back to associated). Buffer size 12.
inline constexpr uint32_t kEmuIoctlAuthenticated = 0xFFFEDAF0u;
