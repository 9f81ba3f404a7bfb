// Device paths ("\Windows\kav.exe", "windows\scanshow.exe", "\Storage Card\x.PFU") mapped into the
// device folder's fs/ tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zep::platform {

// Maps a device path to a host path under deviceDir()/fs. Separators are "\" or "/"; a path
// without a leading separator is taken from the root (the device has no current folder). Each
// existing component is matched case-insensitively; components that do not exist yet are kept
// as written (so the result can name a file to create). Returns nullopt for an empty path or
// one with a "." or ".." component, so no path leaves fs/.
std::optional<std::filesystem::path> resolveDevicePath(std::u16string_view devicePath);

// The same for an 8-bit path.
std::optional<std::filesystem::path> resolveDevicePath(std::string_view devicePath);

}  // namespace zep::platform
