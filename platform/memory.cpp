/*
 * Wraps the C heap and mmap so that each allocation first checks the Allocation fault point and
 * can fail on request. Heap sizes of 0 become 1, so a zero-size request still yields a distinct,
 * freeable block.
 */
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#include <cstdlib>

#include "platform/fault_points.h"

namespace zep::platform {

void* allocate(size_t size) {
  if (faults::hit(FaultPoint::Allocation)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateZeroed(size_t count, size_t size) {
  if (faults::hit(FaultPoint::Allocation)) return nullptr;
  return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void* reallocate(void* block, size_t size) {
  if (faults::hit(FaultPoint::Allocation)) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void release(void* block) { std::free(block); }

void* mapPages(size_t size, bool alignToSize) {
  if (faults::hit(FaultPoint::Allocation)) return nullptr;
  const size_t span = alignToSize ? 2 * size : size;
  void* block = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  if (!alignToSize) return block;
  // Twice the size was mapped; the aligned middle is kept and the ends given back.
  const uintptr_t a = reinterpret_cast<uintptr_t>(block);
  // Rounds up to a multiple of size: size 0x200000 and a = 0x7f0000100000 give 0x7f0000200000, so
  // 0x100000 bytes are cut from each end.
  const uintptr_t aligned = (a + size - 1) & ~(uintptr_t{size} - 1);
  if (aligned > a) ::munmap(block, aligned - a);
  if (aligned + size < a + span)
    ::munmap(reinterpret_cast<void*>(aligned + size), a + span - aligned - size);
  void* region = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  ::madvise(region, size, MADV_HUGEPAGE);
#endif
  return region;
}

// Uses glibc's malloc_usable_size, which may exceed the size asked for.
size_t allocatedSize(void* block) { return block ? ::malloc_usable_size(block) : 0; }

void unmapPages(void* block, size_t size) {
  if (block) ::munmap(block, size);
}

}  // namespace zep::platform
