// The XML tree's allocator: parsed elements are carved out of shared chunks (a chunk is freed with
// the last element in it, so elements cut out of a tree stay valid after the document is freed);
// elements made by hand get a block of their own. Large documents take their chunks as whole
// pages of the platform. Internal to the XML reader.
#pragma once

#include <cstddef>

#include "configlib/xml.h"

namespace zep::config::xml {

// Parsed elements are carved out of shared chunks; a chunk is freed with the last element in it,
// so elements cut out of a tree stay valid after the document is freed.
struct Chunk {
  size_t live;
  size_t used;
  size_t capacity;
  size_t mapped;  // bytes mapped for it (0: from malloc)
};
inline constexpr size_t kChunkSize = 64 * 1024;
// Large documents: after this many chunks, the next ones are 2 MB regions of their own, aligned so
// that the kernel can back each with one huge page; faulting in many megabytes page by page
// would otherwise cost more than the parsing.
inline constexpr size_t kSmallChunks = 4;
inline constexpr size_t kMappedChunkSize = 2 * 1024 * 1024;
inline constexpr size_t kAlign = alignof(std::max_align_t);

inline size_t alignUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// A chunk with room for at least `need` bytes; `large` asks for a page-backed region. Null when
// memory runs out.
Chunk* newChunk(size_t need, bool large);

// Gives a chunk back (to the heap or as pages).
void releaseChunk(Chunk* c);

// Frees an element's own block, or its share of its chunk.
void releaseNode(XmlNode* n);

// A zeroed element of its own block called `name` (not copied), with no attributes and text "";
// null when memory runs out.
XmlNode* newNode(const char* name);

}  // namespace zep::config::xml
