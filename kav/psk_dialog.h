// The pre-shared key dialog (template 147) of a profile with WEPType 3, 5, 11 or 13 (15 in WAPI
// mode), and the Profile page's half that checks and stores the key.
#pragma once

#include <optional>
#include <string>

#include "configlib/config_records.h"
#include "kav/dialog_buffers.h"
#include "kav/dialog_support.h"
#include "platform/ui/dialog.h"

namespace kav {

class PskDialog : public zep::ui::Dialog {
 public:
  // Edits buffers.psk. The field starts with a placeholder echoed as '*' (a fresh entry: empty and
  // unmasked; `showTyped`: the text of buffers.psk, as after a refusal), selected and focused, and
  // OK disabled. Each change copies the text into buffers.psk; OK is enabled once no star of the
  // placeholder is left (a key typed after that may hold '*').
  PskDialog(DialogBuffers& buffers, bool freshEntry, bool showTyped = false);

 protected:
  BOOL onInitDialog() override;
  void onCommand(int id, int code, HWND control) override;
  void onOK() override;

 private:
  DialogBuffers& b_;
  bool fresh_;
  bool showTyped_;
  bool quiet_ = false;
  PlaceholderGuard guard_;
};

// The refusal text for a PSK, or nullopt when it can be stored: fewer than 8 characters (or more
// than 64), 64 characters that are not all hex digits; 8 to 63 characters of any kind pass.
std::optional<std::u16string> checkPsk(std::u16string_view psk);

// Writes an accepted PSK into `psk` of the profile (Save3 cleared first, as SetPSK does).
void storePsk(std::u16string_view psk, ConfigRecord& rec);

// The Profile page's "PSK" for the edit copy: runs the dialog, shows each refusal (error icon) and
// runs it again, stores on success. True when `edit` changed; false after Cancel (unchanged).
bool editPsk(HWND owner, ConfigRecord& edit, bool freshEntry);

}  // namespace kav
