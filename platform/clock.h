// The one clock behind every wait, sleep and tick count of the system. Programs run on the real
// clock; tests install a VirtualClock so waits are exact and take no real time.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win_types.h"

namespace zep::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual uint64_t nowMs() = 0;
  // Blocks the caller for `ms` milliseconds of this clock.
  virtual void sleepMs(uint32_t ms) = 0;
};

// Steady real time.
class RealClock final : public Clock {
 public:
  uint64_t nowMs() override;
  void sleepMs(uint32_t ms) override;
};

// Time that moves only when someone sleeps on it or calls advance(). Every sleep is recorded, so
// a test can check the exact sequence of waits.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t startMs = 0) : now_(startMs) {}
  uint64_t nowMs() override;
  void sleepMs(uint32_t ms) override;
  void advance(uint64_t ms);
  // The sleeps so far, in order.
  std::vector<uint32_t> sleeps() const;
  // Sum of all sleeps so far.
  uint64_t sleptMs() const;

 private:
  mutable std::mutex mutex_;
  uint64_t now_;
  std::vector<uint32_t> sleeps_;
};

// The clock in force for this process (the real one unless another is installed).
Clock& clock();

// Installs `clock` for this process; nullptr returns to the real clock. The caller keeps it alive
// while installed.
void installClock(Clock* clock);

}  // namespace zep::platform

// Milliseconds since start, wrapping at 2^32 like the platform's tick counter.
DWORD GetTickCount();
// Waits `ms` milliseconds on the platform clock.
void Sleep(DWORD ms);
