// How a message box of the platform's MB_* type looks in Qt: its icon, its buttons in the
// platform's order, the default one and the one Escape presses.
#pragma once

#include <QMessageBox>

#include <vector>

#include "platform/ui/ui_types.h"

namespace zep::ui::qt {

struct MessageBoxLook {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<int> buttons;  // IDOK, IDCANCEL, ... in the order the type names them
  int defaultButton = IDOK;  // what defaultMessageBoxResult gives for the type
  int escapeButton = 0;      // 0: Escape does nothing (Yes/No, Abort/Retry/Ignore)
};

// The look of `type` (MB_TYPEMASK buttons, MB_ICONMASK icon, MB_DEFMASK default). An unknown
// button set shows OK; an unknown icon shows none.
MessageBoxLook messageBoxLook(UINT type);

// The Qt button for a result id (IDOK -> Ok, ...); NoButton for an id no message box has.
QMessageBox::StandardButton standardButton(int id);
// The result id of a Qt button; 0 for a button that is none of the platform's.
int buttonId(QMessageBox::StandardButton button);

}  // namespace zep::ui::qt
