// The element tree's own rules, shared by the parser, the writer and the tree calls of xml.h:
// internal flag bits, the shared empty values, the predefined entities, insertion at a text
// offset and freeing. Internal to the XML reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "configlib/xml.h"

namespace zep::config::xml {

inline constexpr uint16_t kDocumentFlag = 0x8000;  // internal: the element is a document
inline constexpr uint16_t kMarkFlag = 0x4000;      // internal: scratch mark while repairing chains
inline constexpr uint16_t kInlineAttributes =
    0x2000;  // internal: the attribute list shares the chunk
inline constexpr uint16_t kIndexedGroups =
    0x1000;  // internal: the parser indexes this element's groups
inline constexpr uint16_t kInternalFlags =
    kDocumentFlag | kMarkFlag | kInlineAttributes | kIndexedGroups;
inline constexpr int kGroupsSearched = 16;  // more distinct child names than this are indexed

inline char kEmpty[] = "";
inline char kCdataMarker[] = " ";
inline char kOtherMarker[] = "*";
inline char* kEmptyAttributes[] = {nullptr, kEmpty};
inline const char* kNoInstructions[] = {nullptr};

// The five predefined entities; their replacements are character references that the decoder
// decodes when it rescans them.
inline const char* const kPredefined[] = {"lt;",   "&#60;", "gt;",   "&#62;", "quot;",
                                          "&#34;", "apos;", "&#39;", "amp;",  "&#38;"};
inline constexpr int kPredefinedCount = 5;

// Entity references nest at most this deep; deeper ones are left as written.
inline constexpr int kMaxEntityDepth = 64;
// Entity expansion may produce at most this much text plus four times the input per document.
inline constexpr size_t kExpansionBase = size_t{1} << 20;

bool isDocument(const XmlNode* n);

// The document an element belongs to, or null (also for null).
XmlDocument* documentOf(XmlNode* n);

// Attributes in an element's list, and the flags string behind them.
size_t attributeCount(char** attrs);
char* attributeFlags(char** attrs, size_t count);

// A list block for `count` attributes (pairs, the null, the flags pointer and the flags string,
// ended by a NUL); the pairs are the caller's to fill. Null when memory runs out.
char** newAttributeList(size_t count);

// Frees an attribute list block unless it is the shared empty list or lives in the element's
// chunk.
void dropAttributeBlock(XmlNode* n, char** attrs);

// Rebuilds the name-group chain of `parent` from the marked children, in document order.
void relinkGroups(XmlNode* parent);

// Inserts `node` under `parent` at text offset `off` into all three chains. `searched` says that
// `knownHead` is the first element of the node's name already (null: none yet).
void insertChild(XmlNode* parent, XmlNode* node, size_t off, bool searched = false,
                 XmlNode* knownHead = nullptr);

// The entry of `name` in a per-name table of the document (attribute defaults, instructions: each
// entry starts with its name, a null entry ends the table), or a new entry {name, null, null}
// appended to it; `*index` tells its position. Null, with the table still whole, when memory runs
// out.
char** tableEntry(char**** table, const char* name, size_t* index);

// Frees a detached element and everything below it (for a document also its tables).
void freeTree(XmlNode* root);

// A document without a name, open for parsing, with the five predefined entities; null when
// memory runs out.
XmlDocument* newDocument();

}  // namespace zep::config::xml
