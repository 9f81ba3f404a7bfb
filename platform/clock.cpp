/*
 * Implements the real and virtual clocks and the process-wide choice between them: clock() reads
 * an atomic pointer that installClock sets and falls back to a static RealClock, and GetTickCount
 * and Sleep go through whichever clock is in force. The virtual clock keeps its time and its
 * record of sleeps under one mutex, so a sleep moves the time and is recorded in one step.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace zep::platform {

uint64_t RealClock::nowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t VirtualClock::nowMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualClock::sleepMs(uint32_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
  sleeps_.push_back(ms);
}

void VirtualClock::advance(uint64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
}

std::vector<uint32_t> VirtualClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

uint64_t VirtualClock::sleptMs() const {
  std::lock_guard lock(mutex_);
  return std::accumulate(sleeps_.begin(), sleeps_.end(), uint64_t{0});
}

namespace {
RealClock gRealClock;
// Release on install and acquire on read make a clock set up before installClock fully visible to
// threads that then find it here.
std::atomic<Clock*> gClock{nullptr};
}  // namespace

Clock& clock() {
  Clock* c = gClock.load(std::memory_order_acquire);
  return c ? *c : gRealClock;
}

void installClock(Clock* c) { gClock.store(c, std::memory_order_release); }

}  // namespace zep::platform

// Cutting to 32 bits gives the wrap: 2^32 + 5 ms reads as 5.
DWORD GetTickCount() { return static_cast<DWORD>(zep::platform::clock().nowMs()); }

void Sleep(DWORD ms) { zep::platform::clock().sleepMs(ms); }
