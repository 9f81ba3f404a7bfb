// Virtual time for tests with threads that run on real time: every wait also gives the other
// threads a moment (2 ms) of real time, so a poll for their state sees it move.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace zep::testing {

class SteppingClock final : public zep::platform::Clock {
 public:
  uint64_t nowMs() override { return inner_.nowMs(); }
  void sleepMs(uint32_t ms) override {
    inner_.sleepMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Every wait asked for, in order.
  std::vector<uint32_t> sleeps() const { return inner_.sleeps(); }

 private:
  zep::platform::VirtualClock inner_;
};

}  // namespace zep::testing
