// Fuzz target: ImportSettings and GetSettingsFileInfo on arbitrary file bytes.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "configlib/config_store.h"
#include "configlib/settings_file.h"
#include "platform/device.h"
#include "platform/device_path.h"

namespace {
std::string gHostFile;
constexpr char kFile[] = "\\Temp\\fuzz.zep";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zep-fuzz-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  std::string error;
  zep::platform::makeDeviceLayout(dir, error);
  zep::platform::setDeviceDir(dir);
  gHostFile = zep::platform::resolveDevicePath(std::string_view(kFile))->string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (std::FILE* f = std::fopen(gHostFile.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // Guard bytes around every record catch writes past them.
  struct Guarded {
    uint8_t before[16];
    ConfigRecord profiles[20];
    GlobalSettings global;
    ThirdPartySettings thirdParty;
    uint8_t after[16];
  };
  static Guarded g;
  std::memset(&g, 0xA5, sizeof g);
  SettingsBundle bundle{0, g.profiles, &g.thirdParty, &g.global};
  ImportSettings(kFile, &bundle);
  if (bundle.profileCount > 20) __builtin_trap();
  for (uint8_t b : g.before) if (b != 0xA5) __builtin_trap();
  for (uint8_t b : g.after) if (b != 0xA5) __builtin_trap();
  SettingsFileInfo info;
  GetSettingsFileInfo(kFile, &info);
  if (info.profileCount > 20) __builtin_trap();
  return 0;
}
