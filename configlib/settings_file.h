// The settings file: the global settings, the outside-supplicant settings and up to 20 profiles
// written into one XML document whose bytes are XORed with one key byte, and read back into the
// caller's records. Secret blocks travel scrambled, as hexadecimal text.
#pragma once

#include <cstdint>
#include <span>

#include "configlib/config_records.h"

// What to export, or where to import to. A null pointer leaves that group out.
struct SettingsBundle {
  uint32_t profileCount;   // records in `profiles` (export: input; import: output)
  ConfigRecord* profiles;  // room for 20 records
  ThirdPartySettings* thirdParty;
  GlobalSettings* global;
};

#pragma pack(push, 1)
// What a settings file holds; 10 bytes, little-endian, without gaps.
struct SettingsFileInfo {
  uint32_t profileCount;      // numConfigs of the file, 0 when absent or above 20
  uint8_t globalPresent;      // 1 when the file holds GlobalConfig
  uint8_t thirdPartyPresent;  // 1 when the file holds ThirdPartyConfig
  int32_t libraryVersion;     // SDKVERSION of the root, 0 when absent
};
#pragma pack(pop)
static_assert(sizeof(SettingsFileInfo) == 10);

// Every byte of a settings file is XORed with this key.
inline constexpr uint8_t kSettingsFileKey = 0xD3;
// Where the client utility proposes to keep the settings file (a device path).
inline constexpr char kDefaultSettingsFile[] = "\\Windows\\Programs\\Vantor\\VantorSettings.zep";

// Writes the selected groups to the device file `path`; the records are not changed.
// Null path → ZEPERR_INVALID_FILE; null bundle → ZEPERR_INVALID_PARAMETER; more than 20
// profiles, no memory for the document, or a file that cannot be opened or fully written →
// ZEPERR_FAIL; a record failing its check → ZEPERR_INVALID_CONFIG. The new file is written beside
// the old one, flushed and renamed over it, so on any failure the old file (or its absence) stays
// exactly as it was.
int ExportSettings(const char* path, SettingsBundle* bundle);

// Reads the device file `path` into the records the bundle points to and sets its profile
// count; stores the file's ActiveConfig (1 when absent) as "ImportActiveConfig" in the store
// root. Null path → ZEPERR_INVALID_FILE; null bundle → ZEPERR_INVALID_PARAMETER; a file that
// cannot be read, whose tree cannot be built for lack of memory, or without VantorConfigs under
// its root → ZEPERR_INVALID_FILE; "ImportActiveConfig" that cannot be stored → ZEPERR_FAIL. On
// every failure the records are untouched. A group missing from the file zeroes that record
// (profiles: count 0). Texts longer than their field are cut to it, secret values with fewer than
// 256 digits are padded with zero digits, and at most 20 Profile elements are read.
int ImportSettings(const char* path, SettingsBundle* bundle);

// Summarises the device file `path` into `info` (zeroed first). Null path →
// ZEPERR_INVALID_FILE; null info → ZEPERR_INVALID_PARAMETER; unreadable file, a tree that cannot
// be built for lack of memory, or no VantorConfigs → ZEPERR_INVALID_FILE.
int GetSettingsFileInfo(const char* path, SettingsFileInfo* info);

namespace zep::config {

// Reads the bytes of a settings file as stored (XORed) into the records the bundle points to, as
// ImportSettings reads a file, without touching the store or any file. `activeConfig` (may be
// null) receives the file's ActiveConfig (1 when absent) when the file holds Profiles and the
// bundle takes profiles; it is left alone otherwise. Null bundle → ZEPERR_INVALID_PARAMETER;
// bytes that are not a document with VantorConfigs under its root → ZEPERR_INVALID_FILE with the
// records untouched.
int readSettingsBytes(std::span<const uint8_t> bytes, SettingsBundle* bundle,
                      uint32_t* activeConfig);

}  // namespace zep::config
