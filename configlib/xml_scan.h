// Byte classes and the scanners of the XML reader: one table lookup per byte, sixteen bytes a
// step where SSE2 is there. Internal to the reader (decoding, parser, document type declarations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zep::config::xml {

// Byte classes of the platform runtime (single bytes, "C" locale).
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool isNameStart(unsigned char c) { return isAlpha(c) || c == '_' || c == ':' || c >= 0x80; }

// Byte classes for the scanners, one table lookup per byte.
enum : uint8_t {
  kSpaceClass = 1,    // white space
  kTagNameEnd = 2,    // ends a start-tag name: NUL, white space, '/', '>'
  kAttrNameEnd = 4,   // ends an attribute name: NUL, white space, '=', '/', '>'
  kEndNameEnd = 8,    // ends an end-tag name: NUL, white space, '>'
  kTextStop = 16,     // character data: '<' or a byte that decoding changes ('&', CR)
  kAttrSpecial = 32,  // a byte that attribute decoding changes: '&', white space but ' '
};
struct ClassTable {
  uint8_t c[256] = {};
  constexpr ClassTable() {
    for (int i = 0; i < 256; ++i) {
      const bool space = i == ' ' || (i >= '\t' && i <= '\r');
      uint8_t v = 0;
      if (space) v |= kSpaceClass | kTagNameEnd | kAttrNameEnd | kEndNameEnd;
      if (i == 0 || i == '>') v |= kTagNameEnd | kAttrNameEnd | kEndNameEnd;
      if (i == '/') v |= kTagNameEnd | kAttrNameEnd;
      if (i == '=') v |= kAttrNameEnd;
      if (i == '<' || i == '&' || i == '\r') v |= kTextStop;
      if (i == '&' || (space && i != ' ')) v |= kAttrSpecial;
      c[i] = v;
    }
  }
};
constexpr ClassTable kClass;
inline bool hasClass(char ch, uint8_t bits) {
  return kClass.c[static_cast<unsigned char>(ch)] & bits;
}

inline char* skipSpace(char* p) {
  while (isSpace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// First byte in [p, end) that is '<', '&' or CR; end when there is none. Sixteen bytes a step
// where SSE2 is there.
inline char* findTextStop(char* p, char* end) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                             _mm_cmpeq_epi8(v, cr));
    if (int bits = _mm_movemask_epi8(m)) return p + __builtin_ctz(static_cast<unsigned>(bits));
    p += 16;
  }
#endif
  while (p < end && !hasClass(*p, kTextStop)) ++p;
  return p;
}

// First byte at or after p that ends a name: NUL, white space, '>', `extra`, and '/' when
// `slash` (names end at NUL, so the scan always stops). `cls` is the same set as a byte class.
template <bool slash>
inline char* findNameEnd(char* p, const char* end, uint8_t cls, char extra) {
#if defined(__SSE2__)
  const __m128i sp = _mm_set1_epi8(' '), sl = _mm_set1_epi8(slash ? '/' : '>'),
                gt = _mm_set1_epi8('>'), ex = _mm_set1_epi8(extra), zero = _mm_setzero_si128(),
                tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // TAB to CR: v - TAB, wrapping, is at most 4.
    __m128i w = _mm_sub_epi8(v, tab);
    __m128i m = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, sl)),
        _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, ex)),
            _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(_mm_min_epu8(w, four), w))));
    if (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m))) return p + __builtin_ctz(bits);
    p += 16;
  }
#else
  (void)end;
  (void)extra;
#endif
  while (!hasClass(*p, cls)) ++p;
  return p;
}

// True when the NUL-terminated a equals b[0, n). a lies before b in the same text, and the text
// is readable up to `limit` (exclusive).
inline bool sameSpan(const char* a, const char* b, size_t n, const char* limit) {
  uint64_t x, y;
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    if (x != y) return false;
    return a[n] == '\0';
  }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (n > 0 && b + 8 <= limit) {
    // Both short names in one load each, the bytes behind them masked off.
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return ((x ^ y) & ((uint64_t{1} << (8 * n)) - 1)) == 0 && a[n] == '\0';
  }
#else
  (void)limit;
#endif
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return a[n] == '\0';
}

// First byte in [p, end) that is the quote q or a byte attribute decoding changes; end if none.
inline char* findAttrStop(char* p, char* end, char q) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(q), amp = _mm_set1_epi8('&'), low = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes up to CR are candidates; the table decides.
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, amp)),
                             _mm_cmpeq_epi8(_mm_max_epu8(v, low), low));
    for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m)); bits; bits &= bits - 1) {
      char* x = p + __builtin_ctz(bits);
      if (*x == q || hasClass(*x, kAttrSpecial)) return x;
    }
    p += 16;
  }
#endif
  while (p < end && *p != q && !hasClass(*p, kAttrSpecial)) ++p;
  return p;
}

// Line feeds in [from, to), eight bytes a step.
inline size_t countLf(const char* from, const char* to) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  size_t n = 0;
  const char* p = from;
  while (to - p >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    v ^= kOnes * '\n';
    // High bit of each byte that is zero now, i.e. was a line feed.
    uint64_t zero = ~(((v & kLow7) + kLow7) | v) & ~kLow7;
    n += static_cast<size_t>(((zero >> 7) * kOnes) >> 56);
    p += 8;
  }
  for (; p < to; ++p) n += (*p == '\n');
  return n;
}

// Name comparison; most names differ in their first byte.
// Names are short: a byte loop beats a call.
inline bool sameName(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

inline bool startsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace zep::config::xml
