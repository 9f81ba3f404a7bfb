// Fuzz target: the registry text reader and the key path splitter on arbitrary bytes. A refused
// text leaves the caller's sections as they were and names a line of the text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zepreg/reg_text.h"

using zep::regtext::RegTextError;
using zep::regtext::RegTextSection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<RegTextSection> sections(1);
  sections[0].path = u"Sentinel";
  RegTextError error;
  if (!zep::regtext::parseRegText(text, sections, error)) {
    if (sections.size() != 1 || sections[0].path != u"Sentinel") __builtin_trap();
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (error.line == 0 || error.line > lines || error.message.empty()) __builtin_trap();
  } else {
    for (const RegTextSection& s : sections) {
      if (s.root != HKEY_LOCAL_MACHINE && s.root != HKEY_CURRENT_USER) __builtin_trap();
      if (s.remove && !s.values.empty()) __builtin_trap();
    }
  }
  HKEY root = nullptr;
  std::u16string path;
  if (zep::regtext::parseKeyPath(text, root, path) && root != HKEY_LOCAL_MACHINE &&
      root != HKEY_CURRENT_USER) {
    __builtin_trap();
  }
  return 0;
}
