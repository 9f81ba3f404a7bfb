#include "platform/device_path.h"

#include <system_error>
#include <vector>

#include "platform/device.h"
#include "platform/text.h"

namespace zep::platform {

std::optional<std::filesystem::path> resolveDevicePath(std::u16string_view devicePath) {
  std::vector<std::u16string> parts;
  std::u16string current;
  for (char16_t c : devicePath) {
    if (c == u'\\' || c == u'/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else if (c == 0) {
      return std::nullopt;
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  if (parts.empty()) return std::nullopt;

  std::filesystem::path result = deviceDir() / "fs";
  bool exists = true;
  for (const auto& part : parts) {
    if (part == u"." || part == u"..") return std::nullopt;
    const std::string name = toUtf8(part);
    if (exists) {
      std::error_code ec;
      if (std::filesystem::exists(result / name, ec)) {
        result /= name;
        continue;
      }
      // Look for the component under another case.
      const std::u16string wanted = foldCase(part);
      bool found = false;
      if (std::filesystem::is_directory(result, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(result, ec)) {
          const std::string candidate = entry.path().filename().string();
          if (foldCase(toUtf16(candidate)) == wanted) {
            result /= candidate;
            found = true;
            break;
          }
        }
      }
      if (found) continue;
      exists = false;
    }
    result /= name;
  }
  return result;
}

std::optional<std::filesystem::path> resolveDevicePath(std::string_view devicePath) {
  return resolveDevicePath(std::u16string_view(widen8(devicePath)));
}

}  // namespace zep::platform
