/*
 * Runs the pre-shared key dialog and the steps that check and store its key. editPsk loads the
 * stored key into the shared buffer, and PskDialog copies each edit into that buffer. checkPsk
 * then decides whether the key may be stored, and storePsk writes it into the record. A refused
 * key reopens the dialog showing what was typed.
 */
#include "kav/psk_dialog.h"

#include <cstring>

#include "configlib/credentials.h"
#include "kav/dialog_ids.h"
#include "kav/dialog_support.h"
#include "kav/kav_ui.h"

namespace kav {
namespace {

using namespace dlg;

constexpr unsigned kPskChars = 64;

}  // namespace

PskDialog::PskDialog(DialogBuffers& buffers, bool freshEntry, bool showTyped)
    : Dialog(kPskTemplate), b_(buffers), fresh_(freshEntry), showTyped_(showTyped) {}

BOOL PskDialog::onInitDialog() {
  HWND d = hwnd();
  limitText(d, kEdit1, kPskChars);
  if (!fresh_) setEcho(d, kEdit1, u'*');
  setQuietly(d, kEdit1, showTyped_ ? b_.psk : fresh_ ? u"" : kKeyPlaceholder, quiet_);
  // The guard is armed only when the masked placeholder fills the field, which keeps OK disabled
  // until the placeholder is gone. A fresh or reshown entry arms nothing.
  guard_.reset(!showTyped_ && !fresh_);
  SendDlgItemMessageW(d, kEdit1, EM_SETSEL, 0, -1);
  SetFocus(item(kEdit1));
  EnableWindow(item(IDOK), FALSE);
  if (languageLoaded()) setTextFromId(d, kPskLabel, kStrPskLabel);
  relabelDialog(d, kStrPskCaption);
  return FALSE;  // the focus is set
}

void PskDialog::onCommand(int id, int code, HWND control) {
  if (id == kEdit1 && code == EN_CHANGE) {
    if (quiet_) return;
    b_.psk = zep::ui::dlgItemText(hwnd(), kEdit1);
    EnableWindow(item(IDOK), guard_.typed(b_.psk) ? TRUE : FALSE);
    return;
  }
  Dialog::onCommand(id, code, control);
}

void PskDialog::onOK() {
  // Enter reaches OK even while the button is disabled; the placeholder is never a key.
  if (!IsWindowEnabled(item(IDOK))) return;
  endDialog(IDOK);
}

std::optional<std::u16string> checkPsk(std::u16string_view psk) {
  // Sizes are UTF-16 units: 7 or 65 are refused, 8 to 63 pass as they are, and 64 pass only as
  // hex.
  if (psk.size() < 8 || psk.size() > 64) return u"Passphrase must be 8-63 chars";
  if (psk.size() == 64 && !allHexDigits(psk))
    return u"PSK must be hexadecimal chars only (0-9,a-f)";
  return std::nullopt;
}

void storePsk(std::u16string_view psk, ConfigRecord& rec) {
  const std::string text = narrow(psk);
  // SetPSK covers the WPA types; the WAPI key (type 15) is written the same way by hand.
  if (SetPSK(&rec, text.c_str()) == ZEPERR_SUCCESS) return;
  std::memset(rec.Save3, 0, sizeof rec.Save3);
  setSecretText(rec, secret::psk, text, kPskChars);
}

bool editPsk(HWND owner, ConfigRecord& edit, bool freshEntry) {
  DialogBuffers& b = sharedBuffers();
  b.psk = widen(secretText(edit, secret::psk));
  // False on the first run, so the placeholder or an empty field is shown; after a refusal each
  // run shows the refused text for correction.
  bool retry = false;
  for (;;) {
    PskDialog dialog(b, freshEntry, retry);
    if (dialog.doModal(owner) != IDOK) return false;
    if (auto refusal = checkPsk(b.psk)) {
      refuse(owner, refusal->c_str());
      retry = true;
      continue;
    }
    storePsk(b.psk, edit);
    return true;
  }
}

}  // namespace kav
