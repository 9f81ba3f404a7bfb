// Small pieces the key, credential and certificate dialogs share: the placeholders that stand for
// a stored secret, the refusal box, and setting a control's text without taking it for typing.
#pragma once

#include <string>
#include <string_view>

#include "kav/dialog_ids.h"
#include "kav/kav_app.h"
#include "kav/kav_ui.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace kav {

// What a key field shows instead of a stored key or PSK, and a password field instead of a
// stored password.
inline constexpr char16_t kKeyPlaceholder[] = u"*******";
inline constexpr char16_t kPasswordPlaceholder[] = u"******";

inline bool holdsStar(std::u16string_view text) {
  return text.find(u'*') != std::u16string_view::npos;
}

// Whether a secret field still holds (part of) its placeholder. While any of the placeholder's
// stars is left, the text is not a new secret: the stored one is kept. Once the user has removed
// them all, the field holds what the user types, so a new secret may contain '*' itself.
class PlaceholderGuard {
 public:
  // The field now shows the placeholder (true) or a text of the user's (false: empty, or shown
  // again after a refusal).
  void reset(bool showsPlaceholder) { placeholder_ = showsPlaceholder; }
  // Takes the field's text after a change by the user; true when it is the user's own text.
  bool typed(std::u16string_view text) {
    if (placeholder_ && !holdsStar(text)) placeholder_ = false;
    return !placeholder_;
  }
  bool holdsPlaceholder() const { return placeholder_; }

 private:
  bool placeholder_ = false;
};

// A refusal: `text` with the error icon, captioned like every box of the utility.
inline void refuse(HWND owner, const char16_t* text) {
  MessageBoxW(owner, text, kSheetCaption, MB_OK | MB_ICONERROR);
}

// Sets a control's text while `quiet` is raised, so the EN_CHANGE it causes is not taken for the
// user's typing.
inline void setQuietly(HWND dialog, int id, std::u16string_view text, bool& quiet) {
  const bool was = quiet;
  quiet = true;
  SetDlgItemTextW(dialog, id, std::u16string(text).c_str());
  quiet = was;
}

// When a language library is loaded: the dialog's caption from string `caption` and its OK and
// Cancel buttons (those it has) from the string table. Otherwise the template's texts stay.
inline void relabelDialog(HWND dialog, UINT caption) {
  if (!languageLoaded()) return;
  SetWindowTextW(dialog, loadString(caption).c_str());
  if (GetDlgItem(dialog, IDOK)) setTextFromId(dialog, IDOK, dlg::kStrOk);
  if (GetDlgItem(dialog, IDCANCEL)) setTextFromId(dialog, IDCANCEL, dlg::kStrCancel);
}

inline void limitText(HWND dialog, int id, unsigned chars) {
  SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, chars, 0);
}

inline void setEcho(HWND dialog, int id, char16_t echo) {
  SendDlgItemMessageW(dialog, id, EM_SETPASSWORDCHAR, echo, 0);
}

}  // namespace kav
