// Fuzz target: the device description reader on arbitrary text. Whatever the text, the world it
// gives uses documentation addresses only, and every network kept has an SSID of 1..32 bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/zepradio/device_description.h"

using namespace zep::emu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> warnings;
  const WorldDesc world = parseWorld(text, warnings);
  if (!isDocumentationAddress(world.dhcp.firstAddress) ||
      !isDocumentationAddress(world.dhcp.gateway)) {
    __builtin_trap();
  }
  for (const NetworkDesc& n : world.networks) {
    if (n.ssid.empty() || n.ssid.size() > 32) __builtin_trap();
    if (n.apIp != 0 && !isDocumentationAddress(n.apIp)) __builtin_trap();
  }
  // An address that reads reads back the same from its text.
  uint32_t address = 0;
  if (parseIpv4(text, address)) {
    uint32_t again = 0;
    if (!parseIpv4(ipv4Text(address), again) || again != address) __builtin_trap();
  }
  return 0;
}
