// zepreg: the registry editor for people, working on one device's registry.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/device.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tools/zepreg/reg_text.h"

namespace {

using zep::platform::RegistryTransaction;
using zep::platform::toUtf16;
using zep::platform::toUtf8;
using zep::regtext::RegTextValue;

// These match the exit codes listed in kUsageText.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText = R"(usage: zepreg [--device DIR] COMMAND ARGS...

Edits the registry of a device: the folder DIR, else $ZEP_DEVICE, else the default device.
KEY is a full key path such as HKLM\Comm\ZEPMX20R1 (HKEY_LOCAL_MACHINE\... works too; HKCU\...
or HKEY_CURRENT_USER\... for the user tree). Names are not case-sensitive. NAME "" is the key's
default value.

commands:
  show KEY                     print the values of KEY with their types, then its subkeys
  set KEY NAME TYPE VALUE...   create KEY when missing and set the value NAME; TYPE is one of
                                 sz          VALUE is the text
                                 expand_sz   VALUE is the text
                                 dword       VALUE is decimal or 0x-prefixed hex
                                 binary      VALUE is hex bytes: "0a0b", "0a,0b" or "0a 0b"
                                 multi_sz    one VALUE argument per string (none: empty list)
  delete KEY NAME              delete the value NAME of KEY
  delete-key KEY               delete KEY with all its values and subkeys
  export KEY [FILE]            write KEY and its subkeys as .reg text to FILE (else stdout)
  import FILE                  apply a .reg file (FILE "-" reads stdin); when any line is
                               malformed it is reported as FILE:LINE and nothing is written
  --help                       print this text

exit codes: 0 done, 1 the operation failed, 2 usage error
)";

// Adds a second line pointing to --help. Plain failures from failed() do not get it.
int usage(const std::string& problem) {
  std::cerr << "zepreg: " << problem << "\n(zepreg --help shows the usage)\n";
  return kUsage;
}

int failed(const std::string& problem) {
  std::cerr << "zepreg: " << problem << "\n";
  return kFailed;
}

std::string errorText(LONG e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_INVALID_PARAMETER:
      return "invalid parameter";
    case ERROR_BADDB:
      return "the registry file is damaged";
    case ERROR_CANTOPEN:
      return "the registry cannot be opened";
    case ERROR_CANTREAD:
      return "the registry cannot be read";
    case ERROR_CANTWRITE:
      return "the registry cannot be written";
    case ERROR_KEY_DELETED:
      return "the key was deleted meanwhile";
    default:
      // Any code not listed is shown by number, for example "error 87".
      return "error " + std::to_string(e);
  }
}

// A key given on the command line.
struct KeyArg {
  // The key as the user typed it, kept so messages repeat their spelling, such as
  // "HKLM\\Comm\\Nope".
  std::string text;
  HKEY root = nullptr;
  std::u16string path;
};

bool parseKey(const char* text, KeyArg& key) {
  key.text = text;
  return zep::regtext::parseKeyPath(text, key.root, key.path);
}

// Closes the handle only if it was filled. openKey never fills it for a root, so a predefined root
// handle is never closed.
class OpenKey {
 public:
  ~OpenKey() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Opens KEY (the root itself when the path is empty); prints why on failure.
bool openKey(const KeyArg& key, OpenKey& opened, HKEY& handle) {
  // An empty path names the root itself. Its predefined handle is used directly, and `opened`
  // stays empty.
  if (key.path.empty()) {
    handle = key.root;
    return true;
  }
  LONG e = RegOpenKeyExW(key.root, key.path.c_str(), 0, KEY_ALL_ACCESS, opened.out());
  // A missing key has its own message, "key not found: KEY", which the tests expect for show and
  // delete.
  if (e == ERROR_FILE_NOT_FOUND) {
    failed("key not found: " + key.text);
    return false;
  }
  if (e) {
    failed("cannot open " + key.text + ": " + errorText(e));
    return false;
  }
  handle = opened.get();
  return true;
}

std::string typeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    default:
      return "type " + std::to_string(type);
  }
}

// Pairs bytes into little-endian units and drops an odd last byte, so 61 00 62 becomes u"a".
std::u16string unitsOf(const std::vector<BYTE>& data) {
  std::u16string units;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    units += static_cast<char16_t>(zep::platform::loadLe16(&data[i]));
  }
  return units;
}

std::string hexBytes(const std::vector<BYTE>& data) {
  if (data.empty()) return "(empty)";
  std::string out;
  char buf[4];
  for (BYTE b : data) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// How `show` prints a value's data: text where it is text, else the bytes.
std::string showData(const RegTextValue& v) {
  std::u16string units = unitsOf(v.data);
  // The size >= 2 test comes first, so units.back() only runs when at least one unit exists.
  bool evenWithNul = v.data.size() >= 2 && v.data.size() % 2 == 0 && units.back() == 0;
  // REG_SZ is shown as text only when its one NUL is the last unit. InnerNul (a, NUL, b, NUL)
  // falls through to hex bytes.
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && evenWithNul &&
      units.find(u'\0') == units.size() - 1) {
    return "\"" + toUtf8(units.substr(0, units.size() - 1)) + "\"";
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t n;
    // memcpy reads the four bytes in host order. The tests expect 1a 00 00 00 to print as
    // "0x0000001a (26)".
    std::memcpy(&n, v.data.data(), 4);
    char buf[40];
    std::snprintf(buf, sizeof buf, "0x%08x (%u)", n, n);
    return buf;
  }
  if (v.type == REG_MULTI_SZ && evenWithNul) {
    std::string out;
    size_t start = 0;
    // Walks the strings until an empty one or the end. The last unit is NUL here, so find always
    // succeeds. For a\0bc\0\0 this prints "a", "bc"; for \0\0 it prints "(empty list)".
    while (start < units.size() && units[start] != 0) {
      size_t end = units.find(u'\0', start);
      if (!out.empty()) out += ", ";
      out += "\"" + toUtf8(units.substr(start, end - start)) + "\"";
      start = end + 1;
    }
    return out.empty() ? "(empty list)" : out;
  }
  return hexBytes(v.data);
}

int cmdShow(const KeyArg& key) {
  // The read transaction is held for the whole command, across openKey, readValues and
  // readSubkeys.
  RegistryTransaction txn(RegistryTransaction::Mode::Read);
  OpenKey opened;
  HKEY handle;
  if (!openKey(key, opened, handle)) return kFailed;
  std::vector<RegTextValue> values;
  std::vector<std::u16string> subkeys;
  LONG e = zep::regtext::readValues(handle, values);
  if (!e) e = zep::regtext::readSubkeys(handle, subkeys);
  if (e) return failed("cannot read " + key.text + ": " + errorText(e));

  std::string title = zep::regtext::rootName(key.root);
  if (!key.path.empty()) title += "\\" + toUtf8(key.path);
  std::cout << title << "\n";
  // Widths count UTF-8 bytes, with at least 9 columns for "(default)".
  size_t nameWidth = 9;  // "(default)"
  for (const auto& v : values) nameWidth = std::max(nameWidth, toUtf8(v.name).size());
  for (const auto& v : values) {
    std::string name = v.name.empty() ? "(default)" : toUtf8(v.name);
    std::string type = typeName(v.type);
    std::cout << "  " << name << std::string(nameWidth - name.size() + 2, ' ') << type
              << std::string(type.size() < 14 ? 14 - type.size() : 1, ' ') << showData(v) << "\n";
  }
  if (values.empty()) std::cout << "  (no values)\n";
  std::cout << "subkeys:\n";
  for (const auto& s : subkeys) std::cout << "  " << toUtf8(s) << "\n";
  if (subkeys.empty()) std::cout << "  (none)\n";
  return kOk;
}

bool parseDword(const std::string& text, DWORD& value) {
  // Signs are refused up front, because strtoull would accept "-1" and wrap it around.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // "0x" needs at least one digit after it to count as hex. A bare "0x" is read as decimal and
  // fails at 'x'.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // Rejects overflow (errno), trailing text, no digits (as in "0xg") and values above 0xFFFFFFFF,
  // such as 4294967296.
  if (errno || *end || end == text.c_str() + (hex ? 2 : 0) || n > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(n);
  return true;
}

bool parseBinary(const std::string& text, std::vector<BYTE>& out) {
  std::string digits;
  for (char c : text) {
    // Separators may appear anywhere, so "0a0b0c", "0a,0b,0c" and "0a 0b 0c" give the same three
    // bytes. Empty text gives no bytes.
    if (c == ',' || c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  // An odd digit count, as in "0a0", cannot be split into bytes.
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

std::vector<BYTE> utf16Z(const std::u16string& text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

int cmdSet(const KeyArg& key, const std::string& name, const std::string& type,
           const std::vector<std::string>& args) {
  RegTextValue v;
  // The value is built and checked before the key is touched, so a usage error creates nothing.
  if (type == "sz" || type == "expand_sz") {
    if (args.size() != 1) return usage("set " + type + " takes one VALUE");
    v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    v.data = utf16Z(toUtf16(args[0]));
  } else if (type == "dword") {
    DWORD n;
    if (args.size() != 1 || !parseDword(args[0], n)) {
      return usage("dword VALUE must be a number from 0 to 4294967295 (or 0x hex)");
    }
    v.type = REG_DWORD;
    v.data.resize(4);
    std::memcpy(v.data.data(), &n, 4);
  } else if (type == "binary") {
    if (args.size() != 1 || !parseBinary(args[0], v.data)) {
      return usage("binary VALUE must be pairs of hex digits");
    }
    v.type = REG_BINARY;
  } else if (type == "multi_sz") {
    v.type = REG_MULTI_SZ;
    for (const auto& s : args) {
      // An empty string would read as the end of the list, so it is refused here.
      if (s.empty()) return usage("multi_sz strings cannot be empty (an empty one ends the list)");
      std::vector<BYTE> part = utf16Z(toUtf16(s));
      v.data.insert(v.data.end(), part.begin(), part.end());
    }
    // The final NUL unit ends the list. With no arguments the data is just 00 00, an empty list.
    v.data.push_back(0);
    v.data.push_back(0);
  } else {
    return usage("unknown TYPE \"" + type + "\" (sz, expand_sz, dword, binary, multi_sz)");
  }
  std::u16string wideName = toUtf16(name);
  OpenKey opened;
  // A root key is written directly. Any other path is opened, or created when missing, by
  // RegCreateKeyExW.
  HKEY handle = key.root;
  if (!key.path.empty()) {
    LONG e = RegCreateKeyExW(key.root, key.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             opened.out(), nullptr);
    if (e) return failed("cannot create " + key.text + ": " + errorText(e));
    handle = opened.get();
  }
  LONG e = RegSetValueExW(handle, wideName.c_str(), 0, v.type, v.data.data(),
                          static_cast<DWORD>(v.data.size()));
  // Only an invalid-parameter failure on an over-long name gets the length message. For a
  // 16384-character name it reports "at most 16383", from kMaxValueNameChars.
  if (e == ERROR_INVALID_PARAMETER && wideName.size() > zep::platform::kMaxValueNameChars)
    return failed("cannot set a value name of " + std::to_string(wideName.size()) +
                  " characters in " + key.text + ": names hold at most " +
                  std::to_string(zep::platform::kMaxValueNameChars));
  if (e) return failed("cannot set \"" + name + "\" in " + key.text + ": " + errorText(e));
  return kOk;
}

int cmdDelete(const KeyArg& key, const std::string& name) {
  OpenKey opened;
  HKEY handle;
  if (!openKey(key, opened, handle)) return kFailed;
  std::u16string wideName = toUtf16(name);
  // An empty NAME becomes an empty wide string, which deletes the default value.
  LONG e = RegDeleteValueW(handle, wideName.c_str());
  if (e == ERROR_FILE_NOT_FOUND) return failed("value not found: \"" + name + "\" in " + key.text);
  if (e) return failed("cannot delete \"" + name + "\" in " + key.text + ": " + errorText(e));
  return kOk;
}

int cmdDeleteKey(const KeyArg& key) {
  // A root is refused before any registry call is made.
  if (key.path.empty()) return failed("a root key cannot be deleted: " + key.text);
  LONG e = RegDeleteKeyW(key.root, key.path.c_str());
  if (e == ERROR_FILE_NOT_FOUND) return failed("key not found: " + key.text);
  if (e) return failed("cannot delete " + key.text + ": " + errorText(e));
  return kOk;
}

int cmdExport(const KeyArg& key, const char* file) {
  std::string text, problem;
  LONG e = zep::regtext::exportRegText(key.root, key.path, text, problem);
  if (e == ERROR_FILE_NOT_FOUND) return failed("key not found: " + key.text);
  if (e) return failed("cannot export " + key.text + ": " + problem);
  if (!file) {
    std::cout << text;
    // The flush result is checked so that a failed write to stdout still makes export fail.
    return std::cout.flush() ? kOk : failed("cannot write the export");
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing first flushes the stream, so a failed final write sets the state that is checked next.
  out.close();
  if (!out) return failed(std::string("cannot write ") + file);
  return kOk;
}

int cmdImport(const std::string& file) {
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    // A folder opens like a file but throws on the first read: refuse it by name first.
    std::error_code ec;
    // Without this check a folder passes the `!in` test and fails later on the first read.
    if (std::filesystem::is_directory(file, ec))
      return failed(file + " is a folder, not a .reg file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return failed("cannot read " + file);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
  }
  std::vector<zep::regtext::RegTextSection> sections;
  zep::regtext::RegTextError error;
  if (!zep::regtext::parseRegText(text, sections, error)) {
    // Parse errors are printed as FILE:LINE: message with no "zepreg:" prefix, and nothing has
    // been applied.
    std::cerr << file << ":" << error.line << ": " << error.message << "\n";
    return kFailed;
  }
  std::string problem;
  // A nonzero code means the whole transaction failed and nothing was written.
  if (zep::regtext::applyRegText(sections, problem)) {
    return failed("import " + file + " failed, nothing written: " + problem);
  }
  return kOk;
}

int run(int argc, char** argv) {
  std::string error;
  if (!zep::platform::takeDeviceOption(argc, argv, error)) return usage(error);
  if (argc < 2) return usage("missing COMMAND");
  std::string command = argv[1];
  // Help is answered before enterDevice, so it works even when no device can be entered.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsageText;
    return kOk;
  }
  if (!zep::platform::enterDevice(error)) return failed(error);
  std::vector<std::string> args(argv + 2, argv + argc);
  KeyArg key;
  // Parses args[0] as a key path. An empty argument list gives the "needs KEY" usage error
  // instead.
  auto needKey = [&]() {
    if (args.empty()) return false;
    return parseKey(args[0].c_str(), key);
  };
  // import is handled before any key parsing, because its argument is a file, not a KEY.
  if (command == "import") {
    if (args.size() != 1) return usage("import takes FILE");
    return cmdImport(args[0]);
  }
  // Unknown commands are reported before KEY is checked, so "frobnicate" alone gets "unknown
  // command" and not "needs KEY".
  if (command != "show" && command != "set" && command != "delete" && command != "delete-key" &&
      command != "export") {
    return usage("unknown command \"" + command + "\"");
  }
  if (!needKey()) {
    return usage(args.empty() ? command + " needs KEY" : "bad KEY \"" + args[0] + "\"");
  }
  if (command == "show") {
    if (args.size() != 1) return usage("show takes KEY");
    return cmdShow(key);
  }
  if (command == "set") {
    if (args.size() < 3) return usage("set takes KEY NAME TYPE VALUE");
    return cmdSet(key, args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  }
  if (command == "delete") {
    if (args.size() != 2) return usage("delete takes KEY NAME");
    return cmdDelete(key, args[1]);
  }
  if (command == "delete-key") {
    if (args.size() != 1) return usage("delete-key takes KEY");
    return cmdDeleteKey(key);
  }
  // Only export is left at this point; FILE is optional and output goes to stdout without it.
  if (args.size() > 2) return usage("export takes KEY [FILE]");
  return cmdExport(key, args.size() == 2 ? args[1].c_str() : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  int rc = run(argc, argv);
  // Runs after every command, failed or not, because run returns its code instead of exiting.
  zep::platform::closeRegistry();
  return rc;
}
