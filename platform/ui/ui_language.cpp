/*
 * Turns a language tag or a numeric string into a language identifier and picks the device's UI
 * language from its description, with 0x0409 when nothing usable is found.
 */
#include "platform/ui/ui_language.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "platform/device.h"
#include "platform/device_description.h"

LANGID languageIdOfTag(std::string_view tag) {
  std::string t(tag);
  // Lowercases ASCII letters and turns '_' into '-', so "ES_mx" is matched as "es-mx".
  std::transform(t.begin(), t.end(), t.begin(), [](char c) {
    return c == '_' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) {
    const bool hex = t.size() > 2 && t[1] == 'x';
    const std::string digits = hex ? t.substr(2) : t;
    const char* allowed = hex ? "0123456789abcdef" : "0123456789";
    // At most five digits keep stoul from overflowing; "0x10000" passes that check but is above
    // 0xFFFF, so it gives 0, while "3082" gives 0x0C0A.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of(allowed) != std::string::npos)
      return 0;
    const unsigned long v = std::stoul(digits, nullptr, hex ? 16 : 10);
    return v <= 0xFFFF ? static_cast<LANGID>(v) : 0;
  }
  static const std::pair<const char*, LANGID> kTags[] = {
      {"en", 0x0409},    {"en-us", 0x0409}, {"en-gb", 0x0809}, {"es", 0x0C0A},    {"es-es", 0x0C0A},
      {"es-mx", 0x080A}, {"zh-tw", 0x0404}, {"zh-hk", 0x0C04}, {"zh-mo", 0x1404}, {"zh-cn", 0x0804},
      {"zh-sg", 0x1004}, {"zh", 0x0804},    {"fr", 0x040C},    {"fr-fr", 0x040C}, {"fr-be", 0x080C},
      {"fr-ca", 0x0C0C}, {"fr-ch", 0x100C}, {"ja", 0x0411},    {"ja-jp", 0x0411}, {"ko", 0x0412},
      {"ko-kr", 0x0412}, {"pt-br", 0x0416}, {"pt", 0x0816},    {"pt-pt", 0x0816}, {"ru", 0x0419},
      {"ru-ru", 0x0419}, {"de", 0x0407},    {"de-de", 0x0407}, {"it", 0x0410},    {"it-it", 0x0410},
  };
  for (const auto& [name, id] : kTags)
    if (t == name) return id;
  return 0;
}

LANGID GetUserDefaultUILanguage() {
  const auto d = zep::platform::deviceDescription();
  LANGID id = 0;
  // A tag wins over a number; a number above 0xFFFF and a tag that maps to 0 both end in 0x0409.
  if (d.languageTag)
    id = languageIdOfTag(*d.languageTag);
  else if (d.languageId && *d.languageId <= 0xFFFF)
    id = static_cast<LANGID>(*d.languageId);
  return id ? id : 0x0409;
}
