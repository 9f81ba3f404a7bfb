// File version information of the device's programs and libraries, read from the version stamp
// each binary carries (platform/version_stamp.h). A binary may carry the project's default stamp
// and its own; its own wins.
#pragma once

#include <string_view>

#include "platform/win_types.h"

using UINT = unsigned int;

// The fixed part of the version information ("\" block).
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;  // high word: first part, low word: second part
  DWORD dwFileVersionLS;  // high word: third part, low word: fourth part
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;  // 1 program, 2 library
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;

// Size of the version information of the file at device path `fileName` (bare names are taken
// from \Windows); `handle` (may be null) is set to 0. 0 with ERROR_FILE_NOT_FOUND for a missing
// file (ERROR_INVALID_PARAMETER for a null name), ERROR_RESOURCE_TYPE_NOT_FOUND for a file that
// carries no stamp.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);

// Reads the version information into `data` (`size` bytes, at least what
// GetFileVersionInfoSizeW reported). FALSE with the errors of GetFileVersionInfoSizeW,
// ERROR_INVALID_PARAMETER for null data, ERROR_INSUFFICIENT_BUFFER for a smaller size.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, void* data);

// Finds a value in version information read by GetFileVersionInfoW: "\" gives the
// VS_FIXEDFILEINFO; "\VarFileInfo\Translation" the language and code page word (0x04B00409);
// "\StringFileInfo\040904B0\NAME" (case-insensitive) the texts FileVersion, ProductVersion,
// FileDescription, ProductName, CompanyName (length in characters with the NUL). `*buffer` points
// into `block`. FALSE for an unknown name or null arguments.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length);

namespace zep::platform {

// The address of export `name` of the core library `module` ("COREDLL.DLL", any case) as a
// run-time lookup finds it, for the three version calls above. Null with ERROR_MOD_NOT_FOUND for
// another module and ERROR_PROC_NOT_FOUND for another name.
void* coreLibraryExport(std::string_view module, std::string_view name);

}  // namespace zep::platform
