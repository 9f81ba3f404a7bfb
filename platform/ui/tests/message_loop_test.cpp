// Posted messages, timers on the virtual clock and the loops that dispatch them.
#include <thread>

#include "platform/ui/tests/ui_test_support.h"

namespace zep::ui::testing {
namespace {

using Loop = UiTest;

// One WM_TIMER delivery: the virtual time it fired and the timer id, compared member by member.
struct Fired {
  uint64_t at;
  UINT_PTR id;
  bool operator==(const Fired&) const = default;
};

TEST_F(Loop, TimersFireAtTheirDueTimesInOrder) {
  std::vector<Fired> fired;
  HWND form = makeForm([&](HWND, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
    if (m == WM_TIMER) fired.push_back({clock_.nowMs(), wp});
    return FALSE;
  });
  // A window timer's SetTimer returns the id it was given.
  EXPECT_EQ(SetTimer(form, 1, 1500, nullptr), 1u);
  EXPECT_EQ(SetTimer(form, 2, 1000, nullptr), 2u);
  // The clock starts at 1000. Timer 2 falls due at 2000, 3000 and 4000 and timer 1 at 2500 and
  // 4000; at 4000 both fire, timer 1 first, and the clock ends at 1000 + 3100.
  advanceTime(clock_, 3100);
  EXPECT_EQ(fired, (std::vector<Fired>{{2000, 2}, {2500, 1}, {3000, 2}, {4000, 1}, {4000, 2}}));
  EXPECT_EQ(clock_.nowMs(), 4100u);
  // Restarting moves the due time; killing stops it; a dead window's timers go with it.
  fired.clear();
  // Restarting timer 1 at 4100 moves its next due time to 5600, so it no longer falls due at 5500.
  SetTimer(form, 1, 1500, nullptr);
  EXPECT_TRUE(KillTimer(form, 2));
  EXPECT_FALSE(KillTimer(form, 2));
  advanceTime(clock_, 1499);
  EXPECT_TRUE(fired.empty());
  advanceTime(clock_, 1);
  EXPECT_EQ(fired, (std::vector<Fired>{{5600, 1}}));
  EXPECT_EQ(timerPeriod(form, 1), 1500u);
  // Timer 1 fired at 5600, so it is next due at 5600 + 1500 = 7100.
  EXPECT_EQ(nextTimerDue(), 7100u);
  DestroyWindow(form);
  EXPECT_EQ(nextTimerDue(), std::nullopt);
  EXPECT_EQ(timerCount(), 0u);
  // SetTimer on a destroyed window fails with 0.
  EXPECT_EQ(SetTimer(form, 1, 10, nullptr), 0u);
}

TEST_F(Loop, PeriodsMissedWhileAHandlerSleepsGiveOneLateTick) {
  int ticks = 0;
  HWND form = makeForm([&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
    // The first tick comes at 2500, and its Sleep moves virtual time to 7500. The periods missed
    // at 4000, 5500 and 7000 give a single tick.
    if (m == WM_TIMER && ++ticks == 1) Sleep(5000);  // a slow refresh spans three periods
    return FALSE;
  });
  SetTimer(form, 1, 1500, nullptr);
  advanceTime(clock_, 1500);
  EXPECT_EQ(ticks, 2);  // one catch-up tick, not three
  EXPECT_EQ(clock_.nowMs(), 7500u);
  // The next due time is reckoned from 7500, so 1499 ms later nothing fires, and 1 ms more gives
  // the third tick.
  advanceTime(clock_, 1499);
  EXPECT_EQ(ticks, 2);
  advanceTime(clock_, 1);
  EXPECT_EQ(ticks, 3);
}

// Globals, because a TIMERPROC is a plain function with no user data; the test resets the count
// before starting.
UINT_PTR gProcTimer = 0;
int gProcTicks = 0;
void onTick(HWND, UINT, UINT_PTR id, DWORD) {
  gProcTimer = id;
  ++gProcTicks;
}

TEST_F(Loop, ThreadTimersCallTheirProcedure) {
  gProcTicks = 0;
  // With no window the id is chosen by the backend and is nonzero on success; each expiry calls
  // onTick.
  const UINT_PTR id = SetTimer(nullptr, 0, 100, &onTick);
  ASSERT_NE(id, 0u);
  // 250 ms covers the due times 100 and 200, which gives two calls.
  advanceTime(clock_, 250);
  EXPECT_EQ(gProcTicks, 2);
  EXPECT_EQ(gProcTimer, id);
  KillTimer(nullptr, id);
}

TEST_F(Loop, PostedMessagesArriveInOrderAndNotAtDeadWindows) {
  std::vector<WPARAM> got;
  HWND form = makeForm([&](HWND, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
    if (m == WM_APP + 1) got.push_back(wp);
    return FALSE;
  });
  for (WPARAM i = 0; i < 3; ++i) EXPECT_TRUE(PostMessageW(form, WM_APP + 1, i, 0));
  EXPECT_TRUE(got.empty());  // nothing happens before the loop runs
  EXPECT_EQ(pumpMessages(), 3);
  EXPECT_EQ(got, (std::vector<WPARAM>{0, 1, 2}));
  // Messages queued for a window that goes are dropped; posting to it fails.
  PostMessageW(form, WM_APP + 1, 9, 0);
  DestroyWindow(form);
  // The message posted with 9 is dropped, so nothing is dispatched.
  EXPECT_EQ(pumpMessages(), 0);
  SetLastError(0);
  // The error is cleared first, so the error checked is the one the failing post set.
  EXPECT_FALSE(PostMessageW(form, WM_APP + 1, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Loop, WorkerThreadsPostSafely) {
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  HWND form = makeForm([&](HWND, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
    // wp is the thread's index and lp its sequence number.
    if (m == WM_APP + 2) seen[wp].push_back(static_cast<int>(lp));
    return FALSE;
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([=] {
      for (int i = 0; i < kEach; ++i) PostMessageW(form, WM_APP + 2, t, i);
    });
  int dispatched = 0;
  while (dispatched < kThreads * kEach) dispatched += pumpMessages();  // while they post
  for (auto& w : workers) w.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    // Only each thread's own order is checked; messages of different threads may interleave.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);  // each thread's order kept
  }
}

TEST_F(Loop, GetMessageMovesVirtualTimeToTheNextTimerAndEndsOnQuit) {
  int ticks = 0;
  HWND form = makeForm([&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_TIMER && ++ticks == 3) PostQuitMessage(7);
    return FALSE;
  });
  SetTimer(form, 1, 1500, nullptr);
  MSG msg;
  // With the queue empty, GetMessageW advances virtual time to the next timer, so no real waiting
  // happens: ticks come at 2500, 4000 and 5500, and the third posts quit with 7.
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(clock_.nowMs(), 1000u + 3 * 1500);
  // Once GetMessageW has returned WM_QUIT, no quit remains posted.
  EXPECT_FALSE(quitPosted());
}

TEST_F(Loop, GetMessageWakesForAPostFromAnotherThread) {
  HWND form = makeForm();
  // The worker may post before or after GetMessageW starts waiting; either way GetMessageW must
  // return this message.
  std::thread worker([&] { PostMessageW(form, WM_APP + 3, 1, 2); });
  MSG msg{};
  EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  worker.join();
  EXPECT_EQ(msg.message, WM_APP + 3);
  EXPECT_EQ(msg.hwnd, form);
}

TEST_F(Loop, FiltersSeeMessagesOfEverythingInsideTheirWindow) {
  HWND form = makeForm();
  std::vector<UINT> filtered;
  // The filter is set on the form but sees messages posted to its child static; returning true
  // swallows the message before the control's handler.
  setMessageFilter(form, [&](MSG& m) {
    filtered.push_back(m.message);
    return m.message == WM_APP + 5;  // swallowed
  });
  int reached = 0;
  setWindowHandler(GetDlgItem(form, kStatic), [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_APP + 4 || m == WM_APP + 5) ++reached;
    return 0;
  });
  PostMessageW(GetDlgItem(form, kStatic), WM_APP + 4, 0, 0);
  PostMessageW(GetDlgItem(form, kStatic), WM_APP + 5, 0, 0);
  pumpMessages();
  EXPECT_EQ(filtered, (std::vector<UINT>{WM_APP + 4, WM_APP + 5}));
  // Only WM_APP + 4 reaches the control, because the filter swallowed WM_APP + 5.
  EXPECT_EQ(reached, 1);
}

}  // namespace
}  // namespace zep::ui::testing
