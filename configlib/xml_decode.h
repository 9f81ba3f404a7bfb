// Decoding of the XML reader: character data, CDATA, attribute and entity values are decoded in
// place (line ends, character references, entity references, attribute white space), copying
// only when a string grows; UTF-16 input becomes a UTF-8 copy. Internal to the XML reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "configlib/xml.h"

namespace zep::config::xml {

struct Decoded {
  char* text = nullptr;
  size_t length = 0;
  bool owned = false;  // lies outside the input: malloc'd
  bool ok = true;      // false: out of memory
};

// Decodes the NUL-terminated string s (length n) in place, or into a new buffer (owned) when it
// grows. Modes: '&' content, 'c' CDATA, ' ' CDATA/undeclared attribute, '*' other declared
// attribute, '%' entity value; entity references use the document's tables and its expansion
// budget. A caller that has already found the first byte the mode changes passes it as `first`.
// On a lack of memory the result is not ok and `s` may be partly rewritten.
Decoded decode(XmlDocument* doc, char* s, size_t n, char mode, char* first = nullptr);

// UTF-16 text of n bytes (byte-order mark first, big or little endian) as a new UTF-8 string
// (freed with platform::release); `*outLength` its length. Null when memory runs out.
char* convertUtf16(const unsigned char* in, size_t n, bool bigEndian, size_t* outLength);

}  // namespace zep::config::xml
