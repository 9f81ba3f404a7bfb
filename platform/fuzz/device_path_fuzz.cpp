// Fuzz target: device-path resolution on arbitrary 8-bit and UTF-16 paths. Whatever the path, a
// result lies inside the device folder's fs/ tree, and resolving touches nothing on disk.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/device.h"
#include "platform/device_path.h"

namespace {

namespace fs = std::filesystem;
fs::path gRoot;  // the device folder's fs/

// True when `path` is `gRoot` or lies below it, component by component, with no "." or "..".
bool inside(const fs::path& path) {
  auto p = path.begin();
  for (auto r = gRoot.begin(); r != gRoot.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  for (; p != path.end(); ++p) {
    if (*p == "." || *p == "..") return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zep-fuzz-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  std::string error;
  if (!zep::platform::makeDeviceLayout(dir, error)) std::abort();
  zep::platform::setDeviceDir(dir);
  gRoot = zep::platform::deviceDir() / "fs";
  // A few existing folders, so case-insensitive matching has something to match.
  fs::create_directories(gRoot / "Storage Card" / "Certs");
  fs::create_directories(gRoot / "Windows" / "Programs");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view narrow(reinterpret_cast<const char*>(data), size);
  if (auto host = zep::platform::resolveDevicePath(narrow)) {
    if (!inside(*host)) __builtin_trap();
  }
  std::u16string wide(size / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 2);
  if (auto host = zep::platform::resolveDevicePath(std::u16string_view(wide))) {
    if (!inside(*host)) __builtin_trap();
  }
  return 0;
}
