// File open and save dialogs on device paths. The backend (a person, or a test's queued answer)
// picks the path; these calls fill the caller's record as the platform does.
#pragma once

#include "platform/ui/ui_types.h"

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of "name\0pattern\0", ended by an extra NUL
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;  // in: the initial name; out: the chosen device path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;  // out (may be null): the name without its folder
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;  // added (after a point) to a saved name without extension
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
};

// Asks for a file to open / a name to save under. TRUE with lpstrFile (and lpstrFileTitle,
// nFileOffset, nFileExtension) filled; FALSE when cancelled (CommDlgExtendedError 0), for a null
// record or file buffer, or when the path does not fit (FNERR_BUFFERTOOSMALL). Open with
// OFN_FILEMUSTEXIST refuses a path that is not an existing device file (the answer counts as
// cancelled).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
// The reason the last file dialog call of this thread returned FALSE (0: cancelled).
DWORD CommDlgExtendedError();
