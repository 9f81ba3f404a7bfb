// The device description (device.json): the emulated hardware and world of one device. This is
// the one place that reads and parses it; every program and platform call takes the fields it
// needs from DeviceDescription.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zep::platform {

// An account the emulated supplicant accepts ("accounts": [{"user", "password", "eap"}]).
struct DeviceAccount {
  std::string user;
  std::string password;
  std::string eap;  // the EAP method's name ("peap-mschap", "leap", ...); empty when not given
};

// What device.json says. A member that is missing or of another kind leaves its field unset (or
// its list empty); the reader of the field applies its own default.
struct DeviceDescription {
  std::optional<uint32_t> osMajor, osMinor, osBuild;  // "os": {"major", "minor", "build"}
  std::optional<std::string> languageTag;             // "language": "es-es"
  std::optional<uint32_t> languageId;                 // "language": 3082
  std::optional<int64_t> screenWidth, screenHeight;   // "screen": {"width", "height"}
  std::optional<std::string> programsFolder;          // "folders": {"programs"}
  std::vector<DeviceAccount> accounts;                // entries without a text "user" left out
  std::string text;  // the whole description, for the radio emulator's reader of its world
};

// Parses description text: true and `out` filled, or false with `error` saying where the text
// is not JSON ("damaged at byte N: ...") or that it is not a JSON object; `out` is then untouched.
bool parseDeviceDescription(std::string_view text, DeviceDescription& out, std::string& error);

// Reads and parses a description file; false with `error` naming the file and what is wrong: it
// is missing, a folder, unreadable, not JSON (with the byte) or not a JSON object.
bool loadDeviceDescription(const std::filesystem::path& file, DeviceDescription& out,
                           std::string& error);

// The description of this process's device (deviceDir()/device.json), read at each call. One that
// cannot be read gives every field unset: callers then use their defaults.
DeviceDescription deviceDescription();

}  // namespace zep::platform
