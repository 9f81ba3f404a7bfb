// Modal dialogs, message boxes, beeps and the wait cursor, and `Dialog`, the base of the programs'
// dialog classes (WepKeyDialog, AboutDialog, ...): a template id plus virtual handlers.
#pragma once

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

inline constexpr UINT MB_BEEP_SIMPLE = 0xFFFFFFFFu;
using HCURSOR = void*;
// The cursors of LoadCursorW(nullptr, ...): the arrow and the wait cursor.
inline LPCWSTR const IDC_ARROW = MAKEINTRESOURCEW(32512);
inline LPCWSTR const IDC_WAIT = MAKEINTRESOURCEW(32514);

namespace zep::ui {

// Builds the dialog of template `templateId` (see createDialog), runs it modally until EndDialog
// and destroys it. The owner's top-level window is disabled meanwhile. Returns EndDialog's result;
// -1 (ERROR_RESOURCE_NAME_NOT_FOUND) when the template is unknown.
INT_PTR runModalDialog(HINSTANCE module, int templateId, HWND parent, WindowHandler handler,
                       LPARAM param = 0);

// Runs an already built dialog modally (the owner disabled meanwhile), destroys it and returns its
// EndDialog result. -1 for a dead handle.
INT_PTR runModal(HWND dialog);

// True while the wait cursor is shown.
bool waitCursorShown();

// A dialog written as a class. The handlers run on the user-interface thread.
class Dialog {
 public:
  explicit Dialog(int templateId, HINSTANCE module = nullptr)
      : templateId_(templateId), module_(module) {}
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally; EndDialog's result, -1 when the template is unknown.
  INT_PTR doModal(HWND parent);
  // Builds it modeless (visible as its template says); null when the template is unknown.
  HWND create(HWND parent);
  HWND hwnd() const { return hwnd_; }
  int templateId() const { return templateId_; }
  // Ends a modal run with `result`.
  void endDialog(INT_PTR result);
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }

 protected:
  // WM_INITDIALOG: TRUE puts the focus on the first tab stop.
  virtual BOOL onInitDialog() { return TRUE; }
  // WM_COMMAND. The default sends IDOK to onOK and IDCANCEL to onCancel.
  virtual void onCommand(int id, int code, HWND control);
  virtual void onOK() { endDialog(IDOK); }
  virtual void onCancel() { endDialog(IDCANCEL); }
  virtual void onTimer(UINT_PTR) {}
  // WM_NOTIFY: the result the sender gets.
  virtual LRESULT onNotify(NMHDR*) { return 0; }
  // WM_DESTROY, after which hwnd() is null.
  virtual void onDestroy() {}
  // Any other message: TRUE when handled.
  virtual INT_PTR onMessage(UINT, WPARAM, LPARAM) { return FALSE; }
  // Sees every message for the dialog or its controls before it is dispatched; true swallows it.
  virtual bool preTranslateMessage(MSG&) { return false; }
  HINSTANCE module() const { return module_; }

  // The handler installed for the dialog window (property pages wrap it).
  virtual INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
  WindowHandler makeHandler();
  void attach(HWND hwnd);

 private:
  int templateId_;
  HINSTANCE module_;
  HWND hwnd_ = nullptr;
};

}  // namespace zep::ui

// Runs a dialog of `module`'s template modally with a procedure; see zep::ui::runModalDialog.
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param);
// Ends the modal run of `dialog` with `result` (a modeless dialog is hidden). FALSE for a dead
// handle.
BOOL EndDialog(HWND dialog, INT_PTR result);

// Shows a message box (caption null: "Error") through the backend and returns the pressed button.
// The owner's top-level window is disabled while it shows.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// A beep of the given kind (MB_ICON*, MB_OK or MB_BEEP_SIMPLE); TRUE.
BOOL MessageBeep(UINT type);

// Cursors: LoadCursorW(nullptr, IDC_WAIT) is the wait cursor; SetCursor shows one and returns
// the previous (null: no cursor shown). Other ids give null.
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
