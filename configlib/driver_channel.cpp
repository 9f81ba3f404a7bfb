#include "configlib/driver_channel.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "configlib/config_store.h"
#include "platform/system_info.h"

namespace {

std::mutex gTransportMutex;
zep::config::DriverTransport gTransport;

// The driver's device is not reachable on this platform yet: nobody answers.
bool noDriver(uint32_t, uint8_t*, uint32_t) { return false; }

std::atomic<int> gRadioGeneration{0};  // 0 = not detected yet

}  // namespace

int DriverIoctl(bool set, uint32_t code, uint8_t* buffer, uint32_t size) {
  if (!buffer || size < 8) return 0;
  const uint32_t first = set ? kIoctlSignature : 0;
  std::memcpy(buffer + 4, &first, 4);
  zep::config::DriverTransport transport;
  {
    std::lock_guard lock(gTransportMutex);
    transport = gTransport;
  }
  const bool accepted = transport ? transport(code, buffer + 4, size - 4) : noDriver(code, buffer + 4, size - 4);
  return accepted ? 1 : 0;
}

int DriverIoctlSet(uint32_t code, uint8_t* buffer, uint32_t size) {
  return DriverIoctl(true, code, buffer, size);
}

int DriverIoctlGet(uint32_t code, uint8_t* buffer, uint32_t size) {
  return DriverIoctl(false, code, buffer, size);
}

int GetCurrentStatus(StatusRecord* out) {
  if (!out) return ZEPERR_FAIL;
  std::memset(out, 0, sizeof *out);
  uint8_t buffer[8 + sizeof(StatusRecord)] = {};
  if (DriverIoctlGet(kIoctlStatus, buffer, sizeof buffer)) {
    std::memcpy(out, buffer + 8, sizeof *out);
  } else {
    out->cardState = CARD_NOT_PRESENT;
    uint32_t version = 0;
    if (ReadRegDword(kParmsKey, "DriverVersion", &version) == 0) out->driverVersion = version;
  }

  int active = 0;
  GetCurrentConfig(&active, out->profileName);
  if (active > 0) {
    ConfigRecord rec;
    if (GetConfig(out->profileName, &rec) == ZEPERR_SUCCESS) {
      std::memcpy(out->clientName, rec.ClientName, sizeof out->clientName);
      out->clientName[sizeof out->clientName - 1] = '\0';
      out->eapType = rec.EAPType;
    }
  } else {
    ThirdPartySettings tp;
    if (GetThirdPartySettings(&tp) == ZEPERR_SUCCESS)
      std::memcpy(out->clientName, tp.ClientName, sizeof out->clientName);
  }
  return ZEPERR_SUCCESS;
}

namespace zep::config {

void setDriverTransport(DriverTransport transport) {
  std::lock_guard lock(gTransportMutex);
  gTransport = std::move(transport);
}

int radioGeneration() {
  int generation = gRadioGeneration.load();
  if (generation != 0) return generation;
  generation = 1;
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof os;
  if (GetVersionExW(&os) && os.dwMajorVersion >= 7) {
    uint8_t buffer[12] = {};
    if (DriverIoctlGet(kIoctlNdisDriverVersion, buffer, sizeof buffer)) {
      const uint8_t minor = buffer[8];
      const uint8_t major = buffer[9];
      if (major == 6) {
        switch (minor) {
          case 30: generation = 5; break;
          case 20: generation = 4; break;
          case 10: generation = 3; break;
          default: generation = 2; break;
        }
      }
    }
  }
  gRadioGeneration.store(generation);
  return generation;
}

void resetRadioGeneration() { gRadioGeneration.store(0); }

}  // namespace zep::config
