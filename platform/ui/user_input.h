// What a user does to the windows: click, type, pick, press keys, choose menu commands. The
// headless tests call these directly; the Qt backend calls them for a person's actions, so both
// go through the same behaviour. Each refuses (false, nothing happens) what a user could not do:
// a dead, hidden or disabled control, or one inside a disabled (modal-blocked) window. After the
// action the posted messages are pumped.
#pragma once

#include <string>

#include "platform/ui/ui_types.h"

namespace zep::ui {

// Clicks a button (check boxes and radio buttons change their mark as their style says); the
// control gets the focus.
bool userClick(HWND control);
// Replaces the text of an edit as typed: cut to the edit's limit, one EN_CHANGE. Refused for a
// read-only edit.
bool userType(HWND edit, std::u16string_view text);
// Picks item `index` of a combo or list box (CBN_SELCHANGE / LBN_SELCHANGE). Refused for an index
// out of range.
bool userPick(HWND list, int index);
// Picks the first item whose text equals `text`; false when there is none.
bool userPickText(HWND list, std::u16string_view text);
// Selects (and focuses) row `index` of a list view, clearing the others' selection; the parent
// gets LVN_ITEMCHANGED and NM_CLICK.
bool userSelectRow(HWND listView, int index);
// Ticks or clears the check box of row `index` of a list view with check boxes.
bool userCheckRow(HWND listView, int index, bool check);
// Picks tab `index`: the parent may refuse with TCN_SELCHANGING (false), else TCN_SELCHANGE.
bool userSelectTab(HWND tab, int index);
// Presses a key on the focused window (WM_KEYDOWN, then WM_KEYUP): Enter and Escape reach the
// dialog's keyboard handling unless a message filter swallows them. False with no focus.
bool userKey(UINT virtualKey);
// Chooses a command of a window's menu bar (WM_COMMAND); false when the window has no such
// enabled command.
bool userMenuCommand(HWND window, UINT command);
// Closes a window by its close box (WM_CLOSE).
bool userClose(HWND window);

// The same, by dialog and control id.
bool userClick(HWND dialog, int id);
bool userType(HWND dialog, int id, std::u16string_view text);
bool userPick(HWND dialog, int id, int index);

}  // namespace zep::ui
