// Menus: the menu bar of a window and pop-up menus, with check and radio marks; the chosen command
// comes back from the backend (a person, or a test's queued answer).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/ui_types.h"

inline constexpr UINT MF_STRING = 0x0;
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_UNCHECKED = 0x0;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_DISABLED = 0x2;
inline constexpr UINT MF_CHECKED = 0x8;
inline constexpr UINT MF_POPUP = 0x10;
inline constexpr UINT MFT_RADIOCHECK = 0x200;
inline constexpr UINT MF_BYPOSITION = 0x400;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT TPM_LEFTALIGN = 0x0;
inline constexpr UINT TPM_NONOTIFY = 0x80;
inline constexpr UINT TPM_RETURNCMD = 0x100;

namespace zep::ui {

// One item as the menu holds it: command id (0 for separators and pop-ups), text, MF_* flags and
// the pop-up it opens.
struct MenuItem {
  UINT id = 0;
  std::u16string text;
  UINT flags = 0;
  HMENU popup = nullptr;
};

// The items of a menu, in order; empty for an unknown handle.
std::vector<MenuItem> menuItems(HMENU menu);

}  // namespace zep::ui

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Appends a command (flags MF_STRING, MF_GRAYED, MF_CHECKED, MFT_RADIOCHECK), a separator
// (MF_SEPARATOR) or a pop-up (MF_POPUP, `idOrPopup` the HMENU, then owned by this menu).
// FALSE with ERROR_INVALID_MENU_HANDLE for an unknown menu.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
// Destroys a menu and the pop-ups it owns. FALSE for an unknown menu.
BOOL DestroyMenu(HMENU menu);
// The pop-up at `position`; null when there is none.
HMENU GetSubMenu(HMENU menu, int position);
// Builds a menu from a menu template of `module` (null: the program's own): a menu bar whose
// items with sub-items become pop-ups. Null with ERROR_RESOURCE_NAME_NOT_FOUND for an unknown id.
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
// Items are found by command (searched in pop-ups too) or, with MF_BYPOSITION, by position.
// Check/enable return the previous MF_CHECKED / MF_GRAYED|MF_DISABLED state, or -1 when there is
// no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The flags of an item; -1 (0xFFFFFFFF) when there is none.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Gives `check` a radio mark and clears the marks of the other items first..last (commands, or
// positions with MF_BYPOSITION). FALSE when `check` is not there.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Shows a pop-up menu through the backend. With TPM_RETURNCMD returns the chosen command (0:
// none); otherwise posts WM_COMMAND of the chosen command to `owner` and returns TRUE when one was
// chosen. A disabled or unknown command chosen counts as none.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
// The menu bar of a window.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
