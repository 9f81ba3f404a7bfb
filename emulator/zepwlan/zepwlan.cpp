// zepWLANon.exe / zepWLANoff.exe: the device's radio on/off programs. Each stores RadioState and
// asks the radio driver to switch the radio; it exits with 0 when the driver took the request,
// 1 when the driver did not answer (the stored state is kept for the next driver start).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "platform/debug.h"
#include "platform/device.h"

#ifndef ZEP_RADIO_STATE
#error ZEP_RADIO_STATE must be 0 or 1
#endif

ZEP_FILE_VERSION(3, 5, 0, 20, ZEP_RADIO_STATE ? "Radio on" : "Radio off");

int main() {
  std::string error;
  if (!zep::platform::enterDevice(error)) {
    std::fprintf(stderr, "zepWLAN: %s\n", error.c_str());
    zep::platform::debugPrintf("[zepWLAN] %s\r\n", error.c_str());
    return 1;
  }
  constexpr uint32_t state = ZEP_RADIO_STATE;
  WriteConfigDword(kKeyGlobalConfig, "RadioState", state);
  uint8_t buffer[12] = {};
  std::memcpy(buffer + 8, &state, 4);
  const bool accepted = DriverIoctlSet(kIoctlRadioState, buffer, sizeof buffer) != 0;
  zep::platform::debugPrintf("[zepWLAN] radio %s: %s\r\n", state ? "on" : "off",
                             accepted ? "done" : "driver did not answer");
  return accepted ? 0 : 1;
}
