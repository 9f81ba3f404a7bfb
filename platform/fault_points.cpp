/*
 * Keeps one counter set per fault point in a static array indexed by the enum value. failAt arms a
 * point, and hitArmed counts its calls and fires on the chosen one. gArmed records whether any
 * point is armed, so hit() can skip the array entirely.
 */
#include "platform/fault_points.h"

namespace zep::platform::faults {

namespace detail {
std::atomic<bool> gArmed{false};
}  // namespace detail

namespace {

struct PointState {
  std::atomic<uint64_t> failAt{0};  // 0: off
  std::atomic<uint64_t> calls{0};
  std::atomic<bool> fired{false};
};

PointState gPoints[kFaultPointCount];

PointState& state(FaultPoint point) { return gPoints[static_cast<int>(point)]; }

// Recomputes the fast flag after a point was armed or disarmed.
void updateArmed() {
  bool any = false;
  // Reads every point, so disarming one point leaves the flag set while another stays armed.
  for (const auto& p : gPoints) any = any || p.failAt.load() != 0;
  detail::gArmed.store(any, std::memory_order_relaxed);
}

}  // namespace

bool detail::hitArmed(FaultPoint point) {
  PointState& p = state(point);
  const uint64_t n = p.failAt.load();
  if (n == 0) return false;
  // fetch_add returns the earlier count, so +1 is this call's number. With n = 3, calls 1 and 2
  // pass, call 3 fails, and later calls pass because the count has gone beyond n.
  if (p.calls.fetch_add(1) + 1 != n) return false;
  p.fired.store(true);
  return true;
}

void failAt(FaultPoint point, uint64_t n) {
  PointState& p = state(point);
  // Disarming (n = 0) leaves calls and fired as they were, so a test can still read them.
  if (n != 0) {
    p.calls.store(0);
    p.fired.store(false);
  }
  p.failAt.store(n);
  updateArmed();
}

uint64_t calls(FaultPoint point) { return state(point).calls.load(); }

bool fired(FaultPoint point) { return state(point).fired.load(); }

void reset() {
  for (auto& p : gPoints) {
    p.failAt.store(0);
    p.calls.store(0);
    p.fired.store(false);
  }
  updateArmed();
}

}  // namespace zep::platform::faults
