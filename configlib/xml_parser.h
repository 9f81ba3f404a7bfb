// The XML parser's state: the document being built, the open element, the index of name groups of
// wide elements and the character data waiting to be joined. Shared by the parser and the reader
// of the internal document type subset. Internal to the XML reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "configlib/xml.h"
#include "configlib/xml_alloc.h"
#include "configlib/xml_decode.h"
#include "configlib/xml_scan.h"
#include "configlib/xml_tree.h"
#include "platform/memory.h"

namespace zep::config::xml {

namespace platform = zep::platform;

// Records the first error of the document: its status, the byte offset of `at` in the text (0
// when `at` lies outside it) and the message "[error near line %d]: " + fmt. Later errors are
// ignored.
void setError(XmlDocument* doc, const char* at, XmlStatus status, const char* fmt, ...);

// Writes the NUL that ends a token; a line feed overwritten this way still counts for lines.
inline void terminate(XmlDocument* doc, char* p) {
  if (*p == '\n') ++doc->lineDelta;
  *p = '\0';
}

// A slot of the parser's index of name groups: the first child called so under `parent`.
struct GroupSlot {
  XmlNode* parent;
  XmlNode* head;
  uint64_t key;
  uint64_t generation;  // the slot is in use when it equals the parser's generation
};
// Each thread keeps one index table of at most this many slots for its next parse.
inline constexpr size_t kKeptGroupSlots = 1024;
struct GroupTable {
  GroupSlot* slots = nullptr;
  size_t mask = 0;
  uint64_t generation = 0;
  GroupTable() = default;
  GroupTable(const GroupTable&) = delete;
  GroupTable& operator=(const GroupTable&) = delete;
  ~GroupTable() { platform::release(slots); }
};
extern thread_local GroupTable tGroups;

struct Parser {
  XmlDocument* doc;
  char* end;               // the NUL that ends the text
  bool lastGt;             // the overwritten last character was '>'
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
      platform::release(tGroups.slots);
      tGroups.slots = slots;
      tGroups.mask = slotMask;
    } else {
      platform::release(slots);
    }
    tGroups.generation = generation;
    platform::release(pending);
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
      for (size_t i = 0; i < length; ++i)
        h |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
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
      auto* fresh = static_cast<GroupSlot*>(platform::allocateZeroed(capacity, sizeof(GroupSlot)));
      if (!fresh) return false;
      for (size_t i = 0; slots && i <= slotMask; ++i) {
        if (slots[i].generation != generation || !(slots[i].parent->flags & kIndexedGroups))
          continue;
        size_t j = slots[i].key & (capacity - 1);
        while (fresh[j].generation == generation) j = (j + 1) & (capacity - 1);
        fresh[j] = slots[i];
      }
      platform::release(slots);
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
  void outOfMemory(const char* at) { setError(doc, at, XmlStatus::OutOfMemory, "out of memory"); }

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
      if (data.owned) platform::release(data.text);
      return;
    }
    if (node->textLength == 0) {
      if ((node->flags & kXmlTextOwned) && node->text != kEmpty) platform::release(node->text);
      node->text = data.text;
      node->textLength = data.length;
      if (data.owned)
        node->flags |= kXmlTextOwned;
      else
        node->flags &= ~kXmlTextOwned;
      return;
    }
    if (pendingCount == pendingCapacity) {
      size_t capacity = pendingCapacity ? 2 * pendingCapacity : 64;
      auto* grown =
          static_cast<Pending*>(platform::reallocate(pending, capacity * sizeof(Pending)));
      if (!grown) {
        if (data.owned) platform::release(data.text);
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
    if (pendingCount >= kMaxWaiting && pending[pendingCount - kMaxWaiting].node == node)
      joinText(node, true);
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
      if (platform::allocatedSize(text) < need)
        text = static_cast<char*>(platform::reallocate(text, capacity));
    } else {
      text = static_cast<char*>(platform::allocate(capacity));
      if (text) std::memcpy(text, node->text, base);
    }
    size_t w = base;
    for (size_t i = k; i < pendingCount; ++i) {
      const Pending& g = pending[i];
      if (text) {
        std::memcpy(text + w, g.text, g.length);
        w += g.length;
      }
      if (g.owned) platform::release(g.text);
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

  // Ends the tag name at `name` (with a NUL where it stops) and skips white space behind it. Sets
  // its length and the character found after it (as it was before the NUL); returns where that
  // character stands.
  template <bool startTag>
  char* readTagName(char* name, size_t* length, char* c) {
    char* t = startTag ? findNameEnd<true>(name, end, kTagNameEnd, '>')
                       : findNameEnd<false>(name, end, kEndNameEnd, '>');
    *length = static_cast<size_t>(t - name);
    *c = *t;
    if (*c) terminate(doc, t);
    if (isSpace(static_cast<unsigned char>(*c))) {
      t = skipSpace(t + 1);
      *c = *t;
    }
    return t;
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

}  // namespace zep::config::xml
