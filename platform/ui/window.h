// Windows, dialogs and controls of the process, addressed by handle and by control id, and the
// sent messages that read and change them. All calls here belong to the user-interface thread;
// only PostMessageW (message_loop.h) may be called from other threads.
//
// Failing calls set the last error: ERROR_INVALID_WINDOW_HANDLE for a handle that is not a live
// window, ERROR_CONTROL_ID_NOT_FOUND for an id the dialog does not hold.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/ui_types.h"

// The integer form of a resource name.
inline LPCWSTR MAKEINTRESOURCEW(int id) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}

namespace zep::ui {

// Pixels per dialog unit, across and down: a dialog font of 6 × 13 pixel cells (a dialog unit is
// a quarter of the average character width and an eighth of the character height). Windows and
// controls are placed in dialog units; the screen is measured in pixels.
inline constexpr double kPixelsPerDluX = 1.5;
inline constexpr double kPixelsPerDluY = 1.625;

// A window's procedure: a dialog's handler or a control's subclass.
using WindowHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

// Builds a dialog (or property page) from template `templateId` of `module` (null: the program's
// own): the dialog window, then each control in template order, then WM_INITDIALOG with `param`
// is sent to `handler` (which may be empty). It is shown when the template's style has
// WS_VISIBLE (a modal run shows it anyway). Null with ERROR_RESOURCE_NAME_NOT_FOUND
// when the module or the template is unknown, ERROR_INVALID_WINDOW_HANDLE for a dead parent.
HWND createDialog(HINSTANCE module, int templateId, HWND parent, WindowHandler handler,
                  LPARAM param = 0);

// The same from a template the caller holds (a sheet's frame, a template built at run time).
HWND createDialogFromTemplate(const DialogTemplate& t, HWND parent, WindowHandler handler,
                              LPARAM param = 0);

// Top-level dialogs are kept on the device's screen: created (or moved) where part of one would
// lie beyond the screen's right or bottom edge, the dialog is moved left and up until it lies on
// the screen; one larger than the screen is put at the screen's top left corner, so its caption
// and its top left part can be reached.

// Creates one control as a child of `parent` from a template entry; null for a dead parent.
HWND createControl(HWND parent, const ControlTemplate& control);

// Replaces a window's handler (a dialog's procedure or a control's subclass), returns the old one.
WindowHandler setWindowHandler(HWND hwnd, WindowHandler handler);

// The class name callers see: "#32770" for dialogs, "button", "edit", "static", "combobox",
// "listbox", "SysListView32", "SysTabControl32", "msctls_progress32"; empty for a dead handle.
std::u16string windowClass(HWND hwnd);

// The text of a window, empty for a dead handle.
std::u16string windowText(HWND hwnd);

// The text of control `id` of `dialog`; empty when there is no such control.
std::u16string dlgItemText(HWND dialog, int id);

// True when `hwnd` and every parent up to its top-level window are enabled / visible.
bool isEffectivelyEnabled(HWND hwnd);
bool isEffectivelyVisible(HWND hwnd);

// The top-level window (itself when it has no parent).
HWND topLevelOf(HWND hwnd);

// Sets the screen size GetSystemMetrics reports (0, 0: back to the device description).
void setScreenSize(int width, int height);

// Every live window of this process, in creation order; empty when there is none.
std::vector<HWND> allWindows();

// The id of the template a dialog or page was built from; 0 for a control, a dead handle or a
// template without id.
int dialogTemplateOf(HWND hwnd);

// The last show command given to a window (SW_SHOW when ShowWindow was never called: what a
// backend renders, e.g. SW_FORCEMINIMIZE as full screen); 0 for a dead handle.
int showCommandOf(HWND hwnd);

// The small icon a window's frame shows (an image handle of LoadImageW); null when it has none
// or for a dead handle.
HANDLE smallIconOf(HWND hwnd);

}  // namespace zep::ui

// Dialog from a template of `module` (MAKEINTRESOURCEW(id)), modeless; see zep::ui::createDialog.
HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param);

// Destroys a window, its children first; WM_DESTROY is sent to each. FALSE for a dead handle.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The parent (or owner) window; null for a top-level window or a dead handle.
HWND GetParent(HWND hwnd);

// The direct child of `dialog` with control id `id` (a control before a child dialog of the same
// id). Null with ERROR_CONTROL_ID_NOT_FOUND when there is none.
HWND GetDlgItem(HWND dialog, int id);
// The control id of a child window; 0 for a dead handle.
int GetDlgCtrlID(HWND hwnd);

// Sends `message` to `hwnd` and returns its result. Controls carry out their own messages (text,
// check, edit, list, list-view, tab and progress messages); dialogs pass messages to their
// handler and return its DWLP_MSGRESULT (WM_INITDIALOG: the handler's own result). 0 with
// ERROR_INVALID_WINDOW_HANDLE for a dead handle.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageW to control `id` of `dialog`; 0 when there is no such control.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// Text of a window or control. Set: an edit notifies its parent with EN_CHANGE. Get: copies at
// most maxCount - 1 characters and a terminator; returns the characters copied (0 for a dead
// handle, maxCount 0 or a null buffer).
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
// Decimal text of a control. Get: `translated` (may be null) is FALSE for text that is not a
// number in range; the result is then 0.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);

// Enables or disables a window; returns TRUE when it was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// SW_HIDE hides, any other command shows (and is remembered: the last show command of a window is
// what a backend renders, e.g. SW_FORCEMINIMIZE as full screen). Returns TRUE when it was visible.
BOOL ShowWindow(HWND hwnd, int command);
// Visible: the window and all its parents are shown.
BOOL IsWindowVisible(HWND hwnd);

// Buttons: check state (BST_UNCHECKED 0, BST_CHECKED 1) of a check box or radio button.
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks every other id in first..last. FALSE when `check` is not there.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Keyboard focus: SetFocus returns the previous focus (null when none); a dead handle fails with
// null. Focus moves send WM_KILLFOCUS / WM_SETFOCUS, edits notify EN_KILLFOCUS / EN_SETFOCUS.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Position and size, in the window's own units (the parent's client coordinates for children).
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, width, height) of the window.
BOOL GetClientRect(HWND hwnd, RECT* rect);

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount);

// Window value slots: GWLP_USERDATA, GWL_STYLE, GWL_ID, and for dialogs DWLP_MSGRESULT and
// DWLP_USER. Set returns the previous value; both give 0 (ERROR_INVALID_WINDOW_HANDLE) for a
// dead handle and 0 (ERROR_INVALID_PARAMETER) for another slot.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);

// SM_CXSCREEN / SM_CYSCREEN: the screen set with setScreenSize, else device.json
// "screen": {"width", "height"}, else 240 × 320. 0 for any other metric.
int GetSystemMetrics(int index);

// A top-level window whose class (when not null) and title (when not null) equal the given ones:
// this process's first (in creation order), else one another process of the device publishes
// (device_windows.h; its handle is good for SetForegroundWindow only). Null when none.
HWND FindWindowW(LPCWSTR className, LPCWSTR title);
// Makes a top-level window the foreground one; another process's window is asked to come to the
// front. FALSE for a dead handle or a process that has ended.
BOOL SetForegroundWindow(HWND hwnd);
// The foreground window (the last brought to the front, else the last created top-level one).
HWND GetForegroundWindow();
