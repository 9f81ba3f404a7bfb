/*
 * Turns a device description, given as text or as a file path, into the radio's world, and falls
 * back to the platform defaults when it cannot be read.
 */
#include "emulator/zepradio/device_description.h"

#include <system_error>

namespace zep::emu {

namespace {

// On success, the parser's warnings are appended to the caller's and the world is moved out of d.
// On failure, the parser's error text is dropped and one generic warning is added.
WorldDesc worldOf(bool read, platform::DeviceDescription& d, std::vector<std::string>& warnings) {
  if (!read) {
    warnings.push_back("the device description does not parse; the defaults stand");
    return platform::defaultWorld();
  }
  warnings.insert(warnings.end(), d.warnings.begin(), d.warnings.end());
  return std::move(d.world);
}

}  // namespace

WorldDesc parseWorld(const std::string& text, std::vector<std::string>& warnings) {
  platform::DeviceDescription d;
  std::string error;
  return worldOf(platform::parseDeviceDescription(text, d, error), d, warnings);
}

WorldDesc loadWorld(const std::filesystem::path& file, std::vector<std::string>& warnings) {
  std::error_code ec;
  // The error_code overload keeps a filesystem error from throwing. Such an error, like a missing
  // file, gives the defaults with no warning.
  if (!std::filesystem::exists(file, ec)) return platform::defaultWorld();
  platform::DeviceDescription d;
  std::string error;
  return worldOf(platform::loadDeviceDescription(file, d, error), d, warnings);
}

}  // namespace zep::emu
