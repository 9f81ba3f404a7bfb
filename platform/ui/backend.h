// What a backend supplies to the window layer: rendering of the window table and the parts where a
// person (or a test's script) answers: modal dialogs, message boxes, pop-up menus, file dialogs.
// The layer keeps every state and behaviour; a backend only shows it and feeds user actions back
// through user_input.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace zep::ui {

// A message box as the program asked for it, and the answer it got.
struct MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;     // the whole MB_* argument
  UINT icon = 0;     // type & MB_ICONMASK
  UINT buttons = 0;  // type & MB_TYPEMASK
  int result = 0;
};

// A file open or save dialog as asked for.
struct FileDialogRequest {
  HWND owner = nullptr;
  bool save = false;
  std::u16string title;
  std::u16string filter;      // "Text\0*.txt\0" pairs joined with NULs
  std::u16string initialDir;  // device path
  std::u16string initialName;
  std::u16string defaultExt;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // The window table changed: a window was created, changed state, or is being destroyed.
  virtual void windowCreated(HWND) {}
  virtual void windowChanged(HWND) {}
  virtual void windowDestroyed(HWND) {}
  // Runs a modal dialog that is already built and initialised; returns once EndDialog was called
  // for it (the layer then destroys it). A backend that cannot get an answer ends it with IDCANCEL.
  virtual void runModal(HWND dialog) = 0;
  // Shows a message box and returns the pressed button's id (IDOK, IDYES, ...).
  virtual int messageBox(const MessageBoxRecord& box) = 0;
  // Shows a pop-up menu; the chosen command, or 0 when dismissed.
  virtual UINT popupMenu(HMENU menu, HWND owner, int x, int y) = 0;
  // Shows a file dialog; the chosen device path, or nullopt when cancelled.
  virtual std::optional<std::u16string> fileDialog(const FileDialogRequest& request) = 0;
  // A beep of MessageBeep's kind.
  virtual void beep(UINT) {}
  // The wait cursor was switched on or off.
  virtual void waitCursor(bool) {}
  // A message was posted, possibly from another thread: a waiting message loop should look again.
  virtual void wake() {}
};

// The backend in force: the installed one, else a quiet headless default that answers every
// message box with its default button, cancels every modal dialog, pop-up menu and file dialog.
Backend& backend();

// Installs `b` (nullptr: the default). The caller keeps it alive while installed.
void installBackend(Backend* b);

// The button a message box of `type` returns when nobody chooses: its default button
// (MB_DEFBUTTON1..3 of the buttons MB_TYPEMASK gives).
int defaultMessageBoxResult(UINT type);

}  // namespace zep::ui
