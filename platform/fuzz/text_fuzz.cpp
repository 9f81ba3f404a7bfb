// Fuzz target: the UTF-8 / UTF-16 conversions and the 8-bit and case helpers on arbitrary bytes.
// The bytes are read once as UTF-8 and once as UTF-16 units; every conversion must round-trip
// where the text is well formed and must give well-formed text where it is not.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace {

using zep::platform::foldCase;
using zep::platform::narrow8;
using zep::platform::toUtf16;
using zep::platform::toUtf8;
using zep::platform::widen8;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// True when every surrogate of `text` is one half of a pair.
bool wellFormed(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      ++i;
    } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
      return false;
    }
  }
  return true;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As UTF-8: the decoder gives well-formed UTF-16 whose encoding decodes to itself again.
  const std::u16string wide = toUtf16(bytes);
  check(wellFormed(wide));
  const std::string utf8 = toUtf8(wide);
  check(toUtf16(utf8) == wide);
  check(toUtf8(toUtf16(utf8)) == utf8);

  // As UTF-16 units: the encoder replaces lone surrogates only, so well-formed text round-trips.
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::string encoded = toUtf8(units);
  const std::u16string decoded = toUtf16(encoded);
  check(wellFormed(decoded));
  check(toUtf8(decoded) == encoded);
  if (wellFormed(units)) check(decoded == units);

  // 8-bit widening is lossless; folding keeps the length and folds once for good.
  check(narrow8(widen8(bytes)) == bytes);
  const std::u16string folded = foldCase(units);
  check(folded.size() == units.size());
  check(foldCase(folded) == folded);
  check(zep::platform::wideLength(units.c_str()) == std::u16string_view(units.c_str()).size());
  return 0;
}
