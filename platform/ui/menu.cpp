/*
 * Keeps every menu of the process in one table keyed by handle value and implements the menu calls
 * on it. A menu is a flat list of items; a pop-up item holds the handle of another table entry, so
 * nested menus form a tree of handles. Item lookups go through locate, by position in one menu or
 * by command id depth first through pop-ups. TrackPopupMenu asks the backend for a command, drops
 * it when it names no enabled item, and either returns it or posts it to the owner as WM_COMMAND.
 */
#include "platform/ui/menu.h"

#include <map>

#include "platform/ui/backend.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

struct Menu {
  std::vector<MenuItem> items;
};

struct MenuTable {
  std::map<uintptr_t, Menu> menus;
  // Handle values only grow, so a destroyed menu's handle is never reused.
  uintptr_t next = 0x40000;
};

MenuTable& menus() {
  // Never deleted, so menus stay valid during static destruction.
  static MenuTable* t = new MenuTable;
  return *t;
}

Menu* find(HMENU menu) {
  auto it = menus().menus.find(reinterpret_cast<uintptr_t>(menu));
  return it == menus().menus.end() ? nullptr : &it->second;
}

HMENU make() {
  auto& t = menus();
  const uintptr_t value = t.next;
  t.next += 4;
  t.menus.emplace(value, Menu{});
  return reinterpret_cast<HMENU>(value);
}

// The item by command (depth first through pop-ups) or by position; null when none. `owner` gets
// the menu that holds it.
MenuItem* locate(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr) {
  Menu* m = find(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    return &m->items[item];
  }
  for (auto& i : m->items) {
    // Pop-up and separator items never match, but a pop-up's children are searched right after it,
    // so the first match in depth-first order wins.
    if (!(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == item) {
      if (owner) *owner = m;
      return &i;
    }
    if (i.popup)
      if (MenuItem* inner = locate(i.popup, item, flags, owner)) return inner;
  }
  return nullptr;
}

HMENU build(const std::vector<MenuItemTemplate>& items) {
  HMENU menu = make();
  for (const auto& i : items) {
    if (!i.items.empty())
      AppendMenuW(menu, MF_POPUP | i.flags, reinterpret_cast<UINT_PTR>(build(i.items)),
                  i.text.c_str());
    else if (i.text.empty() && i.id == 0)
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(menu, i.flags, i.id, i.text.c_str());
  }
  return menu;
}

}  // namespace

std::vector<MenuItem> menuItems(HMENU menu) {
  const Menu* m = find(menu);
  return m ? m->items : std::vector<MenuItem>{};
}

}  // namespace zep::ui

using zep::ui::MenuItem;

HMENU CreateMenu() { return zep::ui::make(); }
HMENU CreatePopupMenu() { return zep::ui::make(); }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  zep::ui::Menu* m = zep::ui::find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  MenuItem item;
  // MF_BYPOSITION only steers lookups and is not stored with the item.
  item.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(idOrPopup);
    // A pop-up must already be a live menu; otherwise nothing is appended.
    if (!zep::ui::find(item.popup)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return 0;
    }
  } else if (!(flags & MF_SEPARATOR)) {
    item.id = static_cast<UINT>(idOrPopup);
  }
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  m->items.push_back(std::move(item));
  return 1;
}

BOOL DestroyMenu(HMENU menu) {
  zep::ui::Menu* m = zep::ui::find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  // Copied before the erase because erasing destroys the Menu that holds the items; the pop-ups
  // are then destroyed recursively.
  const auto items = m->items;
  zep::ui::menus().menus.erase(reinterpret_cast<uintptr_t>(menu));
  for (const auto& i : items)
    if (i.popup) DestroyMenu(i.popup);
  return 1;
}

HMENU GetSubMenu(HMENU menu, int position) {
  const zep::ui::Menu* m = zep::ui::find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[position].popup;
}

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  const auto m = zep::ui::resourceModule(module);
  const zep::ui::MenuTemplate* t =
      m ? m->menu(static_cast<int>(reinterpret_cast<uintptr_t>(name))) : nullptr;
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return zep::ui::build(t->items);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* i = zep::ui::locate(menu, item, flags);
  if (!i) return static_cast<DWORD>(-1);
  // Returns the old MF_CHECKED bit and replaces it with the one in flags, so a flags value without
  // MF_CHECKED clears it; -1 when the item is not found.
  const DWORD previous = i->flags & MF_CHECKED;
  i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* i = zep::ui::locate(menu, item, flags);
  if (!i) return -1;
  // Same pattern as CheckMenuItem, for the grayed and disabled bits.
  const BOOL previous = static_cast<BOOL>(i->flags & (MF_GRAYED | MF_DISABLED));
  i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  const MenuItem* i = zep::ui::locate(menu, item, flags);
  return i ? i->flags : static_cast<UINT>(-1);
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  zep::ui::Menu* owner = nullptr;
  // The range is cleared only in the menu that holds the item being checked.
  MenuItem* target = zep::ui::locate(menu, check, flags, &owner);
  if (!target) return 0;
  for (size_t pos = 0; pos < owner->items.size(); ++pos) {
    MenuItem& i = owner->items[pos];
    // Example by command: first 100, last 102, check 101 clears the marks on ids 100 to 102 and
    // marks 101; pop-ups and separators in range keep their flags.
    const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(pos) : i.id;
    if (key < first || key > last || (i.flags & (MF_POPUP | MF_SEPARATOR))) continue;
    i.flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
  }
  target->flags |= MF_CHECKED | MFT_RADIOCHECK;
  return 1;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!zep::ui::find(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  UINT command = zep::ui::backend().popupMenu(menu, owner, x, y);
  // A command naming no item of this menu tree, or a grayed or disabled one, becomes 0, a
  // dismissal.
  const MenuItem* chosen = command ? zep::ui::locate(menu, command, MF_BYCOMMAND) : nullptr;
  if (!chosen || (chosen->flags & (MF_GRAYED | MF_DISABLED))) command = 0;
  // With TPM_RETURNCMD the command is returned and nothing is posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  // Otherwise the choice reaches the owner later, through its message queue.
  if (command && owner)
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  return command ? 1 : 0;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  zep::ui::Window* w = zep::ui::findWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  w->menu = menu;
  // The backend is told the window changed.
  zep::ui::backend().windowChanged(hwnd);
  return 1;
}

HMENU GetMenu(HWND hwnd) {
  const zep::ui::Window* w = zep::ui::findWindow(hwnd);
  return w ? w->menu : nullptr;
}
