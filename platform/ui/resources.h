// Resources of a program or language module: string tables, dialog templates, menus and images,
// addressed by number, and the string lookup with a language module in front of the program's own
// table.
//
// A language module is a resource file on the device (for example "\Windows\kav_es.dll") in the
// module text form described at parseResourceModule; it carries the same ids as the program.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"

namespace zep::ui {

// What a template control is; the Qt backend maps each to a widget of the same role.
enum class ControlKind {
  Static,
  PushButton,
  CheckBox,
  RadioButton,
  GroupBox,
  Edit,
  ComboBox,
  ListBox,
  ListView,
  Tab,
  Progress,
  Bitmap,  // static picture showing an image resource
};

// One control of a dialog template. Positions are dialog units of our own layouts.
struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::Static;
  std::u16string text;
  RECT rect{};               // left, top, right, bottom
  DWORD style = WS_VISIBLE;  // WS_*, and the kind's own style bits (BS_*, ES_*, CBS_*, LVS_*)
  int imageId = 0;           // Bitmap: the image resource shown
};

// A dialog or property page template.
struct DialogTemplate {
  int id = 0;
  std::u16string caption;
  RECT rect{};
  DWORD style = 0;
  std::vector<ControlTemplate> controls;
};

// A menu item: a command (id), a separator (empty text, id 0) or a pop-up (items not empty).
struct MenuItemTemplate {
  UINT id = 0;
  std::u16string text;
  UINT flags = 0;  // MF_CHECKED, MF_GRAYED, MFT_RADIOCHECK
  std::vector<MenuItemTemplate> items;
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuItemTemplate> items;
};

// An icon or bitmap we draw: width × height pixels, 0xAARRGGBB, row by row.
struct ImageResource {
  int id = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// The resources of one module.
struct ResourceModule {
  std::u16string name;
  std::map<UINT, std::u16string> strings;
  std::map<int, DialogTemplate> dialogs;
  std::map<int, MenuTemplate> menus;
  std::map<int, ImageResource> images;

  // The entry of that id, or null when the module has none.
  const std::u16string* string(UINT id) const;
  const DialogTemplate* dialog(int id) const;
  const MenuTemplate* menu(int id) const;
  const ImageResource* image(int id) const;
};

// Reads a module from its text form, a JSON object:
//   {"name": "...", "strings": {"788": "Perfil activo:", ...},
//    "dialogs": [{"id": 132, "caption": "...", "rect": [l,t,r,b], "style": n,
//                 "controls": [{"id": 1087, "kind": "combobox", "text": "", "rect": [...],
//                               "style": n, "image": n}]}],
//    "menus": [{"id": n, "items": [{"id": n, "text": "...", "flags": n, "items": [...]}]}]}
// Every member is optional; kinds are the ControlKind names in lower case ("pushbutton",
// "checkbox", "listview", ...). nullopt for text that is not such an object or has a member of
// the wrong shape (a damaged module is refused whole, never half read).
std::optional<ResourceModule> parseResourceModule(std::string_view text);

// Enters a module into the process's module table and returns its handle (never null).
HINSTANCE registerResourceModule(std::shared_ptr<const ResourceModule> module);

// The module behind a handle; null handles stand for the program's own module. Null when unknown.
std::shared_ptr<const ResourceModule> resourceModule(HINSTANCE module);

// Makes `module` the program's own resources (what a null HINSTANCE means).
void setProgramResources(std::shared_ptr<const ResourceModule> module);

// Loads a language module from a device path. Null with the last error ERROR_FILE_NOT_FOUND when
// there is no such file (or the path cannot be a device path), ERROR_BAD_EXE_FORMAT when the file
// is not a readable module.
HINSTANCE loadLanguageModule(std::u16string_view devicePath);

// Removes a module from the table. FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL freeResourceModule(HINSTANCE module);

// The string `id`: from `language` when it is not null and holds the id, else from the program's
// own table; nullopt when neither holds it.
std::optional<std::u16string> loadStringWithFallback(HINSTANCE language, UINT id);

}  // namespace zep::ui

// Copies string `id` of `module` (null: the program's own) into `buffer` of `bufferMax`
// characters, cut to bufferMax - 1 and terminated. Returns the characters copied; 0 when the
// module or the id is unknown (buffer then holds an empty string) or bufferMax is 0.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax);

// Loads a language module by file name: a bare name is looked for in \Windows, a path is taken as
// a device path. Null with the last error of loadLanguageModule when it cannot be loaded.
HINSTANCE LoadLibraryW(LPCWSTR fileName);
// Unloads a module LoadLibraryW gave; FALSE (ERROR_INVALID_HANDLE) for any other handle.
BOOL FreeLibrary(HINSTANCE module);
