/*
 * Provides the element allocator: newChunk gives at least 64 KB, or the whole request when larger,
 * and takes a 2 MB page-mapped region when `large` is asked and the request fits. releaseNode
 * lowers a chunk's live count, frees the chunk when the count reaches zero, and frees a hand-made
 * element's own block directly.
 */
#include "configlib/xml_alloc.h"

#include "configlib/xml_tree.h"
#include "platform/memory.h"

namespace zep::config::xml {

namespace platform = zep::platform;

Chunk* newChunk(size_t need, bool large) {
  Chunk* c = nullptr;
  size_t capacity = need > kChunkSize ? need : kChunkSize;
  // A request too big for the region beside its aligned header, or a failed mapping, falls back to
  // the heap.
  if (large && need <= kMappedChunkSize - alignUp(sizeof(Chunk))) {
    if (void* region = platform::mapPages(kMappedChunkSize, true)) {
      c = static_cast<Chunk*>(region);
      c->mapped = kMappedChunkSize;
      capacity = kMappedChunkSize - alignUp(sizeof(Chunk));
    }
  }
  if (!c) {
    c = static_cast<Chunk*>(platform::allocate(alignUp(sizeof(Chunk)) + capacity));
    if (!c) return nullptr;
    c->mapped = 0;
  }
  c->live = 0;
  c->used = 0;
  c->capacity = capacity;
  return c;
}

void releaseChunk(Chunk* c) {
  if (c->mapped)
    platform::unmapPages(c, c->mapped);
  else
    platform::release(c);
}

void releaseNode(XmlNode* n) {
  // A null chunk marks an element from newNode, which owns its block.
  if (auto* c = static_cast<Chunk*>(n->chunk)) {
    if (--c->live == 0) releaseChunk(c);
  } else {
    platform::release(n);
  }
}

XmlNode* newNode(const char* name) {
  auto* n = static_cast<XmlNode*>(platform::allocateZeroed(1, sizeof(XmlNode)));
  if (!n) return nullptr;
  n->name = const_cast<char*>(name);
  n->attributes = kEmptyAttributes;
  n->text = kEmpty;
  return n;
}

}  // namespace zep::config::xml
