// Kernel debug output: lines go to the device's serial console log run/serial.log (and to
// standard error when ZEP_DEBUG_STDERR is set to a non-empty value other than "0").
#pragma once

#include <string_view>

#include "platform/win_types.h"

namespace zep::platform {

// Appends `text` to the serial console log as it is (callers end lines with "\r\n" or "\n").
// Failures to write are ignored, as on the device.
void debugWrite(std::string_view text);

// printf-style formatting into the serial console log.
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zep::platform

// Writes a wide debug string (narrowed to UTF-8) to the serial console log.
void OutputDebugStringW(LPCWSTR text);
