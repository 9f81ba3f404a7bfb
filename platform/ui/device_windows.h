// The top-level windows of all processes of one device, so that FindWindowW and
// SetForegroundWindow reach another program's windows (a second copy of a program brings the first
// one to the front).
//
// A process that publishes its windows keeps the list of its top-level windows (handle, class,
// title, shown) in run/ui/<pid>.json of the device, rewritten whenever one changes. A request to
// bring one of them to the front is the file run/ui/front-<pid> plus the named event
// "ZepUiFront<pid>"; the process takes it in its message loop. Lists of processes that ended are
// ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace zep::ui {

// A top-level window of another process.
struct DeviceWindow {
  uint32_t pid = 0;
  uintptr_t hwnd = 0;  // the handle in its own process
  std::u16string className;
  std::u16string title;
  bool visible = false;
};

// Starts (or stops) publishing this process's top-level windows. Off by default, so tests and
// tools leave no files behind. Returns false when run/ui cannot be written.
bool publishDeviceWindows(bool on);

// Rewrites this process's list (called by the window table when a top-level window changes);
// nothing when publishing is off.
void updateDeviceWindows();

// The top-level windows other live processes of the device publish, ordered by process id.
std::vector<DeviceWindow> otherProcessWindows();

// The handle that stands for another process's window in this process (never a local window's
// handle), and back.
HWND foreignHandle(const DeviceWindow& w);
std::optional<DeviceWindow> foreignWindow(HWND hwnd);

// Asks the owner of `w` to bring it to the front. False when its process is gone.
bool requestForeground(const DeviceWindow& w);

// The event a loop may wait on for such requests (null while publishing is off).
HANDLE foregroundRequestEvent();

// Takes a pending request for this process: brings that window to the front (SetForegroundWindow)
// and returns true; false when none is pending.
bool takeForegroundRequest();

}  // namespace zep::ui
