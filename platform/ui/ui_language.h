// The device's user-interface language, as the language identifier programs choose their language
// module by.
#pragma once

#include <string_view>

#include "platform/ui/ui_types.h"

using LANGID = WORD;

// The language identifier of a language tag: "en" 0x0409, "es" 0x0C0A, "es-MX" 0x080A,
// "zh-TW" 0x0404, "zh-HK" 0x0C04, "zh-MO" 0x1404, "zh-CN" 0x0804, "zh-SG" 0x1004, "fr" 0x040C,
// "fr-CA" 0x0C0C, "ja" 0x0411, "ko" 0x0412, "pt-BR" 0x0416, "pt" 0x0816, "ru" 0x0419,
// "de" 0x0407, "it" 0x0410 (case and '_' for '-' do not matter; a bare language takes its main
// country). A number ("0x0C0A" or "3082") is taken as it is. 0 for anything else.
LANGID languageIdOfTag(std::string_view tag);

// The device's UI language: device.json "language" (a tag or a number, see languageIdOfTag);
// 0x0409 (English) when the member is missing, unknown or the description cannot be read.
LANGID GetUserDefaultUILanguage();
