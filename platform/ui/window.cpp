/*
 * Keeps every window, dialog and control of the process in one table keyed by handle value, and
 * implements the Win32 window calls over it. newWindow gives each window a fresh handle, links
 * children to their parent and marks the handle live. SendMessageW routes each message to a
 * control's subclass, the control's own processing or a dialog's handler, with defaultMessage as
 * the fallback. Focus, foreground and a screen-size override live in the same table. Any send may
 * run a handler that destroys windows, so the code looks windows up again after each send instead
 * of keeping pointers. Visible changes go to the backend, and top-level changes also call
 * updateDeviceWindows.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/device.h"
#include "platform/device_description.h"
#include "platform/handle.h"
#include "platform/text.h"
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_windows.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

// Holds the live windows keyed by handle value, the next handle to give out, the focused and
// foreground windows, and a screen size that overrides the device description while it is
// positive.
struct WindowTable {
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  // Handles start here and grow by four without reuse. A destroyed window's handle therefore never
  // names a new window, and map order is creation order.
  uintptr_t next = 0x20000;
  HWND focus = nullptr;
  HWND foreground = nullptr;
  int screenWidth = 0;
  int screenHeight = 0;
};

WindowTable& table() {
  // The table is allocated once and never freed, so it stays usable from static destructors
  // elsewhere.
  static WindowTable* t = new WindowTable;
  return *t;
}

// Sets ERROR_INVALID_WINDOW_HANDLE for the many calls that must fail on a dead handle.
Window* lookupOrFail(HWND hwnd) {
  Window* w = findWindow(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

const char16_t* className(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
    case ControlKind::Bitmap:
      return u"static";
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      return u"button";
    case ControlKind::Edit:
      return u"edit";
    case ControlKind::ComboBox:
      return u"combobox";
    case ControlKind::ListBox:
      return u"listbox";
    case ControlKind::ListView:
      return u"SysListView32";
    case ControlKind::Tab:
      return u"SysTabControl32";
    case ControlKind::Progress:
      return u"msctls_progress32";
  }
  // A kind not listed falls back to the static class.
  return u"static";
}

HWND newWindow(std::unique_ptr<Window> w) {
  auto& t = table();
  const uintptr_t value = t.next;
  t.next += 4;
  w->hwnd = reinterpret_cast<HWND>(value);
  HWND hwnd = w->hwnd;
  // Only windows with WS_CHILD join their parent's child list. Owned pop-ups keep the parent as
  // owner only, and DestroyWindow finds them by scanning.
  if (Window* parent = findWindow(w->parent); parent && w->style & WS_CHILD)
    parent->children.push_back(hwnd);
  t.windows.emplace(value, std::move(w));
  markWindowLive(hwnd, true);
  return hwnd;
}

void sendEditNotify(Window& w, WORD code) {
  if (w.kind == ControlKind::Edit && w.parent)
    SendMessageW(w.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w.id), code),
                 reinterpret_cast<LPARAM>(w.hwnd));
}

// What a dialog does with a message its handler left alone.
LRESULT defaultMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      // A null text pointer clears the text.
      w.text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
      backend().windowChanged(w.hwnd);
      // A caption change of a top-level window is published again through updateDeviceWindows.
      if (!(w.style & WS_CHILD)) updateDeviceWindows();
      return 1;
    }
    case WM_GETTEXT:
      return copyText(w.text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w.text.size());
    case WM_CLOSE:
      // A dialog's close box means Cancel.
      if (w.isDialog) SendMessageW(w.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return 0;
    default:
      return 0;
  }
}

int screenFromDescription(bool width, int fallback) {
  const auto d = platform::deviceDescription();
  const auto& v = width ? d.screenWidth : d.screenHeight;
  // Only a width or height from 1 to 10000 is taken from the description. A missing or
  // out-of-range value gives the fallback.
  return v && *v > 0 && *v <= 10000 ? static_cast<int>(*v) : fallback;
}

}  // namespace

Window* findWindow(HWND hwnd) {
  auto& t = table();
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == t.windows.end() ? nullptr : it->second.get();
}

std::vector<HWND> allWindows() {
  std::vector<HWND> out;
  for (const auto& [key, w] : table().windows) out.push_back(w->hwnd);
  return out;
}

int dialogTemplateOf(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w && w->isDialog ? w->templateId : 0;
}

int showCommandOf(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w ? w->showCommand : 0;
}

HANDLE smallIconOf(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w ? w->smallIcon : nullptr;
}

HWND createControl(HWND parent, const ControlTemplate& c) {
  if (!lookupOrFail(parent)) return nullptr;
  auto w = std::make_unique<Window>();
  w->parent = parent;
  w->kind = c.kind;
  w->className = className(c.kind);
  w->id = c.id;
  w->text = c.text;
  // WS_CHILD is forced, so every control joins its parent's children and counts as a child in the
  // effective visibility and enabled walks.
  w->style = c.style | WS_CHILD;
  w->rect = c.rect;
  // The enabled and visible states are held as flags, taken from the template style here. Later
  // style reads rebuild the bits from these flags.
  w->enabled = !(c.style & WS_DISABLED);
  w->visible = (c.style & WS_VISIBLE) != 0;
  if (c.kind == ControlKind::Edit) {
    // Password edits show '*' for each character.
    if (c.style & ES_PASSWORD) w->passwordChar = u'*';
  }
  if (c.kind == ControlKind::ListView) w->exStyle = 0;
  if (c.kind == ControlKind::Bitmap && c.imageId)
    w->image = LoadImageW(nullptr, MAKEINTRESOURCEW(c.imageId), IMAGE_BITMAP, 0, 0, 0);
  HWND hwnd = newWindow(std::move(w));
  // The backend hears of the window only once it is in the table, so it can look the window up.
  backend().windowCreated(hwnd);
  return hwnd;
}

namespace {

// Moves a top-level dialog onto the screen (see window.h). Children stay where their parent puts
// them.
void keepOnScreen(Window& w) {
  if (!w.isDialog || (w.style & WS_CHILD)) return;
  // The screen is converted from pixels to dialog units because the rectangle is in dialog units.
  // A 240 × 320 screen gives 160 × 196.9, truncated to 160 × 196.
  const int screen[2] = {static_cast<int>(GetSystemMetrics(SM_CXSCREEN) / kPixelsPerDluX),
                         static_cast<int>(GetSystemMetrics(SM_CYSCREEN) / kPixelsPerDluY)};
  LONG* lo[2] = {&w.rect.left, &w.rect.top};
  LONG* hi[2] = {&w.rect.right, &w.rect.bottom};
  for (int axis = 0; axis < 2; ++axis) {
    const LONG size = *hi[axis] - *lo[axis];
    // On a 160-unit screen, a dialog at left 100, right 200 gives min(100, 60) = 60, so it lies at
    // 60..160. A 200-unit-wide one gives min(100, −40), which the next line raises to 0. The size
    // is kept in both cases.
    LONG start = std::min<LONG>(*lo[axis], screen[axis] - size);
    start = std::max<LONG>(start, 0);
    *lo[axis] = start;
    *hi[axis] = start + size;
  }
}

}  // namespace

HWND createDialog(HINSTANCE module, int templateId, HWND parent, WindowHandler handler,
                  LPARAM param) {
  const auto m = resourceModule(module);
  const DialogTemplate* t = m ? m->dialog(templateId) : nullptr;
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return createDialogFromTemplate(*t, parent, std::move(handler), param);
}

HWND createDialogFromTemplate(const DialogTemplate& t, HWND parent, WindowHandler handler,
                              LPARAM param) {
  const int templateId = t.id;
  // A null parent is allowed and gives a dialog with no owner. A dead parent fails.
  if (parent && !lookupOrFail(parent)) return nullptr;
  auto w = std::make_unique<Window>();
  // A pop-up is owned by the top-level window of the window it was opened from.
  w->parent = (t.style & WS_CHILD) ? parent : topLevelOf(parent);
  w->isDialog = true;
  w->className = u"#32770";
  w->templateId = templateId;
  w->text = t.caption;
  w->style = t.style;
  w->rect = t.rect;
  w->visible = (t.style & WS_VISIBLE) != 0;
  w->enabled = !(t.style & WS_DISABLED);
  w->handler = std::move(handler);
  // The position is clamped before the window enters the table, so WM_INITDIALOG and the backend
  // see the final rectangle.
  keepOnScreen(*w);
  const DialogTemplate copy = t;  // the module may go while we build
  HWND hwnd = newWindow(std::move(w));
  backend().windowCreated(hwnd);
  // Controls are created after the dialog is in the table, in template order. That order is also
  // the child order that focus and GetDlgItem use.
  for (const auto& c : copy.controls) createControl(hwnd, c);
  const LRESULT r = SendMessageW(hwnd, WM_INITDIALOG, 0, param);
  // TRUE from WM_INITDIALOG puts the focus on the first enabled tab stop.
  if (r && IsWindow(hwnd)) {
    // Children are walked in creation order. The chosen child must also be visible, not only
    // enabled and a tab stop.
    for (HWND child : findWindow(hwnd)->children) {
      const Window* c = findWindow(child);
      if (c && c->enabled && c->visible && (c->style & WS_TABSTOP)) {
        SetFocus(child);
        break;
      }
    }
  }
  // A handler may destroy the dialog during WM_INITDIALOG, and creation then returns null.
  if (!IsWindow(hwnd)) return nullptr;
  if (!(copy.style & WS_CHILD)) updateDeviceWindows();
  return hwnd;
}

WindowHandler setWindowHandler(HWND hwnd, WindowHandler handler) {
  Window* w = lookupOrFail(hwnd);
  if (!w) return {};
  // The swap hands back the old handler, which is empty when there was none. A dead handle returns
  // an empty handler.
  std::swap(w->handler, handler);
  return handler;
}

std::u16string windowClass(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w ? w->className : std::u16string();
}

std::u16string windowText(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w ? w->text : std::u16string();
}

std::u16string dlgItemText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

bool isEffectivelyEnabled(HWND hwnd) {
  // The walk climbs only through WS_CHILD links, so the owner of a pop-up does not count. A dead
  // handle gives false.
  for (const Window* w = findWindow(hwnd); w;
       w = findWindow(w->style & WS_CHILD ? w->parent : nullptr))
    if (!w->enabled) return false;
  return findWindow(hwnd) != nullptr;
}

bool isEffectivelyVisible(HWND hwnd) {
  for (const Window* w = findWindow(hwnd); w;
       w = findWindow(w->style & WS_CHILD ? w->parent : nullptr))
    if (!w->visible) return false;
  return findWindow(hwnd) != nullptr;
}

HWND topLevelOf(HWND hwnd) {
  // Climbing stops at a window without WS_CHILD or one whose parent is gone. A null or dead handle
  // gives null.
  Window* w = findWindow(hwnd);
  while (w && (w->style & WS_CHILD) && findWindow(w->parent)) w = findWindow(w->parent);
  return w ? w->hwnd : nullptr;
}

// A width or height of zero or less makes GetSystemMetrics fall back to the device description.
void setScreenSize(int width, int height) {
  table().screenWidth = width;
  table().screenHeight = height;
}

}  // namespace zep::ui

using zep::ui::findWindow;
using zep::ui::Window;

HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) {
  zep::ui::WindowHandler handler;
  // A null proc leaves the handler empty, which createDialog accepts.
  if (proc) handler = proc;
  // The template name is taken as an integer id in its MAKEINTRESOURCEW form.
  return zep::ui::createDialog(module, static_cast<int>(reinterpret_cast<uintptr_t>(templateName)),
                               parent, std::move(handler), param);
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  // The window hears WM_DESTROY before its children, as on the platform.
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  // The WM_DESTROY handler may already have destroyed this window, and then the work is done.
  w = findWindow(hwnd);
  if (!w) return 1;
  // The list is copied because each child's destruction erases that child from this vector.
  const std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyWindow(c);
  // Owned top-level windows go with their owner.
  for (HWND other : zep::ui::allWindows()) {
    Window* o = findWindow(other);
    if (o && o->parent == hwnd && !(o->style & WS_CHILD)) DestroyWindow(other);
  }
  // Destroying children and owned windows runs handlers that may have destroyed this window too.
  w = findWindow(hwnd);
  if (!w) return 1;
  zep::ui::backend().windowDestroyed(hwnd);
  auto& t = zep::ui::table();
  if (Window* parent = findWindow(w->parent)) std::erase(parent->children, hwnd);
  if (t.focus == hwnd) t.focus = nullptr;
  if (t.foreground == hwnd) t.foreground = nullptr;
  zep::ui::killTimersOf(hwnd);
  zep::ui::markWindowLive(hwnd, false);
  // This is read before erasing, since erasing frees the Window that w points to.
  const bool topLevel = !(w->style & WS_CHILD);
  t.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  if (topLevel) zep::ui::updateDeviceWindows();
  return 1;
}

BOOL IsWindow(HWND hwnd) { return findWindow(hwnd) != nullptr; }

HWND GetParent(HWND hwnd) {
  const Window* w = zep::ui::lookupOrFail(hwnd);
  return w ? w->parent : nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
  const Window* w = zep::ui::lookupOrFail(dialog);
  if (!w) return nullptr;
  // There are two passes, so a control wins over a child dialog with the same id. Only direct
  // children are searched.
  for (HWND c : w->children)
    if (const Window* cw = findWindow(c); cw && !cw->isDialog && cw->id == id) return c;
  for (HWND c : w->children)
    if (const Window* cw = findWindow(c); cw && cw->isDialog && cw->id == id) return c;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  const Window* w = zep::ui::lookupOrFail(hwnd);
  return w ? w->id : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  if (!w->isDialog) {
    // A control's handler (a subclass) sees its messages first and may take them.
    if (w->handler) {
      // The call goes through a copy, so the callable survives if it replaces itself through
      // setWindowHandler. A nonzero result means the subclass took the message.
      zep::ui::WindowHandler h = w->handler;
      if (const INT_PTR r = h(hwnd, message, wParam, lParam)) return r;
      w = findWindow(hwnd);
      if (!w) return 0;
    }
    LRESULT result = 0;
    // controlMessage reports whether the control handled the message itself. The backend is told
    // of a change only if the control still lives.
    if (zep::ui::controlMessage(*w, message, wParam, lParam, result)) {
      if (findWindow(hwnd)) zep::ui::backend().windowChanged(hwnd);
      return result;
    }
    return zep::ui::defaultMessage(*w, message, wParam, lParam);
  }
  // The result is reset before each call, so a handler that returns nonzero without setting
  // DWLP_MSGRESULT yields 0.
  w->msgResult = 0;
  INT_PTR handled = 0;
  if (w->handler) {
    zep::ui::WindowHandler h = w->handler;  // the handler may replace itself
    handled = h(hwnd, message, wParam, lParam);
  }
  w = findWindow(hwnd);
  if (!w) return 0;
  // For WM_INITDIALOG the handler's own return value is the result, and createDialogFromTemplate
  // decides the focus by it.
  if (message == WM_INITDIALOG) return handled;
  if (handled) return w->msgResult;
  return zep::ui::defaultMessage(*w, message, wParam, lParam);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, message, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!zep::ui::lookupOrFail(hwnd)) return 0;
  // A null text is sent as an empty string. The result is FALSE when the window's handling of
  // WM_SETTEXT returns 0.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? 1 : 0;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  if (!zep::ui::lookupOrFail(hwnd) || !buffer || maxCount <= 0) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : 0;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // When the control is missing, a usable buffer still gets an empty string.
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, buffer, maxCount));
}

// Signed values are written as 32-bit ints, so a value of 0xFFFFFFFF becomes "-1".
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  const std::string s =
      isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
  const std::u16string text = zep::platform::widen8(s);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = 0;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  std::u16string text = zep::ui::windowText(c);
  // Only leading spaces are skipped. Any other non-digit, including a trailing space, fails.
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  // Empty text, spaces only or a lone minus return 0 with translated left FALSE.
  if (i >= text.size()) return 0;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    v = v * 10 + (text[i] - u'0');
    // The limit is checked at each digit, so v cannot overflow. Signed text allows up to
    // 2147483648 to accept "-2147483648", and unsigned text up to 4294967295.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  // Positive signed values above 2147483647 fail. Signed " -12" yields 12 negated, returned as
  // 0xFFFFFFF4 with translated set to TRUE.
  if (isSigned && !negative && v > 0x7FFFFFFFull) return 0;
  if (translated) *translated = 1;
  return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  const BOOL wasDisabled = !w->enabled;
  // WM_ENABLE and the backend update come only on a real change. Disabling the focused window
  // clears the focus directly, without focus messages.
  if (w->enabled != (enable != 0)) {
    w->enabled = enable != 0;
    SendMessageW(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    if (!enable && zep::ui::table().focus == hwnd) zep::ui::table().focus = nullptr;
    zep::ui::backend().windowChanged(hwnd);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w && w->enabled;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  const BOOL wasVisible = w->visible;
  // SW_HIDE is the only command that hides. The command is remembered even when it hides.
  w->visible = command != SW_HIDE;
  w->showCommand = command;
  // WM_SHOWWINDOW is sent only when visibility changes, but the backend is told in every case.
  if (wasVisible != static_cast<BOOL>(w->visible)) SendMessageW(hwnd, WM_SHOWWINDOW, w->visible, 0);
  zep::ui::backend().windowChanged(hwnd);
  if (Window* still = findWindow(hwnd); still && !(still->style & WS_CHILD))
    zep::ui::updateDeviceWindows();
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) { return zep::ui::isEffectivelyVisible(hwnd); }

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return 1;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  // Ids between first and last that the dialog lacks are skipped without failing.
  if (!GetDlgItem(dialog, check)) return 0;
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dialog, id)) SendMessageW(c, BM_SETCHECK, id == check ? 1 : 0, 0);
  return 1;
}

HWND SetFocus(HWND hwnd) {
  auto& t = zep::ui::table();
  // A null handle is accepted and clears the focus.
  if (hwnd && !zep::ui::lookupOrFail(hwnd)) return nullptr;
  HWND previous = t.focus;
  if (previous == hwnd) return previous;
  // The new focus is recorded before the notifications, so a WM_KILLFOCUS handler that calls
  // GetFocus gets the new window.
  t.focus = hwnd;
  if (Window* p = findWindow(previous)) {
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (Window* still = findWindow(previous)) zep::ui::sendEditNotify(*still, EN_KILLFOCUS);
    (void)p;
  }
  if (Window* w = findWindow(hwnd)) {
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    if (Window* still = findWindow(hwnd)) zep::ui::sendEditNotify(*still, EN_SETFOCUS);
    (void)w;
    zep::ui::backend().windowChanged(hwnd);
  }
  return previous;
}

HWND GetFocus() {
  auto& t = zep::ui::table();
  // A focused window that has since been destroyed reads as no focus.
  return findWindow(t.focus) ? t.focus : nullptr;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  w->rect = {x, y, x + width, y + height};
  // Only top-level dialogs are moved back onto the screen, and the size stays as asked. WM_SIZE
  // therefore gets the given width and height, each cut to 16 bits.
  zep::ui::keepOnScreen(*w);
  SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
  zep::ui::backend().windowChanged(hwnd);
  return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  const Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w || !rect) return 0;
  *rect = w->rect;
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  const Window* w = zep::ui::lookupOrFail(hwnd);
  // The client area is the whole rectangle moved to the origin. No frame or caption is subtracted.
  if (!w || !rect) return 0;
  *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return 1;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  const Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  return zep::ui::copyText(w->className, buffer, maxCount);
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  LONG_PTR* slot = nullptr;
  // Style and id are written through local LONG_PTR copies, then stored back into their own fields
  // after the slot write, with their side effects.
  LONG_PTR style = w->style, id = w->id;
  switch (index) {
    case GWLP_USERDATA:
      slot = &w->userData;
      break;
    case GWL_STYLE:
      slot = &style;
      break;
    case GWL_ID:
      slot = &id;
      break;
    case DWLP_MSGRESULT:
      // The dialog-only slots give no slot for controls, which then fail with
      // ERROR_INVALID_PARAMETER.
      slot = w->isDialog ? &w->msgResult : nullptr;
      break;
    case DWLP_USER:
      slot = w->isDialog ? &w->dlgUser : nullptr;
      break;
  }
  if (!slot) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LONG_PTR old = *slot;
  *slot = value;
  if (index == GWL_STYLE) {
    w->style = static_cast<DWORD>(style);
    // Setting the style resets the visible and enabled flags from its bits, and the backend is
    // told.
    w->visible = (w->style & WS_VISIBLE) != 0;
    w->enabled = !(w->style & WS_DISABLED);
    zep::ui::backend().windowChanged(hwnd);
  }
  if (index == GWL_ID) w->id = static_cast<int>(id);
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  const Window* w = zep::ui::lookupOrFail(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_USERDATA:
      return w->userData;
    case GWL_STYLE:
      // WS_VISIBLE and WS_DISABLED are rebuilt from the flags, since ShowWindow and EnableWindow
      // change only the flags.
      return static_cast<LONG_PTR>((w->style & ~(WS_VISIBLE | WS_DISABLED)) |
                                   (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_ID:
      return w->id;
    case DWLP_MSGRESULT:
      if (w->isDialog) return w->msgResult;
      break;
    case DWLP_USER:
      if (w->isDialog) return w->dlgUser;
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

int GetSystemMetrics(int index) {
  auto& t = zep::ui::table();
  // Without an override or a usable description, the fallbacks are 240 × 320.
  if (index == SM_CXSCREEN)
    return t.screenWidth > 0 ? t.screenWidth : zep::ui::screenFromDescription(true, 240);
  if (index == SM_CYSCREEN)
    return t.screenHeight > 0 ? t.screenHeight : zep::ui::screenFromDescription(false, 320);
  return 0;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  for (HWND hwnd : zep::ui::allWindows()) {
    const Window* w = findWindow(hwnd);
    // Child windows are skipped. A null className or title matches any.
    if (!w || (w->style & WS_CHILD)) continue;
    if (className && w->className != className) continue;
    if (title && w->text != title) continue;
    return hwnd;
  }
  // Other processes' windows are searched only when no window of this process matches.
  for (const auto& w : zep::ui::otherProcessWindows()) {
    if (className && w.className != className) continue;
    if (title && w.title != title) continue;
    return zep::ui::foreignHandle(w);
  }
  return nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // Foreign handles are recognised first, since they are not in the table.
  if (const auto foreign = zep::ui::foreignWindow(hwnd))
    return zep::ui::requestForeground(*foreign);
  if (!zep::ui::lookupOrFail(hwnd)) return 0;
  // The top-level window is recorded, so bringing a control to the front raises its dialog.
  zep::ui::table().foreground = zep::ui::topLevelOf(hwnd);
  zep::ui::backend().windowChanged(hwnd);
  return 1;
}

HWND GetForegroundWindow() {
  auto& t = zep::ui::table();
  if (findWindow(t.foreground)) return t.foreground;
  HWND last = nullptr;
  // Map order is creation order, so the last created visible top-level window wins. Hidden windows
  // are skipped, and the result is null when there is none.
  for (HWND hwnd : zep::ui::allWindows())
    if (const Window* w = findWindow(hwnd); w && !(w->style & WS_CHILD) && w->visible) last = hwnd;
  return last;
}
