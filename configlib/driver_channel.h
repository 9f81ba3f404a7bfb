// The channel to the radio driver: request codes and buffers, the status record, and the
// process-wide radio generation.
#pragma once

#include <cstdint>
#include <functional>

#include "configlib/config_records.h"

#pragma pack(push, 1)
// The connection status as the driver fills it and the library completes it; 131 bytes.
struct StatusRecord {
  uint32_t cardState;  // see CardState
  char profileName[33];
  uint8_t clientMac[6];
  uint8_t clientIp[4];
  char clientName[17];
  uint8_t apMac[6];
  uint8_t apIp[4];
  char apName[17];
  uint32_t eapType;
  uint32_t channel;  // during an FCC test: the test kind 1..3
  int32_t rssi;      // dBm
  uint32_t bitRate;  // 500 kbit/s units
  uint32_t txPower;  // mW
  uint32_t driverVersion;
  uint32_t radioType;
  uint32_t dtim;
  uint32_t beaconPeriod;
  uint32_t beacons;  // received beacons; signal quality in percent for radio types 256, 257
};
#pragma pack(pop)
static_assert(sizeof(StatusRecord) == 131);

enum CardState : uint32_t {
  CARD_NOT_PRESENT = 0,
  CARD_NOT_ASSOCIATED = 1,
  CARD_ASSOCIATED = 2,
  CARD_AUTHENTICATED = 3,
  CARD_FCC_TEST = 4,
  CARD_FOREIGN = 5,
  CARD_RADIO_DISABLED = 6,
  CARD_ERROR = 7,
};

// Request codes.
inline constexpr uint32_t kIoctlActivate = 0xFFFEDA40u;     // set, 12: profile index or -1
inline constexpr uint32_t kIoctlRadioState = 0xFFFEDA41u;   // set / get, 12
inline constexpr uint32_t kIoctlRegDomain = 0xFFFEDA42u;    // get, 12
inline constexpr uint32_t kIoctlFccTest = 0xFFFEDA43u;      // set, 28
inline constexpr uint32_t kIoctlStatus = 0xFFFEDA44u;       // get, 139
inline constexpr uint32_t kIoctlReload = 0xFFFEDA45u;       // set, 12
inline constexpr uint32_t kIoctlSignature = 0xFFFEDA46u;    // first body word of a set request
inline constexpr uint32_t kIoctlPassThrough = 0xFFFEDA47u;  // set, 28
inline constexpr uint32_t kIoctlNdisSsid = 0x0D010102u;     // get, 48
inline constexpr uint32_t kIoctlNdisDriverVersion = 0x00010110u;  // get, 12
inline constexpr uint32_t kIoctlNdisScan = 0x0D01011Au;      // set, 16008
inline constexpr uint32_t kIoctlNdisBssidList = 0x0D010217u;  // get, 16008

// Sends one request. `buffer` holds `size` bytes; its first 4 bytes are never sent, the rest (the
// body) goes to the driver as the output buffer. A set request gets the signature in the body's
// first word, a get request 0. Returns non-zero when the driver accepted the request, 0 when the
// device cannot be opened, the request fails, or size is below 8 / buffer is null.
int DriverIoctl(bool set, uint32_t code, uint8_t* buffer, uint32_t size);
int DriverIoctlSet(uint32_t code, uint8_t* buffer, uint32_t size);
int DriverIoctlGet(uint32_t code, uint8_t* buffer, uint32_t size);

// Reads the connection status and completes it from the store (active profile name, client name,
// EAP type). With no driver: card state 0 and the stored DriverVersion. Null → ZEPERR_FAIL.
int GetCurrentStatus(StatusRecord* out);

namespace zep::config {

// Carries a request body to the radio driver and returns true when the driver accepted it. The
// body holds `bodySize` bytes and receives the driver's answer.
using DriverTransport = std::function<bool(uint32_t code, uint8_t* body, uint32_t bodySize)>;

// Replaces the way requests reach the driver in this process (tests use a fake driver). An empty
// transport restores the default: the driver's device, which does not answer until the device
// channel is present.
void setDriverTransport(DriverTransport transport);

// The radio generation: 1 until detected; detected once per process from the operating system's
// major version (7 or more) and the driver's NDIS version (6.30 → 5, 6.20 → 4, 6.10 → 3, other
// 6.x → 2).
int radioGeneration();

// Forgets the detected generation, so the next radioGeneration() detects it again.
void resetRadioGeneration();

}  // namespace zep::config
