/*
 * Runs dialogs modally on top of the window table and the backend, and provides the platform calls
 * for dialog boxes, message boxes, beeps and cursors. A modal run marks the window modal, shows
 * it, disables the owner's top-level window while backend().runModal waits, then reads the result
 * EndDialog stored in the window record and destroys the dialog. EndDialog only records the
 * result, hides the window and wakes the backend, so the run ends on the backend's side. Dialog
 * objects plug in through a handler lambda that binds the window on its first message and routes
 * messages to virtual hooks.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/backend.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

// The cursor last passed to SetCursor; null until then, and compared against the two handles
// LoadCursorW gives out.
HCURSOR gCursor = nullptr;
HCURSOR const kArrow = reinterpret_cast<HCURSOR>(uintptr_t{32512});
HCURSOR const kWait = reinterpret_cast<HCURSOR>(uintptr_t{32514});

// Disables the owner's top-level window for a modal run; re-enables it when done.
class OwnerDisabled {
 public:
  // Only a window that was enabled is disabled and remembered, so a nested run leaves an owner
  // already disabled by an outer run for the outer run to re-enable.
  explicit OwnerDisabled(HWND owner) : top_(topLevelOf(owner)) {
    if (top_ && IsWindowEnabled(top_))
      EnableWindow(top_, 0);
    else
      top_ = nullptr;
  }
  // IsWindow guards against the owner having been destroyed during the run.
  ~OwnerDisabled() {
    if (top_ && IsWindow(top_)) EnableWindow(top_, 1);
  }

 private:
  HWND top_;
};

}  // namespace

INT_PTR runModal(HWND dialog) {
  Window* w = findWindow(dialog);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  w->modal = true;
  // A dialog already ended while it was built (EndDialog from its WM_INITDIALOG) is not shown.
  if (!w->ended && !w->visible) ShowWindow(dialog, SW_SHOW);
  {
    // Scoped so the owner is re-enabled before the dialog is destroyed below.
    OwnerDisabled owner(w->parent);
    backend().runModal(dialog);
  }
  // Looked up again because the run may have destroyed the dialog, leaving the earlier pointer
  // dangling; a dialog that is gone, or closed without EndDialog, yields IDCANCEL.
  w = findWindow(dialog);
  const INT_PTR result = w ? (w->ended ? w->result : IDCANCEL) : IDCANCEL;
  if (w) DestroyWindow(dialog);
  return result;
}

INT_PTR runModalDialog(HINSTANCE module, int templateId, HWND parent, WindowHandler handler,
                       LPARAM param) {
  HWND dialog = createDialog(module, templateId, parent, std::move(handler), param);
  if (!dialog) return -1;
  return runModal(dialog);
}

bool waitCursorShown() { return gCursor == kWait; }

// The handler is cleared first so the WM_DESTROY that DestroyWindow sends does not reach handle()
// on an object already in its destructor.
Dialog::~Dialog() {
  if (hwnd_ && IsWindow(hwnd_)) {
    setWindowHandler(hwnd_, {});
    DestroyWindow(hwnd_);
  }
}

WindowHandler Dialog::makeHandler() {
  return [this](HWND hwnd, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
    // The handle is taken from the first message the handler gets, so hwnd() is already set inside
    // every handler call.
    if (!hwnd_) attach(hwnd);
    return handle(m, wp, lp);
  };
}

void Dialog::attach(HWND hwnd) {
  hwnd_ = hwnd;
  setMessageFilter(hwnd, [this](MSG& msg) { return preTranslateMessage(msg); });
}

INT_PTR Dialog::doModal(HWND parent) {
  HWND dialog = createDialog(module_, templateId_, parent, makeHandler());
  if (!dialog) return -1;
  return runModal(dialog);
}

HWND Dialog::create(HWND parent) {
  return createDialog(module_, templateId_, parent, makeHandler());
}

void Dialog::endDialog(INT_PTR result) { EndDialog(hwnd_, result); }

void Dialog::onCommand(int id, int, HWND) {
  if (id == IDOK)
    onOK();
  else if (id == IDCANCEL)
    onCancel();
}

INT_PTR Dialog::handle(UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG:
      return onInitDialog();
    case WM_COMMAND:
      onCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return TRUE;
    case WM_TIMER:
      onTimer(wp);
      return TRUE;
    case WM_NOTIFY: {
      const LRESULT r = onNotify(reinterpret_cast<NMHDR*>(lp));
      // A dialog procedure's return value only says the message was handled; the reply to the
      // sender goes through DWLP_MSGRESULT.
      if (hwnd_) SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, r);
      return TRUE;
    }
    case WM_DESTROY:
      onDestroy();
      // Cleared so endDialog, item and the destructor no longer use the dead handle.
      hwnd_ = nullptr;
      return TRUE;
  }
  return onMessage(m, wp, lp);
}

}  // namespace zep::ui

INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) {
  zep::ui::WindowHandler handler;
  if (proc) handler = proc;
  // The template name is taken as an integer resource id, as IDC_ARROW-style MAKEINTRESOURCEW
  // values are.
  return zep::ui::runModalDialog(module,
                                 static_cast<int>(reinterpret_cast<uintptr_t>(templateName)),
                                 parent, std::move(handler), param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  zep::ui::Window* w = zep::ui::findWindow(dialog);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  w->ended = true;
  w->result = result;
  // Only the record changes here; the wake lets the backend's modal loop see `ended`, and a
  // modeless dialog is just hidden.
  ShowWindow(dialog, SW_HIDE);
  zep::ui::backend().wake();
  return 1;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  zep::ui::MessageBoxRecord box;
  box.owner = owner;
  box.text = text ? text : u"";
  box.caption = caption ? caption : u"Error";
  box.type = type;
  box.icon = type & MB_ICONMASK;
  box.buttons = type & MB_TYPEMASK;
  // The owner's top-level window stays disabled for as long as the backend shows the box.
  zep::ui::OwnerDisabled disabled(owner);
  return zep::ui::backend().messageBox(box);
}

BOOL MessageBeep(UINT type) {
  zep::ui::backend().beep(type);
  return 1;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  const auto id = reinterpret_cast<uintptr_t>(name);
  if (id == 32512) return zep::ui::kArrow;
  if (id == 32514) return zep::ui::kWait;
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = zep::ui::gCursor;
  zep::ui::gCursor = cursor;
  // The backend hears only of changes between wait and non-wait: setting the wait cursor twice in
  // a row calls it once.
  if ((previous == zep::ui::kWait) != (cursor == zep::ui::kWait))
    zep::ui::backend().waitCursor(cursor == zep::ui::kWait);
  return previous;
}
