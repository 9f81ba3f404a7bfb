// Memory of the platform: the heap calls the system's libraries allocate through (so an
// allocation can fail on purpose in tests, see fault_points.h) and whole pages for large blocks.
#pragma once

#include <cstddef>

namespace zep::platform {

// `size` bytes from the heap (malloc-compatible: free() or release() gives them back); null when
// memory runs out or the Allocation fault point fires. A size of 0 gives a valid unique block.
void* allocate(size_t size);

// `count` × `size` zeroed bytes; null on overflow, when memory runs out or the fault fires.
void* allocateZeroed(size_t count, size_t size);

// Resizes a block from allocate (null: allocates); null when it cannot, leaving `block` as it was.
void* reallocate(void* block, size_t size);

// Gives back a block from allocate, allocateZeroed or reallocate; null is ignored.
void release(void* block);

// `size` bytes of zeroed, private, readable and writable pages; null when the system refuses or
// the Allocation fault point fires. With `alignToSize` (size a power of two) the region starts at
// a multiple of `size` and the system is asked to back it with huge pages, so that a large block
// does not fault in page by page. Given back with unmapPages(block, size).
void* mapPages(size_t size, bool alignToSize = false);

// Bytes usable in a block from allocate or reallocate (at least the size asked for).
size_t allocatedSize(void* block);

// Gives back pages from mapPages (the same size); null is ignored.
void unmapPages(void* block, size_t size);

}  // namespace zep::platform
