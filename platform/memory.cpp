#include "platform/memory.h"

#include <sys/mman.h>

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

void* mapPages(size_t size) {
  if (faults::hit(FaultPoint::Allocation)) return nullptr;
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void unmapPages(void* block, size_t size) {
  if (block) ::munmap(block, size);
}

}  // namespace zep::platform
