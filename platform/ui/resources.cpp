/*
 * Keeps a process-wide table of resource modules (strings, dialog and menu templates, images)
 * keyed by handle values. It builds modules from their JSON text form and answers LoadStringW,
 * LoadLibraryW and FreeLibrary from that table. LoadLibraryW turns a bare name into a \Windows
 * path, loadLanguageModule reads and parses the whole file, registerResourceModule hands out a new
 * handle, and FreeLibrary drops it again. A null handle means the program's own module, which
 * setProgramResources sets apart from the numbered entries. Each table access takes the one mutex,
 * and lookups return shared_ptr copies, so a module outlives its table entry while a caller holds
 * it.
 */
#include "platform/ui/resources.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/device_path.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace zep::ui {

namespace {

// Returns a pointer into the map's own element, valid only while that entry and its module live;
// null when the id is absent.
template <typename Map>
auto* find(const Map& map, typename Map::key_type id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

// next only grows, by 0x10000 per registration, so handles run 0x10000, 0x20000, ... and are never
// null or reused; program sits apart because a null handle has no map entry.
struct ModuleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<const ResourceModule>> modules;
  std::shared_ptr<const ResourceModule> program;
  uintptr_t next = 0x10000;
};

ModuleTable& modules() {
  // Allocated once and never deleted, so the table stays usable even from code running during
  // static destruction; the function-local static makes the first call's initialisation
  // thread-safe.
  static ModuleTable* t = new ModuleTable;
  return *t;
}

using Json = nlohmann::json;

// Accepts only an array of exactly four integers, taken in order as left, top, right, bottom; on
// any other shape out is left as it was.
bool readRect(const Json& j, RECT& out) {
  if (!j.is_array() || j.size() != 4) return false;
  for (const auto& v : j)
    if (!v.is_number_integer()) return false;
  out = {j[0].get<LONG>(), j[1].get<LONG>(), j[2].get<LONG>(), j[3].get<LONG>()};
  return true;
}

// An absent key is not an error: out keeps its default and true is returned; only a present
// non-string value fails.
bool readText(const Json& j, const char* key, std::u16string& out) {
  if (!j.contains(key)) return true;
  if (!j[key].is_string()) return false;
  out = platform::toUtf16(j[key].get<std::string>());
  return true;
}

template <typename T>
bool readNumber(const Json& j, const char* key, T& out) {
  if (!j.contains(key)) return true;
  if (!j[key].is_number_integer()) return false;
  out = static_cast<T>(j[key].get<int64_t>());
  return true;
}

// Exact, case-sensitive match over a fixed table, so "PushButton" gives nullopt and fails the
// whole parse.
std::optional<ControlKind> kindByName(const std::string& name) {
  static const std::pair<const char*, ControlKind> kNames[] = {
      {"static", ControlKind::Static},     {"pushbutton", ControlKind::PushButton},
      {"checkbox", ControlKind::CheckBox}, {"radiobutton", ControlKind::RadioButton},
      {"groupbox", ControlKind::GroupBox}, {"edit", ControlKind::Edit},
      {"combobox", ControlKind::ComboBox}, {"listbox", ControlKind::ListBox},
      {"listview", ControlKind::ListView}, {"tab", ControlKind::Tab},
      {"progress", ControlKind::Progress}, {"bitmap", ControlKind::Bitmap},
  };
  for (const auto& [n, k] : kNames)
    if (name == n) return k;
  return std::nullopt;
}

// depth is 0 for a menu's top level, so at most nine nested levels are accepted; an item is
// appended only after its sub-items parsed.
bool readMenuItems(const Json& j, std::vector<MenuItemTemplate>& out, int depth) {
  if (!j.is_array() || depth > 8) return false;
  for (const auto& e : j) {
    if (!e.is_object()) return false;
    MenuItemTemplate item;
    if (!readNumber(e, "id", item.id) || !readText(e, "text", item.text) ||
        !readNumber(e, "flags", item.flags))
      return false;
    if (e.contains("items") && !readMenuItems(e["items"], item.items, depth + 1)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

}  // namespace

// These pointers point into the module's maps and stay valid only while the module itself is
// alive.
const std::u16string* ResourceModule::string(UINT id) const { return find(strings, id); }
const DialogTemplate* ResourceModule::dialog(int id) const { return find(dialogs, id); }
const MenuTemplate* ResourceModule::menu(int id) const { return find(menus, id); }
const ImageResource* ResourceModule::image(int id) const { return find(images, id); }

std::optional<ResourceModule> parseResourceModule(std::string_view text) {
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
  // ends in nullopt.
  const Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  ResourceModule m;
  if (!readText(doc, "name", m.name)) return std::nullopt;
  if (doc.contains("strings")) {
    if (!doc["strings"].is_object()) return std::nullopt;
    for (const auto& [key, value] : doc["strings"].items()) {
      // Keys must be one to five decimal digits, which also keeps stoul from throwing: "788" gives
      // id 788, "70000" passes here but fails the range check, "-1" fails at once. "788" and
      // "0788" name the same id, and the later one overwrites.
      if (!value.is_string() || key.empty() || key.size() > 5 ||
          !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
      const unsigned long id = std::stoul(key);
      if (id > 0xFFFF) return std::nullopt;
      m.strings[static_cast<UINT>(id)] = platform::toUtf16(value.get<std::string>());
    }
  }
  if (doc.contains("dialogs")) {
    if (!doc["dialogs"].is_array()) return std::nullopt;
    for (const auto& d : doc["dialogs"]) {
      if (!d.is_object()) return std::nullopt;
      DialogTemplate t;
      if (!readNumber(d, "id", t.id) || !readText(d, "caption", t.caption) ||
          !readNumber(d, "style", t.style))
        return std::nullopt;
      if (d.contains("rect") && !readRect(d["rect"], t.rect)) return std::nullopt;
      if (d.contains("controls")) {
        if (!d["controls"].is_array()) return std::nullopt;
        for (const auto& c : d["controls"]) {
          if (!c.is_object() || !c.contains("kind") || !c["kind"].is_string()) return std::nullopt;
          ControlTemplate ct;
          const auto kind = kindByName(c["kind"].get<std::string>());
          if (!kind) return std::nullopt;
          ct.kind = *kind;
          if (!readNumber(c, "id", ct.id) || !readText(c, "text", ct.text) ||
              !readNumber(c, "style", ct.style) || !readNumber(c, "image", ct.imageId))
            return std::nullopt;
          if (c.contains("rect") && !readRect(c["rect"], ct.rect)) return std::nullopt;
          t.controls.push_back(std::move(ct));
        }
      }
      // A later dialog with the same id replaces an earlier one; menus below behave alike.
      m.dialogs[t.id] = std::move(t);
    }
  }
  if (doc.contains("menus")) {
    if (!doc["menus"].is_array()) return std::nullopt;
    for (const auto& d : doc["menus"]) {
      if (!d.is_object()) return std::nullopt;
      MenuTemplate t;
      if (!readNumber(d, "id", t.id)) return std::nullopt;
      if (d.contains("items") && !readMenuItems(d["items"], t.items, 0)) return std::nullopt;
      m.menus[t.id] = std::move(t);
    }
  }
  return m;
}

HINSTANCE registerResourceModule(std::shared_ptr<const ResourceModule> module) {
  auto& t = modules();
  std::lock_guard lock(t.mutex);
  const uintptr_t value = t.next;
  t.next += 0x10000;
  // The table holds its own shared_ptr, so the module lives until the entry is erased and every
  // caller's copy is gone.
  t.modules.emplace(value, std::move(module));
  return reinterpret_cast<HINSTANCE>(value);
}

std::shared_ptr<const ResourceModule> resourceModule(HINSTANCE module) {
  auto& t = modules();
  std::lock_guard lock(t.mutex);
  // Null when setProgramResources was never called.
  if (!module) return t.program;
  auto it = t.modules.find(reinterpret_cast<uintptr_t>(module));
  return it == t.modules.end() ? nullptr : it->second;
}

void setProgramResources(std::shared_ptr<const ResourceModule> module) {
  auto& t = modules();
  std::lock_guard lock(t.mutex);
  t.program = std::move(module);
}

HINSTANCE loadLanguageModule(std::u16string_view devicePath) {
  const auto host = platform::resolveProgramPath(devicePath);
  if (!host) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::ifstream in(*host, std::ios::binary);
  std::error_code ec;
  // ec keeps is_directory from throwing; a directory path fails like a missing file.
  if (!in || std::filesystem::is_directory(*host, ec)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::ostringstream bytes;
  // The whole file is read before parsing, and only a complete parse is registered.
  bytes << in.rdbuf();
  auto parsed = parseResourceModule(bytes.str());
  if (!parsed) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  return registerResourceModule(std::make_shared<const ResourceModule>(std::move(*parsed)));
}

BOOL freeResourceModule(HINSTANCE module) {
  // Declared before the lock_guard, so it is destroyed after the lock is released and the module's
  // destructor runs without the table mutex held.
  std::shared_ptr<const ResourceModule> released;  // destroyed outside the lock
  auto& t = modules();
  std::lock_guard lock(t.mutex);
  auto it = t.modules.find(reinterpret_cast<uintptr_t>(module));
  // A null handle fails here even when program resources are set, so they cannot be freed through
  // this call.
  if (!module || it == t.modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  released = std::move(it->second);
  t.modules.erase(it);
  return 1;
}

std::optional<std::u16string> loadStringWithFallback(HINSTANCE language, UINT id) {
  // An unknown or already freed language handle falls through to the program's table just like a
  // null one.
  if (language) {
    if (auto m = resourceModule(language))
      if (const auto* s = m->string(id)) return *s;
  }
  if (auto own = resourceModule(nullptr))
    if (const auto* s = own->string(id)) return *s;
  return std::nullopt;
}

}  // namespace zep::ui

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return 0;
  // Terminated first so each failure below leaves an empty string.
  buffer[0] = 0;
  const auto m = zep::ui::resourceModule(module);
  // Unlike loadStringWithFallback, a non-null module lacking the id does not fall back to the
  // program's table.
  const std::u16string* s = m ? m->string(id) : nullptr;
  if (!s) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // One slot stays for the terminator: a 14-character string with bufferMax 6 copies 5 characters
  // and returns 5.
  const size_t n = std::min(s->size(), static_cast<size_t>(bufferMax - 1));
  std::copy_n(s->begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

HINSTANCE LoadLibraryW(LPCWSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::u16string path(fileName);
  // A name with neither separator, such as "strings.dll", becomes "\Windows\strings.dll"; a name
  // with either slash kind is kept as given.
  if (path.find(u'\\') == std::u16string::npos && path.find(u'/') == std::u16string::npos) {
    path = u"\\Windows\\" + path;
  }
  return zep::ui::loadLanguageModule(path);
}

BOOL FreeLibrary(HINSTANCE module) { return zep::ui::freeResourceModule(module); }
