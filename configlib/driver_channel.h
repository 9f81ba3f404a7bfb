// The channel to the radio driver: request codes and buffers, the status record, and the
// process-wide radio generation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
inline constexpr uint32_t kIoctlNdisScan = 0x0D01011Au;           // set, 16008
inline constexpr uint32_t kIoctlNdisBssidList = 0x0D010217u;      // get, 16008

// Sends one request through the driver's device "SSI1:". `buffer` holds `size` bytes; its first
// 4 bytes are never sent, the rest (the body) goes to the driver as the output buffer. A set
// request gets the signature in the body's first word, a get request 0. Returns non-zero when the
// driver accepted the request, 0 when the device cannot be opened, the request fails, or size is
// below 8 / buffer is null.
int DriverIoctl(bool set, uint32_t code, uint8_t* buffer, uint32_t size);
int DriverIoctlSet(uint32_t code, uint8_t* buffer, uint32_t size);
int DriverIoctlGet(uint32_t code, uint8_t* buffer, uint32_t size);

// Reads the connection status and completes it: the client IP from the adapter list (when an
// access point is known), the active profile name, client name and EAP type from the store. With
// no driver, or an answer that is not a whole record: card state 0 and the stored DriverVersion.
// Null → ZEPERR_FAIL, else ZEPERR_SUCCESS.
int GetCurrentStatus(StatusRecord* out);

// Switches the radio off / on, stores RadioState and waits for the supplicant to follow
// (suppRunning). ZEPERR_SUCCESS when the driver accepted the switch, else ZEPERR_FAIL after 3 s
// (enabling then re-activates the active profile). Switches of one process never overlap for
// longer than 2.5 s of waiting.
int RadioDisable();
int RadioEnable();

// The driver's regulatory domain 0..4 (REGDOMAIN_*); 3 (worldwide) when it does not answer or
// answers anything else.
int GetRegDomain();

// Stores an FCC test to run after the next power cycle. Mode 1..3; a rate of 0 means 2 and must
// be a legacy rate; the channel (bits 12 and 13 ignored) 1..165; a power other than 0, 1, 10, 30,
// 50 becomes 50. Stored → ZEPERR_POWERCYCLE_REQUIRED; bad arguments or not stored → ZEPERR_FAIL.
int StartFccTest(uint32_t mode, uint32_t rate, uint32_t channel, uint32_t power, uint32_t duration);

// Starts (mode 1..3) or stops (mode 0) an FCC test in the driver now; rate and channel checked as
// by StartFccTest. Accepted → FCCtest cleared in the store and ZEPERR_SUCCESS; else ZEPERR_FAIL.
int SetFccTestMode(uint32_t mode, uint32_t rate, uint32_t channel, uint32_t power,
                   uint32_t duration);

// Starts (start non-zero) or stops the continuous test transmitter, which sends datagrams filled
// with `fillByte` on a thread of its own. Start: ZEPERR_SUCCESS when running (or already
// running), ZEPERR_FAIL when the thread did not come up within 2 s. Stop: ZEPERR_SUCCESS when
// stopped (or not running), ZEPERR_FAIL when the thread did not leave its loop within 5 s.
int TestTransmit(uint32_t start, uint8_t fillByte);

// Asks the driver to reload; ZEPERR_SUCCESS when accepted, else ZEPERR_FAIL.
int ReloadDriver();

// Passes five values to the driver (request 0xFFFEDA47); ZEPERR_SUCCESS when accepted, else
// ZEPERR_FAIL. When `a` is 0 and one of the store's profiles is active, that profile is activated
// again afterwards, whatever the driver answered.
int SendDriverRequest(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);

// The current SSID: byte 0 its length (0..32), bytes 1..32 the SSID, zeros beyond. A driver that
// does not answer, or answers a length above 32 or beyond its answer, gives length 0. Null →
// ZEPERR_INVALID_PARAMETER, else ZEPERR_SUCCESS.
int GetCurrentSSID(uint8_t out[33]);

namespace zep::config {

// Carries a request body to the radio driver and returns true when the driver accepted it. The
// body holds `bodySize` bytes and receives the driver's answer.
using DriverTransport = std::function<bool(uint32_t code, uint8_t* body, uint32_t bodySize)>;

// Replaces the way requests reach the driver in this process (tests use a fake driver; such a
// driver's answers count as filling the whole body). An empty transport restores the default:
// the device "SSI1:".
void setDriverTransport(DriverTransport transport);

// Sends one request like DriverIoctl and reports in *answered (may be null) how many bytes of the
// body the driver says it filled, its first word included (0 when not accepted).
int driverRequest(bool set, uint32_t code, uint8_t* buffer, uint32_t size, uint32_t* answered);

// The radio generation: 1 until detected; detected once per process from the operating system's
// major version (7 or more) and the driver's NDIS version (6.30 → 5, 6.20 → 4, 6.10 → 3, other
// 6.x → 2).
int radioGeneration();

// Forgets the detected generation, so the next radioGeneration() detects it again.
void resetRadioGeneration();

// The driver's instance name ("SOFTWARE\ZEP\Supplicant" value Driver): the wide form falls
// back to "ZEPMX20R1", the 8-bit form (used to find the adapter) to "ZEP", when the value is
// missing or shorter than 2 characters.
std::u16string driverInstanceNameWide();
std::string driverInstanceName8();

// The test transmitter's thread state: 0 stop requested / not started, 1 running, 2 could not
// start, 3 stopped.
int testTransmitState();

}  // namespace zep::config
