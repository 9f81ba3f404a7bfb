// Registry text: parsing, writing and applying ".reg" files (see reg_text.h for the format).
#include "tools/zepreg/reg_text.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/text.h"

namespace zep::regtext {
namespace {

using platform::foldCase;
using platform::RegistryTransaction;
using platform::toUtf16;
using platform::toUtf8;

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
// Where a long hex list wraps: once the current output line has grown past this many characters
// after a comma, appendValue continues on the next line with a backslash and a two-space indent.
constexpr size_t kWrapColumn = 76;  // where long hex lists continue on the next line

// Only spaces and tabs count as blanks; a trailing '\r' has already been dropped by splitLines.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Gives 0..15 for a hex digit in either case and -1 for anything else, which parseHex treats as a
// refusal.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1..maxDigits hex digits making up all of `s`.
bool parseHex(std::string_view s, size_t maxDigits, uint32_t& value) {
  // Capping the digit count keeps the value inside uint32_t, since 8 digits reach at most
  // 0xFFFFFFFF; with maxDigits 2 a byte such as "1ff" is refused rather than cut down. Example:
  // "1a" gives 1*16+10 = 26.
  if (s.empty() || s.size() > maxDigits) return false;
  value = 0;
  for (char c : s) {
    int d = hexDigit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// Only `s` is folded to lower case, so `prefix` must be written in lower case: "DWORD:" in the
// text matches the prefix "dword:".
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  // The same rule holds here: `b` must be lower case.
  return a.size() == b.size() && startsWithNoCase(a, b);
}

// Bytes count as valid UTF-8 only when converting them to UTF-16 and back gives exactly the same
// bytes.
bool validUtf8(std::string_view s) { return toUtf8(toUtf16(s)) == s; }

// Splits a key path into root and components; returns an error message, empty on success.
std::string splitKeyPath(std::string_view text, HKEY& root, std::u16string& path) {
  // The root is everything before the first backslash, or the whole text when there is none:
  // "HKCU\Software\x" gives the root "HKCU" and the path u"Software\x".
  size_t slash = text.find('\\');
  std::string_view rootText = text.substr(0, slash);
  if (equalsNoCase(rootText, "hkey_local_machine") || equalsNoCase(rootText, "hklm")) {
    root = HKEY_LOCAL_MACHINE;
  } else if (equalsNoCase(rootText, "hkey_current_user") || equalsNoCase(rootText, "hkcu")) {
    root = HKEY_CURRENT_USER;
  } else {
    return "unknown root key \"" + std::string(rootText) + "\"";
  }
  // With an unknown root, neither `root` nor `path` has been touched when the function returns.
  path.clear();
  // A NUL would end the name where the registry reads it, so the write would land elsewhere.
  if (text.find('\0') != std::string_view::npos) return "key name contains a NUL character";
  // A bare root such as "HKLM" succeeds with an empty path, and that empty path stands for the
  // root itself.
  if (slash == std::string_view::npos) return {};
  std::string_view rest = text.substr(slash + 1);
  if (!validUtf8(rest)) return "key path is not valid UTF-8";
  while (true) {
    size_t next = rest.find('\\');
    std::string_view part = rest.substr(0, next);
    // Empty components, as in "HKLM\a\\b" or a trailing backslash, are refused, so `path` never
    // holds doubled or trailing separators.
    if (part.empty()) return "empty key name in \"" + std::string(text) + "\"";
    if (!path.empty()) path += u'\\';
    path += toUtf16(part);
    if (next == std::string_view::npos) return {};
    rest.remove_prefix(next + 1);
  }
}

// Reads a quoted string starting at s[pos] == '"'; only \\ and \" are escapes.
std::string readQuoted(std::string_view s, size_t& pos, std::string& out, const char* what) {
  // On entry `pos` is at the opening quote. On success it is one past the closing quote, so the
  // caller can check what follows. For "x\"y"=1 the text read is x"y and `pos` stops at '='.
  out.clear();
  ++pos;
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return {};
    if (c == '\\') {
      // A backslash as the last character ends the loop and yields the missing-quote message.
      if (pos >= s.size()) break;
      char e = s[pos++];
      if (e != '\\' && e != '"') {
        return std::string("unknown escape \"\\") + e + "\" in " + what;
      }
      c = e;
    }
    out += c;
  }
  return std::string(what) + " lacks its closing quote";
}

// Lays out little-endian UTF-16 with two zero bytes appended: "Hi" becomes 48 00 69 00 00 00, six
// bytes.
std::vector<BYTE> utf16Bytes(const std::u16string& text) {
  std::vector<BYTE> bytes;
  bytes.reserve(text.size() * 2 + 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Walks the lines once. index_ is the current line, and parseBytes can move it past continuation
// lines, so lineNo names the line being read. Errors go into the caller's error object, and `out`
// is assigned only after every line has parsed, so a refused text leaves it as it was.
class Parser {
 public:
  Parser(std::vector<std::string_view> lines, RegTextError& error)
      : lines_(std::move(lines)), error_(error) {}

  bool run(std::vector<RegTextSection>& out) {
    if (lines_.empty() || (trimRight(lines_[0]) != kHeader5 && trimRight(lines_[0]) != kHeader4)) {
      return fail(1, "missing header: expected \"" + std::string(kHeader5) + "\" or \"" +
                         std::string(kHeader4) + "\"");
    }
    std::vector<RegTextSection> sections;
    for (index_ = 1; index_ < lines_.size(); ++index_) {
      std::string_view line = trimLeft(lines_[index_]);
      // Leading blanks are skipped, and blank lines and ';' comments may appear anywhere after the
      // header.
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        RegTextSection section;
        if (!parseSection(line, section)) return false;
        sections.push_back(std::move(section));
      } else if (line.front() == '"' || line.front() == '@') {
        if (sections.empty()) return fail(lineNo(), "value before any key section");
        if (sections.back().remove) {
          return fail(lineNo(), "value in a section that deletes its key");
        }
        RegTextValue value;
        if (!parseValue(line, value)) return false;
        sections.back().values.push_back(std::move(value));
      } else {
        return fail(lineNo(), "expected a [key] section, a \"value\"=, @= or a ; comment");
      }
    }
    out = std::move(sections);
    return true;
  }

 private:
  size_t lineNo() const { return index_ + 1; }

  // Always returns false, so callers can write `return fail(...)`.
  bool fail(size_t line, std::string message) {
    error_.line = line;
    error_.message = std::move(message);
    return false;
  }

  bool parseSection(std::string_view line, RegTextSection& section) {
    line = trimRight(line);
    // The line starts with '[' here, so it is never empty. "[" alone fails this check, and "[]"
    // fails later as an unknown root.
    if (line.back() != ']') return fail(lineNo(), "key section lacks its closing ']'");
    // Drops both brackets: "[-HKCU\x]" gives "-HKCU\x".
    std::string_view inner = line.substr(1, line.size() - 2);
    section.line = lineNo();
    if (!inner.empty() && inner.front() == '-') {
      section.remove = true;
      inner.remove_prefix(1);
    }
    std::string problem = splitKeyPath(inner, section.root, section.path);
    if (!problem.empty()) return fail(lineNo(), problem);
    // "[-HKLM]" is refused: a section may delete only a key below a root.
    if (section.remove && section.path.empty()) {
      return fail(lineNo(), "a root key cannot be deleted");
    }
    return true;
  }

  bool parseValue(std::string_view line, RegTextValue& value) {
    size_t pos = 0;
    // '@' is the default value, which keeps an empty name.
    if (line.front() == '@') {
      pos = 1;
    } else {
      std::string name;
      std::string problem = readQuoted(line, pos, name, "value name");
      if (!problem.empty()) return fail(lineNo(), problem);
      if (!validUtf8(name)) return fail(lineNo(), "value name is not valid UTF-8");
      if (name.find('\0') != std::string::npos)
        return fail(lineNo(), "value name contains a NUL character");
      value.name = toUtf16(name);
    }
    std::string_view rest = trimLeft(line.substr(pos));
    if (rest.empty() || rest.front() != '=') {
      return fail(lineNo(), "expected '=' after the value name");
    }
    // Blanks are allowed on either side of '=' and after the data.
    rest = trimRight(trimLeft(rest.substr(1)));

    // A lone "-" deletes the value; its type and data stay at their defaults.
    if (rest == "-") {
      value.remove = true;
      return true;
    }
    if (!rest.empty() && rest.front() == '"') {
      std::string text;
      size_t at = 0;
      std::string problem = readQuoted(rest, at, text, "string");
      if (!problem.empty()) return fail(lineNo(), problem);
      // Because `rest` was trimmed on the right, trailing blanks are accepted, but "\"a\" x" is
      // refused.
      if (at != rest.size()) return fail(lineNo(), "unexpected text after the closing quote");
      if (!validUtf8(text)) return fail(lineNo(), "string is not valid UTF-8");
      value.type = REG_SZ;
      value.data = utf16Bytes(toUtf16(text));
      return true;
    }
    // The number is copied in host byte order: "dword:10" gives 16, stored as 10 00 00 00 on a
    // little-endian machine.
    if (startsWithNoCase(rest, "dword:")) {
      uint32_t n;
      if (!parseHex(rest.substr(6), 8, n)) return fail(lineNo(), "dword needs 1 to 8 hex digits");
      value.type = REG_DWORD;
      value.data.resize(4);
      std::memcpy(value.data.data(), &n, 4);
      return true;
    }
    if (startsWithNoCase(rest, "hex:")) {
      value.type = REG_BINARY;
      return parseBytes(rest.substr(4), value);
    }
    if (startsWithNoCase(rest, "hex(")) {
      // The type digits run from just after "hex(" up to the first "):"; "hex(7):" gives type 7.
      size_t close = rest.find("):");
      uint32_t type;
      if (close == std::string_view::npos || !parseHex(rest.substr(4, close - 4), 8, type)) {
        return fail(lineNo(), "bad type in hex(...): expected 1 to 8 hex digits and \"):\"");
      }
      value.type = type;
      return parseBytes(rest.substr(close + 2), value);
    }
    return fail(lineNo(), "unknown value data: expected \"text\", dword:, hex:, hex(N): or -");
  }

  // Reads a comma-separated hex byte list that may continue over lines ending in "\".
  bool parseBytes(std::string_view first, RegTextValue& value) {
    // `joined` collects the pieces with their trailing backslashes removed. `starts` records where
    // each piece begins in `joined` and which line it came from, so a bad byte is reported on its
    // own line.
    std::string joined;
    std::vector<std::pair<size_t, size_t>> starts;  // (offset in joined, line number)
    std::string_view piece = first;
    while (true) {
      piece = trimRight(piece);
      starts.emplace_back(joined.size(), lineNo());
      // A backslash at the end of the trimmed line means the list goes on at the next line, whose
      // leading blanks are dropped.
      bool more = !piece.empty() && piece.back() == '\\';
      if (more) piece.remove_suffix(1);
      joined += piece;
      if (!more) break;
      if (index_ + 1 >= lines_.size()) {
        return fail(lineNo(), "hex list continues past the end of the file");
      }
      // Consumes the continuation line, so run's loop resumes after it.
      ++index_;
      piece = trimLeft(lines_[index_]);
    }
    auto lineAt = [&](size_t offset) {
      size_t line = starts.front().second;
      for (auto& [start, number] : starts) {
        if (start <= offset) line = number;
      }
      return line;
    };
    std::vector<BYTE> bytes;
    // An all-blank list such as "hex:" gives empty data instead of a missing-byte error.
    if (!trimLeft(joined).empty()) {
      size_t pos = 0;
      while (true) {
        size_t comma = joined.find(',', pos);
        // When no comma is left, `comma - pos` is huge and substr takes the rest of the text.
        std::string_view token = std::string_view(joined).substr(pos, comma - pos);
        std::string_view digits = trimRight(trimLeft(token));
        uint32_t b;
        // Each byte has one or two hex digits. An empty token, as between ",,", is reported as a
        // missing byte.
        if (!parseHex(digits, 2, b)) {
          return fail(lineAt(pos), digits.empty() ? std::string("missing byte in hex list")
                                                  : "bad hex byte \"" + std::string(digits) + "\"");
        }
        bytes.push_back(static_cast<BYTE>(b));
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
    }
    // hex(4) is REG_DWORD, so it must hold exactly the 4 bytes that dword: would produce. The
    // error names the list's first line.
    if (value.type == REG_DWORD && bytes.size() != 4) {
      return fail(lineAt(0), "hex(4) needs exactly 4 bytes");
    }
    value.data = std::move(bytes);
    return true;
  }

  std::vector<std::string_view> lines_;
  RegTextError& error_;
  size_t index_ = 0;
};

// Splits at '\n' and drops one trailing '\r', so CRLF and LF read alike. A final newline adds no
// empty line: "a\n" gives just "a".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return lines;
}

// --- writing -------------------------------------------------------------------------------

// Closes a key handle at scope end (roots are left alone by RegCloseKey).
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (h_) RegCloseKey(h_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  // Hands the handle's address to registry calls that fill it in; the destructor closes whatever
  // was stored.
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Text that survives a quoted string: valid UTF-16 without line breaks.
bool printable(std::u16string_view text) {
  // Line breaks would end the quoted text early, and the text must also come back unchanged after
  // converting to UTF-8 and back, since the writer emits UTF-8 and the reader converts it again.
  for (char16_t c : text) {
    if (c == u'\n' || c == u'\r') return false;
  }
  return toUtf16(toUtf8(text)) == text;
}

// Escapes exactly the two characters readQuoted accepts as escapes, so reading the output back
// reproduces the text.
void appendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  for (char c : toUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// The REG_SZ bytes as text when they are exactly a NUL-ended string that text reproduces.
bool stringText(const std::vector<BYTE>& data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2) return false;
  text.clear();
  // Stops before the last pair, which must be the terminator. A zero character inside the data
  // refuses the text, so those bytes are written as hex(1): instead.
  for (size_t i = 0; i + 2 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(zep::platform::loadLe16(&data[i]));
    if (c == 0) return false;
    text += c;
  }
  // Data of just two zero bytes gives empty text and is written as "".
  return data[data.size() - 2] == 0 && data.back() == 0 && printable(text);
}

void appendValue(std::string& out, const RegTextValue& v) {
  // Marks where the current output line starts, for wrapping.
  size_t lineStart = out.size();
  if (v.name.empty()) {
    out += '@';
  } else {
    appendQuoted(out, v.name);
  }
  out += '=';
  std::u16string text;
  char buf[32];
  // REG_SZ data that is not a clean terminated string falls through to the hex form, which keeps
  // its exact bytes.
  if (v.type == REG_SZ && stringText(v.data, text)) {
    appendQuoted(out, text);
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t n;
    std::memcpy(&n, v.data.data(), 4);
    // "%08x" always writes 8 digits, read in host byte order to match how the parser stores them.
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    out += buf;
  } else {
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      out += buf;
    }
    for (size_t i = 0; i < v.data.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%02x", v.data[i]);
      out += buf;
      if (i + 1 < v.data.size()) {
        out += ',';
        if (out.size() - lineStart > kWrapColumn) {
          out += "\\\n  ";
          // Set so that the two-space indent counts toward the width of the new line.
          lineStart = out.size() - 2;
        }
      }
    }
  }
  out += '\n';
}

// Writes the section header, the values and a blank line, then recurses depth-first into each
// subkey, so children follow their parent. `display` is the full path including the root name. The
// first error stops the walk with `out` partly written.
LONG writeKey(HKEY key, const std::u16string& display, std::string& out, std::string& problem) {
  if (!printable(display)) {
    problem = "key name cannot be written as text: " + toUtf8(display);
    return ERROR_INVALID_DATA;
  }
  out += '[';
  out += toUtf8(display);
  out += "]\n";
  std::vector<RegTextValue> values;
  if (LONG e = readValues(key, values)) {
    problem = "cannot read the values of " + toUtf8(display);
    return e;
  }
  for (const auto& v : values) {
    if (!printable(v.name)) {
      problem = "value name cannot be written as text in " + toUtf8(display);
      return ERROR_INVALID_DATA;
    }
    appendValue(out, v);
  }
  out += '\n';
  std::vector<std::u16string> subkeys;
  if (LONG e = readSubkeys(key, subkeys)) {
    problem = "cannot read the subkeys of " + toUtf8(display);
    return e;
  }
  for (const auto& name : subkeys) {
    OpenKey sub;
    // Each subkey is opened read-only. OpenKey closes it at the end of its iteration, after its
    // whole subtree has been written.
    if (LONG e = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, sub.out())) {
      problem = "cannot open " + toUtf8(display) + "\\" + toUtf8(name);
      return e;
    }
    if (LONG e = writeKey(sub.get(), display + u'\\' + name, out, problem)) return e;
  }
  return ERROR_SUCCESS;
}

std::string describe(const RegTextSection& s) {
  std::string path = rootName(s.root);
  if (!s.path.empty()) path += "\\" + toUtf8(s.path);
  return "line " + std::to_string(s.line) + " [" + path + "]";
}

}  // namespace

bool parseRegText(std::string_view text, std::vector<RegTextSection>& out, RegTextError& error) {
  std::string converted;
  auto byte = [&](size_t i) { return static_cast<BYTE>(text[i]); };
  // An FF FE byte-order mark means little-endian UTF-16. That text is checked and converted to
  // UTF-8 before parsing.
  if (text.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    if (text.size() % 2) {
      error = {1, "UTF-16 text has an odd number of bytes"};
      return false;
    }
    std::u16string wide;
    // Counts the newlines seen so far, so a surrogate error names the line where it occurs.
    size_t line = 1;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      wide += static_cast<char16_t>(zep::platform::loadLe16(text.data() + i));
      // A surrogate must be half of a pair; alone it would turn into U+FFFD unseen.
      const char16_t c = wide.back();
      const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
      const bool afterHigh =
          wide.size() >= 2 && wide[wide.size() - 2] >= 0xD800 && wide[wide.size() - 2] <= 0xDBFF;
      // Refused cases: a low half without a high half before it, a high half followed by anything
      // else (as in D800 0041), and a high half in the last unit.
      if ((low && !afterHigh) || (afterHigh && !low) || (high && i + 3 >= text.size())) {
        error = {line, "UTF-16 text has a lone surrogate"};
        return false;
      }
      if (c == u'\n') ++line;
    }
    converted = toUtf8(wide);
    // The parser keeps views into `converted`, which lives until parsing has finished.
    text = converted;
  } else if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    // A UTF-8 byte-order mark is dropped.
    text.remove_prefix(3);
  }
  return Parser(splitLines(text), error).run(out);
}

bool parseKeyPath(std::string_view text, HKEY& root, std::u16string& path) {
  return splitKeyPath(text, root, path).empty();
}

const char* rootName(HKEY root) {
  // Any root other than HKEY_CURRENT_USER is named HKEY_LOCAL_MACHINE; splitKeyPath produces only
  // these two.
  return root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

LONG readValues(HKEY key, std::vector<RegTextValue>& out) {
  out.clear();
  // One extra element leaves room for the terminator. `cch` passes in the buffer size and comes
  // back as the name length.
  std::vector<char16_t> name(zep::platform::kMaxValueNameChars + 1);
  for (DWORD i = 0;; ++i) {
    RegTextValue v;
    DWORD cch = static_cast<DWORD>(name.size()), cb = 0;
    // The first call passes no data buffer and only learns the size in `cb`.
    LONG e = RegEnumValueW(key, i, name.data(), &cch, nullptr, &v.type, nullptr, &cb);
    if (e == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    // The value may grow between the two calls when another process writes it.
    for (int attempt = 0; e == ERROR_SUCCESS; ++attempt) {
      v.data.resize(cb);
      cch = static_cast<DWORD>(name.size());
      e = RegEnumValueW(key, i, name.data(), &cch, nullptr, &v.type, v.data.data(), &cb);
      if (e != ERROR_MORE_DATA || attempt == 3) break;
      e = ERROR_SUCCESS;
    }
    if (e) return e;
    // Shrinks to the size actually read, which may be smaller than the buffer.
    v.data.resize(cb);
    v.name.assign(name.data(), cch);
    out.push_back(std::move(v));
  }
}

LONG readSubkeys(HKEY key, std::vector<std::u16string>& out) {
  out.clear();
  // Room for the longer value-name limit: a key stored before key names were limited still reads.
  std::vector<char16_t> name(zep::platform::kMaxValueNameChars + 1);
  for (DWORD i = 0;; ++i) {
    DWORD cch = static_cast<DWORD>(name.size());
    LONG e = RegEnumKeyExW(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (e) return e;
    out.emplace_back(name.data(), cch);
  }
}

LONG exportRegText(HKEY root, std::u16string_view path, std::string& out, std::string& problem) {
  // The whole read runs while this Read transaction object is alive; if it reports not ok, nothing
  // is read.
  RegistryTransaction txn(RegistryTransaction::Mode::Read);
  if (!txn.ok()) {
    problem = "the registry cannot be opened";
    return ERROR_CANTOPEN;
  }
  // Walks down from the root to learn each component's stored spelling.
  std::u16string display = toUtf16(rootName(root));
  OpenKey current;
  HKEY key = root;
  size_t pos = 0;
  // Each component is matched against the enumerated names with foldCase, so the output uses the
  // stored spelling. If several names match, the last one wins.
  while (pos < path.size()) {
    size_t end = path.find(u'\\', pos);
    std::u16string_view part = path.substr(pos, end == path.npos ? path.npos : end - pos);
    std::vector<std::u16string> subkeys;
    if (LONG e = readSubkeys(key, subkeys)) {
      problem = "cannot read the subkeys of " + toUtf8(display);
      return e;
    }
    const std::u16string* match = nullptr;
    for (const auto& s : subkeys) {
      if (foldCase(s) == foldCase(part)) match = &s;
    }
    if (!match) {
      problem = "key not found";
      return ERROR_FILE_NOT_FOUND;
    }
    OpenKey next;
    if (LONG e = RegOpenKeyExW(key, match->c_str(), 0, KEY_READ, next.out())) {
      problem = "cannot open " + toUtf8(display) + "\\" + toUtf8(*match);
      return e;
    }
    display += u'\\';
    display += *match;
    // The new handle moves into `current`, and the previous one ends up in `next`, which closes it
    // at the end of the iteration. The root handle is never held, so it is never closed.
    std::swap(*current.out(), *next.out());
    key = current.get();
    if (end == path.npos) break;
    pos = end + 1;
  }
  std::string text = std::string(kHeader5) + "\n\n";
  if (LONG e = writeKey(key, display, text, problem)) return e;
  // `out` is assigned only after the whole tree has been written, so a failure leaves it
  // unchanged.
  out = std::move(text);
  return ERROR_SUCCESS;
}

// Applies the sections in order. The first failure returns its error without reaching the commit,
// and later sections are not applied.
LONG applyRegText(const std::vector<RegTextSection>& sections, std::string& problem) {
  RegistryTransaction txn(RegistryTransaction::Mode::Write);
  if (!txn.ok()) {
    problem = "the registry cannot be opened for writing";
    return ERROR_CANTWRITE;
  }
  for (const auto& s : sections) {
    if (s.remove) {
      // A key that is already missing counts as deleted.
      LONG e = RegDeleteKeyW(s.root, s.path.c_str());
      if (e && e != ERROR_FILE_NOT_FOUND) {
        problem = describe(s) + ": cannot delete the key (error " + std::to_string(e) + ")";
        return e;
      }
      continue;
    }
    OpenKey opened;
    // An empty path writes values straight to the root key.
    HKEY key = s.root;
    if (!s.path.empty()) {
      // Creates the key, or opens it if it already exists.
      if (LONG e = RegCreateKeyExW(s.root, s.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   opened.out(), nullptr)) {
        problem = describe(s) + ": cannot create the key (error " + std::to_string(e) + ")";
        return e;
      }
      key = opened.get();
    }
    for (const auto& v : s.values) {
      LONG e = v.remove ? RegDeleteValueW(key, v.name.c_str())
                        : RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(),
                                         static_cast<DWORD>(v.data.size()));
      // A missing value counts as already deleted; any other error stops the import.
      if (e && !(v.remove && e == ERROR_FILE_NOT_FOUND)) {
        problem = describe(s) + ": cannot write value \"" + toUtf8(v.name) + "\" (error " +
                  std::to_string(e) + ")";
        return e;
      }
    }
  }
  // Runs only once every section has succeeded.
  if (LONG e = txn.commit()) {
    problem = "the import could not be committed";
    return e;
  }
  return ERROR_SUCCESS;
}

}  // namespace zep::regtext
