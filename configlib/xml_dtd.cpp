// The internal document type subset: entity declarations (general and parameter, with a guard
// against circular ones) and attribute-list declarations with their defaults and normalisation.
#include "configlib/xml_parser.h"

namespace zep::config::xml {

namespace {

// Result of refersTo: None when no chain of references reaches the name, Circular when one does,
// and Unknown when its work arrays cannot be allocated.
enum class Reference { None, Circular, Unknown };

// Whether `value` refers, directly or through declared entities of `table`, to `name`; Unknown
// when memory runs out.
Reference refersTo(const char* value, const char* name, char** table, char refChar) {
  // The table is a run of name/value pairs that ends at a null name. Count is the number of pairs,
  // so seen and work each get one slot per pair plus one for the starting value.
  size_t count = 0;
  for (char** e = table; e && *e; e += 2) ++count;
  // Seen marks each table entry when it is pushed, so every entry enters work at most once and
  // work never holds more than count + 1 values.
  bool* seen = static_cast<bool*>(platform::allocateZeroed(count + 1, 1));
  const char** work = static_cast<const char**>(platform::allocate((count + 1) * sizeof(char*)));
  if (!seen || !work) {
    platform::release(seen);
    platform::release(work);
    return Reference::Unknown;
  }
  size_t nameLength = std::strlen(name);
  size_t top = 0;
  work[top++] = value;
  bool found = false;
  // This is a depth-first walk. It pops a value and checks each reference in it, first against the
  // target name and then against the declared names whose values are still unvisited.
  while (top && !found) {
    const char* v = work[--top];
    for (const char* p = std::strchr(v, refChar); p && !found; p = std::strchr(p + 1, refChar)) {
      // Name carries its trailing ';' (declareEntity appends it), so the whole reference must
      // match. For name "a;", the text "&ab;" compares "ab" with "a;" and does not match.
      if (std::strncmp(p + 1, name, nameLength) == 0) {
        found = true;
        break;
      }
      size_t i = 0;
      for (char** e = table; e && *e; e += 2, ++i) {
        // Table names are stored with their ';' too, so only a complete reference to a declared
        // entity leads into that entity's value.
        if (!seen[i] && std::strncmp(p + 1, *e, std::strlen(*e)) == 0) {
          seen[i] = true;
          work[top++] = e[1];
          break;
        }
      }
    }
  }
  platform::release(seen);
  platform::release(work);
  return found ? Reference::Circular : Reference::None;
}

// Appends one pair and keeps the null terminator, so count pairs need 2 * count + 3 slots; with
// one pair that is 5. When reallocation fails, the old table is left unchanged.
bool appendEntity(char*** table, char* name, char* value) {
  size_t count = 0;
  for (char** e = *table; e && *e; e += 2) ++count;
  auto** grown = static_cast<char**>(platform::reallocate(*table, (2 * count + 3) * sizeof(char*)));
  if (!grown) return false;
  grown[2 * count] = name;
  grown[2 * count + 1] = value;
  grown[2 * count + 2] = nullptr;
  *table = grown;
  return true;
}

// The element's entry holds its name at index 0, then triples of attribute, value and marker,
// ending in a null. With one triple, k stops at 4 and the entry grows to 8 slots. The result is
// stored back because reallocation may move it.
bool appendDefault(XmlDocument* doc, const char* element, char* attribute, char* value,
                   char* marker) {
  size_t index = 0;
  char** entry = tableEntry(&doc->attributeDefaults, element, &index);
  if (!entry) return false;
  size_t k = 1;
  while (entry[k]) k += 3;
  auto** grown = static_cast<char**>(platform::reallocate(entry, (k + 4) * sizeof(char*)));
  if (!grown) return false;
  grown[k] = attribute;
  grown[k + 1] = value;
  grown[k + 2] = marker;
  grown[k + 3] = nullptr;
  doc->attributeDefaults[index] = grown;
  return true;
}

}  // namespace

// "<!ENTITY" at x; x moves past the declaration. False when processing must stop.
bool Parser::declareEntity(char*& x, const char* at) {
  x = skipSpace(x + 8);
  bool parameter = false;
  if (*x == '%') {
    parameter = true;
    x = skipSpace(x + 1);
  }
  char* name = x;
  while (*x && !isSpace(static_cast<unsigned char>(*x)) && *x != '"' && *x != '\'' && *x != '>')
    ++x;
  size_t nameLength = static_cast<size_t>(x - name);
  x = skipSpace(x);
  char q = *x;
  // The entity has no quoted value, so nothing is recorded and the scan moves past the next '>'.
  if (q != '"' && q != '\'') {  // external entity: not used
    char* gt = std::strchr(x, '>');
    x = gt ? gt + 1 : x + std::strlen(x);
    return true;
  }
  char* v = x + 1;
  char* close = std::strchr(v, q);
  // When the closing quote is missing, the rest of the subset is consumed and no entity is
  // recorded, but processing does not fail.
  if (!close) {
    x = v + std::strlen(v);
    return true;
  }
  // The name is copied with a ';' so that refersTo and the table compare whole references such as
  // "&name;".
  char* copy = static_cast<char*>(platform::allocate(nameLength + 2));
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
    platform::release(copy);
    outOfMemory(at);
    return false;
  }
  char*** table = parameter ? &doc->paramEntities : &doc->entities;
  // The check runs before the entity is added. A value that refers to its own name, directly or
  // through earlier entities, is rejected.
  const Reference reference = refersTo(d.text, copy, *table, parameter ? '%' : '&');
  if (reference == Reference::Unknown) {
    platform::release(copy);
    if (d.owned) platform::release(d.text);
    outOfMemory(at);
    return false;
  }
  if (reference == Reference::Circular) {
    setError(doc, at, XmlStatus::CircularEntity, "circular entity declaration &%s", copy);
    platform::release(copy);
    if (d.owned) platform::release(d.text);
    return false;
  }
  // On success the table takes ownership of both the name copy and the decoded value.
  if (!appendEntity(table, copy, d.text)) {
    platform::release(copy);
    if (d.owned) platform::release(d.text);
    outOfMemory(at);
    return false;
  }
  char* gt = std::strchr(x, '>');
  x = gt ? gt + 1 : x + std::strlen(x);
  return true;
}

// "<!ATTLIST" at x; x moves past the declaration. False when processing must stop.
bool Parser::declareAttlist(char*& x, const char* at) {
  x = skipSpace(x + 9);
  char* element = x;
  while (*x && !isSpace(static_cast<unsigned char>(*x)) && *x != '>') ++x;
  if (!*x) {
    setError(doc, at, XmlStatus::UnclosedAttlist, "unclosed <!ATTLIST");
    return false;
  }
  char c = *x;
  terminate(doc, x);
  ++x;
  // A '>' directly after the element name means an empty attribute list.
  if (c == '>') return true;
  for (;;) {
    x = skipSpace(x);
    if (*x == '>') {
      ++x;
      return true;
    }
    // Text that ends inside the declaration is accepted without an error.
    if (!*x) return true;
    // An attribute name as a start tag could hold it: no '=', '/', '<', '>' or quotes.
    char* attribute = x;
    while (*x && !isSpace(static_cast<unsigned char>(*x)) && !std::strchr("=/<>\"'", *x)) ++x;
    // The attribute name must be followed by white space. Stopping at '=', a quote, '/', '<' or
    // '>' is an error.
    if (!isSpace(static_cast<unsigned char>(*x))) {
      setError(doc, at, XmlStatus::MalformedAttlist, "malformed <!ATTLIST");
      return false;
    }
    terminate(doc, x);
    x = skipSpace(x + 1);
    // The first character of the marker is the decode mode for this attribute's values, both for
    // its default here and in start tags (see markerOf).
    char* marker = kOtherMarker;
    if (startsWith(x, "CDATA")) {
      marker = kCdataMarker;
      x += 5;
    } else {
      if (startsWith(x, "NOTATION")) x = skipSpace(x + 8);
      if (*x == '(') {
        char* closeParen = std::strchr(x, ')');
        if (!closeParen) {
          setError(doc, at, XmlStatus::MalformedAttlist, "malformed <!ATTLIST");
          return false;
        }
        x = closeParen + 1;
      } else {
        while (*x && !isSpace(static_cast<unsigned char>(*x))) ++x;
      }
    }
    x = skipSpace(x);
    if (startsWith(x, "#FIXED")) x = skipSpace(x + 6);
    // #REQUIRED or #IMPLIED gives no default value. Only non-CDATA attributes are recorded, with a
    // null value, so that their marker still selects normalisation. CDATA ones already get the
    // mode used for undeclared attributes.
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
      setError(doc, at, XmlStatus::MalformedAttlist, "malformed <!ATTLIST");
      return false;
    }
    char* v = x + 1;
    char* close = std::strchr(v, q);
    if (!close) {
      setError(doc, at, XmlStatus::MalformedAttlist, "malformed <!ATTLIST");
      return false;
    }
    terminate(doc, close);
    x = close + 1;
    // The default value is decoded in the same mode as the attribute's values in start tags.
    Decoded d = decode(doc, v, static_cast<size_t>(close - v), marker[0]);
    if (!d.ok || !appendDefault(doc, element, attribute, d.text, marker)) {
      if (d.owned) platform::release(d.text);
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
        // When a declaration fails it has already set an error or run out of memory, so the scan
        // stops and the result comes from failed().
        if (!declareEntity(x, at)) break;
      } else if (startsWith(x, "<!ATTLIST")) {
        if (!declareAttlist(x, at)) break;
      } else if (startsWith(x, "<!--")) {
        char* close = std::strstr(x + 4, "-->");
        // An unclosed comment ends the subset without setting an error.
        if (!close) break;
        x = close + 3;
      } else if (startsWith(x, "<?")) {
        char* close = std::strstr(x + 2, "?>");
        if (!close) break;
        terminate(doc, close);
        processInstruction(x + 2, at);
        x = close + 2;
      } else {
        // Other declarations are skipped as far as the next '>'.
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

}  // namespace zep::config::xml
