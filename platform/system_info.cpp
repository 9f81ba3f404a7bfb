#include "platform/system_info.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/device.h"
#include "platform/text.h"

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info) return 0;
  DWORD major = 6, minor = 0, build = 0;
  std::ifstream in(zep::platform::deviceDir() / "device.json");
  if (in) {
    const auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object() && doc.contains("os") && doc["os"].is_object()) {
      const auto& os = doc["os"];
      auto number = [&](const char* key, DWORD& out) {
        if (os.contains(key) && os[key].is_number_unsigned()) out = os[key].get<DWORD>();
      };
      number("major", major);
      number("minor", minor);
      number("build", build);
    }
  }
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  info->dwPlatformId = 3;  // the embedded platform's id
  return 1;
}

BOOL SHGetSpecialFolderPathW(void* /*window*/, LPWSTR path, int csidl, BOOL /*create*/) {
  if (!path || csidl != CSIDL_PROGRAMS) return 0;
  std::string folder = "\\Windows\\Programs";
  std::ifstream in(zep::platform::deviceDir() / "device.json");
  if (in) {
    const auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object() && doc.contains("folders") && doc["folders"].is_object() &&
        doc["folders"].contains("programs") && doc["folders"]["programs"].is_string())
      folder = doc["folders"]["programs"].get<std::string>();
  }
  const std::u16string wide = zep::platform::toUtf16(folder);
  if (wide.size() >= MAX_PATH) return 0;
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
  return 1;
}
