// The message queue of the user-interface thread: posted messages (safe from any thread), timers
// per window on the platform clock, and the loops that take and dispatch them.
//
// On the virtual clock nothing moves by itself: a test calls pumpMessages() to dispatch what is
// queued and due, and advanceTime() to move the clock, firing each due timer at its due time in
// order of due time (equal times in the order the timers were set).
#pragma once

#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/ui/ui_types.h"

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

// Queues a message for `hwnd` (null: a message for the thread, dispatched to nobody). Safe from
// any thread. FALSE with ERROR_INVALID_WINDOW_HANDLE when `hwnd` is not null and not a live window.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT with `exitCode`; the next GetMessageW returns 0.
void PostQuitMessage(int exitCode);

// Takes the next message: a posted one, else a due timer's WM_TIMER. When there is none it waits:
// on the real clock until a message is posted or a timer is due; on another clock the clock is
// advanced to the next timer's due time (and with no timer, it waits in real time for a post).
// Returns 0 for WM_QUIT, else nonzero.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Like GetMessageW without waiting: FALSE when nothing is queued or due. PM_REMOVE takes it.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
// Nothing to translate on this platform's keyboards; returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Delivers a taken message: WM_TIMER with a timer procedure calls it, anything else is sent to its
// window (dropped when the window is gone). Returns the window's result.
LRESULT DispatchMessageW(const MSG* msg);
// The keyboard handling of dialogs for messages inside `dialog`: Enter on a focused push button
// clicks it, Enter elsewhere sends IDOK, Escape sends IDCANCEL. TRUE when the message was used.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);

// Starts or restarts timer `id` of `hwnd` with a period of `elapseMs` (at least 1) from now.
// With a null window a new id is made. Returns the id, 0 on failure (dead window).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// Stops a timer; FALSE when there is no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace zep::ui {

// A filter that sees every message before it is dispatched by pumpMessages or a modal loop;
// returns true to swallow it (pre-translation of a sheet or dialog). Kept per window: it sees the
// messages of that window and of everything inside it.
void setMessageFilter(HWND hwnd, std::function<bool(MSG&)> filter);

// The taking-and-dispatching step of the layer's loops: runs message filters, the dialog keyboard
// handling and DispatchMessageW.
void processMessage(MSG& msg);

// Dispatches everything posted and every timer due now, until nothing is left; WM_QUIT stays
// queued. A pending request of another process to bring a window to the front is carried out
// first. Returns the number of messages dispatched.
int pumpMessages();

// Moves `clock` forward by `ms`, stopping at each timer's due time to fire it (and pump); ends at
// exactly the start time + ms, unless a handler slept past it.
void advanceTime(platform::VirtualClock& clock, uint64_t ms);

// True when WM_QUIT is queued (its exit code in `exitCode`, may be null).
bool quitPosted(int* exitCode = nullptr);

// When the next timer is due (platform clock, ms), nullopt with no timer running. A backend with a
// loop of its own schedules its next pumpMessages() for then, and one at every Backend::wake().
std::optional<uint64_t> nextTimerDue();

// Number of timers running (for all windows).
size_t timerCount();
// The period of timer `id` of `hwnd`, 0 when it does not run.
UINT timerPeriod(HWND hwnd, UINT_PTR id);

// Bookkeeping of the window table: which handles posting may target, and timers that go with a
// destroyed window.
void markWindowLive(HWND hwnd, bool live);
void killTimersOf(HWND hwnd);

}  // namespace zep::ui
