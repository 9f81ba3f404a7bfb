/*
 * Answers the platform's file-version calls from stamps compiled into binaries. The size and read
 * calls each resolve the device path to a host file and rescan it through findStamp, which keeps
 * the valid stamp of highest priority. GetFileVersionInfoW packs that stamp into a VersionBlock,
 * and VerQueryValueW hands out pointers into such a block by path. coreLibraryExport lets a
 * run-time lookup of the core library reach the same three functions.
 */
#include "platform/version_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_path.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace zep::platform {

namespace {

// The layout of the version information handed to callers.
struct VersionBlock {
  DWORD size;
  DWORD fileType;
  VS_FIXEDFILEINFO fixed;
  DWORD translation;
  char16_t fileVersion[24];
  char16_t description[64];
  char16_t productName[32];
  char16_t companyName[32];
};

// Maps a device path to a host path. A name with no slash or backslash is taken from \Windows, so
// kav_es.dll becomes \Windows\kav_es.dll. Null, empty or unresolvable names give nullopt.
std::optional<std::string> hostFile(LPCWSTR fileName) {
  if (!fileName || !*fileName) return std::nullopt;
  std::u16string path(fileName);
  if (path.find_first_of(u"\\/") == std::u16string::npos) path = u"\\Windows\\" + path;
  auto host = resolveProgramPath(std::u16string_view(path));
  if (!host) return std::nullopt;
  return host->string();
}

// The best stamp in `file` (its own before the default), or nullopt with the last error set.
std::optional<VersionStamp> findStamp(LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto host = hostFile(fileName);
  std::ifstream in;
  if (host) in.open(*host, std::ios::binary);
  if (!host || !in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // Reads in 1 MiB chunks and carries the last sizeof(VersionStamp) - 1 bytes into the next round.
  // A stamp starting there could not fit yet, so it is scanned again once the rest arrives, and no
  // complete stamp is seen twice.
  constexpr size_t kChunk = 1 << 20;
  constexpr size_t kKeep = sizeof(VersionStamp) - 1;
  std::vector<char> buf;
  std::optional<VersionStamp> best;
  while (in) {
    const size_t kept = buf.size();
    buf.resize(kept + kChunk);
    in.read(buf.data() + kept, kChunk);
    buf.resize(kept + static_cast<size_t>(in.gcount()));
    const char* const end = buf.data() + buf.size();
    // After each hit, p moves one byte past it, so overlapping markers are still tried. No hit
    // (search returns end), or a hit with fewer than a full stamp's bytes after it, ends the scan
    // of this chunk.
    for (const char* p = buf.data(); end - p >= static_cast<ptrdiff_t>(sizeof(VersionStamp));) {
      const char* hit = std::search(p, end, kVersionStampMarker, kVersionStampMarker + 16);
      if (end - hit < static_cast<ptrdiff_t>(sizeof(VersionStamp))) break;
      VersionStamp s;
      std::memcpy(&s, hit, sizeof s);
      // A marker whose trailing check does not match, such as the marker constant itself, is
      // skipped. Among valid stamps only a strictly higher priority replaces best, so of two with
      // equal priority the earlier one in the file stays.
      if (s.check == versionStampCheck(s.priority, s.parts, s.description) &&
          (!best || s.priority > best->priority))
        best = s;
      p = hit + 1;
    }
    if (buf.size() > kKeep) buf.erase(buf.begin(), buf.end() - kKeep);
  }
  if (!best) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return best;
}

// Copies the text widened from UTF-8 and always NUL-terminates, so width must be at least 1. In
// the 24-wide fileVersion, "65535.65535.65535.65535" (23 characters) just fits.
void copyText(char16_t* out, size_t width, const std::string& text) {
  const std::u16string wide = widen8(text);
  const size_t n = std::min(wide.size(), width - 1);
  std::copy(wide.begin(), wide.begin() + n, out);
  out[n] = 0;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && foldCase(a) == foldCase(b);
}

}  // namespace

void* coreLibraryExport(std::string_view module, std::string_view name) {
  std::string m(module);
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::toupper(c); });
  if (m != "COREDLL.DLL" && m != "COREDLL") {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (name == "GetFileVersionInfoSizeW") return reinterpret_cast<void*>(&::GetFileVersionInfoSizeW);
  if (name == "GetFileVersionInfoW") return reinterpret_cast<void*>(&::GetFileVersionInfoW);
  if (name == "VerQueryValueW") return reinterpret_cast<void*>(&::VerQueryValueW);
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // namespace zep::platform

using namespace zep::platform;

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
  if (handle) *handle = 0;
  if (!findStamp(fileName)) return 0;
  return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD /*handle*/, DWORD size, void* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The file is checked before the size, so a missing file or stamp reports its own error even
  // when the buffer is also too small.
  auto stamp = findStamp(fileName);
  if (!stamp) return 0;
  if (size < sizeof(VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  VersionBlock b{};
  b.size = sizeof b;
  b.fixed.dwSignature = VS_FFI_SIGNATURE;
  b.fixed.dwStrucVersion = 0x00010000;
  b.fixed.dwFileVersionMS = (DWORD{stamp->parts[0]} << 16) | stamp->parts[1];
  b.fixed.dwFileVersionLS = (DWORD{stamp->parts[2]} << 16) | stamp->parts[3];
  b.fixed.dwProductVersionMS = b.fixed.dwFileVersionMS;
  b.fixed.dwProductVersionLS = b.fixed.dwFileVersionLS;
  b.fixed.dwFileFlagsMask = 0x3F;
  b.fixed.dwFileOS = 0x00050004;  // the embedded platform, 32-bit
  const std::u16string name(fileName);
  // A name ending in .dll, in any case, is typed as a library (2); anything else is typed as a
  // program (1).
  const bool library =
      name.size() >= 4 && equalNoCase(std::u16string_view(name).substr(name.size() - 4), u".dll");
  b.fixed.dwFileType = library ? 2 : 1;
  b.translation = 0x04B00409;
  char version[32];
  std::snprintf(version, sizeof version, "%u.%u.%u.%u", stamp->parts[0], stamp->parts[1],
                stamp->parts[2], stamp->parts[3]);
  copyText(b.fileVersion, std::size(b.fileVersion), version);
  // strnlen bounds the read at 64 bytes because a stamp read from a file need not hold a NUL.
  copyText(b.description, std::size(b.description),
           std::string(stamp->description, strnlen(stamp->description, sizeof stamp->description)));
  copyText(b.productName, std::size(b.productName), "Zep Wi-Fi");
  copyText(b.companyName, std::size(b.companyName), "Vantor");
  std::memcpy(data, &b, sizeof b);
  SetLastError(0);
  return 1;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length) return 0;
  // The returned pointers point into the caller's block rather than into copies, so they stay
  // valid only as long as that block does.
  auto* b = static_cast<VersionBlock*>(const_cast<void*>(block));
  const std::u16string_view path(subBlock);
  auto give = [&](void* p, UINT n) {
    *buffer = p;
    *length = n;
    return 1;
  };
  if (path == u"\\") return give(&b->fixed, sizeof b->fixed);
  if (equalNoCase(path, u"\\VarFileInfo\\Translation")) return give(&b->translation, 4);
  constexpr std::u16string_view kStrings = u"\\StringFileInfo\\040904B0\\";
  if (path.size() <= kStrings.size() || !equalNoCase(path.substr(0, kStrings.size()), kStrings))
    return 0;
  const std::u16string_view key = path.substr(kStrings.size());
  char16_t* text = nullptr;
  if (equalNoCase(key, u"FileVersion") || equalNoCase(key, u"ProductVersion"))
    text = b->fileVersion;
  else if (equalNoCase(key, u"FileDescription"))
    text = b->description;
  else if (equalNoCase(key, u"ProductName"))
    text = b->productName;
  else if (equalNoCase(key, u"CompanyName"))
    text = b->companyName;
  if (!text) return 0;
  return give(text, static_cast<UINT>(wideLength(text) + 1));
}
