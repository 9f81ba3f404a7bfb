// Text conversions at the platform boundary.
#pragma once

#include <string>
#include <string_view>

namespace zep::platform {

// Widens 8-bit text byte by byte: each byte becomes one UTF-16 unit of the same value.
std::u16string widen8(std::string_view text);

// Narrows UTF-16 text unit by unit to the low byte of each unit.
std::string narrow8(std::u16string_view text);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string toUtf8(std::u16string_view text);

// UTF-8 to UTF-16 (malformed sequences become U+FFFD).
std::u16string toUtf16(std::string_view text);

// Case folding used for names (registry keys and values, device paths): ASCII and Latin-1
// letters fold to lower case, everything else is kept.
char16_t foldCase(char16_t c);
std::u16string foldCase(std::u16string_view text);

// Length of a NUL-terminated UTF-16 string (0 for null).
size_t wideLength(const char16_t* text);

}  // namespace zep::platform
