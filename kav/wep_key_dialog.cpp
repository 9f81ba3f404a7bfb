/*
 * Moves four WEP keys and the transmit-key choice between a profile record and the shared dialog
 * buffers, and runs the dialog that edits them. editWepKeys calls loadWepBuffers once, then
 * repeats the dialog and checkWepBuffers until the buffers pass or the user cancels; only after
 * that does storeWepBuffers write the record. Each record entry holds a length code in byte 0 (1
 * for 5 key bytes, 2 for 13), the transmit flag in bit 0 of byte 1, and the key bytes from byte 4.
 * A separate byte holds one typed-as-characters bit per key. The dialog's OK turns 5 or 13 typed
 * characters into hex, so checking and storing only see hex text.
 */
#include "kav/wep_key_dialog.h"

#include <cstdio>
#include <cstring>

#include "kav/dialog_ids.h"
#include "kav/dialog_support.h"
#include "kav/kav_ui.h"

namespace kav {
namespace {

using namespace dlg;

// Index i of each array belongs to key i + 1.
constexpr int kKeyFields[4] = {kEdit1, kEdit2, kEdit3, kEdit4};
constexpr int kTxButtons[4] = {kTx1, kTx2, kTx3, kTx4};
// Fits the longest accepted form, a 26-digit hex key.
constexpr unsigned kKeyChars = 26;

constexpr char16_t kHexOnly[] = u"Hex digits are '0123456789abcdef' only";
constexpr char16_t kKeyLengths[] =
    u"Hex keys are 10 or 26 digits.\nASCII keys are 5 or 13 characters.";

// The four entries sit kWepKeyEntrySize bytes apart, and i runs from 0 to 3.
uint8_t* entryOf(ConfigRecord& rec, int i) {
  return SecretBytes(&rec, secret::wepKeys) + i * secret::kWepKeyEntrySize;
}
const uint8_t* entryOf(const ConfigRecord& rec, int i) {
  return SecretBytes(&rec, secret::wepKeys) + i * secret::kWepKeyEntrySize;
}

// The number of key bytes a length code stands for; 0 for none or an unknown code.
size_t keyBytes(uint8_t code) { return code == 1 ? 5 : code == 2 ? 13 : 0; }

// Returns -1 for anything else. storeWepBuffers only passes digits that checkWepBuffers has
// already accepted.
int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Takes a 1-based key; a value outside 1..4 leaves every button unchecked.
void checkTransmit(HWND dialog, int key) {
  for (int i = 0; i < 4; ++i) checkControl(dialog, kTxButtons[i], i + 1 == key);
}

}  // namespace

WepKeyDialog::WepKeyDialog(DialogBuffers& buffers, bool freshEntry)
    : Dialog(kWepKeyTemplate), b_(buffers), fresh_(freshEntry) {}

BOOL WepKeyDialog::onInitDialog() {
  HWND d = hwnd();
  bool quiet = false;
  for (int i = 0; i < 4; ++i) {
    limitText(d, kKeyFields[i], kKeyChars);
    if (!fresh_) setEcho(d, kKeyFields[i], u'*');
    // After a refusal, the field shows what was typed in the earlier run rather than the
    // placeholder again.
    if (b_.wepChanged[i])
      setQuietly(d, kKeyFields[i], b_.wepEntered[i], quiet);
    else
      setQuietly(d, kKeyFields[i], fresh_ ? u"" : kKeyPlaceholder, quiet);
    // The guard is armed only where the field starts with the placeholder.
    guards_[i].reset(!b_.wepChanged[i] && !fresh_);
  }
  // loadWepBuffers gives 0 when no entry carries the transmit flag, so the dialog starts with key
  // 1 checked.
  if (b_.transmitKey < 1 || b_.transmitKey > 4) b_.transmitKey = 1;
  checkTransmit(d, b_.transmitKey);
  if (languageLoaded()) {
    setTextFromId(d, kTxKeyLabel, kStrTxKeyLabel);
    setTextFromId(d, kWepKeysLabel, kStrWepKeysLabel);
  }
  relabelDialog(d, kStrWepKeysCaption);
  return TRUE;
}

void WepKeyDialog::onCommand(int id, int code, HWND control) {
  for (int i = 0; i < 4; ++i) {
    if (id == kKeyFields[i] && code == EN_CHANGE) {
      guards_[i].typed(zep::ui::dlgItemText(hwnd(), id));
      return;
    }
    // The choice goes into the buffers at once, so it survives a Cancel.
    if (id == kTxButtons[i] && code == BN_CLICKED) {
      b_.transmitKey = i + 1;
      checkTransmit(hwnd(), b_.transmitKey);
      return;
    }
  }
  Dialog::onCommand(id, code, control);
}

void WepKeyDialog::onOK() {
  for (int i = 0; i < 4; ++i) {
    const std::u16string text = zep::ui::dlgItemText(hwnd(), kKeyFields[i]);
    // An untouched placeholder keeps the stored key; an edited field, even an emptied one, counts
    // as changed.
    if (guards_[i].holdsPlaceholder()) {
      b_.wepChanged[i] = false;  // the placeholder keeps the stored key
      continue;
    }
    b_.wepChanged[i] = true;
    b_.wepEntered[i] = text;
    // The length decides the form. For example, 13 characters become 26 hex digits and are stored
    // with length code 2. Any other length is kept as typed and judged later by checkWepBuffers.
    if (text.size() == 5 || text.size() == 13) {
      // Characters: each one's 8-bit code as two upper-case hex digits.
      std::u16string hex;
      for (char c : narrow(text)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
        hex += widen(two);
      }
      b_.wepKeys[i] = hex;
      b_.wepTypedAsText[i] = true;
    } else {
      b_.wepKeys[i] = text;
      b_.wepTypedAsText[i] = false;
    }
  }
  endDialog(IDOK);
}

void loadWepBuffers(DialogBuffers& b, const ConfigRecord& rec) {
  // Bit i of this byte belongs to key i + 1.
  const uint8_t typed = *SecretBytes(&rec, secret::wepTyped);
  b.transmitKey = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = entryOf(rec, i);
    b.wepKeys[i] = widen(toHex(e + 4, keyBytes(e[0])));
    b.wepTypedAsText[i] = (typed >> i) & 1;
    b.wepChanged[i] = false;
    b.wepEntered[i].clear();
    // The first flagged entry wins; without one the result stays 0.
    if (b.transmitKey == 0 && (e[1] & 1)) b.transmitKey = i + 1;
  }
}

std::optional<std::u16string> checkWepBuffers(const DialogBuffers& b, const ConfigRecord& rec) {
  for (int i = 0; i < 4; ++i) {
    if (!b.wepChanged[i]) continue;
    const std::u16string& key = b.wepKeys[i];
    // An emptied changed key is allowed and clears the entry when stored.
    if (key.empty()) continue;  // removes the key
    if (key.size() != 10 && key.size() != 26) return kKeyLengths;
    if (!allHexDigits(key)) return kHexOnly;
  }
  const int t = b.transmitKey;
  // For example, with transmitKey 3, wepChanged[2] false and a stored length code 0 in entry 2,
  // holdsKey is false and the call refuses.
  const bool holdsKey =
      t >= 1 && t <= 4 &&
      (b.wepChanged[t - 1] ? !b.wepKeys[t - 1].empty() : keyBytes(entryOf(rec, t - 1)[0]) != 0);
  if (!holdsKey) return loadOwnString(kStrInvalidTxKey);
  return std::nullopt;
}

void storeWepBuffers(const DialogBuffers& b, ConfigRecord& rec) {
  uint8_t& typed = *SecretBytes(&rec, secret::wepTyped);
  for (int i = 0; i < 4; ++i) {
    uint8_t* e = entryOf(rec, i);
    if (b.wepChanged[i]) {
      const uint8_t bit = static_cast<uint8_t>(1u << i);
      typed = b.wepTypedAsText[i] ? (typed | bit) : (typed & ~bit);
      const std::u16string& key = b.wepKeys[i];
      // Zeroing first means an empty key leaves length code 0 and no key bytes.
      std::memset(e, 0, secret::kWepKeyEntrySize);
      if (key.size() == 10 || key.size() == 26) {
        e[0] = key.size() == 10 ? 1 : 2;
        for (size_t k = 0; k < key.size() / 2; ++k)
          e[4 + k] = static_cast<uint8_t>(hexValue(key[2 * k]) << 4 | hexValue(key[2 * k + 1]));
      }
    }
    // Rewritten for every entry, changed or not, so exactly the transmit key carries the flag when
    // transmitKey is 1..4.
    e[1] = (i + 1 == b.transmitKey) ? 1 : 0;
  }
  SetSecretWord(&rec, secret::save4Flag, 0);
  SetSecretWord(&rec, secret::save4Mark, 0);
}

// The buffers are loaded once, outside the loop, so text typed before a refusal reappears in the
// next run of the dialog.
bool editWepKeys(HWND owner, ConfigRecord& edit, bool freshEntry) {
  DialogBuffers& b = sharedBuffers();
  loadWepBuffers(b, edit);
  for (;;) {
    WepKeyDialog dialog(b, freshEntry);
    if (dialog.doModal(owner) != IDOK) return false;
    if (auto refusal = checkWepBuffers(b, edit)) {
      refuse(owner, refusal->c_str());
      continue;
    }
    storeWepBuffers(b, edit);
    return true;
  }
}

}  // namespace kav
