// Facts about the device's system, read from the device description (device.json).
#pragma once

#include "platform/win_types.h"

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};

// Fills the operating-system version from device.json ("os": {"major", "minor", "build"}); a
// missing or unreadable description gives 6.0 build 0. Null → FALSE.
BOOL GetVersionExW(OSVERSIONINFOW* info);

inline constexpr int CSIDL_PROGRAMS = 2;
inline constexpr DWORD MAX_PATH = 260;

// Device path of a special folder into `path` (MAX_PATH characters). Only the programs folder
// (CSIDL_PROGRAMS) is known: device.json "folders": {"programs": "..."}, else "\Windows\Programs".
// Other folders or a null path → FALSE.
BOOL SHGetSpecialFolderPathW(void* window, LPWSTR path, int csidl, BOOL create);
