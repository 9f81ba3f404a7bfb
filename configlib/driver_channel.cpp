/*
 * Sends control requests to the driver and builds radio, status, test and SSID calls on them.
 * Every request goes through driverRequest, which keeps the first four bytes of the caller's
 * buffer back, writes a signature word (set) or zero at bytes 4..7 and hands the rest to an
 * installed transport function or, when none is set, to a device open, DeviceIoControl and close.
 * Payloads therefore start at byte 8, and the answered count is measured from byte 4. Radio
 * switching is serialised through gSwitching and waits on the supplicant's suppRunning value. The
 * test transmitter is a background thread steered through gTxState and gTxGeneration. The radio
 * generation is detected once and cached until resetRadioGeneration.
 */
#include "configlib/driver_channel.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "configlib/config_store.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "platform/registry.h"
#include "platform/stream_device.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace {

namespace ws = zep::platform::winsock;

// gTransport is read and written only under this mutex; gHaveTransport lets driverRequest skip the
// lock entirely while no transport is installed.
std::mutex gTransportMutex;
zep::config::DriverTransport gTransport;
std::atomic<bool> gHaveTransport{false};

std::atomic<int> gRadioGeneration{0};  // 0 = not detected yet

constexpr char16_t kDriverDevice[] = u"SSI1:";
constexpr char kSupplicantKey[] = "SOFTWARE\\ZEP\\Supplicant";

using zep::platform::loadLe32;
using zep::platform::storeLe32;

// One request through the driver's device: open, control request, close.
bool deviceRequest(uint32_t code, uint8_t* body, uint32_t bodySize, uint32_t* answered) {
  // The device is opened with share mode 0 for each request and closed again, so no handle
  // outlives a call.
  HANDLE device = CreateFileW(kDriverDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  // No input buffer is passed: the body is both the request and the output area, and `returned`
  // counts the bytes the driver filled.
  const BOOL ok = DeviceIoControl(device, code, nullptr, 0, body, bodySize, &returned, nullptr);
  CloseHandle(device);
  *answered = ok ? returned : 0;
  return ok != 0;
}

// "a.b.c.d" into four bytes; false (bytes untouched) unless it is four decimal parts of 0..255.
bool parseDottedQuad(const char* text, size_t width, uint8_t out[4]) {
  uint8_t bytes[4];
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    uint32_t value = 0;
    size_t digits = 0;
    while (i < width && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
    bytes[part] = static_cast<uint8_t>(value);
    if (part < 3) {
      if (i >= width || text[i] != '.') return false;
      ++i;
    }
  }
  if (i < width && text[i] != '\0') return false;
  std::memcpy(out, bytes, 4);
  return true;
}

// The first address of the first adapter whose description begins with the driver's 8-bit
// instance name.
void lookUpClientIp(uint8_t ip[4]) {
  const std::string name = zep::config::driverInstanceName8();
  alignas(IP_ADAPTER_INFO) uint8_t local[2 * sizeof(IP_ADAPTER_INFO)];
  std::vector<uint8_t> large;
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(local);
  DWORD size = sizeof local;
  // The first try uses room for two adapter records on the stack. On ERROR_BUFFER_OVERFLOW it
  // retries once with the reported size plus one record. Any other failure leaves `ip` as the
  // caller had it.
  DWORD rc = GetAdaptersInfo(list, &size);
  if (rc == ERROR_BUFFER_OVERFLOW) {
    large.resize(size + sizeof(IP_ADAPTER_INFO));
    list = reinterpret_cast<IP_ADAPTER_INFO*>(large.data());
    size = static_cast<DWORD>(large.size());
    rc = GetAdaptersInfo(list, &size);
  }
  if (rc != ERROR_SUCCESS) return;
  for (const IP_ADAPTER_INFO* a = list; a; a = a->Next) {
    // Only a prefix of the description is compared. The search stops at the first match even when
    // its address does not parse.
    if (std::strncmp(a->Description, name.c_str(), name.size()) == 0) {
      parseDottedQuad(a->IpAddressList.IpAddress.String, sizeof a->IpAddressList.IpAddress.String,
                      ip);
      return;
    }
  }
}

// ---- Radio switching ---------------------------------------------------------------------------

std::atomic<bool> gSwitching{false};

uint32_t readSuppRunning() {
  uint32_t value = 0;  // a supplicant that never ran counts as not running
  ReadConfigDword(kKeyGlobalConfig, "suppRunning", &value);
  return value;
}

// Polls suppRunning until it reads `wanted`: 25 tries, 100 ms after each miss and a further
// 2000 ms before the last try.
void waitForSupplicant(uint32_t wanted) {
  // Worst case before giving up: 25 × 100 ms plus 2000 ms, that is 4.5 s, with no error reported.
  constexpr int kTries = 25;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    if (readSuppRunning() == wanted) return;
    Sleep(100);
    if (attempt == kTries - 1) Sleep(2000);
  }
}

int switchRadio(uint32_t state) {
  // Waits at most 2.5 s for a switch in progress, then proceeds regardless.
  for (int i = 0; i < 25 && gSwitching.load(); ++i) Sleep(100);
  gSwitching.store(true);

  GlobalSettings gs;
  GetStoredGlobalSettings(&gs);
  // The requested state is stored in the global settings before the driver is asked, so it stays
  // stored even when the driver refuses.
  gs.RadioState = state;
  SetGlobalSettings(&gs);

  uint8_t buffer[12] = {};
  // The state word sits at byte 8, the payload position that driverRequest leaves after its
  // reserved and signature words.
  storeLe32(buffer + 8, state);
  const bool accepted = DriverIoctlSet(kIoctlRadioState, buffer, sizeof buffer) != 0;
  int result = ZEPERR_SUCCESS;
  if (accepted) {
    // Off waits for suppRunning 0 and on for 1; the fixed extra pause is 50 ms after switching off
    // and 2000 ms after switching on.
    waitForSupplicant(state == 0 ? 0 : 1);
    Sleep(state == 0 ? 50 : 2000);
  } else {
    Sleep(3000);
    // After a refusal to enable, the current profile is activated again by name; the result is
    // ZEPERR_FAIL either way.
    if (state != 0) {
      char name[kConfigNameSize];
      GetCurrentConfig(nullptr, name);
      ActivateConfig(name);
    }
    result = ZEPERR_FAIL;
  }
  gSwitching.store(false);
  return result;
}

// ---- FCC tests ---------------------------------------------------------------------------------

bool fccRateAndChannel(uint32_t& rate, uint32_t channel) {
  // `rate` is a reference, so a rate of 0 comes back to the caller as 2 and is stored or sent as
  // 2.
  if (rate == 0) rate = 2;
  if (!IsLegacyBitRate(rate)) return false;
  // The bits in 0x3000 are cleared only for the 1..165 range check; callers pass the channel on
  // with those bits kept.
  const uint32_t plain = channel & ~0x3000u;
  return plain >= 1 && plain <= 165;
}

// ---- Test transmitter --------------------------------------------------------------------------

std::mutex gTxCallMutex;  // one start or stop at a time
std::atomic<bool> gTxRunning{false};
// 0 is idle or a stop request, 1 running, 2 the thread failed to set up, 3 the thread ended its
// loop.
std::atomic<int> gTxState{0};
std::atomic<uint8_t> gTxFill{0};
std::atomic<uint32_t> gTxGeneration{0};  // a thread given up on by its starter stops at once

constexpr size_t kTxBufferSize = 2048;
constexpr int kTxDatagramSize = 1472;

void senderThread(uint32_t generation) {
  // A thread whose generation is no longer current writes no state, and its bind and send loops
  // end.
  auto mine = [generation] { return gTxGeneration.load() == generation; };
  auto setState = [&](int state) {
    if (mine()) gTxState.store(state);
  };
  setState(1);
  char buffer[kTxBufferSize];
  std::memset(buffer, gTxFill.load(), sizeof buffer);
  ws::WSADATA data;
  if (ws::WSAStartup(0x0202, &data) != 0) {
    setState(2);
    return;
  }
  const ws::SOCKET s = ws::socket(ws::kAfInet, ws::kSockDgram, ws::kIpProtoUdp);
  if (s == ws::INVALID_SOCKET) {
    ws::WSACleanup();
    setState(2);
    return;
  }
  const BOOL on = 1;
  ws::setsockopt(s, ws::kSolSocket, ws::kSoBroadcast, reinterpret_cast<const char*>(&on),
                 sizeof on);
  ws::SOCKADDR_IN local{};
  local.sin_family = ws::kAfInet;
  // The port stays 0 from the value-initialisation, so bind picks any local port on that address.
  local.sin_addr = ws::ipv4(10, 0, 0, 255);
  // Retried until it succeeds; a stop request (or a starter that gave up) ends the wait.
  while (ws::bind(s, &local, sizeof local) != 0) {
    if (!mine() || gTxState.load() != 1) break;
    Sleep(250);
  }
  ws::SOCKADDR_IN to{};
  to.sin_family = ws::kAfInet;
  to.sin_addr = ws::ipv4(255, 255, 255, 255);
  while (mine() && gTxState.load() == 1) ws::sendto(s, buffer, kTxDatagramSize, 0, &to, sizeof to);
  ws::closesocket(s);
  ws::WSACleanup();
  setState(3);
}

int startTransmitter(uint8_t fillByte) {
  // A second start while running succeeds without changing the fill byte.
  if (gTxRunning.load()) return ZEPERR_SUCCESS;
  gTxFill.store(fillByte);
  gTxRunning.store(true);
  gTxState.store(0);
  // The state is reset to 0, then a fixed 2.5 s pause runs before the thread is created.
  for (int i = 0; i < 5; ++i) Sleep(500);
  const uint32_t generation = gTxGeneration.fetch_add(1) + 1;
  if (zep::platform::startThread([generation] { senderThread(generation); }) != ERROR_SUCCESS) {
    gTxRunning.store(false);
    return ZEPERR_FAIL;
  }
  // Up to 2 s is allowed for the thread to report state 1; a thread that failed setup (state 2)
  // also ends the wait as a failure.
  for (int poll = 0; poll < 20 && gTxState.load() != 1; ++poll) Sleep(100);
  if (gTxState.load() == 1) return ZEPERR_SUCCESS;
  gTxGeneration.fetch_add(1);  // the late thread must not run unattended
  gTxRunning.store(false);
  return ZEPERR_FAIL;
}

int stopTransmitter() {
  if (!gTxRunning.load()) return ZEPERR_SUCCESS;
  gTxRunning.store(false);
  // Only a running thread is asked to stop. Its change from 0 to 3 is awaited for up to 5 s, and
  // if it has not come the call fails, although gTxRunning is already false.
  if (gTxState.load() == 1) {
    gTxState.store(0);
    for (int poll = 0; poll < 50 && gTxState.load() == 0; ++poll) Sleep(100);
    if (gTxState.load() == 0) return ZEPERR_FAIL;
  }
  gTxState.store(0);
  return ZEPERR_SUCCESS;
}

}  // namespace

// ---- Requests ----------------------------------------------------------------------------------

int DriverIoctl(bool set, uint32_t code, uint8_t* buffer, uint32_t size) {
  // The answered count is dropped; the result is 1 when the request was accepted and 0 otherwise.
  return zep::config::driverRequest(set, code, buffer, size, nullptr);
}

int DriverIoctlSet(uint32_t code, uint8_t* buffer, uint32_t size) {
  return DriverIoctl(true, code, buffer, size);
}

int DriverIoctlGet(uint32_t code, uint8_t* buffer, uint32_t size) {
  return DriverIoctl(false, code, buffer, size);
}

// ---- Status ------------------------------------------------------------------------------------

int GetCurrentStatus(StatusRecord* out) {
  if (!out) return ZEPERR_FAIL;
  // Cleared first, so every field not filled below reads as zero, including clientIp when no
  // adapter matches.
  std::memset(out, 0, sizeof *out);
  uint8_t buffer[8 + sizeof(StatusRecord)] = {};
  uint32_t answered = 0;
  // Anything but a whole record is no answer: a part of one would pass for a real status.
  if (zep::config::driverRequest(false, kIoctlStatus, buffer, sizeof buffer, &answered) &&
      answered == sizeof buffer - 4) {
    std::memcpy(out, buffer + 8, sizeof *out);
    static constexpr uint8_t kNoMac[6] = {};
    // The client address is looked up only when the status reports a non-zero access point
    // address.
    if (std::memcmp(out->apMac, kNoMac, sizeof kNoMac) != 0) lookUpClientIp(out->clientIp);
  } else {
    out->cardState = CARD_NOT_PRESENT;
    uint32_t version = 0;
    // With no driver answer the call still succeeds, reporting the card as absent and the version
    // read from the registry.
    if (ReadRegDword(kParmsKey, "DriverVersion", &version) == 0) out->driverVersion = version;
  }

  zep::platform::RegistryTransaction tx(zep::platform::RegistryTransaction::Mode::Read);
  int active = 0;
  // The read transaction spans the profile lookups below. active > 0 names a stored profile;
  // otherwise the client name comes from the third-party settings.
  GetCurrentConfig(&active, out->profileName);
  if (active > 0) {
    // Only two values of the profile are needed: read them by its number, not the whole record.
    uint32_t eapType = 0;
    ReadConfigString(active, "ClientName", out->clientName, sizeof out->clientName);
    ReadConfigDword(active, "EAPType", &eapType);
    out->eapType = eapType;
  } else {
    ThirdPartySettings tp;
    if (GetThirdPartySettings(&tp) == ZEPERR_SUCCESS)
      std::memcpy(out->clientName, tp.ClientName, sizeof out->clientName);
  }
  return ZEPERR_SUCCESS;
}

// ---- Radio, regulatory domain, FCC tests --------------------------------------------------------

int RadioDisable() { return switchRadio(0); }

int RadioEnable() { return switchRadio(1); }

int GetRegDomain() {
  uint8_t buffer[12] = {};
  uint32_t answered = 0;
  if (!zep::config::driverRequest(false, kIoctlRegDomain, buffer, sizeof buffer, &answered) ||
      answered < 8)
    return REGDOMAIN_WORLD;
  const uint8_t domain = buffer[8];
  // Any domain value above REGDOMAIN_KCC, like a failed or short answer, reads as REGDOMAIN_WORLD.
  return domain <= REGDOMAIN_KCC ? static_cast<int>(domain) : static_cast<int>(REGDOMAIN_WORLD);
}

int StartFccTest(uint32_t mode, uint32_t rate, uint32_t channel, uint32_t power,
                 uint32_t duration) {
  if (mode < 1 || mode > 3) return ZEPERR_FAIL;
  if (!fccRateAndChannel(rate, channel)) return ZEPERR_FAIL;
  // Any power other than 0, 1, 10, 30 or 50 is replaced by 50.
  if (power != 0 && power != 1 && power != 10 && power != 30 && power != 50) power = 50;
  GlobalSettings gs;
  if (GetGlobalSettings(&gs) != ZEPERR_SUCCESS) {
    std::memset(&gs, 0, sizeof gs);
    FallbackGlobalSettings(&gs);
  }
  gs.FCCtest = mode;
  gs.TestChan = channel;
  gs.TestRate = rate;
  gs.TestPwr = power;
  gs.txTestTime = duration;
  // The test is only stored in the global settings; success returns ZEPERR_POWERCYCLE_REQUIRED
  // rather than ZEPERR_SUCCESS.
  return SetGlobalSettings(&gs) == ZEPERR_SUCCESS ? ZEPERR_POWERCYCLE_REQUIRED : ZEPERR_FAIL;
}

int SetFccTestMode(uint32_t mode, uint32_t rate, uint32_t channel, uint32_t power,
                   uint32_t duration) {
  // Unlike StartFccTest, mode 0 is accepted here and power is passed on unchanged.
  if (mode > 3) return ZEPERR_FAIL;
  if (!fccRateAndChannel(rate, channel)) return ZEPERR_FAIL;
  uint8_t buffer[28] = {};
  const uint32_t args[5] = {mode, channel, rate, power, duration};
  // Five words at bytes 8, 12, 16, 20 and 24 of the 28-byte buffer.
  for (int i = 0; i < 5; ++i) storeLe32(buffer + 8 + 4 * i, args[i]);
  if (!DriverIoctlSet(kIoctlFccTest, buffer, sizeof buffer)) return ZEPERR_FAIL;
  // After the driver accepts, the stored FCCtest value is set to 0.
  WriteConfigDword(kKeyGlobalConfig, "FCCtest", 0);
  return ZEPERR_SUCCESS;
}

int TestTransmit(uint32_t start, uint8_t fillByte) {
  std::lock_guard lock(gTxCallMutex);
  return start ? startTransmitter(fillByte) : stopTransmitter();
}

int ReloadDriver() {
  uint8_t buffer[12] = {};
  return DriverIoctlSet(kIoctlReload, buffer, sizeof buffer) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

int SendDriverRequest(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  uint8_t buffer[28] = {};
  const uint32_t args[5] = {a, b, c, d, e};
  for (int i = 0; i < 5; ++i) storeLe32(buffer + 8 + 4 * i, args[i]);
  const int result =
      DriverIoctlSet(kIoctlPassThrough, buffer, sizeof buffer) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
  // With a first word of 0 the active profile is activated again, whether or not the driver
  // accepted the request.
  if (a == 0) {
    int active = 0;
    char name[kConfigNameSize];
    GetCurrentConfig(&active, name);
    if (active > 0) ActivateConfig(name);
  }
  return result;
}

int GetCurrentSSID(uint8_t out[33]) {
  if (!out) return ZEPERR_INVALID_PARAMETER;
  std::memset(out, 0, 33);
  uint8_t buffer[48] = {};
  uint32_t answered = 0;
  if (!zep::config::driverRequest(false, kIoctlNdisSsid, buffer, sizeof buffer, &answered) ||
      answered < 8)
    return ZEPERR_SUCCESS;
  const uint32_t length = loadLe32(buffer + 8);
  // answered counts from buffer + 4, where the SSID bytes begin at offset 8, so 8 + length must
  // fit. Example: length 32 needs answered ≥ 40 of the 44-byte body. A failed or inconsistent
  // answer still returns success with `out` all zeros.
  if (length > 32 || 8 + length > answered) return ZEPERR_SUCCESS;
  // out[0] holds the length and out[1..length] the SSID bytes.
  out[0] = static_cast<uint8_t>(length);
  std::memcpy(out + 1, buffer + 12, length);
  return ZEPERR_SUCCESS;
}

namespace zep::config {

void setDriverTransport(DriverTransport transport) {
  std::lock_guard lock(gTransportMutex);
  gTransport = std::move(transport);
  // Installing an empty transport clears the flag, so requests go back to the device.
  gHaveTransport.store(static_cast<bool>(gTransport));
}

int driverRequest(bool set, uint32_t code, uint8_t* buffer, uint32_t size, uint32_t* answered) {
  uint32_t filled = 0;
  if (answered) *answered = 0;
  // Buffers under 8 bytes cannot hold the reserved and signature words and are refused with 0.
  if (!buffer || size < 8) return 0;
  storeLe32(buffer + 4, set ? kIoctlSignature : 0);
  uint8_t* body = buffer + 4;
  const uint32_t bodySize = size - 4;
  bool accepted;
  if (gHaveTransport.load()) {
    DriverTransport transport;
    {
      std::lock_guard lock(gTransportMutex);
      // The transport is copied under the lock and called outside it, so a slow transport does not
      // block setDriverTransport.
      transport = gTransport;
    }
    accepted =
        transport ? transport(code, body, bodySize) : deviceRequest(code, body, bodySize, &filled);
    // An accepting transport is taken to have filled the whole body; a device request reports its
    // own count.
    if (transport && accepted) filled = bodySize;
  } else {
    accepted = deviceRequest(code, body, bodySize, &filled);
  }
  if (answered) *answered = accepted ? filled : 0;
  return accepted ? 1 : 0;
}

int radioGeneration() {
  int generation = gRadioGeneration.load();
  // 0 means not yet detected; a detected value is cached, so later calls send no request until
  // resetRadioGeneration.
  if (generation != 0) return generation;
  generation = 1;
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof os;
  if (GetVersionExW(&os) && os.dwMajorVersion >= 7) {
    uint8_t buffer[12] = {};
    uint32_t answered = 0;
    // At least 6 answered bytes are needed to cover buffer[8] and buffer[9], the body offsets 4
    // and 5.
    if (driverRequest(false, kIoctlNdisDriverVersion, buffer, sizeof buffer, &answered) &&
        answered >= 6) {
      const uint8_t minor = buffer[8];
      const uint8_t major = buffer[9];
      // Major 6 with minor 30, 20 or 10 gives 5, 4 or 3, and any other minor gives 2. Every other
      // case gives 1: a different major, an OS major version below 7, or a failed request.
      if (major == 6) {
        switch (minor) {
          case 30:
            generation = 5;
            break;
          case 20:
            generation = 4;
            break;
          case 10:
            generation = 3;
            break;
          default:
            generation = 2;
            break;
        }
      }
    }
  }
  gRadioGeneration.store(generation);
  return generation;
}

void resetRadioGeneration() { gRadioGeneration.store(0); }

std::u16string driverInstanceNameWide() {
  char name[kConfigNameSize * 2] = {};
  // A failed read or a stored name shorter than two characters falls back to the built-in name.
  if (ReadRegString(kSupplicantKey, "Driver", name, sizeof name) != 0 || std::strlen(name) < 2)
    return u"ZEPMX20R1";
  return zep::platform::widen8(name);
}

std::string driverInstanceName8() {
  char name[kConfigNameSize * 2] = {};
  if (ReadRegString(kSupplicantKey, "Driver", name, sizeof name) != 0 || std::strlen(name) < 2)
    return "ZEP";
  return name;
}

int testTransmitState() { return gTxState.load(); }

}  // namespace zep::config
