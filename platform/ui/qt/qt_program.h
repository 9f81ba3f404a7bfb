// How a program with windows starts on Qt: the platform chosen for the machine, a QApplication, a
// QtUi for the program's whole run.
#pragma once

#include <functional>

namespace zep::ui {

// Runs `body` (the program's windows and loop; its result is the exit code) with a QtUi installed
// as the window layer's backend, and returns that result.
// - ZEP_UI=headless in the environment: runs `body` on the layer's quiet headless backend, no Qt.
// - No DISPLAY and no WAYLAND_DISPLAY (and no QT_QPA_PLATFORM given): QT_QPA_PLATFORM=offscreen
//   is set first, so the program also runs on machines without a display.
// - Without XDG_RUNTIME_DIR, Qt's run-time folder is run/xdg of the device folder (owner only),
//   when the device folder exists.
// - A QApplication is made from argc/argv (Qt takes its own options out of them) unless one
//   exists; the program does not end when its last window closes, only when `body` returns.
// - The QtUi is uninstalled and its widgets dropped before returning; the windows `body` left in
//   the table stay there.
// `body` runs on the calling thread, which becomes the GUI thread. It shows its windows through
// modal runs (Dialog::doModal, PropertySheet::doModal, DialogBoxParamW, MessageBoxW), which run
// Qt's event loop; a GetMessageW loop of its own would wait without letting Qt draw.
int runQtProgram(int& argc, char** argv, const std::function<int()>& body);

// True when Qt draws into memory only (QT_QPA_PLATFORM=offscreen): nobody can answer a window.
// False before a QApplication exists.
bool onOffscreenPlatform();

}  // namespace zep::ui
