// The element tree: insertion at a text offset into the three sibling chains, attribute lists,
// cutting and freeing, and the tree calls of xml.h.
#include "configlib/xml_tree.h"

#include <cstdarg>
#include <cstring>

#include "configlib/xml_alloc.h"
#include "configlib/xml_scan.h"
#include "platform/memory.h"

namespace zep::config::xml {

bool isDocument(const XmlNode* n) { return n && (n->flags & kDocumentFlag); }

XmlDocument* documentOf(XmlNode* n) {
  if (!n) return nullptr;
  while (n->parent) n = n->parent;
  return isDocument(n) ? static_cast<XmlDocument*>(n) : nullptr;
}

// Counts pairs up to the null name that ends the list; the shared empty list gives 0.
size_t attributeCount(char** attrs) {
  size_t n = 0;
  while (attrs[2 * n]) ++n;
  return n;
}

// The flags pointer sits in the slot right after the terminating null, so `count` must be the
// list's current attribute count.
char* attributeFlags(char** attrs, size_t count) { return attrs[2 * count + 1]; }

// One block holds the pairs, the null, the flags pointer and the flags string.
char** newAttributeList(size_t count) {
  // Example for count 2: six pointer slots {name0, value0, name1, value1, null, flags}, then three
  // bytes for the flags string (two flags and a NUL). Only the terminator, the flags pointer and
  // the final NUL are set here.
  size_t pointers = 2 * count + 2;
  auto* list = static_cast<char**>(platform::allocate(pointers * sizeof(char*) + count + 1));
  if (!list) return nullptr;
  char* flags = reinterpret_cast<char*>(list + pointers);
  list[2 * count] = nullptr;
  list[2 * count + 1] = flags;
  flags[count] = '\0';
  return list;
}

// Frees an attribute list block unless it lives inside the element's chunk.
void dropAttributeBlock(XmlNode* n, char** attrs) {
  // The shared empty list is never freed.
  if (attrs == kEmptyAttributes) return;
  // An inline list is not freed on its own; only the flag is cleared, so a later replacement list
  // counts as a separate block.
  if (n->flags & kInlineAttributes)
    n->flags &= static_cast<uint16_t>(~kInlineAttributes);
  else
    platform::release(attrs);
}

void freeAttributes(XmlNode* n) {
  char** attrs = n->attributes;
  if (attrs == kEmptyAttributes || !attrs) return;
  // Per-attribute ownership bits say which name and value strings were allocated for this element
  // and must be released here.
  size_t count = attributeCount(attrs);
  const char* flags = attributeFlags(attrs, count);
  for (size_t i = 0; i < count; ++i) {
    if (flags[i] & kXmlNameOwned) platform::release(attrs[2 * i]);
    if (flags[i] & kXmlTextOwned) platform::release(attrs[2 * i + 1]);
  }
  dropAttributeBlock(n, attrs);
  // Leaves the element with the shared empty list, never null, which the attribute lookups rely
  // on.
  n->attributes = kEmptyAttributes;
}

// Rebuilds the name-group chain of `parent`: the marked elements in document order.
void relinkGroups(XmlNode* parent) {
  // Walks children in document order and links each marked one. Clearing the mark as it goes
  // leaves no scratch flags behind.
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
  // Fast path: the new head's offset is at or past the current tail, so it goes last. Equal
  // offsets go after, which keeps insertion order.
  if (start && tail && tail->offset <= node->offset) {  // appending, as the parser does
    tail->nextGroup = node;
    node->nextGroup = nullptr;
    parent->groupTail = node;
    *newStart = start;
    return;
  }
  XmlNode* prev = nullptr;
  // Stops at the first head with a larger offset; prev is the last head that stays in front of the
  // new one.
  for (XmlNode* g = start; g && g->offset <= node->offset; g = g->nextGroup) prev = g;
  if (prev) {
    node->nextGroup = prev->nextGroup;
    prev->nextGroup = node;
    *newStart = start;
  } else {
    // No head precedes it, so the new node starts the chain and `*newStart` reports the new start.
    node->nextGroup = start;
    *newStart = node;
  }
  if (!node->nextGroup) parent->groupTail = node;
}

void chainRemove(XmlNode* parent, XmlNode* start, XmlNode* node, XmlNode** newStart) {
  // Removing the chain's first head moves the start to its successor; otherwise the predecessor is
  // found by a linear walk.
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
  // The tail is recomputed by walking the remaining chain, so it is null when the chain becomes
  // empty.
  if (parent->groupTail == node) {
    parent->groupTail = nullptr;
    for (XmlNode* g = *newStart; g; g = g->nextGroup) parent->groupTail = g;
  }
}

// Inserts `node` under `parent` at text offset `off`. `searched` says that `knownHead` is the
// first element of the node's name already (null: none yet).
void insertChild(XmlNode* parent, XmlNode* node, size_t off, bool searched, XmlNode* knownHead) {
  node->offset = off;
  node->parent = parent;
  XmlNode* start = parent->firstChild;  // the name-group chain starts at the first child

  // Name groups.
  XmlNode* head = nullptr;
  // Where the head is found: the caller's answer, then the cached last-used group (cheap when
  // siblings repeat a name), then a walk over one head per distinct name.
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
  // A node earlier in the text than the current head takes over the head role. It inherits
  // lastSame, and the old head leaves the group chain while the new one enters at its own offset.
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
    // Common case when parsing: the new offset is at or past the group's last element, so it is
    // appended in constant time.
    if (last->offset <= off) {
      last->nextSame = node;
      head->lastSame = node;
    } else {
      // Finds the last same-name element with offset <= off; the new node goes right after it, so
      // equal offsets keep insertion order.
      XmlNode* c = head;
      while (c->nextSame && c->nextSame->offset <= off) c = c->nextSame;
      node->nextSame = c->nextSame;
      c->nextSame = node;
    }
    parent->lastGroup = head;
  } else {
    // First element of a new name: it is its own last element and becomes a new group head.
    node->lastSame = node;
    chainInsert(parent, start, node, &start);
    parent->lastGroup = node;
  }

  // Document order: after every child whose offset is <= off.
  if (!parent->firstChild) {
    // Document order follows the same rule as the name chains: after every child with offset <=
    // off, with constant-time paths for empty, append and prepend.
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
  // The shared empty text is never released, even when the owned flag is set.
  if ((n->flags & kXmlTextOwned) && n->text != kEmpty) platform::release(n->text);
  if (n->flags & kXmlNameOwned) platform::release(n->name);
}

bool insideText(const XmlDocument* doc, const char* p) {
  // A null textStart means there is no text span, so no pointer counts as inside it. The end bound
  // is inclusive.
  return doc->textStart && p >= doc->textStart && p <= doc->textEnd;
}

void freeEntityTable(XmlDocument* doc, char** table, int keep) {
  if (!table) return;
  int i = 0;
  for (char** e = table; *e; e += 2, ++i) {
    // The first `keep` entries are the predefined pairs, which point at static strings and are
    // skipped.
    if (i < keep) continue;
    platform::release(e[0]);  // declared names are always copies
    // Values that point into the document's own text are not released here.
    if (!insideText(doc, e[1])) platform::release(e[1]);
  }
  platform::release(table);
}

void freeDocumentTables(XmlDocument* doc) {
  freeEntityTable(doc, doc->entities, kPredefinedCount);
  freeEntityTable(doc, doc->paramEntities, 0);
  if (doc->attributeDefaults) {
    for (char*** entry = doc->attributeDefaults; *entry; ++entry) {
      // An attribute-default entry is the element name followed by triples ended by a null. Only
      // the second slot of each triple (the default value) is released when set and outside the
      // text.
      for (char** t = *entry + 1; *t; t += 3)
        if (t[1] && !insideText(doc, t[1])) platform::release(t[1]);
      platform::release(*entry);
    }
    platform::release(doc->attributeDefaults);
  }
  if (doc->instructions) {
    for (char*** entry = doc->instructions; *entry; ++entry) {
      char** list = *entry;
      // An instruction entry is the target, its values, a null, then the markers string; k stops
      // at that null, so list[k + 1] is the markers.
      size_t k = 1;
      while (list[k]) ++k;
      platform::release(list[k + 1]);  // markers
      platform::release(list);
    }
    platform::release(doc->instructions);
  }
  // The input buffer is released only when inputLength is -1; the converted buffer is always
  // released.
  if (doc->inputLength == -1) platform::release(doc->input);
  platform::release(doc->converted);
}

char** tableEntry(char**** table, const char* name, size_t* index) {
  size_t entries = 0;
  // Linear search by exact name; a found entry is returned as is, and nothing is allocated.
  for (char*** e = *table; e && *e; ++e, ++entries)
    if (std::strcmp((*e)[0], name) == 0) {
      *index = entries;
      return *e;
    }
  auto*** grown =
      static_cast<char***>(platform::reallocate(*table, (entries + 2) * sizeof(char**)));
  // On failure the old table is still intact, because reallocate leaves it in place.
  if (!grown) return nullptr;
  *table = grown;
  // Re-terminates the grown table before the second allocation, so a failure there still leaves a
  // valid table of the old size.
  grown[entries] = nullptr;
  auto** fresh = static_cast<char**>(platform::allocate(3 * sizeof(char*)));
  if (!fresh) return nullptr;
  // The entry keeps the caller's name pointer, not a copy.
  fresh[0] = const_cast<char*>(name);
  fresh[1] = fresh[2] = nullptr;
  grown[entries] = fresh;
  grown[entries + 1] = nullptr;
  *index = entries;
  return fresh;
}

// Frees a detached element and everything below it, without recursion.
void freeTree(XmlNode* root) {
  XmlNode* n = root;
  while (n) {
    // Descends first: the child is unhooked from its parent, so when the walk climbs back up the
    // parent has no children left and is freed.
    if (n->firstChild) {
      XmlNode* c = n->firstChild;
      n->firstChild = nullptr;
      n = c;
      continue;
    }
    // The successor is read before the node is released: its next sibling, else its parent.
    // Example: root R with children A and B frees A, then B, then R. The root itself ends the walk
    // even if it still has siblings.
    XmlNode* next = (n == root) ? nullptr : (n->nextOrdered ? n->nextOrdered : n->parent);
    if (isDocument(n)) freeDocumentTables(static_cast<XmlDocument*>(n));
    freeOwnData(n);
    releaseNode(n);
    n = next;
  }
}

XmlDocument* newDocument() {
  // Zeroed allocation leaves every chain, table and counter empty. Only the fields that need
  // non-zero values are set below.
  auto* doc = static_cast<XmlDocument*>(platform::allocateZeroed(1, sizeof(XmlDocument)));
  if (!doc) return nullptr;
  doc->attributes = kEmptyAttributes;
  doc->text = kEmpty;
  doc->flags = kDocumentFlag;
  // `current` pointing at the document itself is the state that parsing starts from.
  doc->current = doc;
  doc->entities =
      static_cast<char**>(platform::allocate((2 * kPredefinedCount + 1) * sizeof(char*)));
  if (!doc->entities) {
    platform::release(doc);
    return nullptr;
  }
  // The entity table starts with pointers to the static predefined pairs, which freeEntityTable
  // never releases.
  for (int i = 0; i < 2 * kPredefinedCount; ++i)
    doc->entities[i] = const_cast<char*>(kPredefined[i]);
  doc->entities[2 * kPredefinedCount] = nullptr;
  doc->expansionBudget = kExpansionBase;
  return doc;
}

}  // namespace zep::config::xml

using namespace zep::config::xml;
namespace platform = zep::platform;

XmlDocument* XmlNew(const char* name) {
  XmlDocument* doc = newDocument();
  if (!doc) return nullptr;
  doc->name = const_cast<char*>(name);
  // A document built by hand has no parse position; the name is the caller's pointer, stored
  // without copying.
  doc->current = nullptr;
  return doc;
}

XmlNode* XmlAddChild(XmlNode* parent, const char* name, size_t offset) {
  if (!parent || !name) return nullptr;
  XmlNode* node = newNode(name);
  if (!node) return nullptr;
  // The offset decides where the new node goes among its siblings, in document order and within
  // its name group.
  insertChild(parent, node, offset);
  return node;
}

XmlNode* XmlSetText(XmlNode* node, const char* text) {
  if (!node) return nullptr;
  if ((node->flags & kXmlTextOwned) && node->text != kEmpty) platform::release(node->text);
  // A null text becomes the shared empty string. The new text is not owned, so it is never
  // released by the tree.
  node->text = text ? const_cast<char*>(text) : kEmpty;
  node->textLength = std::strlen(node->text);
  node->flags &= ~kXmlTextOwned;
  return node;
}

XmlNode* XmlSetAttr(XmlNode* node, const char* name, const char* value) {
  if (!node) return nullptr;
  // The hand-over bit is taken and cleared at once, so it applies to this one call only. With it
  // set, the tree takes ownership of name and value, or frees them on every early return.
  const bool handOver = node->flags & kXmlHandOver;
  node->flags &= ~kXmlHandOver;
  auto dropHandedOver = [&] {
    if (!handOver) return;
    platform::release(const_cast<char*>(name));
    platform::release(const_cast<char*>(value));
  };
  if (!name) {
    if (handOver) platform::release(const_cast<char*>(value));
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
    // Adding an attribute always builds a new block one larger, copying the pairs and flags, then
    // drops the old block.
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
    if (f & kXmlNameOwned) platform::release(attrs[2 * index]);
    if ((f & kXmlTextOwned) && attrs[2 * index + 1] != value)
      platform::release(attrs[2 * index + 1]);
    if (handOver && name != attrs[2 * index]) platform::release(const_cast<char*>(name));
    // Removal shifts later pairs and flags down one slot and moves the null and the flags pointer
    // down too. The block keeps its size, and attributeCount then sees count - 1.
    char* oldFlags = flags;
    for (size_t i = index; i + 1 < count; ++i) {
      attrs[2 * i] = attrs[2 * i + 2];
      attrs[2 * i + 1] = attrs[2 * i + 3];
      oldFlags[i] = oldFlags[i + 1];
    }
    oldFlags[count - 1] = '\0';
    attrs[2 * (count - 1)] = nullptr;
    attrs[2 * (count - 1) + 1] = oldFlags;
    // With no attribute left, the element returns to the shared empty list.
    if (count == 1) {
      dropAttributeBlock(node, attrs);
      node->attributes = kEmptyAttributes;
    }
    return node;
  }
  if ((f & kXmlTextOwned) && attrs[2 * index + 1] != value) platform::release(attrs[2 * index + 1]);
  attrs[2 * index + 1] = const_cast<char*>(value);
  // A handed-over value is owned from now on. The existing name stays in place, so a separately
  // handed-over name is released.
  if (handOver) {
    if (name != attrs[2 * index]) platform::release(const_cast<char*>(name));
    f |= kXmlTextOwned;
  } else {
    f &= static_cast<unsigned char>(~kXmlTextOwned);
  }
  flags[index] = static_cast<char>(f);
  return node;
}

XmlNode* XmlSetFlags(XmlNode* node, uint16_t bits) {
  if (!node) return nullptr;
  // Internal bits are masked off, so callers cannot set the document, mark, inline or index flags.
  node->flags |= static_cast<uint16_t>(bits & ~kInternalFlags);
  return node;
}

XmlNode* XmlChild(XmlNode* node, const char* name) {
  if (!node || !name) return nullptr;
  // The group chain holds one head per distinct name, so the first match is the first element of
  // that name in document order.
  for (XmlNode* g = node->firstChild; g; g = g->nextGroup)
    if (std::strcmp(g->name, name) == 0) return g;
  return nullptr;
}

XmlNode* XmlNextSame(XmlNode* node) { return node ? node->nextSame : nullptr; }

const char* XmlAttr(XmlNode* node, const char* name) {
  if (!node || !name || !node->name) return nullptr;
  // Explicit attributes win. Otherwise the declared defaults of the first entry matching the
  // element's name decide, and no later entry is looked at.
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

void XmlFree(XmlNode* node) {
  if (!node) return;
  if (node->parent) XmlCut(node);
  freeTree(node);
}

const char* XmlError(XmlNode* node) {
  XmlDocument* doc = documentOf(node);
  // Without a document, an empty message is returned.
  return doc ? doc->error : "";
}

XmlStatus XmlStatusOf(XmlNode* node) {
  XmlDocument* doc = documentOf(node);
  return doc ? doc->status : XmlStatus::Ok;
}

size_t XmlErrorOffset(XmlNode* node) {
  XmlDocument* doc = documentOf(node);
  return doc ? doc->errorOffset : 0;
}

XmlNode* XmlIndex(XmlNode* node, int n) {
  if (n < 0) return nullptr;
  // Index 0 is the node itself; a chain shorter than n gives null.
  for (; node && n; --n) node = node->nextSame;
  return node;
}

XmlNode* XmlPath(XmlNode* node, ...) {
  va_list ap;
  va_start(ap, node);
  while (node) {
    // Arguments come in pairs: a name then an int index. A null or empty name ends the path, and a
    // negative index returns the first element of that name and stops.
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
      // A head that is cut hands its role to the next element of its name, which takes over
      // lastSame. If there is none, the name disappears from the chain.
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
    // The cached group may point at the cut node, so the cache is dropped.
    parent->lastGroup = nullptr;
  }
  // The cut node keeps its children but loses every sibling link, so freeTree treats it as a
  // detached root.
  node->flags &= ~kMarkFlag;
  node->parent = nullptr;
  node->nextOrdered = nullptr;
  node->nextSame = nullptr;
  node->nextGroup = nullptr;
  node->lastSame = nullptr;
  return node;
}
