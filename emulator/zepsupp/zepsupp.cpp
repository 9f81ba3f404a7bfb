// zepsupp.exe: the device's 802.1X supplicant. While it runs GlobalConfig suppRunning is 1 (0 once
// it has ended); it ends when "SuppStopEvent" is set (or on SIGTERM / SIGINT). It follows the
// active profile: whenever the profile or its stored credentials change, an 802.1X profile whose
// user name and password match an account of device.json is reported to the radio driver as
// authenticated, and a profile that matches none as not authenticated.
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "configlib/companions.h"
#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "emulator/radio_requests.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/device_description.h"
#include "platform/kernel_objects.h"

ZEP_FILE_VERSION(3, 5, 0, 20, "Supplicant");

namespace {

constexpr DWORD kPollMs = 250;
std::atomic<bool> gStopSignal{false};

void onSignal(int) { gStopSignal = true; }

struct Account {
  std::string user;
  std::string password;
  uint32_t eap = EAP_NONE;  // EAP_NONE: any method
};

uint32_t eapOf(const std::string& name) {
  static const char* const kNames[] = {"",         "leap",    "eap-fast", "peap-mschap",
                                       "peap-gtc", "eap-tls", "eap-ttls", "peap-tls"};
  for (uint32_t i = 1; i < std::size(kNames); ++i)
    if (name == kNames[i]) return i;
  return EAP_NONE;
}

// The accounts of device.json; none when it is missing or cannot be read.
std::vector<Account> readAccounts() {
  std::vector<Account> out;
  for (const auto& a : zep::platform::deviceDescription().accounts)
    out.push_back({a.user, a.password, eapOf(a.eap)});
  return out;
}

std::string secretText(const ConfigRecord& rec, SecretField field) {
  const auto* p = reinterpret_cast<const char*>(SecretBytes(&rec, field));
  return std::string(p, strnlen(p, field.width));
}

// True when the profile's stored credentials belong to an account for its EAP method. Methods
// that prove themselves with a certificate need only the user name.
bool credentialsMatch(const ConfigRecord& rec, const std::vector<Account>& accounts) {
  const std::string user = secretText(rec, secret::userName);
  const std::string password = secretText(rec, secret::password);
  const bool certificate = rec.EAPType == EAP_TLS || rec.EAPType == EAP_PEAP_TLS;
  for (const auto& a : accounts) {
    if (a.eap != EAP_NONE && a.eap != rec.EAPType) continue;
    if (a.user == user && (certificate || a.password == password)) return true;
  }
  return false;
}

bool tellDriver(bool authenticated) {
  uint8_t buffer[12] = {};
  const uint32_t value = authenticated ? 1 : 0;
  std::memcpy(buffer + 8, &value, 4);
  return DriverIoctlSet(kEmuIoctlAuthenticated, buffer, sizeof buffer) != 0;
}

}  // namespace

int main() {
  std::string error;
  if (!zep::platform::enterDevice(error)) {
    std::fprintf(stderr, "zepsupp: %s\n", error.c_str());
    zep::platform::debugPrintf("[zepsupp] %s\r\n", error.c_str());
    return 1;
  }
  // One supplicant per device.
  HANDLE single = CreateMutexW(nullptr, 0, u"zepsupp.running");
  if (!single || GetLastError() == ERROR_ALREADY_EXISTS) {
    zep::platform::debugWrite("[zepsupp] already running\r\n");
    return 0;
  }
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  HANDLE stop = OpenSupplicantStopEvent();
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 1);
  zep::platform::debugWrite("[zepsupp] running\r\n");

  std::vector<uint8_t> reported;  // the profile state last reported to the driver
  while (!gStopSignal) {
    if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) break;
    int active = 0;
    char name[33] = {};
    GetCurrentConfig(&active, name);
    ConfigRecord rec{};
    const bool eapProfile =
        active > 0 && GetConfig(name, &rec) == ZEPERR_SUCCESS && rec.EAPType != EAP_NONE;
    std::vector<uint8_t> state(reinterpret_cast<uint8_t*>(&rec),
                               reinterpret_cast<uint8_t*>(&rec) + sizeof rec);
    state.push_back(static_cast<uint8_t>(active));
    if (state != reported) {
      if (!eapProfile) {
        reported = state;  // nothing to authenticate
      } else {
        const bool ok = credentialsMatch(rec, readAccounts());
        if (tellDriver(ok)) {
          reported = state;
          zep::platform::debugPrintf("[zepsupp] profile \"%s\": %s\r\n", name,
                                     ok ? "authenticated" : "credentials refused");
        }
      }
    }
    if (stop) {
      if (WaitForSingleObject(stop, kPollMs) == WAIT_OBJECT_0) break;
    } else {
      Sleep(kPollMs);
    }
  }
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 0);
  zep::platform::debugWrite("[zepsupp] stopped\r\n");
  if (stop) CloseHandle(stop);
  CloseHandle(single);
  return 0;
}
