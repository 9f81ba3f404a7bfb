/*
 * Appends debug text to the device's run/serial.log, opening and closing the file for each write,
 * and copies it to standard error when ZEP_DEBUG_STDERR asks; debugPrintf and OutputDebugStringW
 * both end in debugWrite.
 */
#include "platform/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/device.h"
#include "platform/text.h"

namespace zep::platform {

void debugWrite(std::string_view text) {
  if (text.empty()) return;
  const auto dir = deviceDir() / "run";
  const auto path = dir / "serial.log";
  // One append per line keeps lines of several processes whole.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // O_CREAT makes no folders, so without run/ the open fails and only standard error can receive
  // the text.
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
  }
  // Unset, empty or "0" all leave standard error alone.
  const char* toStderr = std::getenv("ZEP_DEBUG_STDERR");
  if (toStderr && *toStderr && std::string_view(toStderr) != "0") {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

void debugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures the length; a va_list cannot be walked twice, so it works on a
  // copy.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    // One more byte for vsnprintf's terminator, dropped by the resize below.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    debugWrite(text);
  }
  va_end(args);
}

}  // namespace zep::platform

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  zep::platform::debugWrite(
      zep::platform::toUtf8(std::u16string_view(text, zep::platform::wideLength(text))));
}
