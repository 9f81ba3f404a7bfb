// Fault points: platform operations that a test can make fail on purpose, as a fault-injecting OS
// layer does, to sweep every failure path of its callers. Each point counts its calls while it is
// armed and fails exactly the Nth one. They are always compiled in; while nothing is armed a
// check costs one relaxed atomic load.
#pragma once

#include <atomic>
#include <cstdint>

namespace zep::platform {

enum class FaultPoint : uint8_t {
  RegistryWrite,  // a registry write call (create key, set or delete a value or key) or the
                  // commit of a write transaction: fails with ERROR_CANTWRITE
  FileWrite,      // File::write, renameFile, deleteFile
  FileFlush,      // File::flush
  Allocation,     // allocate, reallocate, allocateZeroed, mapPages: give null
  DeviceRequest,  // DeviceIoControl on a stream device: fails with ERROR_GEN_FAILURE
  ThreadStart,    // startThread: fails with ERROR_NOT_ENOUGH_MEMORY
};
inline constexpr int kFaultPointCount = 6;

namespace faults {

namespace detail {
extern std::atomic<bool> gArmed;
bool hitArmed(FaultPoint point);
}  // namespace detail

// Called by the platform at each operation of `point`: true when this call is to fail. False at
// once while no point is armed.
inline bool hit(FaultPoint point) {
  return detail::gArmed.load(std::memory_order_relaxed) && detail::hitArmed(point);
}

// Arms `point`: its calls are counted from now on and the `n`th one (counting from 1) fails;
// later calls succeed again. n = 0 disarms the point (its counters stay readable).
void failAt(FaultPoint point, uint64_t n);

// Calls of `point` counted since it was last armed (0 when it never was).
uint64_t calls(FaultPoint point);

// True when the armed call of `point` has happened (the fault was injected).
bool fired(FaultPoint point);

// Disarms every point and clears the counters.
void reset();

}  // namespace faults
}  // namespace zep::platform
