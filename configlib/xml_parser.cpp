// The XML parser: in place and zero-copy, one pass over the text; tags, attributes, comments,
// CDATA sections, the document type declaration and processing instructions, and the first error
// with its status, offset and line.
#include "configlib/xml_parser.h"

#include <cstdarg>
#include <cstdio>

namespace zep::config::xml {

// Each Parser borrows this table in its constructor and hands it back in its destructor.
thread_local GroupTable tGroups;

void setError(XmlDocument* doc, const char* at, XmlStatus status, const char* fmt, ...) {
  // Only the first error is kept; every later call returns here.
  if (doc->status != XmlStatus::Ok) return;
  doc->status = status;
  // LineDelta counts line feeds that terminate has overwritten with NULs, which countLf no longer
  // sees. When `at` lies outside the text, the line is just 1 + lineDelta and errorOffset stays
  // unset.
  long line = 1 + doc->lineDelta;
  if (doc->textStart && at && at >= doc->textStart && at <= doc->textEnd) {
    line += static_cast<long>(countLf(doc->textStart, at));
    doc->errorOffset = static_cast<size_t>(at - doc->textStart);
  }
  int used = std::snprintf(doc->error, sizeof doc->error, "[error near line %ld]: ", line);
  // If the prefix alone fills the buffer, the message is left out.
  if (used < 0 || static_cast<size_t>(used) >= sizeof doc->error) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(doc->error + used, sizeof doc->error - static_cast<size_t>(used), fmt, ap);
  va_end(ap);
}

char* Parser::parseStartTag(char* lt) {
  // Current becomes null once the root element has closed, so a second top-level element fails
  // here.
  if (!doc->current) {
    setError(doc, lt, XmlStatus::MarkupOutsideRoot, "markup outside of root element");
    return nullptr;
  }
  char* name = lt + 1;
  size_t nameLength;
  char c;  // the character at t as it was before a NUL was written there
  char* t = readTagName<true>(name, &nameLength, &c);

  // Attributes.
  char** defaults = nullptr;
  bool defaultsLooked = false;
  // Up to 16 attributes fit in these stack arrays. Beyond that, heap arrays of doubled size take
  // over.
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
      // An unquoted value leaves the attribute empty and t unmoved, so for a=b the parser records
      // a="" and then reads b as the next attribute name.
      if (q == '"' || q == '\'') {
        char* v = t + 1;
        // One scan finds the closing quote or else the first byte decoding would change.
        char* close = findAttrStop(v, end, q);
        char* special = nullptr;
        // FindAttrStop stopped at a byte that needs decoding rather than at the quote. The quote
        // is searched for from there, and that byte is passed to decode as `first`.
        if (close < end && *close != q) {
          special = close;
          close = static_cast<char*>(std::memchr(close, q, static_cast<size_t>(end - close)));
        }
        if (!close || close == end) {
          setError(doc, t, XmlStatus::MissingQuote, "missing %c", q);
          ok = false;
          break;
        }
        terminate(doc, close);
        char marker = ' ';
        // Only documents with ATTLIST declarations look up markers, and the element's entry is
        // looked up at most once per tag.
        if (doc->attributeDefaults) {
          if (!defaultsLooked) {
            defaults = defaultsOf(name);
            defaultsLooked = true;
          }
          marker = markerOf(defaults, an);
        }
        // Decoding is needed when a special byte was seen or the attribute has a declared
        // non-default mode. Otherwise the value is used where it stands.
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
    // For the 17th attribute, capacity goes from 16 to 32: 64 pointers and 32 flags are allocated
    // and the 16 existing pairs are copied.
    if (count == capacity) {
      size_t more = capacity * 2;
      char** grown = static_cast<char**>(platform::allocate(2 * more * sizeof(char*)));
      char* grownOwned = static_cast<char*>(platform::allocate(more));
      if (!grown || !grownOwned) {
        platform::release(grown);
        platform::release(grownOwned);
        // This value is not yet stored in pairs, so the cleanup below would miss it.
        if (valueOwned) platform::release(value);
        outOfMemory(an);
        ok = false;
        break;
      }
      std::memcpy(grown, pairs, 2 * count * sizeof(char*));
      std::memcpy(grownOwned, owned, count);
      if (pairs != local) platform::release(pairs);
      if (owned != localOwned) platform::release(owned);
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
    // For "/>", when the '>' was the overwritten last byte, t + 2 lies past end, so after is
    // clamped to end.
    if (c == '/' && isGt(t + 1)) {
      empty = true;
      after = t + 2 > end ? end : t + 2;
    } else if (c == '>' || (t == end && lastGt)) {
      after = t == end ? end : t + 1;
    } else {
      setError(doc, t, XmlStatus::MissingGt, "missing >");
      ok = false;
    }
  }

  // The element: the root is the document itself; the others come from the chunk, with their
  // attribute list behind them.
  XmlNode* node = nullptr;
  char** list = kEmptyAttributes;
  if (ok) {
    // The first start tag makes the document itself the root. Later elements come from a chunk,
    // with their attribute list placed inline.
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
    // Only values copied by decoding are freed; values in place belong to the text.
    for (size_t i = 0; i < count; ++i)
      if (owned[i]) platform::release(pairs[2 * i + 1]);
  } else if (count) {
    std::memcpy(list, pairs, 2 * count * sizeof(char*));
    char* flags = attributeFlags(list, count);
    // Each attribute's flag is 0x40 when its value was copied and 0x20 when it lies in the text.
    for (size_t i = 0; i < count; ++i) flags[i] = owned[i] ? 0x40 : 0x20;
  }
  if (pairs != local) platform::release(pairs);
  if (owned != localOwned) platform::release(owned);
  if (!ok) return nullptr;

  if (node == doc)
    doc->name = name;
  else
    attach(node, nameLength);
  node->attributes = list;
  // An empty element never becomes the open one. An empty root leaves nothing open.
  doc->current = empty ? (node == doc ? nullptr : node->parent) : node;
  return after;
}

char* Parser::parseEndTag(char* lt) {
  char* name = lt + 2;
  size_t nameLength;
  char c;
  char* t = readTagName<false>(name, &nameLength, &c);
  if (!(c == '>' || (t == end && lastGt))) {
    setError(doc, t, XmlStatus::MissingGt, "missing >");
    return nullptr;
  }
  XmlNode* cur = doc->current;
  // The open element's name lies before this tag in the same text, so n bytes of it are readable.
  if (!cur || !cur->name || !sameSpan(cur->name, name, nameLength, end + 1)) {
    setError(doc, lt, XmlStatus::UnexpectedClosingTag, "unexpected closing tag </%s>", name);
    return nullptr;
  }
  // Closing an element whose child names were indexed releases its share of the index. When the
  // last such element closes, closeIndexed empties the index.
  if (cur->flags & kIndexedGroups) {
    cur->flags &= static_cast<uint16_t>(~kIndexedGroups);
    closeIndexed();
  }
  // Pending segments lie in nesting order, so segments of the closing element can only be at the
  // top.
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
  // From the "xml" declaration only standalone="yes" is read. It is not stored as an instruction,
  // and it lets processSubset go on past '%' references.
  if (std::strcmp(target, "xml") == 0) {
    char* sa = std::strstr(instruction, "standalone");
    if (sa) {
      sa += 10;
      while (isSpace(static_cast<unsigned char>(*sa)) || *sa == '=' || *sa == '"' || *sa == '\'')
        ++sa;
      if (std::strncmp(sa, "yes", 3) == 0) doc->standalone = 1;
    }
    return;
  }
  // The marker records whether the instruction came before the root's start tag ('<') or after it
  // ('>').
  const char marker = doc->name ? '>' : '<';
  size_t index = 0;
  char** entry = tableEntry(&doc->instructions, target, &index);
  if (!entry) return outOfMemory(at);
  size_t k = 1;
  while (entry[k]) ++k;          // entry[k] is the null, entry[k+1] the markers
  char* markers = entry[k + 1];  // null in a new entry
  size_t count = k - 1;
  auto** grown = static_cast<char**>(platform::reallocate(entry, (k + 3) * sizeof(char*)));
  if (!grown) return outOfMemory(at);
  entry = grown;
  doc->instructions[index] = entry;
  char* moreMarkers = static_cast<char*>(platform::reallocate(markers, count + 2));
  // The entry was already reallocated one slot larger, so the old markers string is put back at k
  // + 1, where it was.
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

void Parser::parseText(char* s, size_t n) {
  doc->textStart = s;
  doc->textEnd = s + n;
  end = s + n;
  if (n == 0) {
    setError(doc, s, XmlStatus::RootTagMissing, "root tag missing");
    return;
  }
  // The last byte becomes the NUL that stops every scan. LastGt remembers whether it was '>', and
  // isGt treats end as that '>'.
  --end;
  lastGt = *end == '>';
  *end = '\0';
  doc->textEnd = end;
  if (char* z = static_cast<char*>(std::memchr(s, '\0', static_cast<size_t>(end - s)))) {
    end = z;  // an embedded NUL ends the text
    lastGt = false;
  }
  // The entity expansion budget grows with the input size: a base plus four bytes per input byte.
  doc->expansionBudget = kExpansionBase + 4 * n;

  // Anything before the first '<' is skipped.
  char* p = static_cast<char*>(std::memchr(s, '<', static_cast<size_t>(end - s)));
  if (!p) {
    setError(doc, end, XmlStatus::RootTagMissing, "root tag missing");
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
        // The first "--" must be followed by '>'. If it is not, the comment is reported as
        // unclosed rather than searched further.
        x = static_cast<char*>(std::memchr(x, '-', static_cast<size_t>(end - x)));
        if (!x || x[1] == '-') break;
        ++x;
      }
      if (!x || !isGt(x + 2)) {
        setError(doc, p, XmlStatus::UnclosedComment, "unclosed <!--");
      } else {
        // When x + 2 is end, the comment's '>' was the overwritten last byte.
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
        setError(doc, p, XmlStatus::UnclosedCdata, "unclosed <![CDATA[");
      } else {
        terminate(doc, x);
        Decoded d = decode(doc, v, static_cast<size_t>(x - v), 'c');
        if (!d.ok)
          outOfMemory(p);
        else
          appendText(doc->current, d);
        after = x + 2 == end ? end : x + 3;
      }
    } else if (startsWith(q, "!DOCTYPE")) {
      char* x = q + 8;
      while (x < end && *x != '[' && *x != '>') ++x;
      if (x == end) {
        if (lastGt)
          after = end;
        else
          setError(doc, p, XmlStatus::UnclosedDoctype, "unclosed <!DOCTYPE");
      } else if (*x == '>') {
        after = x + 1;
      } else {
        char* subset = x + 1;
        char* y = subset;
        char* gt = nullptr;
        // The subset ends at the first ']' followed by optional white space and '>'; any earlier
        // ']' is passed over.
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
          setError(doc, p, XmlStatus::UnclosedDoctype, "unclosed <!DOCTYPE");
        } else {
          terminate(doc, y);
          // If processSubset fails, after stays null and parsing stops.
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
        setError(doc, p, XmlStatus::UnclosedInstruction, "unclosed <?");
      } else {
        terminate(doc, x);
        processInstruction(q + 1, p);
        after = x + 1 == end ? end : x + 2;
      }
    } else {
      setError(doc, p, XmlStatus::UnexpectedLt, "unexpected <");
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
    // Text only counts inside an element that has a name. Text after the root has closed is
    // dropped.
    if (next > after && cur && cur->name) {
      *next = '\0';
      if (!special && cur->textLength == 0) {
        // The common case: plain text that becomes the element's text where it stands.
        if ((cur->flags & kXmlTextOwned) && cur->text != kEmpty) platform::release(cur->text);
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
        // AppendText either sets the element's text or queues the data to be joined when the
        // element closes.
        appendText(cur, d);
        if (failed()) return;
      }
    }
    p = next;
  }
  // If something is still open, the root either never started or an element was left unclosed.
  if (doc->current) {
    if (!doc->name)
      setError(doc, end, XmlStatus::RootTagMissing, "root tag missing");
    else
      setError(doc, end, XmlStatus::UnclosedTag, "unclosed tag <%s>", doc->current->name);
  }
}

}  // namespace zep::config::xml

using namespace zep::config::xml;

// A document is returned whenever one could be made; parse errors are reported through its status.
XmlDocument* XmlParseBuffer(char* buffer, long length) {
  XmlDocument* doc = newDocument();
  if (!doc) return nullptr;
  doc->input = buffer;
  doc->inputLength = length;
  Parser parser(doc);
  if (!buffer || length <= 0) {
    setError(doc, nullptr, XmlStatus::RootTagMissing, "root tag missing");
    return doc;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(buffer);
  size_t n = static_cast<size_t>(length);
  // A first byte of 0xFE or 0xFF is read as a UTF-16 byte-order mark, with 0xFE meaning big
  // endian.
  if (bytes[0] == 0xFE || bytes[0] == 0xFF) {
    size_t converted = 0;
    // A one-byte input with such a mark converts nothing and is reported as a missing root tag.
    doc->converted = n >= 2 ? convertUtf16(bytes, n, bytes[0] == 0xFE, &converted) : nullptr;
    if (n >= 2 && !doc->converted) {
      setError(doc, nullptr, XmlStatus::OutOfMemory, "out of memory");
      return doc;
    }
    if (!doc->converted) {
      setError(doc, nullptr, XmlStatus::RootTagMissing, "root tag missing");
      return doc;
    }
    // UTF-16 input is parsed in its UTF-8 copy. Otherwise the caller's buffer is rewritten in
    // place.
    parser.parse(doc->converted, converted);
  } else {
    parser.parse(buffer, n);
  }
  return doc;
}

// The buffer is released here only when no document could be made. Otherwise the document keeps
// it, with inputLength set to -1.
XmlDocument* XmlParseOwnedBuffer(char* buffer, long length) {
  XmlDocument* doc = XmlParseBuffer(buffer, length);
  if (!doc) {
    platform::release(buffer);
    return nullptr;
  }
  doc->inputLength = -1;
  return doc;
}
