// Registry text: malformed input is pinpointed, accepted variants parse, and export followed by
// import reproduces a tree exactly.
#include "tools/zepreg/reg_text.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "platform/text.h"
#include "test_support/registry_test_support.h"

namespace zep::regtext {
namespace {

using platform::testing::createKey;
using platform::testing::Key;
using platform::testing::TempDevice;

const std::string kHead = "Windows Registry Editor Version 5.00\n\n";

// A text that must fail to parse, the 1-based line the error has to name, and the exact message
// expected for it.
struct BadCase {
  std::string text;
  size_t line;
  std::string message;
};

// Registry text as a UTF-16LE file with its byte order mark.
std::string utf16File(std::u16string_view text) {
  // Starts with the bytes FF FE (the UTF-16LE byte order mark) and writes each unit low byte
  // first, so u"A" becomes FF FE 41 00. Surrogates go out as single units, which lets the cases
  // below hand lone surrogates to the parser.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(RegTextParse, PinpointsMalformedLines) {
  using namespace std::string_literals;
  const std::string key = kHead + "[HKLM\\A]\n";  // values start on line 4
  const std::u16string key16 = u"Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\A]\r\n";
  const BadCase cases[] = {
      // A NUL would cut the name where the registry reads it: "Configs\0Evil" is not "Configs".
      {kHead + "[HKLM\\Configs\0Evil]\n"s, 3, "key name contains a NUL character"},
      {kHead + "[-HKLM\\Configs\0Evil]\n"s, 3, "key name contains a NUL character"},
      {key + "\"Num\0Configs\"=dword:1\n"s, 4, "value name contains a NUL character"},
      {utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Configs\0Evil]\r\n"s), 3,
       "key name contains a NUL character"},
      // Lone surrogates in UTF-16 text: a high one without its low, a low one alone, a high one
      // last.
      {utf16File(key16 + u"\"x\"=\"a\xD800"
                         u"b\"\r\n"),
       4, "UTF-16 text has a lone surrogate"},
      {utf16File(key16 + u"\"\xDC00\"=dword:1\r\n"), 4, "UTF-16 text has a lone surrogate"},
      {utf16File(key16 + u"\"x\"=\"a\xD800\n"), 4, "UTF-16 text has a lone surrogate"},
      {utf16File(key16 + u"\"x\"=\"\xD800"), 4, "UTF-16 text has a lone surrogate"},
      {"", 1, "missing header: expected \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
      {"REGEDIT5\n[HKLM\\A]\n", 1,
       "missing header: expected \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
      {kHead + "\"x\"=dword:1\n", 3, "value before any key section"},
      {kHead + "[HKXX\\A]\n", 3, "unknown root key \"HKXX\""},
      {kHead + "[HKLM\\A\\\\B]\n", 3, "empty key name in \"HKLM\\A\\\\B\""},
      {kHead + "[HKLM\\A\\]\n", 3, "empty key name in \"HKLM\\A\\\""},
      {kHead + "[HKLM\\A\n", 3, "key section lacks its closing ']'"},
      {kHead + "[-HKCU]\n", 3, "a root key cannot be deleted"},
      {kHead + "[-HKLM\\A]\n\"x\"=dword:1\n", 4, "value in a section that deletes its key"},
      {key + "junk\n", 4, "expected a [key] section, a \"value\"=, @= or a ; comment"},
      {key + "\"x=dword:1\n", 4, "value name lacks its closing quote"},
      {key + "\"x\" dword:1\n", 4, "expected '=' after the value name"},
      {key + "@\n", 4, "expected '=' after the value name"},
      {key + "\"x\"=\"abc\n", 4, "string lacks its closing quote"},
      {key + "\"x\"=\"abc\\\"\n", 4, "string lacks its closing quote"},
      {key + "\"x\"=\"a\\nb\"\n", 4, "unknown escape \"\\n\" in string"},
      {key + "\"x\\t\"=\"ab\"\n", 4, "unknown escape \"\\t\" in value name"},
      {key + "\"x\"=\"abc\" junk\n", 4, "unexpected text after the closing quote"},
      {key + "\"x\"=\"\xff\"\n", 4, "string is not valid UTF-8"},
      {key + "\"x\"=dword:\n", 4, "dword needs 1 to 8 hex digits"},
      {key + "\"x\"=dword:123456789\n", 4, "dword needs 1 to 8 hex digits"},
      {key + "\"x\"=dword:1g\n", 4, "dword needs 1 to 8 hex digits"},
      {key + "\"x\"=hex:0a,zz\n", 4, "bad hex byte \"zz\""},
      {key + "\"x\"=hex:0a,,0b\n", 4, "missing byte in hex list"},
      {key + "\"x\"=hex:0a,\n", 4, "missing byte in hex list"},
      {key + "\"x\"=hex:0a,\\\n  0b,\\\n  0c,123\n", 6, "bad hex byte \"123\""},
      {key + "\"x\"=hex:0a,\\\n", 4, "hex list continues past the end of the file"},
      {key + "\"x\"=hex(4):01,02\n", 4, "hex(4) needs exactly 4 bytes"},
      {key + "\"x\"=hex(q):01\n", 4, "bad type in hex(...): expected 1 to 8 hex digits and \"):\""},
      {key + "\"x\"=hex(7:01\n", 4, "bad type in hex(...): expected 1 to 8 hex digits and \"):\""},
      {key + "\"x\"=text\n", 4,
       "unknown value data: expected \"text\", dword:, hex:, hex(N): or -"},
      {key + "\"ok\"=dword:1\n\n[HKLM\\B]\n\"y\"=hex:1,2,3,4,5,\\\n  6,7,\\\n  8,-9\n", 9,
       "bad hex byte \"-9\""},
  };
  // ASSERT_FALSE ends the whole test at the first text that parses, because a success leaves no
  // error line or message to compare.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<RegTextSection> out(1);  // untouched on failure
    RegTextError error;
    ASSERT_FALSE(parseRegText(c.text, out, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
    // The single placeholder section must still be there, so a failed parse has not cleared or
    // appended to `out`.
    EXPECT_EQ(out.size(), 1u);
  }
}

TEST(RegTextParse, NeverReadsPastTheInput) {
  // Cut a valid text at every length: each prefix parses or fails cleanly (the sanitizer build
  // catches a read past the end; the copy has no NUL after it to hide one).
  const std::string text = kHead +
                           "[HKLM\\A]\n@=\"d\\\\\"\n\"x\"=hex(7):61,00,\\\n  00,00\n"
                           "\"y\"=dword:1a\n[-HKCU\\B]\n";
  // n runs from 0 to text.size() inclusive, so both the empty text and the whole text are fed in.
  // The cuts in between land inside the header, an escape, a hex continuation and a delete
  // section.
  for (size_t n = 0; n <= text.size(); ++n) {
    std::vector<char> copy(text.begin(), text.begin() + static_cast<long>(n));
    std::vector<RegTextSection> out;
    RegTextError error;
    // The result is ignored on purpose: a prefix may parse or fail, and only finishing without a
    // bad read matters here.
    parseRegText(std::string_view(copy.data(), copy.size()), out, error);
  }
  std::vector<RegTextSection> out;
  RegTextError error;
  // Confirms that the uncut text is valid, so the longer prefixes reach the value and continuation
  // paths instead of failing early.
  EXPECT_TRUE(parseRegText(text, out, error)) << error.line << ": " << error.message;
}

TEST(RegTextParse, AcceptsTheVariantsRegeditWrites) {
  // One text mixes every accepted variant: a UTF-8 byte order mark, REGEDIT4, CRLF, a comment,
  // leading blanks, an upper-case DWORD, an empty hex list, a value delete and lower-case roots.
  // In "[hkcu\\Brackets]x]]" only the last ']' closes the section, so the path keeps
  // "Brackets]x]".
  const std::string text =
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Comm\\Net]\r\n"
      "@=\"default\"\r\n"
      "  \"Quote\\\"Back\\\\\"=\"a \\\"b\\\" \\\\c\"\r\n"
      "\"Wide\"=hex(7):61,00,00,00,\\\r\n"
      "    00,00\r\n"
      "\"N\"=DWORD:FFFFFFFF\r\n"
      "\"Empty\"=hex:\r\n"
      "\"Gone\"=-\r\n"
      "[-hkcu\\Old\\Key]\r\n"
      "[hkcu\\Brackets]x]]\r\n";
  std::vector<RegTextSection> out;
  RegTextError error;
  ASSERT_TRUE(parseRegText(text, out, error)) << error.line << ": " << error.message;
  // The comment line and the "Gone"=- line add no sections. The "[-hkcu\\Old\\Key]" delete counts
  // as one, which makes three.
  ASSERT_EQ(out.size(), 3u);

  EXPECT_EQ(out[0].root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(out[0].path, u"Comm\\Net");
  EXPECT_EQ(out[0].line, 4u);
  const auto& v = out[0].values;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].name, u"");
  EXPECT_EQ(v[0].type, REG_SZ);
  // "default" has 7 characters and becomes 7 UTF-16LE units plus a NUL unit, which is 16 bytes.
  EXPECT_EQ(v[0].data,
            (std::vector<BYTE>{'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0}));
  EXPECT_EQ(v[1].name, u"Quote\"Back\\");
  // Escapes are resolved before encoding: a "b" \c is 8 units, plus the NUL, giving 18 bytes.
  EXPECT_EQ(v[1].data.size(), (std::u16string(u"a \"b\" \\c").size() + 1) * 2);
  EXPECT_EQ(v[2].type, REG_MULTI_SZ);
  // The hex(7) bytes are kept exactly as written, across the continuation line: 61 00 00 00 from
  // the first line and 00 00 from the second.
  EXPECT_EQ(v[2].data, (std::vector<BYTE>{0x61, 0, 0, 0, 0, 0}));
  EXPECT_EQ(v[3].type, REG_DWORD);
  // DWORD:FFFFFFFF is stored as four bytes of 0xFF; the upper-case type word is accepted.
  EXPECT_EQ(v[3].data, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(v[4].type, REG_BINARY);
  // "hex:" with no bytes gives REG_BINARY with empty data, not an error.
  EXPECT_TRUE(v[4].data.empty());
  EXPECT_TRUE(v[5].remove);

  EXPECT_TRUE(out[1].remove);
  EXPECT_EQ(out[1].root, HKEY_CURRENT_USER);
  EXPECT_EQ(out[1].path, u"Old\\Key");
  EXPECT_EQ(out[2].path, u"Brackets]x]");

  // The same file as UTF-16LE with its byte order mark.
  std::u16string wide = platform::toUtf16(text.substr(3));
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  std::vector<RegTextSection> again;
  ASSERT_TRUE(parseRegText(bytes, again, error)) << error.line << ": " << error.message;
  ASSERT_EQ(again.size(), 3u);
  // The escaped name and the continued hex data must decode the same from the UTF-16 file as from
  // the UTF-8 one.
  EXPECT_EQ(again[0].values[1].name, v[1].name);
  EXPECT_EQ(again[0].values[2].data, v[2].data);
}

// --- with a registry ---------------------------------------------------------------------

using Values = std::vector<std::tuple<std::u16string, DWORD, std::vector<BYTE>>>;
using Tree = std::map<std::u16string, Values>;

// Everything below `key`, with names as stored.
void dump(HKEY key, const std::u16string& path, Tree& tree) {
  // readValues returns values in name order, so two Trees compare equal only if their values match
  // in order, type and bytes.
  std::vector<RegTextValue> values;
  ASSERT_EQ(readValues(key, values), ERROR_SUCCESS);
  // tree[path] makes an entry even for a key with no values, so an empty key such as emptyKey
  // still takes part in the comparison.
  auto& entry = tree[path];
  for (auto& v : values) entry.emplace_back(v.name, v.type, v.data);
  std::vector<std::u16string> subkeys;
  ASSERT_EQ(readSubkeys(key, subkeys), ERROR_SUCCESS);
  for (auto& name : subkeys) {
    Key sub;
    ASSERT_EQ(RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, sub.out()), ERROR_SUCCESS);
    // Paths begin with "\\" because the top key is "", for example "\\Comm\\emptyKey".
    dump(sub, path + u"\\" + name, tree);
  }
}

// A failed ASSERT here returns only from this helper; the test goes on and gtest records the
// failure.
void set(HKEY key, const char16_t* name, DWORD type, std::vector<BYTE> data) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
}

// Encodes UTF-16LE with a trailing NUL unit, so u"ab" becomes 61 00 62 00 00 00.
std::vector<BYTE> sz(std::u16string text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.insert(out.end(), {0, 0});
  return out;
}

void buildFixture() {
  Key top, parms, empty, odd;
  // The key is created as "Fixture" but exported as "FIXTURE" and later as "fixture". The export
  // header must still read "Fixture", as the stored name.
  ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Fixture", top), ERROR_SUCCESS);
  ASSERT_EQ(createKey(top, u"Comm\\ZEPMX20R1\\Parms", parms), ERROR_SUCCESS);
  ASSERT_EQ(createKey(top, u"Comm\\emptyKey", empty), ERROR_SUCCESS);
  // This key name mixes brackets, a space and non-ASCII text. The REG_SZ values set below include
  // data that is not plain NUL-ended UTF-16: OddLength (3 bytes), NoNul, InnerNul, Surrogate (a
  // lone D800 followed by NUL) and NoBytes. These must survive export and import unchanged.
  ASSERT_EQ(createKey(top, u"Odd ]Names[ \u00c4\u20ac", odd), ERROR_SUCCESS);
  set(top, nullptr, REG_SZ, sz(u"the default"));
  set(top, u"@", REG_SZ, sz(u"not the default"));
  set(parms, u"kavTray", REG_SZ, sz(u"quote \" and \\ back\\"));
  set(parms, u"Unicode", REG_SZ, sz(u"\u00e4\u20ac\U0001F600"));
  set(parms, u"Empty", REG_SZ, sz(u""));
  set(parms, u"OddLength", REG_SZ, {'a', 0, 'b'});
  set(parms, u"NoNul", REG_SZ, {'a', 0});
  set(parms, u"InnerNul", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0});
  set(parms, u"LineBreak", REG_SZ, sz(u"two\nlines"));
  set(parms, u"Surrogate", REG_SZ, {0x00, 0xD8, 0, 0});
  set(parms, u"NoBytes", REG_SZ, {});
  set(parms, u"Expand", REG_EXPAND_SZ, sz(u"%windir%"));
  set(parms, u"RoamPeriodms", REG_DWORD, {0x1a, 0, 0, 0});
  set(parms, u"Max", REG_DWORD, {0xff, 0xff, 0xff, 0xff});
  std::vector<BYTE> big(300);
  // i * 7 is cut to a byte, so the values wrap: i = 37 gives 259, stored as 3. 300 bytes are
  // enough to force ",\" continuation lines.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
  set(parms, u"Big", REG_BINARY, big);
  set(parms, u"EmptyBin", REG_BINARY, {});
  set(parms, u"Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0});
  set(parms, u"Custom", 0x1234, {1, 2, 3});
  set(parms, u"None", REG_NONE, {});
  set(odd, u"name \"with\" \\ marks", REG_DWORD, {1, 2, 3, 4});
  Key user;
  // This key is under HKCU, outside the exported tree. The check that "Outside" never appears
  // shows the export stays within the given root and path.
  ASSERT_EQ(createKey(HKEY_CURRENT_USER, u"Outside", user), ERROR_SUCCESS);  // not exported
}

TEST(RegTextRoundTrip, ExportThenImportReproducesTheTree) {
  std::string text, problem;
  Tree before;
  {
    // The fixture is built, exported and captured inside this block. The import further down runs
    // on a second TempDevice.
    TempDevice device;
    buildFixture();
    ASSERT_EQ(exportRegText(HKEY_LOCAL_MACHINE, u"FIXTURE", text, problem), ERROR_SUCCESS)
        << problem;
    Key top;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Fixture", 0, KEY_READ, top.out()), 0);
    dump(top, u"", before);
  }
  // The unnamed default value is written as @= and comes first. The value literally named "@" is
  // written as "@"=, so the two do not collide.
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Fixture]\n@=\"the default\"\n\"@\"="),
            std::string::npos)
      << text;
  // 0x1a is written as eight hex digits, padded with zeros.
  EXPECT_NE(text.find("\"RoamPeriodms\"=dword:0000001a\n"), std::string::npos);
  // OddLength's 3 bytes cannot be UTF-16 text, so the value is written as hex(1), that is REG_SZ,
  // and the odd third byte is kept.
  EXPECT_NE(text.find("\"OddLength\"=hex(1):61,00,62\n"), std::string::npos);
  EXPECT_EQ(text.find("Outside"), std::string::npos);

  TempDevice fresh;
  std::vector<RegTextSection> sections;
  RegTextError error;
  ASSERT_TRUE(parseRegText(text, sections, error)) << error.line << ": " << error.message;
  ASSERT_EQ(applyRegText(sections, problem), ERROR_SUCCESS) << problem;
  Key top;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Fixture", 0, KEY_READ, top.out()), 0);
  Tree after;
  dump(top, u"", after);
  // Compares every key path and every value name, type and byte as stored.
  EXPECT_EQ(after, before);
  std::string again;
  ASSERT_EQ(exportRegText(HKEY_LOCAL_MACHINE, u"fixture", again, problem), ERROR_SUCCESS);
  // Exporting the imported tree again, through a lower-case path, yields byte-identical text.
  EXPECT_EQ(again, text);
}

TEST(RegTextApply, DeletesAndWritesAllOrNothing) {
  TempDevice device;
  {
    Key old, keep;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Old\\Sub", old), ERROR_SUCCESS);
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"Keep", keep), ERROR_SUCCESS);
    set(keep, u"gone", REG_DWORD, {1, 0, 0, 0});
    set(keep, u"stays", REG_DWORD, {2, 0, 0, 0});
  }
  std::vector<RegTextSection> sections;
  RegTextError error;
  // Deletes an existing key that has a subkey and a key that never existed. Then it deletes one
  // existing and one absent value and adds a new one. Absent targets count as no failure.
  ASSERT_TRUE(parseRegText(kHead + "[-HKLM\\Old]\n[-HKLM\\NeverWas]\n[HKLM\\Keep]\n\"gone\"=-\n"
                                   "\"absent\"=-\n\"new\"=\"x\"\n",
                           sections, error));

  // A section that cannot be written spoils the whole import.
  RegTextSection broken;
  broken.root = HKEY_LOCAL_MACHINE;
  broken.path = u"Broken";
  broken.line = 9;
  // A REG_DWORD with 3 bytes is refused by the registry with ERROR_INVALID_PARAMETER (87).
  broken.values.push_back({u"bad", false, REG_DWORD, {1, 2, 3}});
  std::vector<RegTextSection> spoiled = sections;
  // The broken section comes after the valid ones, so the deletes have already been tried in the
  // same transaction when the write fails.
  spoiled.push_back(broken);
  std::string problem;
  EXPECT_EQ(applyRegText(spoiled, problem), ERROR_INVALID_PARAMETER);
  // The message carries the section's own line field (9, set by hand here) and the long root name.
  EXPECT_EQ(problem, "line 9 [HKEY_LOCAL_MACHINE\\Broken]: cannot write value \"bad\" (error 87)");
  Key k;
  // Old\\Sub can still be opened and Keep still has "gone", so the deletes were undone along with
  // the failed write.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Old\\Sub", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  Key keep;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Keep", 0, KEY_READ, keep.out()), ERROR_SUCCESS);
  EXPECT_EQ(platform::testing::valueNames(keep), (std::vector<std::u16string>{u"gone", u"stays"}));

  // The same sections without the broken one now apply, and NeverWas and "absent" cause no error.
  ASSERT_EQ(applyRegText(sections, problem), ERROR_SUCCESS) << problem;
  EXPECT_EQ(platform::testing::subkeyNames(HKEY_LOCAL_MACHINE),
            std::vector<std::u16string>{u"Keep"});
  EXPECT_EQ(platform::testing::valueNames(keep), (std::vector<std::u16string>{u"new", u"stays"}));
}

TEST(RegTextKeyPath, ParsesRootsAndRejectsBadPaths) {
  struct Case {
    std::string text;
    bool ok;
    HKEY root;
    std::u16string path;
  };
  // A bare root gives an empty path, and long root names match in any case. "HKLM\\" and "a\\\\b"
  // hold an empty component, HKCR is not a known root, and a leading "\\" leaves the root name
  // empty.
  const Case cases[] = {
      {"HKLM", true, HKEY_LOCAL_MACHINE, u""},
      {"hkey_local_machine\\Comm\\X", true, HKEY_LOCAL_MACHINE, u"Comm\\X"},
      {"HKCU\\Software", true, HKEY_CURRENT_USER, u"Software"},
      {"HKEY_CURRENT_USER\\a b\\c", true, HKEY_CURRENT_USER, u"a b\\c"},
      {"HKLM\\", false, nullptr, u""},
      {"HKLM\\a\\\\b", false, nullptr, u""},
      {"HKCR\\x", false, nullptr, u""},
      {"", false, nullptr, u""},
      {"\\HKLM\\x", false, nullptr, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HKEY root = nullptr;
    std::u16string path;
    ASSERT_EQ(parseKeyPath(c.text, root, path), c.ok);
    // Root and path are checked only for accepted texts; for rejected ones the test makes no claim
    // about them.
    if (c.ok) {
      EXPECT_EQ(root, c.root);
      EXPECT_EQ(path, c.path);
    }
  }
}

}  // namespace
}  // namespace zep::regtext
