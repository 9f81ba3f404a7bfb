// The XML writer: an element (a document with its processing instructions) as text, with content
// and attribute escaping, into a buffer that grows in steps of 1024 bytes.
#include <cstring>

#include "configlib/xml.h"
#include "configlib/xml_tree.h"
#include "platform/memory.h"

namespace zep::config::xml {

namespace platform = zep::platform;

namespace {

// Accumulates the output in one heap buffer. Once a growth fails, failed stays set and every later
// put is dropped, so callers check failed once at the end instead of after each write.
struct Writer {
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;
  bool failed = false;

  // Keeps room for k more bytes plus 16 spare, which is what lets XmlToText append its closing NUL
  // without another check. New capacity is the larger of double the old one and the need, rounded
  // up to a multiple of 1024. For example, the first call from XmlToText has cap 0 and k 1024: the
  // need is 1040, double is 0, and the result rounds up to 2048.
  bool reserve(size_t k) {
    if (failed) return false;
    if (len + k + 16 <= cap) return true;
    size_t want = cap * 2 > len + k + 16 ? cap * 2 : len + k + 16;
    want = (want + 1023) / 1024 * 1024;
    char* grown = static_cast<char*>(platform::reallocate(buf, want));
    if (!grown) {
      failed = true;
      return false;
    }
    buf = grown;
    cap = want;
    return true;
  }
  // Copies exactly k bytes and needs no terminator, which putEscaped relies on when it writes runs
  // from the middle of a string.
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

// Two lookup tables indexed by byte value, where a null entry means the byte is written as it is.
// Attribute values are written between double quotes, so they also escape the quote, newline and
// tab. Content keeps those literal. Carriage return is escaped in both tables.
struct EscapeTable {
  const char* content[256] = {};
  const char* attribute[256] = {};
  EscapeTable() {
    content[uint8_t{'&'}] = attribute[uint8_t{'&'}] = "&amp;";
    content[uint8_t{'<'}] = attribute[uint8_t{'<'}] = "&lt;";
    content[uint8_t{'>'}] = attribute[uint8_t{'>'}] = "&gt;";
    content[uint8_t{'\r'}] = attribute[uint8_t{'\r'}] = "&#xD;";
    attribute[uint8_t{'"'}] = "&quot;";
    attribute[uint8_t{'\n'}] = "&#xA;";
    attribute[uint8_t{'\t'}] = "&#x9;";
  }
};
const EscapeTable kEscape;

// Writes n bytes, copying each stretch of plain bytes with one put and each escaped byte as its
// table entry. For "a<b" it writes "a", then "&lt;", and the tail "b" after the loop. The cast to
// unsigned char makes bytes above 127 index slots 128 to 255.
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

// Attributes are a flat array of name/value pairs ended by a null name. A name already seen
// earlier is skipped, so only its first value is written, and a null value is written as an empty
// string.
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
  // Each defaults entry holds the element name at [0], followed by triples from [1] until a null:
  // the attribute name, then its default value. Only the first entry naming this element is used,
  // because of the break below. A default is written only when it has a value, the node does not
  // carry that attribute, and no earlier triple of the same entry declared it.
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
  // An open element whose children are still being written. Its text length is cached so that
  // child offsets can be clamped against it.
  struct Frame {
    XmlNode* node;
    size_t textLength;
  };
  // Room for 64 nesting levels at first, doubled whenever full. A failed allocation marks the
  // writer failed, and output stops.
  size_t capacity = 64, depth = 0;
  Frame* stack = static_cast<Frame*>(platform::allocate(capacity * sizeof(Frame)));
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
      // An element's text is interleaved with its children, and each child's offset gives its
      // position in the parent's text. For example, text "ab" with one child at offset 1 writes
      // "a" here, then the child, then "b" on the way up.
      size_t upto = n->firstChild->offset < textLength ? n->firstChild->offset : textLength;
      putEscaped(w, n->text, upto, kEscape.content);
      if (depth == capacity) {
        capacity *= 2;
        Frame* grown = static_cast<Frame*>(platform::reallocate(stack, capacity * sizeof(Frame)));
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
    // Once n is closed, this writes the parent's text from n's offset to the next sibling's offset
    // and moves on to that sibling. When n has no next sibling, it writes the rest of the parent's
    // text, closes the parent and repeats one level up. The to > from test skips text when a
    // sibling's offset is not past n's.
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
    // The walk ends when the stack is empty or on failure. Siblings of top itself are never
    // visited, since depth is already 0 when top closes.
    if (!next || w.failed) break;
    n = next;
  }
  platform::release(stack);
}

// Each entry holds the target at [0] and instruction strings until a null, and right after that
// null (at [k+1]) a string with one marker per instruction. Those marked '<' are written before
// the root, each followed by a newline. Those marked '>' are written after it, each preceded by a
// newline. An empty instruction gets no space after the target.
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

}  // namespace zep::config::xml

using namespace zep::config::xml;
namespace platform = zep::platform;

// A null or nameless node yields an allocated empty string; null is returned only when allocation
// fails. Instructions are written only for a document, while attribute defaults come from
// documentOf(node) for any node.
char* XmlToText(XmlNode* node) {
  if (!node || !node->name) {
    char* empty = static_cast<char*>(platform::allocate(1));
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
    platform::release(w.buf);
    return nullptr;
  }
  // The 16 spare bytes kept by reserve guarantee room for this terminator.
  w.buf[w.len] = '\0';
  // Shrinks the buffer to fit. If shrinking fails, the larger buffer is still whole and is
  // returned instead.
  if (char* shrunk = static_cast<char*>(platform::reallocate(w.buf, w.len + 1))) return shrunk;
  return w.buf;
}
