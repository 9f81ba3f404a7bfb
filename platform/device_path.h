// Device paths ("\Windows\kav.exe", "windows\scanshow.exe", "\Storage Card\x.PFU") mapped into the
// device folder's fs/ tree.
//
// The device folder is a sandbox: no device path ever resolves outside fs/. Links are never
// followed when a device path names a file or folder to read, write or list. The one exception is
// starting a program or loading a library (resolveProgramPath): \Windows holds links to the
// programs the build made (zepdevice puts them there), and only such links are followed.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/win_types.h"

namespace zep::platform {

// Maps a device path to a host path under deviceDir()/fs. Separators are "\" or "/"; a path
// without a leading separator is taken from the root (the device has no current folder). Each
// existing component is matched case-insensitively; components that do not exist yet are kept
// as written (so the result can name a file to create). Returns nullopt for an empty path or one
// with a "." or ".." component or a NUL (ERROR_PATH_NOT_FOUND), for a path that passes through a
// link or a file where a folder belongs (ERROR_PATH_NOT_FOUND), and for one whose last component
// is a link (ERROR_ACCESS_DENIED); `error` (may be null) then tells which.
std::optional<std::filesystem::path> resolveDevicePath(std::u16string_view devicePath,
                                                       DWORD* error = nullptr);

// The same for an 8-bit path.
std::optional<std::filesystem::path> resolveDevicePath(std::string_view devicePath,
                                                       DWORD* error = nullptr);

// Resolves a device path to a program or library to start or load. As resolveDevicePath, except
// that the last component may be a link to a built program: one that leads to a regular file in
// the folder of the running program's own executable or in the library folder beside it
// ("../lib"). Any other link is refused with ERROR_ACCESS_DENIED (ERROR_FILE_NOT_FOUND when it
// leads nowhere).
std::optional<std::filesystem::path> resolveProgramPath(std::u16string_view devicePath,
                                                        DWORD* error = nullptr);

// Opens a device path with open(2) `flags` (O_NOFOLLOW and O_CLOEXEC are added; a new file is
// created for the owner only, 0600), walking from fs/ one folder at a time without following any
// link, so that a link made after resolution cannot lead out either. Returns the descriptor, or -1
// with `error` set: ERROR_PATH_NOT_FOUND (bad path, a folder on the way missing or a link),
// ERROR_FILE_NOT_FOUND (no such file and no O_CREAT), ERROR_ACCESS_DENIED (the file is a link or a
// folder, or permission is refused), ERROR_ALREADY_EXISTS (O_CREAT | O_EXCL and it exists).
int openDevicePath(std::u16string_view devicePath, int flags, DWORD& error);

}  // namespace zep::platform
