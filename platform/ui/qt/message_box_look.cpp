/*
 * Turns an MB_* type into a Qt icon, button ids in platform order, a default button and an Escape
 * button. kButtons is one table that both standardButton and buttonId scan in order.
 */
#include "platform/ui/qt/message_box_look.h"

#include <algorithm>
#include <utility>

#include "platform/ui/backend.h"

namespace zep::ui::qt {

namespace {

// Each id and each Qt button appears once among these seven pairs, so the two lookups are inverses
// over them.
constexpr std::pair<int, QMessageBox::StandardButton> kButtons[] = {
    {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
    {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
    {IDNO, QMessageBox::No},
};

}  // namespace

MessageBoxLook messageBoxLook(UINT type) {
  MessageBoxLook look;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      look.buttons = {IDOK, IDCANCEL};
      break;
    case MB_ABORTRETRYIGNORE:
      look.buttons = {IDABORT, IDRETRY, IDIGNORE};
      break;
    case MB_YESNOCANCEL:
      look.buttons = {IDYES, IDNO, IDCANCEL};
      break;
    case MB_YESNO:
      look.buttons = {IDYES, IDNO};
      break;
    case MB_RETRYCANCEL:
      look.buttons = {IDRETRY, IDCANCEL};
      break;
    default:
      look.buttons = {IDOK};
      break;
  }
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      look.icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      look.icon = QMessageBox::Question;
      break;
    case MB_ICONEXCLAMATION:
      look.icon = QMessageBox::Warning;
      break;
    case MB_ICONASTERISK:
      look.icon = QMessageBox::Information;
      break;
    default:
      look.icon = QMessageBox::NoIcon;
      break;
  }
  look.defaultButton = defaultMessageBoxResult(type);
  const auto has = [&](int id) {
    return std::find(look.buttons.begin(), look.buttons.end(), id) != look.buttons.end();
  };
  // Escape gives Cancel when there is a Cancel button, or OK when OK is the only button. Otherwise
  // it gives 0, so Yes/No and Abort/Retry/Ignore cannot be escaped.
  look.escapeButton = has(IDCANCEL) ? IDCANCEL : look.buttons.size() == 1 ? IDOK : 0;
  return look;
}

QMessageBox::StandardButton standardButton(int id) {
  for (const auto& [i, b] : kButtons)
    if (i == id) return b;
  return QMessageBox::NoButton;
}

int buttonId(QMessageBox::StandardButton button) {
  for (const auto& [i, b] : kButtons)
    if (b == button) return i;
  return 0;
}

}  // namespace zep::ui::qt
