// The WEP key dialog (template 146): four static keys and the transmit key of a profile with
// WEPType 1 or 8, and the Profile page's half that prepares, checks and stores them.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "configlib/config_records.h"
#include "kav/dialog_buffers.h"
#include "kav/dialog_support.h"
#include "platform/ui/dialog.h"

namespace kav {

class WepKeyDialog : public zep::ui::Dialog {
 public:
  // Edits buffers.wepKeys / wepTypedAsText / wepChanged / wepEntered / transmitKey. A fresh entry
  // (a profile just made from a site-survey entry) starts with empty, unmasked fields; otherwise
  // each field shows a placeholder and echoes '*'. A key already typed in an earlier run (after a
  // refusal) is shown as typed. OK records what each field holds (a field that still holds a star
  // of its placeholder keeps its stored key); Cancel changes nothing more than the transmit-key
  // choice of this run.
  explicit WepKeyDialog(DialogBuffers& buffers, bool freshEntry = false);

 protected:
  BOOL onInitDialog() override;
  void onCommand(int id, int code, HWND control) override;
  void onOK() override;

 private:
  DialogBuffers& b_;
  bool fresh_;
  std::array<PlaceholderGuard, 4> guards_;  // one per key field
};

// The buffers of the WEP dialog from a profile: each stored key as 10 or 26 lower-case hex
// digits (a length code other than 1 or 2 gives an empty text), its typed-as-characters bit,
// nothing changed, and the transmit key (the first entry flagged as such; 0 when none).
void loadWepBuffers(DialogBuffers& b, const ConfigRecord& rec);

// The refusal text for the buffers after OK, or nullopt when they can be stored: a changed key of
// 10 or 26 characters that are not all hex digits, a changed key of another length (not empty),
// then a transmit key that holds no key (neither a changed non-empty key nor an unchanged stored
// one of length code 1 or 2).
std::optional<std::u16string> checkWepBuffers(const DialogBuffers& b, const ConfigRecord& rec);

// Stores checked buffers into the profile: the typed-as-characters mask, each changed key (length
// code 1 or 2 and its bytes, or cleared when empty), unchanged keys as they were, the transmit
// flag on the transmit key only, and the key table marked as written (save4Flag, save4Mark 0).
void storeWepBuffers(const DialogBuffers& b, ConfigRecord& rec);

// The Profile page's "WEP keys" for the edit copy `edit`: prepares the buffers, runs the dialog,
// shows each refusal (error icon) and runs it again, and stores on success. Returns true when the
// edit copy changed (the page becomes dirty); false after Cancel, with `edit` unchanged.
bool editWepKeys(HWND owner, ConfigRecord& edit, bool freshEntry);

}  // namespace kav
