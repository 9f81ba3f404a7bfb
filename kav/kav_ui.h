// The string and control operations every page and dialog of the client utility uses: the string
// lookup with the language module in front of the program's own table, and small control helpers.
#pragma once

#include <string>

#include "platform/ui/ui_types.h"

namespace kav {

// String `id`: from the language module when one is loaded and holds it, else from the program's
// own table; empty when neither holds it. At most 199 characters (the lookup buffers hold 200).
std::u16string loadString(UINT id);
// The same from the program's own table only.
std::u16string loadOwnString(UINT id);

// Sets control `control` of `window` to string `id` (see loadString).
void setTextFromId(HWND window, int control, UINT id);
// Sets it to the texts of `first` and `second` joined.
void setTextFromIds(HWND window, int control, UINT first, UINT second);

// True when a language module is loaded (pages re-label their texts only then).
bool languageLoaded();

// Enables or disables, shows or hides control `control` of `window`.
void showControl(HWND window, int control, bool enable, bool show);
// Checks (BM_SETCHECK 1) or unchecks control `control`.
void checkControl(HWND window, int control, bool check);

// A message box whose text is string `id` of the program's own table, captioned with the sheet's
// caption; returns the pressed button.
int messageBoxById(HWND owner, UINT id, UINT type);

// Narrows wide text character by character (the low 8 bits kept), as the records store it.
std::string narrow(std::u16string_view text);
// Widens 8-bit text character by character.
std::u16string widen(std::string_view text);

}  // namespace kav
