/*
 * Carries out a person's actions on windows: clicks, typing, list and tab picks, row selection and
 * check boxes, keys, menu commands and closing. Each action first checks that a user could reach
 * the target and refuses with false when it is missing, hidden, disabled or of the wrong kind. It
 * then sets the focus where a real action would, sends the messages that action produces and runs
 * pumpMessages, so posted follow-ups are handled before it returns. Any send may run a handler
 * that destroys the control, so the code looks the control up again before touching it.
 */
#include "platform/ui/user_input.h"

#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

// The control as a user can reach it: live, shown and enabled along with its windows.
Window* reachable(HWND control) {
  Window* w = findWindow(control);
  if (!w || !isEffectivelyVisible(control) || !isEffectivelyEnabled(control)) return nullptr;
  const HWND top = topLevelOf(control);
  if (!IsWindowEnabled(top)) return nullptr;
  return w;
}

// Combo boxes and list boxes share the item list, and userPick chooses between their selection
// messages by kind.
bool isList(const Window& w) {
  return w.kind == ControlKind::ComboBox || w.kind == ControlKind::ListBox;
}

}  // namespace

bool userClick(HWND control) {
  Window* w = reachable(control);
  // Property pages and other dialog windows are never clickable, even when their id matches a
  // button; group boxes and all other kinds are refused below.
  if (!w || w->isDialog) return false;
  if (w->kind != ControlKind::PushButton && w->kind != ControlKind::CheckBox &&
      w->kind != ControlKind::RadioButton)
    return false;
  // The focus moves before the click, so focus handlers run ahead of the click itself, as with a
  // mouse press.
  SetFocus(control);
  SendMessageW(control, BM_CLICK, 0, 0);
  pumpMessages();
  return true;
}

bool userType(HWND edit, std::u16string_view text) {
  Window* w = reachable(edit);
  if (!w || w->kind != ControlKind::Edit || (w->style & ES_READONLY)) return false;
  SetFocus(edit);
  // SetFocus may run handlers that destroy the edit, so the earlier pointer is not reused.
  w = findWindow(edit);
  if (!w) return false;
  // The cut comes before the digit filter. With limit 4 and "12a345", the cut gives "12a3" and
  // ES_NUMBER then leaves "123".
  std::u16string typed(text.substr(0, std::min<size_t>(text.size(), w->limit)));
  if (w->style & ES_NUMBER) std::erase_if(typed, [](char16_t c) { return c < u'0' || c > u'9'; });
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
  // The caret goes after the last typed character, as typing leaves it, but only if WM_SETTEXT
  // handlers left the edit alive.
  if (Window* still = findWindow(edit))
    still->selStart = still->selEnd = static_cast<DWORD>(typed.size());
  pumpMessages();
  return true;
}

bool userPick(HWND list, int index) {
  Window* w = reachable(list);
  if (!w || !isList(*w) || index < 0 || index >= static_cast<int>(w->items.size())) return false;
  const bool combo = w->kind == ControlKind::ComboBox;
  SetFocus(list);
  SendMessageW(list, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // The parent hears of the pick here, with the list's id and the SELCHANGE code of its kind, as
  // it would from a user's pick.
  if (Window* still = findWindow(list))
    SendMessageW(still->parent, WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(still->id), combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  pumpMessages();
  return true;
}

bool userPickText(HWND list, std::u16string_view text) {
  const Window* w = findWindow(list);
  if (!w || !isList(*w)) return false;
  // Only the first item with exactly equal text is picked. userPick then makes the reachability
  // and range checks.
  for (size_t i = 0; i < w->items.size(); ++i)
    if (w->items[i].text == text) return userPick(list, static_cast<int>(i));
  return false;
}

bool userSelectRow(HWND listView, int index) {
  Window* w = reachable(listView);
  if (!w || w->kind != ControlKind::ListView || index < 0 ||
      index >= static_cast<int>(w->rows.size()))
    return false;
  SetFocus(listView);
  LVITEMW st{};
  st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  st.state = 0;
  // A handler may change or destroy the list while it hears of the change.
  for (int i = 0; findWindow(listView) && i < static_cast<int>(findWindow(listView)->rows.size());
       ++i)
    if (i != index)
      SendMessageW(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(&st));
  st.state = LVIS_SELECTED | LVIS_FOCUSED;
  // Handlers run by the clearing loop may have destroyed the list, so the chosen row is set only
  // while the list lives.
  if (IsWindow(listView))
    SendMessageW(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&st));
  if (Window* still = findWindow(listView)) {
    NMLISTVIEW nm{};
    // NM_CLICK goes out after the states change, so the parent's handler reads the new selection.
    nm.hdr = {listView, static_cast<UINT_PTR>(still->id), NM_CLICK};
    nm.iItem = index;
    SendMessageW(still->parent, WM_NOTIFY, still->id, reinterpret_cast<LPARAM>(&nm));
  }
  pumpMessages();
  return true;
}

bool userCheckRow(HWND listView, int index, bool check) {
  Window* w = reachable(listView);
  // Rows have check boxes only with LVS_EX_CHECKBOXES in exStyle. createControl starts list views
  // with exStyle 0, so the flag must be set later.
  if (!w || w->kind != ControlKind::ListView || !(w->exStyle & LVS_EX_CHECKBOXES) || index < 0 ||
      index >= static_cast<int>(w->rows.size()))
    return false;
  ListView_SetCheckState(listView, index, check);
  pumpMessages();
  return true;
}

bool userSelectTab(HWND tab, int index) {
  Window* w = reachable(tab);
  if (!w || w->kind != ControlKind::Tab || index < 0 || index >= static_cast<int>(w->tabs.size()))
    return false;
  // Picking the tab that is already current succeeds without any notification.
  if (index == w->curTab) return true;
  // The parent is kept so that both notifications go to the window that was asked.
  const HWND parent = w->parent;
  NMHDR hdr{tab, static_cast<UINT_PTR>(w->id), TCN_SELCHANGING};
  // A nonzero reply to TCN_SELCHANGING vetoes the change. Posted messages still run before the
  // refusal returns.
  if (SendMessageW(parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(&hdr))) {
    pumpMessages();
    return false;
  }
  w = findWindow(tab);
  if (!w) return false;
  SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  hdr.code = TCN_SELCHANGE;
  SendMessageW(parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(&hdr));
  pumpMessages();
  return true;
}

bool userKey(UINT virtualKey) {
  HWND focus = GetFocus();
  if (!focus || !reachable(focus)) return false;
  // The key is posted, not sent, so it goes through the message loop as a real key stroke does. An
  // lParam of 1 is a repeat count of one.
  PostMessageW(focus, WM_KEYDOWN, virtualKey, 1);
  pumpMessages();
  // 0xC0000001 sets the previous-state and transition bits that key-up messages carry, with a
  // repeat count of one. The key-up is skipped when handling the key-down destroyed the window.
  if (IsWindow(focus)) PostMessageW(focus, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
  pumpMessages();
  return true;
}

bool userMenuCommand(HWND window, UINT command) {
  if (!IsWindow(window) || !IsWindowEnabled(topLevelOf(window))) return false;
  HMENU menu = GetMenu(window);
  // GetMenuState gives -1 for a command the menu does not hold.
  const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
  if (!menu || state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED))) return false;
  // A zero high word marks the WM_COMMAND as coming from a menu.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  pumpMessages();
  return true;
}

bool userClose(HWND window) {
  if (!IsWindow(window) || !IsWindowEnabled(topLevelOf(window))) return false;
  // For a dialog, the default handling of WM_CLOSE turns it into an IDCANCEL command.
  SendMessageW(window, WM_CLOSE, 0, 0);
  pumpMessages();
  return true;
}

// An id the dialog lacks gives a null handle, which reachable refuses, so these forms return false
// too.
bool userClick(HWND dialog, int id) { return userClick(GetDlgItem(dialog, id)); }
bool userType(HWND dialog, int id, std::u16string_view text) {
  return userType(GetDlgItem(dialog, id), text);
}
bool userPick(HWND dialog, int id, int index) { return userPick(GetDlgItem(dialog, id), index); }

}  // namespace zep::ui
