// Registry text: the ".reg" format administrators exchange, read and written for the device
// registry.
//
// Format written: the header "Windows Registry Editor Version 5.00", a blank line, then one
// "[HKEY_LOCAL_MACHINE\Path]" section per key (parents before children, subkeys in name order),
// each followed by its values and a blank line:
//   @="text"                 the default value
//   "name"="text"            REG_SZ ("\"" and "\\" escaped); text that is not plain, NUL-ended
//                            UTF-16 is written as hex(1) so its bytes survive
//   "name"=dword:0000001a    REG_DWORD
//   "name"=hex:0a,0b         REG_BINARY; long lists continue on the next line after ",\"
//   "name"=hex(7):41,00,...  REG_MULTI_SZ as UTF-16LE bytes; hex(N) for any other type N (hex)
// The file is UTF-8. On reading, "REGEDIT4" is accepted as header too, as are a UTF-8 or UTF-16LE
// byte order mark, CRLF line ends, ";" comments, "[-KEY]" (delete the key and its subkeys) and
// "name"=- (delete the value). Root names: HKEY_LOCAL_MACHINE, HKLM, HKEY_CURRENT_USER, HKCU.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace zep::regtext {

// One value line: set a value (type and bytes) or delete it.
struct RegTextValue {
  std::u16string name;  // empty: the key's default value
  bool remove = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// One key section: create the key and apply its values, or delete the key.
struct RegTextSection {
  HKEY root = nullptr;
  std::u16string path;  // below the root, components joined by "\"; empty for the root itself
  bool remove = false;
  size_t line = 0;  // where the section starts
  std::vector<RegTextValue> values;
};

struct RegTextError {
  size_t line = 0;  // 1-based
  std::string message;
};

// Parses registry text. On success fills `out` and returns true; on the first malformed line
// returns false with `error` set and leaves `out` as it was. Reads nothing outside `text`.
bool parseRegText(std::string_view text, std::vector<RegTextSection>& out, RegTextError& error);

// Splits "HKLM\Comm\X" (or a long root name, any case) into a root and the path below it.
// False for an unknown root or an empty path component.
bool parseKeyPath(std::string_view text, HKEY& root, std::u16string& path);

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
const char* rootName(HKEY root);

// Writes the key `path` below `root` and all its subkeys as registry text, read from one state of
// the registry. Returns ERROR_SUCCESS, or the failing registry code with `problem` saying what
// failed (ERROR_FILE_NOT_FOUND when the key does not exist).
LONG exportRegText(HKEY root, std::u16string_view path, std::string& out, std::string& problem);

// Applies parsed sections in one write transaction: everything or, on failure, nothing. Deleting a
// key or value that is not there is not a failure.
LONG applyRegText(const std::vector<RegTextSection>& sections, std::string& problem);

// The values of an open key in name order, and its subkeys' names.
LONG readValues(HKEY key, std::vector<RegTextValue>& out);
LONG readSubkeys(HKEY key, std::vector<std::u16string>& out);

}  // namespace zep::regtext
