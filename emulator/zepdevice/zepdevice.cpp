// zepdevice: creates an emulated device folder and shows the configuration store on it.
//
//   zepdevice [--device DIR] create [--if-missing]
//   zepdevice [--device DIR] show

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "platform/device.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: zepdevice [--device DIR] COMMAND\n"
    "\n"
    "commands:\n"
    "  create [--if-missing]  create the device folder with its initial registry\n"
    "                         (--if-missing: keep an existing device as it is)\n"
    "  show                   prepare the configuration store as the client utility does at\n"
    "                         start, and print the profiles, the active profile and the settings\n"
    "\n"
    "The device folder is --device DIR, else $ZEP_DEVICE, else $XDG_STATE_HOME/zep/device.\n";

constexpr char kDefaultDeviceJson[] = R"({
  "os": { "major": 6, "minor": 0, "build": 0 },
  "screen": { "width": 240, "height": 320 },
  "language": "en",
  "folders": { "programs": "\\Windows\\Programs" }
}
)";

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

int create(bool ifMissing) {
  const fs::path dir = zep::platform::deviceDir();
  std::error_code ec;
  if (fs::exists(dir / "registry.db", ec)) {
    if (ifMissing) {
      std::printf("device %s exists\n", dir.c_str());
      return 0;
    }
    std::fprintf(stderr, "zepdevice: a device already exists in %s\n", dir.c_str());
    return 1;
  }
  std::string error;
  if (!zep::platform::makeDeviceLayout(dir, error)) {
    std::fprintf(stderr, "zepdevice: %s\n", error.c_str());
    return 1;
  }
  if (!fs::exists(dir / "device.json", ec) && !writeFile(dir / "device.json", kDefaultDeviceJson)) {
    std::fprintf(stderr, "zepdevice: cannot write %s\n", (dir / "device.json").c_str());
    return 1;
  }
  // The registry as a freshly installed device has it: the store is built on first start.
  zep::platform::RegistryTransaction tx(zep::platform::RegistryTransaction::Mode::Write);
  int failed = 0;
  failed |= WriteRegDword(kParmsKey, "InstallKey", 1);
  failed |= WriteRegDword(kParmsKey, "DriverVersion", 0x00030001);
  failed |= WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "ZEPMX20R1");
  if (failed || tx.commit() != ERROR_SUCCESS) {
    std::fprintf(stderr, "zepdevice: cannot write the registry in %s\n", dir.c_str());
    return 1;
  }
  std::printf("created device %s\n", dir.c_str());
  return 0;
}

const char* wepTypeName(uint32_t type) {
  static const char* const kNames[] = {
      "none",         "WEP",          "WEP 802.1X",  "WPA-PSK",     "WPA TKIP",  "WPA2-PSK",
      "WPA2 AES",     "WPA CCKM",     "CKIP",        "CKIP 802.1X", "WPA2 CCKM", "WPA-PSK AES",
      "WPA AES",      "WPA2-PSK TKIP", "WPA2 TKIP",  "WAPI-PSK",    "WAPI cert",
  };
  return type < std::size(kNames) ? kNames[type] : "?";
}

int show() {
  const fs::path dir = zep::platform::deviceDir();
  std::error_code ec;
  if (!fs::exists(dir / "registry.db", ec)) {
    std::fprintf(stderr, "zepdevice: no device in %s (run: zepdevice create)\n", dir.c_str());
    return 1;
  }
  int rc = InitConfigStore();
  if (rc != ZEPERR_SUCCESS) {
    std::fprintf(stderr, "zepdevice: the configuration store cannot be prepared: ");
    PrintErrorText(rc);
    return 1;
  }

  std::printf("Device %s\n\n", dir.c_str());
  int active = 0;
  char activeName[33];
  GetCurrentConfig(&active, activeName);
  std::printf("Active profile: %d \"%s\"\n\n", active, activeName);

  std::vector<ConfigRecord> profiles(kMaxConfigs);
  uint32_t count = 0;
  GetAllConfigs(profiles.data(), &count);
  std::printf("Profiles (%" PRIu32 "):\n", count);
  std::printf("  %-2s %-20s %-20s %-13s %-11s %5s %5s %4s %4s\n", "#", "name", "SSID", "encryption",
              "EAP", "power", "rate", "mode", "save");
  for (uint32_t i = 0; i < count; ++i) {
    const ConfigRecord& p = profiles[i];
    const char* eap = EapTypeName(p.EAPType);
    std::printf("%c %-2" PRIu32 " %-20.32s %-20.32s %-13s %-11s %5" PRIu32 " %5" PRIu32 " %4" PRIu32
                " %4" PRIu32 "\n",
                static_cast<int>(i + 1) == active ? '*' : ' ', i + 1, p.ConfigName, p.SSID,
                wepTypeName(p.WEPType), *eap ? eap : "?", p.TxPower, p.BitRate, p.RadioMode,
                p.PowerSave);
  }

  GlobalSettings gs;
  GetGlobalSettings(&gs);
  std::printf("\nGlobal settings:\n");
  std::printf("  Frag %" PRIu32 "  RTS %" PRIu32 "  RxDiversity %" PRIu32 "  TxDiversity %" PRIu32
              "\n",
              gs.Frag, gs.RTS, gs.RxDiversity, gs.TxDiversity);
  std::printf("  RoamTrigger -%" PRIu32 " dBm  RoamDelta %" PRIu32 " dB  RoamPeriod %" PRIu32
              " s  RoamPeriodms %u\n",
              gs.RoamTrigger, gs.RoamDelta, gs.RoamPeriod, static_cast<unsigned>(gs.RoamPeriodms));
  std::printf("  Ping %" PRIu32 " bytes, timeout %" PRIu32 " ms, delay %" PRIu32 " ms\n",
              gs.PingPayload, gs.PingTimeout, gs.PingDelay);
  std::printf("  Radio %s  RegDomain %" PRIu32 "  WME %" PRIu32 "  authTimeout %" PRIu32
              " s  autoProfile 0x%" PRIx32 "\n",
              gs.RadioState ? "on" : "off", gs.RegDomain, gs.WME, gs.authTimeout, gs.autoProfile);
  std::printf("  bLRS 0x%04" PRIx32 "  aLRS 0x%06" PRIx32 "  certPath \"%.64s\"\n", gs.bLRS, gs.aLRS,
              gs.certPath);

  ThirdPartySettings tp;
  GetThirdPartySettings(&tp);
  std::printf("\nOutside-supplicant settings: ClientName \"%s\"  PowerSave %" PRIu32
              "  TxPower %" PRIu32 "  BitRate %" PRIu32 "  RadioMode %" PRIu32 "\n",
              tp.ClientName, tp.PowerSave, tp.TxPower, tp.BitRate, tp.RadioMode);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!zep::platform::takeDeviceOption(argc, argv, error)) {
    std::fprintf(stderr, "zepdevice: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "create") {
    bool ifMissing = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--if-missing") == 0) {
        ifMissing = true;
      } else {
        std::fprintf(stderr, "zepdevice: unknown option %s\n%s", argv[i], kUsage);
        return 2;
      }
    }
    return create(ifMissing);
  }
  if (command == "show") {
    if (argc > 2) {
      std::fprintf(stderr, "zepdevice: show takes no arguments\n%s", kUsage);
      return 2;
    }
    return show();
  }
  std::fprintf(stderr, "zepdevice: unknown command %s\n%s", command.c_str(), kUsage);
  return 2;
}
