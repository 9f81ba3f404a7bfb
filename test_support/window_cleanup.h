// Ends a test's windows: top-level windows first (so their children go with them), then any
// window left, then the messages still queued.
#pragma once

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace zep::testing {

inline void destroyAllWindows() {
  using namespace zep::ui;
  for (HWND h : allWindows())
    if (IsWindow(h) && !GetParent(h)) DestroyWindow(h);
  for (HWND h : allWindows())
    if (IsWindow(h)) DestroyWindow(h);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace zep::testing
