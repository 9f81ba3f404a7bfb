// XML reader and writer. Parsing is destructive and zero-copy: names, attribute names and most
// values and texts point into the caller's buffer, terminated by NULs written over the markup.
// Only decoding that lengthens a string, and joining character data of one element, copies.
#include "configlib/xml.h"

#include <malloc.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint16_t kDocumentFlag = 0x8000;  // internal: the element is a document
constexpr uint16_t kMarkFlag = 0x4000;      // internal: scratch mark while repairing chains
constexpr uint16_t kInlineAttributes = 0x2000;  // internal: the attribute list shares the chunk
constexpr uint16_t kIndexedGroups = 0x1000;  // internal: the parser indexes this element's groups
constexpr uint16_t kInternalFlags = kDocumentFlag | kMarkFlag | kInlineAttributes | kIndexedGroups;
constexpr int kGroupsSearched = 16;  // more distinct child names than this are indexed

char kEmpty[] = "";
char kCdataMarker[] = " ";
char kOtherMarker[] = "*";
char* kEmptyAttributes[] = {nullptr, kEmpty};
const char* kNoInstructions[] = {nullptr};

// The five predefined entities; their replacements are character references that the decoder
// decodes when it rescans them.
const char* const kPredefined[] = {"lt;", "&#60;", "gt;", "&#62;", "quot;", "&#34;",
                                   "apos;", "&#39;", "amp;", "&#38;"};
constexpr int kPredefinedCount = 5;

// Entity references nest at most this deep; deeper ones are left as written.
constexpr int kMaxEntityDepth = 64;
// Entity expansion may produce at most this much text plus four times the input per document.
constexpr size_t kExpansionBase = size_t{1} << 20;

// Byte classes of the platform runtime (single bytes, "C" locale).
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool isNameStart(unsigned char c) { return isAlpha(c) || c == '_' || c == ':' || c >= 0x80; }

// Byte classes for the scanners, one table lookup per byte.
enum : uint8_t {
  kSpaceClass = 1,     // white space
  kTagNameEnd = 2,     // ends a start-tag name: NUL, white space, '/', '>'
  kAttrNameEnd = 4,    // ends an attribute name: NUL, white space, '=', '/', '>'
  kEndNameEnd = 8,     // ends an end-tag name: NUL, white space, '>'
  kTextStop = 16,      // character data: '<' or a byte that decoding changes ('&', CR)
  kAttrSpecial = 32,   // a byte that attribute decoding changes: '&', white space but ' '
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
inline bool hasClass(char ch, uint8_t bits) { return kClass.c[static_cast<unsigned char>(ch)] & bits; }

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
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)), _mm_cmpeq_epi8(v, cr));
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
  const __m128i sp = _mm_set1_epi8(' '), sl = _mm_set1_epi8(slash ? '/' : '>'), gt = _mm_set1_epi8('>'),
                ex = _mm_set1_epi8(extra), zero = _mm_setzero_si128(), tab = _mm_set1_epi8('\t'),
                four = _mm_set1_epi8(4);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // TAB to CR: v - TAB, wrapping, is at most 4.
    __m128i w = _mm_sub_epi8(v, tab);
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, sl)),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, ex)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, zero),
                                                       _mm_cmpeq_epi8(_mm_min_epu8(w, four), w))));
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
size_t countLf(const char* from, const char* to) {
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

bool isDocument(const XmlNode* n) { return n && (n->flags & kDocumentFlag); }

XmlDocument* documentOf(XmlNode* n) {
  if (!n) return nullptr;
  while (n->parent) n = n->parent;
  return isDocument(n) ? static_cast<XmlDocument*>(n) : nullptr;
}

// ---- Errors -----------------------------------------------------------------------------------

// Records the first error; `at` is the position in the text the message refers to.
void setError(XmlDocument* doc, const char* at, const char* fmt, ...) {
  if (doc->error[0]) return;
  long line = 1 + doc->lineDelta;
  if (doc->textStart && at && at >= doc->textStart && at <= doc->textEnd) {
    line += static_cast<long>(countLf(doc->textStart, at));
  }
  int used = std::snprintf(doc->error, sizeof doc->error, "[error near line %ld]: ", line);
  if (used < 0 || static_cast<size_t>(used) >= sizeof doc->error) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(doc->error + used, sizeof doc->error - static_cast<size_t>(used), fmt, ap);
  va_end(ap);
}

// Writes the NUL that ends a token; a line feed overwritten this way still counts for lines.
inline void terminate(XmlDocument* doc, char* p) {
  if (*p == '\n') ++doc->lineDelta;
  *p = '\0';
}

// ---- Decoding ---------------------------------------------------------------------------------

// Encodes a code point of up to 31 bits as 1 to 6 bytes.
size_t encodeUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  size_t bytes = 2;
  while (bytes < 6 && cp >= (uint32_t{1} << (5 * bytes + 1))) ++bytes;
  for (size_t i = bytes - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>((0xFF00 >> bytes) | cp);
  return bytes;
}

// A character reference "&#123;" or "&#x7B;" at p: its length and code point, or 0.
size_t charReference(const char* p, uint32_t* cp) {
  const char* q = p + 2;
  bool hex = false;
  if (*q == 'x') {
    hex = true;
    ++q;
  }
  uint64_t value = 0;
  const char* digits = q;
  for (;; ++q) {
    unsigned char c = static_cast<unsigned char>(*q);
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
    else break;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (value > 0x7FFFFFFF) return 0;
  }
  if (q == digits || *q != ';' || value == 0) return 0;
  *cp = static_cast<uint32_t>(value);
  return static_cast<size_t>(q + 1 - p);
}

// Which bytes may make the decoder change a string, per mode.
struct SpecialTable {
  bool content[256] = {};
  bool cdata[256] = {};
  bool attribute[256] = {};
  bool entityValue[256] = {};
  SpecialTable() {
    content['&'] = content['\r'] = true;
    cdata['\r'] = true;
    attribute['&'] = attribute['\r'] = true;
    for (int c = 0; c < 256; ++c)
      if (c != ' ' && isSpace(static_cast<unsigned char>(c))) attribute[c] = true;
    entityValue['&'] = entityValue['%'] = entityValue['\r'] = true;
  }
};
const SpecialTable kSpecial;

struct Decoded {
  char* text = nullptr;
  size_t length = 0;
  bool owned = false;  // lies outside the input: malloc'd
  bool ok = true;      // false: out of memory
};

// Decodes the NUL-terminated string s (length n) in place, or into a new buffer when it grows.
// Modes: '&' content, 'c' CDATA, ' ' CDATA/undeclared attribute, '*' other declared attribute,
// '%' entity value. A caller that has already found the first byte the mode changes passes it as
// `first`.
Decoded decode(XmlDocument* doc, char* s, size_t n, char mode, char* first = nullptr) {
  const bool* special = mode == '&'   ? kSpecial.content
                        : mode == 'c' ? kSpecial.cdata
                        : mode == '%' ? kSpecial.entityValue
                                      : kSpecial.attribute;
  const bool attributeMode = mode == ' ' || mode == '*';
  char** table = mode == '%' ? doc->paramEntities : doc->entities;
  const char refChar = mode == '%' ? '%' : '&';

  char* const end = s + n;
  char* r = first ? first : s;
  // Fast path: nothing to change so far. Content and CDATA scan eight bytes at a time for the
  // few bytes that matter ('&', CR).
  if (!first && (mode == '&' || mode == 'c')) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t amp = mode == '&' ? kOnes * '&' : kOnes * '\r';
    while (end - r >= 8) {
      uint64_t v;
      std::memcpy(&v, r, 8);
      uint64_t a = v ^ amp, c = v ^ (kOnes * '\r');
      if (((a - kOnes) & ~a & kHigh) | ((c - kOnes) & ~c & kHigh)) break;
      r += 8;
    }
  }
  if (!first)
    while (r < end && !special[static_cast<unsigned char>(*r)]) ++r;
  Decoded result;
  if (r == end && mode != '*') {
    result.text = s;
    result.length = n;
    return result;
  }

  // From here on the string is rewritten; remember its line feeds for the line numbers.
  char* const changedFrom = r;
  const size_t lfBefore = countLf(changedFrom, end);

  char* out = s;
  size_t w = static_cast<size_t>(r - s);
  size_t cap = n;
  bool heap = false;
  const char* stack[kMaxEntityDepth];
  int depth = 0;

  auto grow = [&](size_t need) -> bool {
    if (!heap) {
      size_t newCap = need + static_cast<size_t>(end - r) + 64;
      if (newCap < 2 * n) newCap = 2 * n;
      char* fresh = static_cast<char*>(std::malloc(newCap + 1));
      if (!fresh) return false;
      std::memcpy(fresh, s, w);
      out = fresh;
      cap = newCap;
      heap = true;
      return true;
    }
    if (need <= cap) return true;
    size_t newCap = cap * 2 > need ? cap * 2 : need;
    char* fresh = static_cast<char*>(std::realloc(out, newCap + 1));
    if (!fresh) return false;
    out = fresh;
    cap = newCap;
    return true;
  };
  // Writes k bytes; in place only while the output stays behind the unread input.
  auto emit = [&](const char* bytes, size_t k, size_t readLimit) -> bool {
    if (!heap && w + k > readLimit) {
      if (!grow(w + k)) return false;
    } else if (heap && w + k > cap) {
      if (!grow(w + k)) return false;
    }
    if (k == 1) out[w] = *bytes;
    else std::memmove(out + w, bytes, k);
    w += k;
    return true;
  };

  bool ok = true;
  while (ok) {
    const char* cur;
    bool fromInput;
    if (depth > 0) {
      cur = stack[depth - 1];
      if (*cur == '\0') {
        --depth;
        continue;
      }
      fromInput = false;
    } else {
      if (r >= end) break;
      // Characters that stay as they are move in one piece.
      char* run = r;
      while (r < end && !special[static_cast<unsigned char>(*r)]) ++r;
      if (r > run) {
        size_t k = static_cast<size_t>(r - run);
        if (heap && w + k > cap && !grow(w + k)) {
          ok = false;
          break;
        }
        std::memmove(out + w, run, k);  // in place the output stays behind the input
        w += k;
        continue;
      }
      cur = r;
      fromInput = true;
    }
    const char c = *cur;
    size_t consumed = 1;
    const size_t inputPos = static_cast<size_t>(r - s);
    uint32_t cp;
    size_t refLength;
    if (c == '\r' && fromInput) {
      if (cur[1] == '\n') consumed = 2;
      const char lf = attributeMode ? ' ' : '\n';  // a line end is white space in attributes
      ok = emit(&lf, 1, inputPos + consumed);
    } else if (c == '&' && mode != 'c' && cur[1] == '#' && (refLength = charReference(cur, &cp))) {
      char bytes[6];
      size_t k = encodeUtf8(cp, bytes);
      consumed = refLength;
      if (!fromInput) {
        if (doc->expansionBudget < k) { ok = emit(cur, 1, inputPos), consumed = 1; goto advance; }
        doc->expansionBudget -= k;
      }
      ok = emit(bytes, k, inputPos + (fromInput ? consumed : 0));
    } else {
      if (c == refChar && mode != 'c' && table && depth < kMaxEntityDepth && doc->expansionBudget > 0) {
        // The five predefined entities head every table; their replacements are character
        // references to one byte, so that byte is written at once (same budget, same result).
        if (fromInput && mode != '%' && table[0] == kPredefined[0]) {
          const char* x = cur + 1;
          char ch = 0;
          size_t len = 0;
          if (x[0] == 'l' && x[1] == 't' && x[2] == ';') ch = '<', len = 3;
          else if (x[0] == 'g' && x[1] == 't' && x[2] == ';') ch = '>', len = 3;
          else if (x[0] == 'a' && x[1] == 'm' && x[2] == 'p' && x[3] == ';') ch = '&', len = 4;
          else if (x[0] == 'q' && x[1] == 'u' && x[2] == 'o' && x[3] == 't' && x[4] == ';') ch = '"', len = 5;
          else if (x[0] == 'a' && x[1] == 'p' && x[2] == 'o' && x[3] == 's' && x[4] == ';') ch = '\'', len = 5;
          if (ch) {
            r += 1 + len;
            --doc->expansionBudget;
            ok = emit(&ch, 1, static_cast<size_t>(r - s));
            goto next;
          }
        }
        for (char** e = table; *e; e += 2) {
          const char* name = *e;
          size_t len = 0;
          while (name[len] && name[len] == cur[1 + len]) ++len;
          if (!name[len]) {
            if (fromInput) r += 1 + len;
            else stack[depth - 1] += 1 + len;
            stack[depth++] = e[1];
            goto next;
          }
        }
      }
      {
        char out1 = (attributeMode && isSpace(static_cast<unsigned char>(c))) ? ' ' : c;
        if (!fromInput) {
          if (doc->expansionBudget == 0) {
            // Budget spent: the rest of this replacement is dropped.
            depth = 0;
            continue;
          }
          --doc->expansionBudget;
        }
        ok = emit(&out1, 1, inputPos + (fromInput ? 1 : 0));
      }
    }
  advance:
    if (fromInput) r += consumed;
    else stack[depth - 1] += consumed;
  next:;
  }

  if (ok && mode == '*') {
    // Leading spaces go, runs of spaces become one, a trailing space goes.
    size_t o = 0;
    bool space = true;
    for (size_t i = 0; i < w; ++i) {
      if (out[i] == ' ') {
        if (!space) out[o++] = ' ';
        space = true;
      } else {
        out[o++] = out[i];
        space = false;
      }
    }
    if (o > 0 && out[o - 1] == ' ') --o;
    w = o;
  }
  if (!ok) {
    if (heap) std::free(out);
    result.ok = false;
    return result;
  }
  out[w] = '\0';
  doc->lineDelta += static_cast<long>(lfBefore) - static_cast<long>(countLf(changedFrom, end));
  result.text = out;
  result.length = w;
  result.owned = heap;
  return result;
}

// ---- Nodes ------------------------------------------------------------------------------------

// Parsed elements are carved out of shared chunks; a chunk is freed with the last element in it,
// so elements cut out of a tree stay valid after the document is freed.
struct Chunk {
  size_t live;
  size_t used;
  size_t capacity;
  size_t mapped;  // bytes mapped for it (0: from malloc)
};
constexpr size_t kChunkSize = 64 * 1024;
// Large documents: after this many chunks, the next ones are 2 MB regions of their own, aligned so
// that the kernel can back each with one huge page; faulting in many megabytes page by page
// would otherwise cost more than the parsing.
constexpr size_t kSmallChunks = 4;
constexpr size_t kMappedChunkSize = 2 * 1024 * 1024;
constexpr size_t kAlign = alignof(std::max_align_t);

inline size_t alignUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

#if defined(__linux__)
// A kMappedChunkSize region aligned to its size, or null.
void* mapAlignedRegion() {
  const size_t size = kMappedChunkSize;
  void* wide = ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (wide == MAP_FAILED) return nullptr;
  const uintptr_t a = reinterpret_cast<uintptr_t>(wide);
  const uintptr_t aligned = (a + size - 1) & ~(uintptr_t{size} - 1);
  if (aligned > a) ::munmap(wide, aligned - a);
  if (aligned + size < a + 2 * size) ::munmap(reinterpret_cast<void*>(aligned + size), a + 2 * size - aligned - size);
  void* region = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  ::madvise(region, size, MADV_HUGEPAGE);
#endif
  return region;
}
#endif

Chunk* newChunk(size_t need, bool large) {
  Chunk* c = nullptr;
  size_t capacity = need > kChunkSize ? need : kChunkSize;
#if defined(__linux__)
  if (large && need <= kMappedChunkSize - alignUp(sizeof(Chunk))) {
    if (void* region = mapAlignedRegion()) {
      c = static_cast<Chunk*>(region);
      c->mapped = kMappedChunkSize;
      capacity = kMappedChunkSize - alignUp(sizeof(Chunk));
    }
  }
#else
  (void)large;
#endif
  if (!c) {
    c = static_cast<Chunk*>(std::malloc(alignUp(sizeof(Chunk)) + capacity));
    if (!c) return nullptr;
    c->mapped = 0;
  }
  c->live = 0;
  c->used = 0;
  c->capacity = capacity;
  return c;
}

void releaseChunk(Chunk* c) {
#if defined(__linux__)
  if (c->mapped) {
    ::munmap(c, c->mapped);
    return;
  }
#endif
  std::free(c);
}

void releaseNode(XmlNode* n) {
  if (auto* c = static_cast<Chunk*>(n->chunk)) {
    if (--c->live == 0) releaseChunk(c);
  } else {
    std::free(n);
  }
}

XmlNode* newNode(const char* name) {
  auto* n = static_cast<XmlNode*>(std::calloc(1, sizeof(XmlNode)));
  if (!n) return nullptr;
  n->name = const_cast<char*>(name);
  n->attributes = kEmptyAttributes;
  n->text = kEmpty;
  return n;
}

size_t attributeCount(char** attrs) {
  size_t n = 0;
  while (attrs[2 * n]) ++n;
  return n;
}

char* attributeFlags(char** attrs, size_t count) { return attrs[2 * count + 1]; }

// One block holds the pairs, the null, the flags pointer and the flags string.
char** newAttributeList(size_t count) {
  size_t pointers = 2 * count + 2;
  auto* list = static_cast<char**>(std::malloc(pointers * sizeof(char*) + count + 1));
  if (!list) return nullptr;
  char* flags = reinterpret_cast<char*>(list + pointers);
  list[2 * count] = nullptr;
  list[2 * count + 1] = flags;
  flags[count] = '\0';
  return list;
}

// Frees an attribute list block unless it lives inside the element's chunk.
void dropAttributeBlock(XmlNode* n, char** attrs) {
  if (attrs == kEmptyAttributes) return;
  if (n->flags & kInlineAttributes) n->flags &= static_cast<uint16_t>(~kInlineAttributes);
  else std::free(attrs);
}

void freeAttributes(XmlNode* n) {
  char** attrs = n->attributes;
  if (attrs == kEmptyAttributes || !attrs) return;
  size_t count = attributeCount(attrs);
  const char* flags = attributeFlags(attrs, count);
  for (size_t i = 0; i < count; ++i) {
    if (flags[i] & kXmlNameOwned) std::free(attrs[2 * i]);
    if (flags[i] & kXmlTextOwned) std::free(attrs[2 * i + 1]);
  }
  dropAttributeBlock(n, attrs);
  n->attributes = kEmptyAttributes;
}

// Rebuilds the name-group chain of `parent`: the marked elements in document order.
void relinkGroups(XmlNode* parent) {
  XmlNode* prev = nullptr;
  for (XmlNode* c = parent->firstChild; c; c = c->nextOrdered) {
    if (!(c->flags & kMarkFlag)) continue;
    c->flags &= ~kMarkFlag;
    if (prev) prev->nextGroup = c;
    prev = c;
  }
  if (prev) prev->nextGroup = nullptr;
  parent->groupTail = prev;
}

// Places a new group head in the name-group chain after every head whose offset is <= its own
// (which is its place in document order).
void chainInsert(XmlNode* parent, XmlNode* start, XmlNode* node, XmlNode** newStart) {
  XmlNode* tail = parent->groupTail;
  if (start && tail && tail->offset <= node->offset) {  // appending, as the parser does
    tail->nextGroup = node;
    node->nextGroup = nullptr;
    parent->groupTail = node;
    *newStart = start;
    return;
  }
  XmlNode* prev = nullptr;
  for (XmlNode* g = start; g && g->offset <= node->offset; g = g->nextGroup) prev = g;
  if (prev) {
    node->nextGroup = prev->nextGroup;
    prev->nextGroup = node;
    *newStart = start;
  } else {
    node->nextGroup = start;
    *newStart = node;
  }
  if (!node->nextGroup) parent->groupTail = node;
}

void chainRemove(XmlNode* parent, XmlNode* start, XmlNode* node, XmlNode** newStart) {
  if (start == node) {
    *newStart = node->nextGroup;
  } else {
    *newStart = start;
    for (XmlNode* g = start; g; g = g->nextGroup)
      if (g->nextGroup == node) {
        g->nextGroup = node->nextGroup;
        break;
      }
  }
  node->nextGroup = nullptr;
  if (parent->groupTail == node) {
    parent->groupTail = nullptr;
    for (XmlNode* g = *newStart; g; g = g->nextGroup) parent->groupTail = g;
  }
}

// Inserts `node` under `parent` at text offset `off`. `searched` says that `knownHead` is the
// first element of the node's name already (null: none yet).
void insertChild(XmlNode* parent, XmlNode* node, size_t off, bool searched = false, XmlNode* knownHead = nullptr) {
  node->offset = off;
  node->parent = parent;
  XmlNode* start = parent->firstChild;  // the name-group chain starts at the first child

  // Name groups.
  XmlNode* head = nullptr;
  if (searched) {
    head = knownHead;
  } else if (parent->lastGroup && sameName(parent->lastGroup->name, node->name)) {
    head = parent->lastGroup;
  } else {
    for (XmlNode* g = start; g; g = g->nextGroup)
      if (sameName(g->name, node->name)) {
        head = g;
        break;
      }
  }
  if (head && off < head->offset) {
    // The new element becomes the first of its name.
    chainRemove(parent, start, head, &start);
    node->nextSame = head;
    node->lastSame = head->lastSame;
    head->lastSame = nullptr;
    chainInsert(parent, start, node, &start);
    parent->lastGroup = node;
  } else if (head) {
    XmlNode* last = head->lastSame;
    if (last->offset <= off) {
      last->nextSame = node;
      head->lastSame = node;
    } else {
      XmlNode* c = head;
      while (c->nextSame && c->nextSame->offset <= off) c = c->nextSame;
      node->nextSame = c->nextSame;
      c->nextSame = node;
    }
    parent->lastGroup = head;
  } else {
    node->lastSame = node;
    chainInsert(parent, start, node, &start);
    parent->lastGroup = node;
  }

  // Document order: after every child whose offset is <= off.
  if (!parent->firstChild) {
    parent->firstChild = parent->lastChild = node;
  } else if (parent->lastChild->offset <= off) {
    parent->lastChild->nextOrdered = node;
    parent->lastChild = node;
  } else if (parent->firstChild->offset > off) {
    node->nextOrdered = parent->firstChild;
    parent->firstChild = node;
  } else {
    XmlNode* c = parent->firstChild;
    while (c->nextOrdered && c->nextOrdered->offset <= off) c = c->nextOrdered;
    node->nextOrdered = c->nextOrdered;
    c->nextOrdered = node;
  }
  (void)start;  // equals parent->firstChild: both are the first child in document order
}

// Frees what one element owns (not its children).
void freeOwnData(XmlNode* n) {
  freeAttributes(n);
  if ((n->flags & kXmlTextOwned) && n->text != kEmpty) std::free(n->text);
  if (n->flags & kXmlNameOwned) std::free(n->name);
}

bool insideText(const XmlDocument* doc, const char* p) {
  return doc->textStart && p >= doc->textStart && p <= doc->textEnd;
}

void freeEntityTable(XmlDocument* doc, char** table, int keep) {
  if (!table) return;
  int i = 0;
  for (char** e = table; *e; e += 2, ++i) {
    if (i < keep) continue;
    std::free(e[0]);  // declared names are always copies
    if (!insideText(doc, e[1])) std::free(e[1]);
  }
  std::free(table);
}

void freeDocumentTables(XmlDocument* doc) {
  freeEntityTable(doc, doc->entities, kPredefinedCount);
  freeEntityTable(doc, doc->paramEntities, 0);
  if (doc->attributeDefaults) {
    for (char*** entry = doc->attributeDefaults; *entry; ++entry) {
      for (char** t = *entry + 1; *t; t += 3)
        if (t[1] && !insideText(doc, t[1])) std::free(t[1]);
      std::free(*entry);
    }
    std::free(doc->attributeDefaults);
  }
  if (doc->instructions) {
    for (char*** entry = doc->instructions; *entry; ++entry) {
      char** list = *entry;
      size_t k = 1;
      while (list[k]) ++k;
      std::free(list[k + 1]);  // markers
      std::free(list);
    }
    std::free(doc->instructions);
  }
  if (doc->inputLength == -1) std::free(doc->input);
  std::free(doc->converted);
}

// Frees a detached element and everything below it, without recursion.
void freeTree(XmlNode* root) {
  XmlNode* n = root;
  while (n) {
    if (n->firstChild) {
      XmlNode* c = n->firstChild;
      n->firstChild = nullptr;
      n = c;
      continue;
    }
    XmlNode* next = (n == root) ? nullptr : (n->nextOrdered ? n->nextOrdered : n->parent);
    if (isDocument(n)) freeDocumentTables(static_cast<XmlDocument*>(n));
    freeOwnData(n);
    releaseNode(n);
    n = next;
  }
}

XmlDocument* newDocument() {
  auto* doc = static_cast<XmlDocument*>(std::calloc(1, sizeof(XmlDocument)));
  if (!doc) return nullptr;
  doc->attributes = kEmptyAttributes;
  doc->text = kEmpty;
  doc->flags = kDocumentFlag;
  doc->current = doc;
  doc->entities = static_cast<char**>(std::malloc((2 * kPredefinedCount + 1) * sizeof(char*)));
  if (!doc->entities) {
    std::free(doc);
    return nullptr;
  }
  for (int i = 0; i < 2 * kPredefinedCount; ++i) doc->entities[i] = const_cast<char*>(kPredefined[i]);
  doc->entities[2 * kPredefinedCount] = nullptr;
  doc->expansionBudget = kExpansionBase;
  return doc;
}

// ---- Parsing ----------------------------------------------------------------------------------

// A slot of the parser's index of name groups: the first child called so under `parent`.
struct GroupSlot {
  XmlNode* parent;
  XmlNode* head;
  uint64_t key;
  uint64_t generation;  // the slot is in use when it equals the parser's generation
};
// Each thread keeps one index table of at most this many slots for its next parse.
constexpr size_t kKeptGroupSlots = 1024;
struct GroupTable {
  GroupSlot* slots = nullptr;
  size_t mask = 0;
  uint64_t generation = 0;
  GroupTable() = default;
  GroupTable(const GroupTable&) = delete;
  GroupTable& operator=(const GroupTable&) = delete;
  ~GroupTable() { std::free(slots); }
};
thread_local GroupTable tGroups;

struct Parser {
  XmlDocument* doc;
  char* end;     // the NUL that ends the text
  bool lastGt;   // the overwritten last character was '>'
  Chunk* chunk = nullptr;  // where new elements are carved from
  size_t chunksMade = 0;

  // First element of each name under each parent, by hash, so that wide elements with many
  // distinct child names are not searched name by name.
  GroupSlot* slots = nullptr;
  size_t slotMask = 0, slotsUsed = 0;
  uint64_t generation = 1;
  size_t indexedOpen = 0;     // open elements whose groups are indexed
  bool groupsBroken = false;  // out of memory: fall back to searching

  // The index table is borrowed from the thread and handed back (emptied by a new generation),
  // so parsing a document does not allocate and clear it again.
  Parser(XmlDocument* d) : doc(d), end(nullptr), lastGt(false) {
    slots = tGroups.slots;
    slotMask = tGroups.mask;
    generation = ++tGroups.generation;
    tGroups.slots = nullptr;
  }
  ~Parser() {
    if (slots && slotMask + 1 <= kKeptGroupSlots) {
      std::free(tGroups.slots);
      tGroups.slots = slots;
      tGroups.mask = slotMask;
    } else {
      std::free(slots);
    }
    tGroups.generation = generation;
    std::free(pending);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Hash of (parent, name) from the name's length and its first and last eight bytes.
  uint64_t groupKey(const XmlNode* parent, const char* name, size_t length) const {
    uint64_t h;
    if (length >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, name, 8);
      std::memcpy(&tail, name + length - 8, 8);
      h = head ^ ((tail << 29) | (tail >> 35)) * 0xC2B2AE3D27D4EB4Full;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    } else if (name + 8 <= end + 1 && name >= doc->textStart) {
      // A short name inside the text: one load, the bytes behind the name masked off.
      std::memcpy(&h, name, 8);
      h &= (uint64_t{1} << (8 * length)) - 1;
#endif
    } else {
      h = 0;
      for (size_t i = 0; i < length; ++i) h |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    }
    h ^= length * 0x165667B19E3779F9ull;
    h ^= reinterpret_cast<uintptr_t>(parent) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
  }
  XmlNode* findGroup(const XmlNode* parent, const char* name, uint64_t key) const {
    if (!slots) return nullptr;
    for (size_t i = key & slotMask;; i = (i + 1) & slotMask) {
      const GroupSlot& g = slots[i];
      if (g.generation != generation) return nullptr;
      if (g.key == key && g.parent == parent && sameName(g.head->name, name)) return g.head;
    }
  }
  bool addGroup(XmlNode* parent, XmlNode* head, uint64_t key) {
    if (2 * (slotsUsed + 1) > slotMask + 1 || !slots) {
      // Entries of closed elements are dropped; the table grows only for the open ones.
      size_t live = 0;
      for (size_t i = 0; slots && i <= slotMask; ++i)
        if (slots[i].generation == generation && (slots[i].parent->flags & kIndexedGroups)) ++live;
      size_t capacity = slots ? slotMask + 1 : 128;
      while (2 * (live + 1) > capacity / 2) capacity *= 2;
      auto* fresh = static_cast<GroupSlot*>(std::calloc(capacity, sizeof(GroupSlot)));
      if (!fresh) return false;
      for (size_t i = 0; slots && i <= slotMask; ++i) {
        if (slots[i].generation != generation || !(slots[i].parent->flags & kIndexedGroups)) continue;
        size_t j = slots[i].key & (capacity - 1);
        while (fresh[j].generation == generation) j = (j + 1) & (capacity - 1);
        fresh[j] = slots[i];
      }
      std::free(slots);
      slots = fresh;
      slotMask = capacity - 1;
      slotsUsed = live;
    }
    size_t i = key & slotMask;
    while (slots[i].generation == generation) i = (i + 1) & slotMask;
    slots[i] = {parent, head, key, generation};
    ++slotsUsed;
    return true;
  }
  // An indexed element closes: when it was the last open one, the whole index empties at once.
  void closeIndexed() {
    if (--indexedOpen == 0) {
      ++generation;
      slotsUsed = 0;
    }
  }

  // insertChild for a fresh element that goes behind every child (offsets only grow while
  // parsing): the three chains are appended to directly. `head` is the first element of its
  // name, null when there is none yet.
  static void appendChild(XmlNode* parent, XmlNode* node, size_t off, XmlNode* head) {
    XmlNode* last = parent->lastChild;
    XmlNode* tail = parent->groupTail;
    if (!parent->firstChild || !last || last->offset > off || !tail || tail->offset > off ||
        (head && head->lastSame->offset > off)) {
      insertChild(parent, node, off, true, head);
      return;
    }
    node->offset = off;
    node->parent = parent;
    if (head) {
      head->lastSame->nextSame = node;
      head->lastSame = node;
      parent->lastGroup = head;
    } else {
      node->lastSame = node;
      tail->nextGroup = node;
      parent->groupTail = node;
      parent->lastGroup = node;
    }
    last->nextOrdered = node;
    parent->lastChild = node;
  }

  // Inserts a parsed element under the open one, at the end of its text.
  void attach(XmlNode* node, size_t nameLength) {
    XmlNode* parent = doc->current;
    const size_t off = parent->textLength;
    if (parent->lastGroup && sameName(parent->lastGroup->name, node->name)) {
      appendChild(parent, node, off, parent->lastGroup);
      return;
    }
    if (groupsBroken) {
      insertChild(parent, node, off);
      return;
    }
    if (!(parent->flags & kIndexedGroups)) {
      // Few names: search them; many: index all heads once and use the index from then on.
      int seen = 0;
      XmlNode* g = parent->firstChild;
      for (; g && seen < kGroupsSearched; g = g->nextGroup, ++seen)
        if (sameName(g->name, node->name)) break;
      if (!g || seen < kGroupsSearched) {
        appendChild(parent, node, off, g);
        return;
      }
      parent->flags |= kIndexedGroups;
      ++indexedOpen;
      for (g = parent->firstChild; g; g = g->nextGroup)
        if (!addGroup(parent, g, groupKey(parent, g->name, std::strlen(g->name)))) {
          parent->flags &= static_cast<uint16_t>(~kIndexedGroups);
          closeIndexed();
          groupsBroken = true;
          insertChild(parent, node, off);
          return;
        }
    }
    const uint64_t key = groupKey(parent, node->name, nameLength);
    XmlNode* head = findGroup(parent, node->name, key);
    appendChild(parent, node, off, head);
    if (!head && !addGroup(parent, node, key)) groupsBroken = true;
  }

  // A new element with room for `count` attributes behind it (attributes set up when count > 0).
  XmlNode* allocNode(const char* name, size_t count) {
    size_t listBytes = count ? (2 * count + 2) * sizeof(char*) + count + 1 : 0;
    size_t need = alignUp(sizeof(XmlNode) + listBytes);
    if (!chunk || chunk->capacity - chunk->used < need) {
      Chunk* fresh = newChunk(need, chunksMade >= kSmallChunks);
      if (!fresh) return nullptr;
      ++chunksMade;
      chunk = fresh;
    }
    auto* base = reinterpret_cast<char*>(chunk) + alignUp(sizeof(Chunk)) + chunk->used;
    chunk->used += need;
    ++chunk->live;
    auto* n = reinterpret_cast<XmlNode*>(base);
    // Field by field: cheaper than a string store on memory the cache has not seen yet.
    n->nextSame = n->nextGroup = n->nextOrdered = n->firstChild = n->parent = nullptr;
    n->lastChild = n->lastSame = n->lastGroup = n->groupTail = nullptr;
    n->offset = 0;
    n->textLength = 0;
    n->flags = 0;
    n->name = const_cast<char*>(name);
    n->text = kEmpty;
    n->chunk = chunk;
    n->attributes = kEmptyAttributes;
    if (count) {
      auto** list = reinterpret_cast<char**>(base + sizeof(XmlNode));
      char* flags = reinterpret_cast<char*>(list + 2 * count + 2);
      list[2 * count] = nullptr;
      list[2 * count + 1] = flags;
      flags[count] = '\0';
      n->attributes = list;
      n->flags = kInlineAttributes;
    }
    return n;
  }

  // The character at p, with the overwritten final '>' restored.
  bool isGt(const char* p) const { return *p == '>' || (p == end && lastGt); }
  bool failed() const { return doc->error[0] != '\0'; }
  void outOfMemory(const char* at) { setError(doc, at, "out of memory"); }

  // Character data joined to earlier text of an element waits here until the element closes, so
  // each element's text is copied once, into a block of the final size. The segments of the open
  // elements lie in nesting order: the innermost element's are on top.
  struct Pending {
    XmlNode* node;
    char* text;
    size_t length;
    bool owned;
  };
  Pending* pending = nullptr;
  size_t pendingCount = 0, pendingCapacity = 0;

  // Appends decoded character data to the element that is open (see `pending`).
  void appendText(XmlNode* node, const Decoded& data) {
    if (!node || !node->name || data.length == 0) {
      if (data.owned) std::free(data.text);
      return;
    }
    if (node->textLength == 0) {
      if ((node->flags & kXmlTextOwned) && node->text != kEmpty) std::free(node->text);
      node->text = data.text;
      node->textLength = data.length;
      if (data.owned) node->flags |= kXmlTextOwned;
      else node->flags &= ~kXmlTextOwned;
      return;
    }
    if (pendingCount == pendingCapacity) {
      size_t capacity = pendingCapacity ? 2 * pendingCapacity : 64;
      auto* grown = static_cast<Pending*>(std::realloc(pending, capacity * sizeof(Pending)));
      if (!grown) {
        if (data.owned) std::free(data.text);
        outOfMemory(end);
        return;
      }
      pending = grown;
      pendingCapacity = capacity;
    }
    pending[pendingCount++] = {node, data.text, data.length, data.owned};
    node->textLength += data.length;
    // The segments above the node's first one are all its own (its children have closed), so
    // this tells that it has many: join them now, into a block with room to grow.
    constexpr size_t kMaxWaiting = 64;
    if (pendingCount >= kMaxWaiting && pending[pendingCount - kMaxWaiting].node == node) joinText(node, true);
  }

  // Joins the waiting segments of `node` to its text; `more` leaves room for text still to come.
  void joinText(XmlNode* node, bool more = false) {
    size_t k = pendingCount, waiting = 0;
    while (k > 0 && pending[k - 1].node == node) waiting += pending[--k].length;
    if (k == pendingCount) return;
    const size_t base = node->textLength - waiting;
    const size_t need = node->textLength + 1;
    const size_t capacity = more ? 2 * need : need;
    char* text;
    if (node->flags & kXmlTextOwned) {
      text = node->text;
      if (malloc_usable_size(text) < need) text = static_cast<char*>(std::realloc(text, capacity));
    } else {
      text = static_cast<char*>(std::malloc(capacity));
      if (text) std::memcpy(text, node->text, base);
    }
    size_t w = base;
    for (size_t i = k; i < pendingCount; ++i) {
      const Pending& g = pending[i];
      if (text) {
        std::memcpy(text + w, g.text, g.length);
        w += g.length;
      }
      if (g.owned) std::free(g.text);
    }
    pendingCount = k;
    if (!text) {
      node->textLength = base;
      outOfMemory(end);
      return;
    }
    text[w] = '\0';
    node->text = text;
    node->flags |= kXmlTextOwned;
  }

  // Joins every text still waiting (the parse ended with elements open).
  void joinAll() {
    while (pendingCount) joinText(pending[pendingCount - 1].node);
  }

  // The ATTLIST entry of an element name, or null.
  char** defaultsOf(const char* element) const {
    if (!doc->attributeDefaults) return nullptr;
    for (char*** e = doc->attributeDefaults; *e; ++e)
      if (std::strcmp((*e)[0], element) == 0) return *e;
    return nullptr;
  }

  static char markerOf(char** defaults, const char* attribute) {
    if (!defaults) return ' ';
    for (char** t = defaults + 1; *t; t += 3)
      if (std::strcmp(t[0], attribute) == 0) return t[2][0];
    return ' ';
  }

  char* parseStartTag(char* lt);
  char* parseEndTag(char* lt);
  void processInstruction(char* s, const char* at);
  bool processSubset(char* s);
  bool declareEntity(char*& x, const char* at);
  bool declareAttlist(char*& x, const char* at);
  void parseText(char* s, size_t n);
  void parse(char* s, size_t n) {
    parseText(s, n);
    joinAll();
  }
};

char* Parser::parseStartTag(char* lt) {
  if (!doc->current) {
    setError(doc, lt, "markup outside of root element");
    return nullptr;
  }
  char* name = lt + 1;
  char* t = name;
  t = findNameEnd<true>(t, end, kTagNameEnd, '>');
  const size_t nameLength = static_cast<size_t>(t - name);
  // `c` is the character at t as it was before a NUL was written there.
  char c = *t;
  if (c) terminate(doc, t);
  if (isSpace(static_cast<unsigned char>(c))) {
    t = skipSpace(t + 1);
    c = *t;
  }

  // Attributes.
  char** defaults = nullptr;
  bool defaultsLooked = false;
  char* local[32];
  char** pairs = local;
  size_t capacity = 16, count = 0;
  char* owned = nullptr;  // bit per attribute: value copied by decoding
  char localOwned[16];
  owned = localOwned;
  bool ok = true;
  while (c && c != '/' && c != '>') {
    char* an = t;
    t = findNameEnd<true>(t, end, kAttrNameEnd, '=');
    char ac = *t;
    char* value = kEmpty;
    bool valueOwned = false;
    if (ac) terminate(doc, t);
    if (ac == '=' || isSpace(static_cast<unsigned char>(ac))) {
      ++t;
      while (isSpace(static_cast<unsigned char>(*t)) || *t == '=') ++t;
      char q = *t;
      if (q == '"' || q == '\'') {
        char* v = t + 1;
        // One scan finds the closing quote or else the first byte decoding would change.
        char* close = findAttrStop(v, end, q);
        char* special = nullptr;
        if (close < end && *close != q) {
          special = close;
          close = static_cast<char*>(std::memchr(close, q, static_cast<size_t>(end - close)));
        }
        if (!close || close == end) {
          setError(doc, t, "missing %c", q);
          ok = false;
          break;
        }
        terminate(doc, close);
        char marker = ' ';
        if (doc->attributeDefaults) {
          if (!defaultsLooked) {
            defaults = defaultsOf(name);
            defaultsLooked = true;
          }
          marker = markerOf(defaults, an);
        }
        if (special || marker != ' ') {
          Decoded d = decode(doc, v, static_cast<size_t>(close - v), marker, special);
          if (!d.ok) {
            outOfMemory(v);
            ok = false;
            break;
          }
          value = d.text;
          valueOwned = d.owned;
        } else {
          value = v;  // nothing to decode
        }
        t = close + 1;
      }
      c = *t;
    } else {
      c = ac;  // '/', '>' or the end
    }
    if (count == capacity) {
      size_t more = capacity * 2;
      char** grown = static_cast<char**>(std::malloc(2 * more * sizeof(char*)));
      char* grownOwned = static_cast<char*>(std::malloc(more));
      if (!grown || !grownOwned) {
        std::free(grown);
        std::free(grownOwned);
        if (valueOwned) std::free(value);
        outOfMemory(an);
        ok = false;
        break;
      }
      std::memcpy(grown, pairs, 2 * count * sizeof(char*));
      std::memcpy(grownOwned, owned, count);
      if (pairs != local) std::free(pairs);
      if (owned != localOwned) std::free(owned);
      pairs = grown;
      owned = grownOwned;
      capacity = more;
    }
    pairs[2 * count] = an;
    pairs[2 * count + 1] = value;
    owned[count] = valueOwned;
    ++count;
    if (isSpace(static_cast<unsigned char>(c))) {
      t = skipSpace(t);
      c = *t;
    }
  }

  bool empty = false;
  char* after = nullptr;
  if (ok) {
    if (c == '/' && isGt(t + 1)) {
      empty = true;
      after = t + 2 > end ? end : t + 2;
    } else if (c == '>' || (t == end && lastGt)) {
      after = t == end ? end : t + 1;
    } else {
      setError(doc, t, "missing >");
      ok = false;
    }
  }

  // The element: the root is the document itself; the others come from the chunk, with their
  // attribute list behind them.
  XmlNode* node = nullptr;
  char** list = kEmptyAttributes;
  if (ok) {
    if (!doc->name) {
      node = doc;
      if (count && !(list = newAttributeList(count))) node = nullptr;
    } else if ((node = allocNode(name, count))) {
      list = node->attributes;
    }
    if (!node) {
      outOfMemory(lt);
      ok = false;
    }
  }
  if (!ok) {
    for (size_t i = 0; i < count; ++i)
      if (owned[i]) std::free(pairs[2 * i + 1]);
  } else if (count) {
    std::memcpy(list, pairs, 2 * count * sizeof(char*));
    char* flags = attributeFlags(list, count);
    for (size_t i = 0; i < count; ++i) flags[i] = owned[i] ? 0x40 : 0x20;
  }
  if (pairs != local) std::free(pairs);
  if (owned != localOwned) std::free(owned);
  if (!ok) return nullptr;

  if (node == doc) doc->name = name;
  else attach(node, nameLength);
  node->attributes = list;
  doc->current = empty ? (node == doc ? nullptr : node->parent) : node;
  return after;
}

char* Parser::parseEndTag(char* lt) {
  char* name = lt + 2;
  char* t = name;
  t = findNameEnd<false>(t, end, kEndNameEnd, '>');
  const size_t nameLength = static_cast<size_t>(t - name);
  char c = *t;
  if (c) terminate(doc, t);
  if (isSpace(static_cast<unsigned char>(c))) {
    t = skipSpace(t + 1);
    c = *t;
  }
  if (!(c == '>' || (t == end && lastGt))) {
    setError(doc, t, "missing >");
    return nullptr;
  }
  XmlNode* cur = doc->current;
  // The open element's name lies before this tag in the same text, so n bytes of it are readable.
  if (!cur || !cur->name || !sameSpan(cur->name, name, nameLength, end + 1)) {
    setError(doc, lt, "unexpected closing tag </%s>", name);
    return nullptr;
  }
  if (cur->flags & kIndexedGroups) {
    cur->flags &= static_cast<uint16_t>(~kIndexedGroups);
    closeIndexed();
  }
  if (pendingCount && pending[pendingCount - 1].node == cur) joinText(cur);
  doc->current = (cur == doc) ? nullptr : cur->parent;
  return t == end ? end : t + 1;
}

void Parser::processInstruction(char* s, const char* at) {
  char* target = s;
  char* t = s;
  while (*t && !isSpace(static_cast<unsigned char>(*t))) ++t;
  if (*t) {
    terminate(doc, t);
    t = skipSpace(t + 1);
  }
  char* instruction = t;
  if (std::strcmp(target, "xml") == 0) {
    char* sa = std::strstr(instruction, "standalone");
    if (sa) {
      sa += 10;
      while (isSpace(static_cast<unsigned char>(*sa)) || *sa == '=' || *sa == '"' || *sa == '\'') ++sa;
      if (std::strncmp(sa, "yes", 3) == 0) doc->standalone = 1;
    }
    return;
  }
  const char marker = doc->name ? '>' : '<';
  size_t entries = 0;
  char*** table = doc->instructions;
  char** entry = nullptr;
  size_t index = 0;
  if (table) {
    for (; table[entries]; ++entries)
      if (!entry && std::strcmp(table[entries][0], target) == 0) {
        entry = table[entries];
        index = entries;
      }
  }
  if (!entry) {
    auto** grown = static_cast<char***>(std::realloc(table, (entries + 2) * sizeof(char**)));
    if (!grown) return outOfMemory(at);
    doc->instructions = table = grown;
    table[entries] = nullptr;
    auto** fresh = static_cast<char**>(std::malloc(3 * sizeof(char*)));
    char* markers = static_cast<char*>(std::malloc(1));
    if (!fresh || !markers) {
      std::free(fresh);
      std::free(markers);
      return outOfMemory(at);
    }
    markers[0] = '\0';
    fresh[0] = target;
    fresh[1] = nullptr;
    fresh[2] = markers;
    table[entries] = fresh;
    table[entries + 1] = nullptr;
    entry = fresh;
    index = entries;
  }
  size_t k = 1;
  while (entry[k]) ++k;  // entry[k] is the null, entry[k+1] the markers
  char* markers = entry[k + 1];
  size_t count = k - 1;
  auto** grown = static_cast<char**>(std::realloc(entry, (k + 3) * sizeof(char*)));
  if (!grown) return outOfMemory(at);
  entry = grown;
  doc->instructions[index] = entry;
  char* moreMarkers = static_cast<char*>(std::realloc(markers, count + 2));
  if (!moreMarkers) {
    entry[k + 1] = markers;
    return outOfMemory(at);
  }
  moreMarkers[count] = marker;
  moreMarkers[count + 1] = '\0';
  entry[k] = instruction;
  entry[k + 1] = nullptr;
  entry[k + 2] = moreMarkers;
}

// True when `value` refers, directly or through declared entities of `table`, to `name`.
bool refersTo(const char* value, const char* name, char** table, char refChar) {
  size_t count = 0;
  for (char** e = table; e && *e; e += 2) ++count;
  bool* seen = static_cast<bool*>(std::calloc(count + 1, 1));
  const char** work = static_cast<const char**>(std::malloc((count + 1) * sizeof(char*)));
  if (!seen || !work) {
    std::free(seen);
    std::free(work);
    return true;  // cannot tell: refuse the declaration
  }
  size_t nameLength = std::strlen(name);
  size_t top = 0;
  work[top++] = value;
  bool found = false;
  while (top && !found) {
    const char* v = work[--top];
    for (const char* p = std::strchr(v, refChar); p && !found; p = std::strchr(p + 1, refChar)) {
      if (std::strncmp(p + 1, name, nameLength) == 0) {
        found = true;
        break;
      }
      size_t i = 0;
      for (char** e = table; e && *e; e += 2, ++i) {
        if (!seen[i] && std::strncmp(p + 1, *e, std::strlen(*e)) == 0) {
          seen[i] = true;
          work[top++] = e[1];
          break;
        }
      }
    }
  }
  std::free(seen);
  std::free(work);
  return found;
}

bool appendEntity(char*** table, char* name, char* value) {
  size_t count = 0;
  for (char** e = *table; e && *e; e += 2) ++count;
  auto** grown = static_cast<char**>(std::realloc(*table, (2 * count + 3) * sizeof(char*)));
  if (!grown) return false;
  grown[2 * count] = name;
  grown[2 * count + 1] = value;
  grown[2 * count + 2] = nullptr;
  *table = grown;
  return true;
}

// "<!ENTITY" at x; x moves past the declaration. False when processing must stop.
bool Parser::declareEntity(char*& x, const char* at) {
  x = skipSpace(x + 8);
  bool parameter = false;
  if (*x == '%') {
    parameter = true;
    x = skipSpace(x + 1);
  }
  char* name = x;
  while (*x && !isSpace(static_cast<unsigned char>(*x)) && *x != '"' && *x != '\'' && *x != '>') ++x;
  size_t nameLength = static_cast<size_t>(x - name);
  x = skipSpace(x);
  char q = *x;
  if (q != '"' && q != '\'') {  // external entity: not used
    char* gt = std::strchr(x, '>');
    x = gt ? gt + 1 : x + std::strlen(x);
    return true;
  }
  char* v = x + 1;
  char* close = std::strchr(v, q);
  if (!close) {
    x = v + std::strlen(v);
    return true;
  }
  char* copy = static_cast<char*>(std::malloc(nameLength + 2));
  if (!copy) {
    outOfMemory(at);
    return false;
  }
  std::memcpy(copy, name, nameLength);
  copy[nameLength] = ';';
  copy[nameLength + 1] = '\0';
  terminate(doc, close);
  x = close + 1;
  Decoded d = decode(doc, v, static_cast<size_t>(close - v), '%');
  if (!d.ok) {
    std::free(copy);
    outOfMemory(at);
    return false;
  }
  char*** table = parameter ? &doc->paramEntities : &doc->entities;
  if (refersTo(d.text, copy, *table, parameter ? '%' : '&')) {
    setError(doc, at, "circular entity declaration &%s", copy);
    std::free(copy);
    if (d.owned) std::free(d.text);
    return false;
  }
  if (!appendEntity(table, copy, d.text)) {
    std::free(copy);
    if (d.owned) std::free(d.text);
    outOfMemory(at);
    return false;
  }
  char* gt = std::strchr(x, '>');
  x = gt ? gt + 1 : x + std::strlen(x);
  return true;
}

bool appendDefault(XmlDocument* doc, const char* element, char* attribute, char* value, char* marker) {
  size_t entries = 0;
  char** entry = nullptr;
  size_t index = 0;
  for (char*** e = doc->attributeDefaults; e && *e; ++e, ++entries)
    if (!entry && std::strcmp((*e)[0], element) == 0) {
      entry = *e;
      index = entries;
    }
  if (!entry) {
    auto*** grown = static_cast<char***>(std::realloc(doc->attributeDefaults, (entries + 2) * sizeof(char**)));
    if (!grown) return false;
    doc->attributeDefaults = grown;
    grown[entries] = nullptr;
    auto** fresh = static_cast<char**>(std::malloc(2 * sizeof(char*)));
    if (!fresh) return false;
    fresh[0] = const_cast<char*>(element);
    fresh[1] = nullptr;
    grown[entries] = fresh;
    grown[entries + 1] = nullptr;
    entry = fresh;
    index = entries;
  }
  size_t k = 1;
  while (entry[k]) k += 3;
  auto** grown = static_cast<char**>(std::realloc(entry, (k + 4) * sizeof(char*)));
  if (!grown) return false;
  grown[k] = attribute;
  grown[k + 1] = value;
  grown[k + 2] = marker;
  grown[k + 3] = nullptr;
  doc->attributeDefaults[index] = grown;
  return true;
}

bool startsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// "<!ATTLIST" at x; x moves past the declaration. False when processing must stop.
bool Parser::declareAttlist(char*& x, const char* at) {
  x = skipSpace(x + 9);
  char* element = x;
  while (*x && !isSpace(static_cast<unsigned char>(*x)) && *x != '>') ++x;
  if (!*x) {
    setError(doc, at, "unclosed <!ATTLIST");
    return false;
  }
  char c = *x;
  terminate(doc, x);
  ++x;
  if (c == '>') return true;
  for (;;) {
    x = skipSpace(x);
    if (*x == '>') {
      ++x;
      return true;
    }
    if (!*x) return true;
    // An attribute name as a start tag could hold it: no '=', '/', '<', '>' or quotes.
    char* attribute = x;
    while (*x && !isSpace(static_cast<unsigned char>(*x)) && !std::strchr("=/<>\"'", *x)) ++x;
    if (!isSpace(static_cast<unsigned char>(*x))) {
      setError(doc, at, "malformed <!ATTLIST");
      return false;
    }
    terminate(doc, x);
    x = skipSpace(x + 1);
    char* marker = kOtherMarker;
    if (startsWith(x, "CDATA")) {
      marker = kCdataMarker;
      x += 5;
    } else {
      if (startsWith(x, "NOTATION")) x = skipSpace(x + 8);
      if (*x == '(') {
        char* closeParen = std::strchr(x, ')');
        if (!closeParen) {
          setError(doc, at, "malformed <!ATTLIST");
          return false;
        }
        x = closeParen + 1;
      } else {
        while (*x && !isSpace(static_cast<unsigned char>(*x))) ++x;
      }
    }
    x = skipSpace(x);
    if (startsWith(x, "#FIXED")) x = skipSpace(x + 6);
    if (*x == '#') {
      while (*x && !isSpace(static_cast<unsigned char>(*x)) && *x != '>') ++x;
      if (marker != kCdataMarker && !appendDefault(doc, element, attribute, nullptr, marker)) {
        outOfMemory(at);
        return false;
      }
      continue;
    }
    char q = *x;
    if (q != '"' && q != '\'') {
      setError(doc, at, "malformed <!ATTLIST");
      return false;
    }
    char* v = x + 1;
    char* close = std::strchr(v, q);
    if (!close) {
      setError(doc, at, "malformed <!ATTLIST");
      return false;
    }
    terminate(doc, close);
    x = close + 1;
    Decoded d = decode(doc, v, static_cast<size_t>(close - v), marker[0]);
    if (!d.ok || !appendDefault(doc, element, attribute, d.text, marker)) {
      if (d.owned) std::free(d.text);
      outOfMemory(at);
      return false;
    }
  }
}

// The internal DTD subset (NUL-terminated). True when the document has no error afterwards.
bool Parser::processSubset(char* s) {
  char* x = s;
  while (*x && !failed()) {
    if (*x == '<') {
      char* at = x;
      if (startsWith(x, "<!ENTITY")) {
        if (!declareEntity(x, at)) break;
      } else if (startsWith(x, "<!ATTLIST")) {
        if (!declareAttlist(x, at)) break;
      } else if (startsWith(x, "<!--")) {
        char* close = std::strstr(x + 4, "-->");
        if (!close) break;
        x = close + 3;
      } else if (startsWith(x, "<?")) {
        char* close = std::strstr(x + 2, "?>");
        if (!close) break;
        terminate(doc, close);
        processInstruction(x + 2, at);
        x = close + 2;
      } else {
        char* gt = std::strchr(x + 1, '>');
        if (!gt) break;
        x = gt + 1;
      }
    } else if (*x == '%') {
      if (!doc->standalone) break;  // external declarations may follow: stop here
      ++x;
    } else {
      ++x;
    }
  }
  return !failed();
}

void Parser::parseText(char* s, size_t n) {
  doc->textStart = s;
  doc->textEnd = s + n;
  end = s + n;
  if (n == 0) {
    setError(doc, s, "root tag missing");
    return;
  }
  --end;
  lastGt = *end == '>';
  *end = '\0';
  doc->textEnd = end;
  if (char* z = static_cast<char*>(std::memchr(s, '\0', static_cast<size_t>(end - s)))) {
    end = z;  // an embedded NUL ends the text
    lastGt = false;
  }
  doc->expansionBudget = kExpansionBase + 4 * n;

  char* p = static_cast<char*>(std::memchr(s, '<', static_cast<size_t>(end - s)));
  if (!p) {
    setError(doc, end, "root tag missing");
    return;
  }
  while (p && p < end) {
    char* q = p + 1;
    char* after = nullptr;
    if (isNameStart(static_cast<unsigned char>(*q))) {
      after = parseStartTag(p);
    } else if (*q == '/') {
      after = parseEndTag(p);
    } else if (startsWith(q, "!--")) {
      char* x = q + 3;
      for (;;) {
        x = static_cast<char*>(std::memchr(x, '-', static_cast<size_t>(end - x)));
        if (!x || x[1] == '-') break;
        ++x;
      }
      if (!x || !isGt(x + 2)) {
        setError(doc, p, "unclosed <!--");
      } else {
        after = x + 2 == end ? end : x + 3;
      }
    } else if (startsWith(q, "![CDATA[")) {
      char* v = q + 8;
      char* x = v;
      for (;;) {
        x = static_cast<char*>(std::memchr(x, ']', static_cast<size_t>(end - x)));
        if (!x || (x[1] == ']' && isGt(x + 2))) break;
        ++x;
      }
      if (!x) {
        setError(doc, p, "unclosed <![CDATA[");
      } else {
        terminate(doc, x);
        Decoded d = decode(doc, v, static_cast<size_t>(x - v), 'c');
        if (!d.ok) outOfMemory(p);
        else appendText(doc->current, d);
        after = x + 2 == end ? end : x + 3;
      }
    } else if (startsWith(q, "!DOCTYPE")) {
      char* x = q + 8;
      while (x < end && *x != '[' && *x != '>') ++x;
      if (x == end) {
        if (lastGt) after = end;
        else setError(doc, p, "unclosed <!DOCTYPE");
      } else if (*x == '>') {
        after = x + 1;
      } else {
        char* subset = x + 1;
        char* y = subset;
        char* gt = nullptr;
        for (;;) {
          y = static_cast<char*>(std::memchr(y, ']', static_cast<size_t>(end - y)));
          if (!y) break;
          char* z = skipSpace(y + 1);
          if (isGt(z)) {
            gt = z;
            break;
          }
          ++y;
        }
        if (!y) {
          setError(doc, p, "unclosed <!DOCTYPE");
        } else {
          terminate(doc, y);
          if (processSubset(subset)) after = gt == end ? end : gt + 1;
        }
      }
    } else if (*q == '?') {
      char* x = q + 1;
      for (;;) {
        x = static_cast<char*>(std::memchr(x, '?', static_cast<size_t>(end - x)));
        if (!x || isGt(x + 1)) break;
        ++x;
      }
      if (!x) {
        setError(doc, p, "unclosed <?");
      } else {
        terminate(doc, x);
        processInstruction(q + 1, p);
        after = x + 1 == end ? end : x + 2;
      }
    } else {
      setError(doc, p, "unexpected <");
    }
    if (!after || failed()) return;

    // Character data up to the next '<'; one scan also tells whether it needs decoding.
    char* next = findTextStop(after, end);
    char* special = nullptr;
    if (next < end && *next != '<') {
      special = next;
      next = static_cast<char*>(std::memchr(next, '<', static_cast<size_t>(end - next)));
    }
    if (!next || next == end) break;  // data at the very end is not kept
    XmlNode* cur = doc->current;
    if (next > after && cur && cur->name) {
      *next = '\0';
      if (!special && cur->textLength == 0) {
        // The common case: plain text that becomes the element's text where it stands.
        if ((cur->flags & kXmlTextOwned) && cur->text != kEmpty) std::free(cur->text);
        cur->text = after;
        cur->textLength = static_cast<size_t>(next - after);
        cur->flags &= static_cast<uint16_t>(~kXmlTextOwned);
      } else {
        Decoded d;
        if (special) {
          d = decode(doc, after, static_cast<size_t>(next - after), '&', special);
          if (!d.ok) {
            outOfMemory(after);
            return;
          }
        } else {
          d.text = after;
          d.length = static_cast<size_t>(next - after);
        }
        appendText(cur, d);
        if (failed()) return;
      }
    }
    p = next;
  }
  if (doc->current) {
    if (!doc->name) setError(doc, end, "root tag missing");
    else setError(doc, end, "unclosed tag <%s>", doc->current->name);
  }
}

// UTF-16 (byte-order mark first) to UTF-8. Null when memory runs out.
char* convertUtf16(const unsigned char* in, size_t n, bool bigEndian, size_t* outLength) {
  size_t units = (n - 2) / 2;
  auto unitAt = [&](size_t i) -> uint32_t {
    const unsigned char* u = in + 2 + 2 * i;
    return bigEndian ? (uint32_t{u[0]} << 8 | u[1]) : (uint32_t{u[1]} << 8 | u[0]);
  };
  // At most three bytes per unit (a pair of units gives four).
  char* out = static_cast<char*>(std::malloc(3 * units + 1));
  if (!out) return nullptr;
  size_t w = 0;
  for (size_t i = 0; i < units; ++i) {
    uint32_t cp = unitAt(i);
    if (cp >= 0xD800 && cp <= 0xDFFF && i + 1 < units) {
      cp = (((cp & 0x3FF) << 10) | (unitAt(i + 1) & 0x3FF)) + 0x10000;
      ++i;
    }
    w += encodeUtf8(cp, out + w);
  }
  out[w] = '\0';
  if (char* shrunk = static_cast<char*>(std::realloc(out, w + 1))) out = shrunk;
  *outLength = w;
  return out;
}

// ---- Serialising ------------------------------------------------------------------------------

struct Writer {
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;
  bool failed = false;

  bool reserve(size_t k) {
    if (failed) return false;
    if (len + k + 16 <= cap) return true;
    size_t want = cap * 2 > len + k + 16 ? cap * 2 : len + k + 16;
    want = (want + 1023) / 1024 * 1024;
    char* grown = static_cast<char*>(std::realloc(buf, want));
    if (!grown) {
      failed = true;
      return false;
    }
    buf = grown;
    cap = want;
    return true;
  }
  void put(const char* s, size_t k) {
    if (!reserve(k)) return;
    std::memcpy(buf + len, s, k);
    len += k;
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put(char c) {
    if (!reserve(1)) return;
    buf[len++] = c;
  }
};

struct EscapeTable {
  const char* content[256] = {};
  const char* attribute[256] = {};
  EscapeTable() {
    content['&'] = attribute['&'] = "&amp;";
    content['<'] = attribute['<'] = "&lt;";
    content['>'] = attribute['>'] = "&gt;";
    content['\r'] = attribute['\r'] = "&#xD;";
    attribute['"'] = "&quot;";
    attribute['\n'] = "&#xA;";
    attribute['\t'] = "&#x9;";
  }
};
const EscapeTable kEscape;

void putEscaped(Writer& w, const char* s, size_t n, const char* const* table) {
  const char* run = s;
  const char* stop = s + n;
  for (const char* p = s; p < stop; ++p) {
    const char* e = table[static_cast<unsigned char>(*p)];
    if (!e) continue;
    w.put(run, static_cast<size_t>(p - run));
    w.put(e);
    run = p + 1;
  }
  w.put(run, static_cast<size_t>(stop - run));
}

void putStartTag(Writer& w, XmlNode* n, XmlDocument* doc) {
  w.put('<');
  w.put(n->name);
  char** attrs = n->attributes;
  for (size_t i = 0; attrs[2 * i]; ++i) {
    bool repeated = false;
    for (size_t j = 0; j < i; ++j)
      if (std::strcmp(attrs[2 * j], attrs[2 * i]) == 0) repeated = true;
    if (repeated) continue;
    w.put(' ');
    w.put(attrs[2 * i]);
    w.put("=\"", 2);
    const char* v = attrs[2 * i + 1] ? attrs[2 * i + 1] : "";
    putEscaped(w, v, std::strlen(v), kEscape.attribute);
    w.put('"');
  }
  if (doc && doc->attributeDefaults) {
    for (char*** e = doc->attributeDefaults; *e; ++e) {
      if (std::strcmp((*e)[0], n->name) != 0) continue;
      for (char** t = *e + 1; *t; t += 3) {
        if (!t[1]) continue;
        bool overridden = false;
        for (size_t i = 0; attrs[2 * i]; ++i)
          if (std::strcmp(attrs[2 * i], t[0]) == 0) overridden = true;
        // A repeated declaration of the same attribute: the first one counts.
        for (char** u = *e + 1; u != t && !overridden; u += 3)
          if (std::strcmp(u[0], t[0]) == 0) overridden = true;
        if (overridden) continue;
        w.put(' ');
        w.put(t[0]);
        w.put("=\"", 2);
        putEscaped(w, t[1], std::strlen(t[1]), kEscape.attribute);
        w.put('"');
      }
      break;
    }
  }
  w.put('>');
}

void putEndTag(Writer& w, XmlNode* n) {
  w.put("</", 2);
  w.put(n->name);
  w.put('>');
}

// Writes one element with its subtree, without recursion; offsets past the text are clamped.
void putElement(Writer& w, XmlNode* top, XmlDocument* doc) {
  struct Frame {
    XmlNode* node;
    size_t textLength;
  };
  size_t capacity = 64, depth = 0;
  Frame* stack = static_cast<Frame*>(std::malloc(capacity * sizeof(Frame)));
  if (!stack) {
    w.failed = true;
    return;
  }
  XmlNode* n = top;
  for (;;) {
    // Open n.
    putStartTag(w, n, doc);
    size_t textLength = std::strlen(n->text);
    if (!n->firstChild) {
      putEscaped(w, n->text, textLength, kEscape.content);
      putEndTag(w, n);
    } else {
      size_t upto = n->firstChild->offset < textLength ? n->firstChild->offset : textLength;
      putEscaped(w, n->text, upto, kEscape.content);
      if (depth == capacity) {
        capacity *= 2;
        Frame* grown = static_cast<Frame*>(std::realloc(stack, capacity * sizeof(Frame)));
        if (!grown) {
          w.failed = true;
          break;
        }
        stack = grown;
      }
      stack[depth++] = {n, textLength};
      n = n->firstChild;
      continue;
    }
    // n is closed: go on with its next sibling, closing parents on the way up.
    XmlNode* next = nullptr;
    while (depth > 0 && !w.failed) {
      Frame& f = stack[depth - 1];
      size_t from = n->offset < f.textLength ? n->offset : f.textLength;
      if (n->nextOrdered) {
        size_t to = n->nextOrdered->offset < f.textLength ? n->nextOrdered->offset : f.textLength;
        if (to > from) putEscaped(w, f.node->text + from, to - from, kEscape.content);
        next = n->nextOrdered;
        break;
      }
      putEscaped(w, f.node->text + from, f.textLength - from, kEscape.content);
      putEndTag(w, f.node);
      n = f.node;
      --depth;
    }
    if (!next || w.failed) break;
    n = next;
  }
  std::free(stack);
}

void putInstructions(Writer& w, XmlDocument* doc, char which) {
  if (!doc->instructions) return;
  for (char*** e = doc->instructions; *e; ++e) {
    char** entry = *e;
    size_t k = 1;
    while (entry[k]) ++k;
    const char* markers = entry[k + 1];
    for (size_t i = 1; i < k; ++i) {
      if (markers[i - 1] != which) continue;
      if (which == '>') w.put('\n');
      w.put("<?", 2);
      w.put(entry[0]);
      if (entry[i][0]) w.put(' ');
      w.put(entry[i]);
      w.put("?>", 2);
      if (which == '<') w.put('\n');
    }
  }
}

}  // namespace

// ---- Interface --------------------------------------------------------------------------------

XmlDocument* XmlParseBuffer(char* buffer, long length) {
  XmlDocument* doc = newDocument();
  if (!doc) return nullptr;
  doc->input = buffer;
  doc->inputLength = length;
  Parser parser(doc);
  if (!buffer || length <= 0) {
    setError(doc, nullptr, "root tag missing");
    return doc;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(buffer);
  size_t n = static_cast<size_t>(length);
  if (bytes[0] == 0xFE || bytes[0] == 0xFF) {
    size_t converted = 0;
    doc->converted = n >= 2 ? convertUtf16(bytes, n, bytes[0] == 0xFE, &converted) : nullptr;
    if (n >= 2 && !doc->converted) {
      setError(doc, nullptr, "out of memory");
      return doc;
    }
    if (!doc->converted) {
      setError(doc, nullptr, "root tag missing");
      return doc;
    }
    parser.parse(doc->converted, converted);
  } else {
    parser.parse(buffer, n);
  }
  return doc;
}

XmlDocument* XmlParseOwnedBuffer(char* buffer, long length) {
  XmlDocument* doc = XmlParseBuffer(buffer, length);
  if (!doc) {
    std::free(buffer);
    return nullptr;
  }
  doc->inputLength = -1;
  return doc;
}

XmlDocument* XmlNew(const char* name) {
  XmlDocument* doc = newDocument();
  if (!doc) return nullptr;
  doc->name = const_cast<char*>(name);
  doc->current = nullptr;
  return doc;
}

XmlNode* XmlAddChild(XmlNode* parent, const char* name, size_t offset) {
  if (!parent || !name) return nullptr;
  XmlNode* node = newNode(name);
  if (!node) return nullptr;
  insertChild(parent, node, offset);
  return node;
}

XmlNode* XmlSetText(XmlNode* node, const char* text) {
  if (!node) return nullptr;
  if ((node->flags & kXmlTextOwned) && node->text != kEmpty) std::free(node->text);
  node->text = text ? const_cast<char*>(text) : kEmpty;
  node->textLength = std::strlen(node->text);
  node->flags &= ~kXmlTextOwned;
  return node;
}

XmlNode* XmlSetAttr(XmlNode* node, const char* name, const char* value) {
  if (!node) return nullptr;
  const bool handOver = node->flags & kXmlHandOver;
  node->flags &= ~kXmlHandOver;
  auto dropHandedOver = [&] {
    if (!handOver) return;
    std::free(const_cast<char*>(name));
    std::free(const_cast<char*>(value));
  };
  if (!name) {
    if (handOver) std::free(const_cast<char*>(value));
    return nullptr;
  }
  char** attrs = node->attributes;
  size_t count = attributeCount(attrs);
  size_t index = 0;
  while (index < count && std::strcmp(attrs[2 * index], name) != 0) ++index;

  if (index == count) {
    if (!value) {
      dropHandedOver();
      return node;
    }
    char** list = newAttributeList(count + 1);
    if (!list) {
      dropHandedOver();
      return nullptr;
    }
    std::memcpy(list, attrs, 2 * count * sizeof(char*));
    char* flags = attributeFlags(list, count + 1);
    if (count) std::memcpy(flags, attributeFlags(attrs, count), count);
    list[2 * count] = const_cast<char*>(name);
    list[2 * count + 1] = const_cast<char*>(value);
    flags[count] = static_cast<char>(handOver ? (0x20 | kXmlNameOwned | kXmlTextOwned) : 0x20);
    dropAttributeBlock(node, attrs);
    node->attributes = list;
    return node;
  }

  char* flags = attributeFlags(attrs, count);
  unsigned char f = static_cast<unsigned char>(flags[index]);
  if (!value) {
    // Remove the attribute; the list keeps its block.
    if (f & kXmlNameOwned) std::free(attrs[2 * index]);
    if ((f & kXmlTextOwned) && attrs[2 * index + 1] != value) std::free(attrs[2 * index + 1]);
    if (handOver && name != attrs[2 * index]) std::free(const_cast<char*>(name));
    char* oldFlags = flags;
    for (size_t i = index; i + 1 < count; ++i) {
      attrs[2 * i] = attrs[2 * i + 2];
      attrs[2 * i + 1] = attrs[2 * i + 3];
      oldFlags[i] = oldFlags[i + 1];
    }
    oldFlags[count - 1] = '\0';
    attrs[2 * (count - 1)] = nullptr;
    attrs[2 * (count - 1) + 1] = oldFlags;
    if (count == 1) {
      dropAttributeBlock(node, attrs);
      node->attributes = kEmptyAttributes;
    }
    return node;
  }
  if ((f & kXmlTextOwned) && attrs[2 * index + 1] != value) std::free(attrs[2 * index + 1]);
  attrs[2 * index + 1] = const_cast<char*>(value);
  if (handOver) {
    if (name != attrs[2 * index]) std::free(const_cast<char*>(name));
    f |= kXmlTextOwned;
  } else {
    f &= static_cast<unsigned char>(~kXmlTextOwned);
  }
  flags[index] = static_cast<char>(f);
  return node;
}

XmlNode* XmlSetFlags(XmlNode* node, uint16_t bits) {
  if (!node) return nullptr;
  node->flags |= static_cast<uint16_t>(bits & ~kInternalFlags);
  return node;
}

XmlNode* XmlChild(XmlNode* node, const char* name) {
  if (!node || !name) return nullptr;
  for (XmlNode* g = node->firstChild; g; g = g->nextGroup)
    if (std::strcmp(g->name, name) == 0) return g;
  return nullptr;
}

XmlNode* XmlNextSame(XmlNode* node) { return node ? node->nextSame : nullptr; }

const char* XmlAttr(XmlNode* node, const char* name) {
  if (!node || !name || !node->name) return nullptr;
  for (char** a = node->attributes; *a; a += 2)
    if (std::strcmp(a[0], name) == 0) return a[1];
  XmlDocument* doc = documentOf(node);
  if (!doc || !doc->attributeDefaults) return nullptr;
  for (char*** e = doc->attributeDefaults; *e; ++e) {
    if (std::strcmp((*e)[0], node->name) != 0) continue;
    for (char** t = *e + 1; *t; t += 3)
      if (std::strcmp(t[0], name) == 0) return t[1];
    return nullptr;
  }
  return nullptr;
}

char* XmlToText(XmlNode* node) {
  if (!node || !node->name) {
    char* empty = static_cast<char*>(std::malloc(1));
    if (empty) empty[0] = '\0';
    return empty;
  }
  Writer w;
  if (!w.reserve(1024)) return nullptr;
  XmlDocument* doc = documentOf(node);
  if (isDocument(node)) putInstructions(w, static_cast<XmlDocument*>(node), '<');
  putElement(w, node, doc);
  if (isDocument(node)) putInstructions(w, static_cast<XmlDocument*>(node), '>');
  if (w.failed) {
    std::free(w.buf);
    return nullptr;
  }
  w.buf[w.len] = '\0';
  if (char* shrunk = static_cast<char*>(std::realloc(w.buf, w.len + 1))) return shrunk;
  return w.buf;
}

void XmlFree(XmlNode* node) {
  if (!node) return;
  if (node->parent) XmlCut(node);
  freeTree(node);
}

const char* XmlError(XmlNode* node) {
  XmlDocument* doc = documentOf(node);
  return doc ? doc->error : "";
}

XmlNode* XmlIndex(XmlNode* node, int n) {
  if (n < 0) return nullptr;
  for (; node && n; --n) node = node->nextSame;
  return node;
}

XmlNode* XmlPath(XmlNode* node, ...) {
  va_list ap;
  va_start(ap, node);
  while (node) {
    const char* name = va_arg(ap, const char*);
    if (!name || !*name) break;
    int index = va_arg(ap, int);
    XmlNode* child = XmlChild(node, name);
    if (index < 0) {
      node = child;
      break;
    }
    node = XmlIndex(child, index);
  }
  va_end(ap);
  return node;
}

const char* const* XmlInstructions(XmlNode* node, const char* target) {
  XmlDocument* doc = documentOf(node);
  if (!doc || !target || !doc->instructions) return kNoInstructions;
  for (char*** e = doc->instructions; *e; ++e)
    if (std::strcmp((*e)[0], target) == 0) return const_cast<const char* const*>(*e + 1);
  return kNoInstructions;
}

XmlNode* XmlCut(XmlNode* node) {
  if (!node) return nullptr;
  XmlNode* parent = node->parent;
  if (parent) {
    // Find the head of the node's name group.
    XmlNode* head = nullptr;
    for (XmlNode* g = parent->firstChild; g; g = g->nextGroup)
      if (std::strcmp(g->name, node->name) == 0) {
        head = g;
        break;
      }
    // Mark the group heads as they will be afterwards, for relinking.
    for (XmlNode* g = parent->firstChild; g; g = g->nextGroup) g->flags |= kMarkFlag;
    if (head == node) {
      node->flags &= ~kMarkFlag;
      if (XmlNode* successor = node->nextSame) {
        successor->flags |= kMarkFlag;
        successor->lastSame = node->lastSame;
      }
    } else if (head) {
      XmlNode* prev = head;
      while (prev->nextSame && prev->nextSame != node) prev = prev->nextSame;
      if (prev->nextSame == node) prev->nextSame = node->nextSame;
      if (head->lastSame == node) head->lastSame = prev;
    }
    // Document order.
    if (parent->firstChild == node) {
      parent->firstChild = node->nextOrdered;
      if (parent->lastChild == node) parent->lastChild = nullptr;
    } else {
      XmlNode* prev = parent->firstChild;
      while (prev && prev->nextOrdered != node) prev = prev->nextOrdered;
      if (prev) {
        prev->nextOrdered = node->nextOrdered;
        if (parent->lastChild == node) parent->lastChild = prev;
      }
    }
    relinkGroups(parent);
    parent->lastGroup = nullptr;
  }
  node->flags &= ~kMarkFlag;
  node->parent = nullptr;
  node->nextOrdered = nullptr;
  node->nextSame = nullptr;
  node->nextGroup = nullptr;
  node->lastSame = nullptr;
  return node;
}
