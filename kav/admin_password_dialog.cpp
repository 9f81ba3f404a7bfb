/*
 * Checks the admin password. Each opening rereads the global settings into fresh_ and clears the
 * shared entry; typing copies the edit text into that entry; OK compares it with the stored admin
 * password.
 */
#include "kav/admin_password_dialog.h"

#include <cstring>

#include "configlib/config_store.h"
#include "kav/dialog_ids.h"
#include "kav/dialog_support.h"
#include "kav/kav_ui.h"

namespace kav {
namespace {

using namespace dlg;

constexpr size_t kPasswordChars = 32;

}  // namespace

AdminPasswordDialog::AdminPasswordDialog(DialogBuffers& buffers)
    : Dialog(kAdminPasswordTemplate), b_(buffers) {}

BOOL AdminPasswordDialog::onInitDialog() {
  HWND d = hwnd();
  fresh_ = {};
  GetGlobalSettings(&fresh_);
  b_.adminEntry.clear();
  setQuietly(d, kAdminPassword, u"", quiet_);
  limitText(d, kAdminPassword, kPasswordChars);
  setEcho(d, kAdminPassword, u'*');
  if (languageLoaded()) setTextFromId(d, kAdminPasswordLabel, kStrAdminPasswordLabel);
  relabelDialog(d, kStrAdminPasswordCaption);
  SetFocus(item(kAdminPassword));
  // FALSE because focus was already put on the password box.
  return FALSE;
}

void AdminPasswordDialog::onCommand(int id, int code, HWND control) {
  if (id == kAdminPassword && code == EN_CHANGE) {
    if (!quiet_) b_.adminEntry = narrow(zep::ui::dlgItemText(hwnd(), kAdminPassword));
    return;
  }
  Dialog::onCommand(id, code, control);
}

void AdminPasswordDialog::onOK() {
  // Both sides are cut at 32 characters, so a 40-character entry whose first 32 match the stored
  // password is accepted.
  const std::string stored = GetAdminPassword(&fresh_).substr(0, kPasswordChars);
  const std::string entry = b_.adminEntry.substr(0, kPasswordChars);
  if (entry != stored) {
    messageBoxById(hwnd(), kStrIncorrectEntry, MB_OK | MB_ICONERROR);
    return;
  }
  endDialog(IDOK);
}

}  // namespace kav
