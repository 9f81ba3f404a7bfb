// The library's small, non-validating XML reader and writer. A text buffer is parsed in place into
// a tree of elements (no separate text nodes: each element keeps its character content as one
// string and every child remembers its offset in that string), trees can be built by hand, and a
// tree is written back as text. The settings file is its user.
#pragma once

#include <cstddef>
#include <cstdint>

// Element flag bits.
inline constexpr uint16_t kXmlNameOwned = 0x80;  // the name is freed with the element
inline constexpr uint16_t kXmlTextOwned = 0x40;  // the text is freed with the element
inline constexpr uint16_t kXmlHandOver = 0x20;   // the next XmlSetAttr takes over name and value

// What the parser found, beside the error text: Ok, or the kind of the first error.
enum class XmlStatus : uint8_t {
  Ok = 0,
  RootTagMissing,        // "root tag missing"
  MarkupOutsideRoot,     // "markup outside of root element"
  MissingQuote,          // "missing %c"
  MissingGt,             // "missing >"
  UnexpectedClosingTag,  // "unexpected closing tag </%s>"
  UnclosedComment,       // "unclosed <!--"
  UnclosedCdata,         // "unclosed <![CDATA["
  UnclosedDoctype,       // "unclosed <!DOCTYPE"
  UnclosedInstruction,   // "unclosed <?"
  UnexpectedLt,          // "unexpected <"
  UnclosedTag,           // "unclosed tag <%s>"
  CircularEntity,        // "circular entity declaration &%s"
  UnclosedAttlist,       // "unclosed <!ATTLIST"
  MalformedAttlist,      // "malformed <!ATTLIST"
  OutOfMemory,           // "out of memory": the tree is incomplete
};

// One element. Its children are reachable in document order (firstChild, nextOrdered), by name
// groups (firstChild, nextGroup: the first element of each distinct name, in document order) and
// within a name group (nextSame).
struct XmlNode {
  char* name;
  // (name, value) pairs ended by a null name; behind the null stands a pointer to a flags string
  // with one character per attribute (0x80 name owned, 0x40 value owned). Elements without
  // attributes share one constant empty list.
  char** attributes;
  char* text;     // decoded character content, "" when empty; children are not part of it
  size_t offset;  // position in the parent's text at which this element stands
  XmlNode* nextSame;
  XmlNode* nextGroup;
  XmlNode* nextOrdered;
  XmlNode* firstChild;
  XmlNode* parent;  // null for the root
  uint16_t flags;
  // Bookkeeping that keeps appends constant-time on wide trees.
  XmlNode* lastChild;  // last child in document order
  XmlNode* lastSame;   // on the first element of a name: the last of its name
  XmlNode* lastGroup;  // group of the child added last (a hint)
  XmlNode* groupTail;  // last element of the name-group chain of the children
  size_t textLength;   // length of `text` while the parser appends to it
  void* chunk;         // parsed elements: the allocation block they share (null: own block)
};

// A document is its root element plus the parse state and the tables of the internal DTD subset.
struct XmlDocument : XmlNode {
  XmlNode* current;  // element open while parsing; null once the root is closed
  char* input;       // buffer handed to the parser
  long inputLength;  // its length; -1 = the buffer belongs to the document
  char* converted;   // UTF-8 copy of UTF-16 input
  char* textStart;   // the text being parsed
  char* textEnd;
  char** entities;       // general entities: (name with ';', replacement) pairs, null name ends
  char** paramEntities;  // parameter entities, same layout
  char*** attributeDefaults;  // per element: name, (attribute, default or null, marker)..., null
  char*** instructions;       // per target: target, instructions..., null, markers ('<' / '>')
  uint16_t standalone;        // 1 when the XML declaration says standalone="yes"
  char error[128];            // first error as "[error near line %d]: ...", "" when none
  XmlStatus status;           // kind of the first error; Ok when `error` is ""
  size_t errorOffset;         // byte offset of the first error in the parsed text (the UTF-8 copy
                              // for UTF-16 input); 0 when none or when it has no place in the text
  // Parse bookkeeping (line numbers stay right although the text is rewritten in place).
  long lineDelta;
  size_t expansionBudget;  // bytes that entity references may still produce
};

// Parses `length` bytes of `buffer` in place (the buffer is rewritten and must outlive the
// tree). Text starting with 0xFE / 0xFF is UTF-16 big / little endian and parsed from a UTF-8
// copy. Always returns a document unless memory runs out (then null); XmlError tells whether the
// text was well-formed, and after an error the elements built so far are kept. The last byte of
// the buffer is overwritten with NUL; bytes after an embedded NUL are not read.
XmlDocument* XmlParseBuffer(char* buffer, long length);

// As XmlParseBuffer, but the document takes `buffer` (from malloc or platform::allocate, which
// are the same heap) and frees it with itself; it is freed at once when no document can be made.
XmlDocument* XmlParseOwnedBuffer(char* buffer, long length);

// An empty document whose root is called `name` (not copied), with empty text and the five
// predefined entities. Null when memory runs out.
XmlDocument* XmlNew(const char* name);

// A new element `name` (not copied; no attributes, text "") inserted under `parent` at text
// offset `offset`. Null for a null parent or name, or when memory runs out.
XmlNode* XmlAddChild(XmlNode* parent, const char* name, size_t offset);

// Frees the old text when owned, stores `text` (not copied; null stores "") and clears the
// text-owned bit. Returns the element (null for null).
XmlNode* XmlSetText(XmlNode* node, const char* text);

// Sets, replaces or (value null) removes the attribute `name`. When kXmlHandOver was set the
// element takes over name and value (malloc'd) and the bit is cleared. Returns the element;
// null for a null element or name, or when memory runs out (then a handed-over name and value
// are freed).
XmlNode* XmlSetAttr(XmlNode* node, const char* name, const char* value);

// ORs `bits` into the element's flags. Returns the element (null for null).
XmlNode* XmlSetFlags(XmlNode* node, uint16_t bits);

// First child called `name` (exact comparison), or null.
XmlNode* XmlChild(XmlNode* node, const char* name);

// Next sibling of the same name, or null.
XmlNode* XmlNextSame(XmlNode* node);

// The element's own attribute `name`; failing that, the default declared for this element name
// in the document's ATTLIST declarations; else null.
const char* XmlAttr(XmlNode* node, const char* name);

// The element as text (for a document also its processing instructions); the caller frees it
// with free(). "" for a null element or one without name; null when memory runs out.
char* XmlToText(XmlNode* node);

// Frees the element with its children; an element still in a tree is first cut out of it. For a
// document also its tables, an owned input buffer and the UTF-8 copy. Null is ignored.
void XmlFree(XmlNode* node);

// The error text of the element's document; "" when there was none, for a null element or for an
// element that belongs to no document.
const char* XmlError(XmlNode* node);

// The status of the element's document (XmlStatus::Ok for a null element or one that belongs to
// no document). A tree whose status is OutOfMemory is incomplete, whatever else it holds.
XmlStatus XmlStatusOf(XmlNode* node);

// The byte offset of the first error in the text the element's document was parsed from (see
// XmlDocument::errorOffset); 0 for a null element, no document or no error.
size_t XmlErrorOffset(XmlNode* node);

// The n-th element of the element's same-name chain (0 = itself); null past its end or for n < 0.
XmlNode* XmlIndex(XmlNode* node, int n);

// Descends by (const char* name, int index) pairs ended by an empty (or null) name: each step
// takes the index-th child of that name; a negative index returns the first such child at once.
// Null when a step finds nothing.
XmlNode* XmlPath(XmlNode* node, ...);

// Null-terminated list of the instructions stored for `target` in the element's document; an
// empty list when there are none.
const char* const* XmlInstructions(XmlNode* node, const char* target);

// Detaches the element from its parent and siblings, repairing the three sibling chains. Returns
// the element (null for null).
XmlNode* XmlCut(XmlNode* node);
