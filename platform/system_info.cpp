/*
 * Implements two Windows-style system queries, the operating-system version and the programs
 * folder, on top of deviceDescription(). Each call falls back to fixed defaults for fields the
 * description lacks, and returns 1 on success and 0 on failure.
 */
#include "platform/system_info.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/device_description.h"
#include "platform/text.h"

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info) return 0;
  const auto d = zep::platform::deviceDescription();
  // Each absent field takes its own default, so a description with only a major version of 7 gives
  // 7.0 build 0.
  const DWORD major = d.osMajor.value_or(6), minor = d.osMinor.value_or(0),
              build = d.osBuild.value_or(0);
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  info->dwPlatformId = 3;  // the embedded platform's id
  return 1;
}

BOOL SHGetSpecialFolderPathW(void* /*window*/, LPWSTR path, int csidl, BOOL /*create*/) {
  if (!path || csidl != CSIDL_PROGRAMS) return 0;
  const std::string folder =
      zep::platform::deviceDescription().programsFolder.value_or("\\Windows\\Programs");
  const std::u16string wide = zep::platform::toUtf16(folder);
  // A name of exactly MAX_PATH characters is refused because the terminating NUL written below
  // must also fit in the caller's buffer.
  if (wide.size() >= MAX_PATH) return 0;
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
  return 1;
}
