// Decoding of character data, attribute values and entity values (line ends, character and entity
// references, attribute white space), and UTF-16 input to UTF-8.
#include "configlib/xml_decode.h"

#include <cstring>

#include "configlib/xml_scan.h"
#include "configlib/xml_tree.h"
#include "platform/memory.h"

namespace zep::config::xml {

namespace platform = zep::platform;

namespace {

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
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      d = (c | 0x20) - 'a' + 10;
    else
      break;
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
    content[uint8_t{'&'}] = content[uint8_t{'\r'}] = true;
    cdata[uint8_t{'\r'}] = true;
    attribute[uint8_t{'&'}] = attribute[uint8_t{'\r'}] = true;
    for (int c = 0; c < 256; ++c)
      if (c != ' ' && isSpace(static_cast<unsigned char>(c))) attribute[c] = true;
    entityValue[uint8_t{'&'}] = entityValue[uint8_t{'%'}] = entityValue[uint8_t{'\r'}] = true;
  }
};
const SpecialTable kSpecial;

}  // namespace

Decoded decode(XmlDocument* doc, char* s, size_t n, char mode, char* first) {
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
      char* fresh = static_cast<char*>(platform::allocate(newCap + 1));
      if (!fresh) return false;
      std::memcpy(fresh, s, w);
      out = fresh;
      cap = newCap;
      heap = true;
      return true;
    }
    if (need <= cap) return true;
    size_t newCap = cap * 2 > need ? cap * 2 : need;
    char* fresh = static_cast<char*>(platform::reallocate(out, newCap + 1));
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
    if (k == 1)
      out[w] = *bytes;
    else
      std::memmove(out + w, bytes, k);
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
        if (doc->expansionBudget < k) {
          ok = emit(cur, 1, inputPos), consumed = 1;
          goto advance;
        }
        doc->expansionBudget -= k;
      }
      ok = emit(bytes, k, inputPos + (fromInput ? consumed : 0));
    } else {
      if (c == refChar && mode != 'c' && table && depth < kMaxEntityDepth &&
          doc->expansionBudget > 0) {
        // The five predefined entities head every table; their replacements are character
        // references to one byte, so that byte is written at once (same budget, same result).
        if (fromInput && mode != '%' && table[0] == kPredefined[0]) {
          const char* x = cur + 1;
          char ch = 0;
          size_t len = 0;
          if (x[0] == 'l' && x[1] == 't' && x[2] == ';')
            ch = '<', len = 3;
          else if (x[0] == 'g' && x[1] == 't' && x[2] == ';')
            ch = '>', len = 3;
          else if (x[0] == 'a' && x[1] == 'm' && x[2] == 'p' && x[3] == ';')
            ch = '&', len = 4;
          else if (x[0] == 'q' && x[1] == 'u' && x[2] == 'o' && x[3] == 't' && x[4] == ';')
            ch = '"', len = 5;
          else if (x[0] == 'a' && x[1] == 'p' && x[2] == 'o' && x[3] == 's' && x[4] == ';')
            ch = '\'', len = 5;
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
            if (fromInput)
              r += 1 + len;
            else
              stack[depth - 1] += 1 + len;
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
    if (fromInput)
      r += consumed;
    else
      stack[depth - 1] += consumed;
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
    if (heap) platform::release(out);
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

// UTF-16 (byte-order mark first) to UTF-8. Null when memory runs out.
char* convertUtf16(const unsigned char* in, size_t n, bool bigEndian, size_t* outLength) {
  size_t units = (n - 2) / 2;
  auto unitAt = [&](size_t i) -> uint32_t {
    const unsigned char* u = in + 2 + 2 * i;
    return bigEndian ? (uint32_t{u[0]} << 8 | u[1]) : (uint32_t{u[1]} << 8 | u[0]);
  };
  // At most three bytes per unit (a pair of units gives four).
  char* out = static_cast<char*>(platform::allocate(3 * units + 1));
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
  if (char* shrunk = static_cast<char*>(platform::reallocate(out, w + 1))) out = shrunk;
  *outLength = w;
  return out;
}

}  // namespace zep::config::xml
