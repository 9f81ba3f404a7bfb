/*
 * Keeps one process-wide queue, guarded by a mutex, of posted messages, timers, a pending quit,
 * per-window message filters and the set of live windows. Posting functions add to it under the
 * lock, then wake both condition-variable waiters and the backend. GetMessageW, PeekMessageW and
 * pumpMessages take from it through takeLocked, which prefers posted messages, then the earliest
 * due timer, then the quit. Timers are never queued as messages: a WM_TIMER is built when a timer
 * is taken, and taking it reschedules it. processMessage then runs filters and dialog keys before
 * DispatchMessageW hands the message on.
 */
#include "platform/ui/message_loop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "platform/handle.h"
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_windows.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

// due is in platform-clock milliseconds; seq grows with each SetTimer and orders timers due at the
// same moment.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  uint64_t seq;
  TIMERPROC proc;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<MSG> messages;
  // Handles, stored as integers, that PostMessageW and SetTimer accept; markWindowLive keeps it up
  // to date.
  std::unordered_set<uintptr_t> live;
  // A single pending quit: a second PostQuitMessage before it is taken only replaces quitCode.
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  uint64_t timerSeq = 0;
  // Last id given to a timer without a window; the first such timer gets 0x7FFF0001.
  UINT_PTR nextThreadTimer = 0x7FFF0000;
  std::map<HWND, std::function<bool(MSG&)>> filters;
};

// Allocated once and never deleted, so the queue stays usable for code that runs during static
// destruction.
Queue& queue() {
  static Queue* q = new Queue;
  return *q;
}

// A null hwnd matches every window, and lo and hi both zero match every message; otherwise the
// range is inclusive, so lo = hi = WM_TIMER takes only WM_TIMER.
bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  if ((lo || hi) && (m.message < lo || m.message > hi)) return false;
  return true;
}

// The next message for a taker, or nullopt. Caller holds the lock.
std::optional<MSG> takeLocked(Queue& q, HWND hwnd, UINT lo, UINT hi, bool remove, bool withQuit) {
  // Posted messages go first, in posting order; the first matching one is taken even when
  // unmatched ones sit before it.
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!matches(*it, hwnd, lo, hi)) continue;
    MSG m = *it;
    if (remove) q.messages.erase(it);
    return m;
  }
  // With nothing posted, the earliest due timer wins, ties going to the lower seq: timers A then
  // B, both due at 500, give A first.
  const uint64_t now = platform::clock().nowMs();
  Timer* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due > now || (hwnd && t.hwnd != hwnd)) continue;
    if ((lo || hi) && (WM_TIMER < lo || WM_TIMER > hi)) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
  }
  if (best) {
    // lParam carries the timer procedure, possibly null, which DispatchMessageW calls instead of
    // the window.
    MSG m{best->hwnd,
          WM_TIMER,
          best->id,
          reinterpret_cast<LPARAM>(best->proc),
          static_cast<DWORD>(now),
          {0, 0}};
    // Rescheduled from the taking time, not the old due time: period 50, due at 100 but taken at
    // 130, is next due at 180. Without this a removing caller would get the same WM_TIMER again
    // and again.
    if (remove) best->due = now + best->period;
    return m;
  }
  // The quit is taken only when no matching message or due timer is left.
  if (withQuit && q.quit) {
    MSG m{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(now), {0, 0}};
    if (remove) q.quit = false;
    return m;
  }
  return std::nullopt;
}

// Looks at every timer whatever its window, so a caller filtering by window may see a due time it
// cannot take.
std::optional<uint64_t> nextDueLocked(const Queue& q) {
  std::optional<uint64_t> next;
  for (const auto& t : q.timers)
    if (!next || t.due < *next) next = t.due;
  return next;
}

}  // namespace

// An empty function removes the window's filter; a nonempty one replaces any existing one.
void setMessageFilter(HWND hwnd, std::function<bool(MSG&)> filter) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  if (filter)
    q.filters[hwnd] = std::move(filter);
  else
    q.filters.erase(hwnd);
}

void processMessage(MSG& msg) {
  // Filters of the window and of everything it sits in, innermost first.
  std::vector<std::function<bool(MSG&)>> chain;
  {
    // The chain is copied under the lock and run after the lock is released, so a filter may post,
    // set filters or pump without blocking on the non-recursive mutex.
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    // A handle's filter is collected before the walk stops at the first handle that is no longer a
    // window.
    for (HWND h = msg.hwnd; h; h = GetParent(h)) {
      auto it = q.filters.find(h);
      if (it != q.filters.end()) chain.push_back(it->second);
      if (!IsWindow(h)) break;
    }
  }
  // The first filter returning true swallows the message; outer filters, dialog keys and dispatch
  // are skipped.
  for (auto& f : chain)
    if (f(msg)) return;
  if (msg.message == WM_KEYDOWN) {
    HWND dialog = nullptr;
    // dialog keeps being overwritten, so the outermost dialog ancestor gets the keyboard handling.
    for (HWND h = msg.hwnd; h; h = GetParent(h))
      if (const Window* w = findWindow(h); w && w->isDialog) dialog = h;
    if (dialog && IsDialogMessageW(dialog, &msg)) return;
  }
  DispatchMessageW(&msg);
}

int pumpMessages() {
  int count = takeForegroundRequest() ? 1 : 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is taken only when nothing else matches, so everything posted and due has already
    // been dispatched.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // stays for the loop that ends on it
      break;
    }
    processMessage(msg);
    ++count;
  }
  return count;
}

void advanceTime(platform::VirtualClock& clock, uint64_t ms) {
  // The target is fixed before any pumping, so time handlers spend does not extend it.
  const uint64_t target = clock.nowMs() + ms;
  pumpMessages();
  for (;;) {
    std::optional<uint64_t> next;
    {
      auto& q = queue();
      std::lock_guard lock(q.mutex);
      next = nextDueLocked(q);
    }
    // Stops when no timer runs or the earliest is past the target; a timer due exactly at the
    // target still fires.
    if (!next || *next > target) break;
    const uint64_t now = clock.nowMs();
    // A due time already passed is not moved back; the pump simply fires it late.
    if (*next > now) clock.advance(*next - now);
    // Every timer this pump fires is rescheduled at least 1 ms later, so each round moves the
    // earliest due time forward.
    pumpMessages();
  }
  const uint64_t now = clock.nowMs();
  // The clock only moves forward: if handlers moved it past the target it stays there.
  if (now < target) clock.advance(target - now);
  pumpMessages();
}

bool quitPosted(int* exitCode) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  if (q.quit && exitCode) *exitCode = q.quitCode;
  return q.quit;
}

std::optional<uint64_t> nextTimerDue() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  return nextDueLocked(q);
}

size_t timerCount() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  return q.timers.size();
}

UINT timerPeriod(HWND hwnd, UINT_PTR id) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  for (const auto& t : q.timers)
    if (t.hwnd == hwnd && t.id == id) return t.period;
  return 0;
}

void markWindowLive(HWND hwnd, bool live) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  if (live) {
    q.live.insert(reinterpret_cast<uintptr_t>(hwnd));
  } else {
    // A dead window also loses its filter and queued messages; its timers go separately through
    // killTimersOf.
    q.live.erase(reinterpret_cast<uintptr_t>(hwnd));
    q.filters.erase(hwnd);
    // Messages for a destroyed window are never delivered.
    std::erase_if(q.messages, [&](const MSG& m) { return m.hwnd == hwnd; });
  }
}

void killTimersOf(HWND hwnd) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace zep::ui

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& q = zep::ui::queue();
  {
    std::lock_guard lock(q.mutex);
    // A null window skips the liveness check and queues a thread message.
    if (hwnd && !q.live.count(reinterpret_cast<uintptr_t>(hwnd))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q.messages.push_back(
        MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(GetTickCount()), {0, 0}});
  }
  // Waiters are woken after the lock is released: GetMessageW's condition variable and the
  // backend's own loop.
  q.posted.notify_all();
  zep::ui::backend().wake();
  return 1;
}

void PostQuitMessage(int exitCode) {
  auto& q = zep::ui::queue();
  {
    std::lock_guard lock(q.mutex);
    q.quit = true;
    q.quitCode = exitCode;
  }
  q.posted.notify_all();
  zep::ui::backend().wake();
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  auto& q = zep::ui::queue();
  std::lock_guard lock(q.mutex);
  // Only the PM_REMOVE bit decides removal; with a null msg the message is still taken.
  auto m = zep::ui::takeLocked(q, hwnd, filterMin, filterMax, remove & PM_REMOVE, true);
  if (!m) return 0;
  if (msg) *msg = *m;
  return 1;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  auto& q = zep::ui::queue();
  auto& clock = zep::platform::clock();
  // Only a virtual clock is advanced by this loop; any other clock is waited on in real time.
  auto* virtualClock = dynamic_cast<zep::platform::VirtualClock*>(&clock);
  std::unique_lock lock(q.mutex);
  for (;;) {
    if (auto m = zep::ui::takeLocked(q, hwnd, filterMin, filterMax, true, true)) {
      if (msg) *msg = *m;
      // WM_QUIT is also copied to msg; only the return value tells it apart.
      return m->message == WM_QUIT ? 0 : 1;
    }
    const auto next = zep::ui::nextDueLocked(q);
    // On the virtual clock a timer in the future moves the clock straight to its due time, with
    // the lock held, and the take is retried.
    if (next && virtualClock && *next > clock.nowMs()) {
      virtualClock->advance(*next - clock.nowMs());
      continue;
    }
    if (next && virtualClock) {
      q.posted.wait(lock);  // only timers of other windows are due: wait for a post
      continue;
    }
    // On the real clock it waits until the earliest due time or a post; a due time already passed
    // gives a zero wait.
    if (next && !virtualClock) {
      const uint64_t now = clock.nowMs();
      const auto wait = std::chrono::milliseconds(*next > now ? *next - now : 0);
      q.posted.wait_for(lock, wait);
      continue;
    }
    // No timers at all: sleep until something is posted.
    q.posted.wait(lock);
  }
}

BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // A timer procedure is called directly with the current tick count; the window's handler never
  // sees that WM_TIMER.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Thread messages and messages for windows that are gone are dropped with result 0.
  if (!msg->hwnd || !IsWindow(msg->hwnd)) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN || !IsWindow(dialog)) return 0;
  bool inside = false;
  // Every ancestor is checked, so a message for the dialog itself or any descendant counts as
  // inside.
  for (HWND h = msg->hwnd; h; h = GetParent(h))
    if (h == dialog) inside = true;
  if (!inside) return 0;
  const zep::ui::Window* target = zep::ui::findWindow(msg->hwnd);
  if (msg->wParam == VK_RETURN) {
    // A multiline edit keeps Enter, so the message goes on to it.
    if (target && target->kind == zep::ui::ControlKind::Edit && (target->style & ES_MULTILINE))
      return 0;
    if (target && !target->isDialog && target->kind == zep::ui::ControlKind::PushButton) {
      SendMessageW(msg->hwnd, BM_CLICK, 0, 0);
      return 1;
    }
    // Enter is used even when OK is disabled: the message is swallowed with no command. With no OK
    // button, IDOK is still sent, its lParam null.
    HWND ok = GetDlgItem(dialog, IDOK);
    if (!ok || IsWindowEnabled(ok))
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return 1;
  }
  if (msg->wParam == VK_ESCAPE) {
    // Escape always sends IDCANCEL, whether or not a cancel button exists or is enabled.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return 1;
  }
  return 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  auto& q = zep::ui::queue();
  std::lock_guard lock(q.mutex);
  if (hwnd && !q.live.count(reinterpret_cast<uintptr_t>(hwnd))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A null window always gets a fresh id, ignoring the one passed, so thread timers never restart
  // one another.
  if (!hwnd) id = ++q.nextThreadTimer;
  // A zero period becomes 1 ms, so a timer is never due the moment it is set or taken and
  // advanceTime keeps moving.
  const UINT period = std::max<UINT>(elapseMs, 1);
  const uint64_t due = zep::platform::clock().nowMs() + period;
  // An existing id is restarted in place with a new seq, so it now ranks after timers due at the
  // same time.
  for (auto& t : q.timers)
    if (t.hwnd == hwnd && t.id == id) {
      t = {hwnd, id, period, due, ++q.timerSeq, proc};
      return id;
    }
  q.timers.push_back({hwnd, id, period, due, ++q.timerSeq, proc});
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& q = zep::ui::queue();
  std::lock_guard lock(q.mutex);
  // erase_if returns the number removed; zero means there was no such timer.
  const auto removed =
      std::erase_if(q.timers, [&](const auto& t) { return t.hwnd == hwnd && t.id == id; });
  return removed ? 1 : 0;
}
