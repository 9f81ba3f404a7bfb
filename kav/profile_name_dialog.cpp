/*
 * Runs the profile name dialog. Each change to the edit field is narrowed and copied into the
 * shared buffers' profileName, so name() reads the typed text after the dialog closes.
 */
#include "kav/profile_name_dialog.h"

#include "kav/dialog_ids.h"
#include "kav/dialog_support.h"
#include "kav/kav_ui.h"

namespace kav {

using namespace dlg;

ProfileNameDialog::ProfileNameDialog(DialogBuffers& buffers)
    : Dialog(kProfileNameTemplate), b_(buffers) {}

BOOL ProfileNameDialog::onInitDialog() {
  HWND d = hwnd();
  // Cleared on every opening, so a dialog closed without typing leaves an empty name.
  b_.profileName.clear();
  limitText(d, kEdit1, kConfigNameSize - 1);
  setQuietly(d, kEdit1, u"", quiet_);
  if (languageLoaded()) setTextFromId(d, kProfileNameLabel, kStrProfileNameLabel);
  relabelDialog(d, kStrProfileNameCaption);
  return TRUE;
}

void ProfileNameDialog::onCommand(int id, int code, HWND control) {
  if (id == kEdit1 && code == EN_CHANGE) {
    if (!quiet_) b_.profileName = narrow(zep::ui::dlgItemText(hwnd(), kEdit1));
    return;
  }
  Dialog::onCommand(id, code, control);
}

}  // namespace kav
