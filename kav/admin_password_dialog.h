// The admin password dialog (template 161) of the Main page's Admin Login.
#pragma once

#include "configlib/config_records.h"
#include "kav/dialog_buffers.h"
#include "platform/ui/dialog.h"

namespace kav {

class AdminPasswordDialog : public zep::ui::Dialog {
 public:
  // Ends with IDOK only when the typed entry equals adminPWD of the global settings read as the
  // dialog opens (both cut at 32 characters, byte for byte, case-sensitive); a wrong entry shows
  // "Incorrect Entry!" with the error icon and the dialog stays open. Cancel ends with IDCANCEL.
  // The entry is kept in buffers.adminEntry (cleared on opening).
  explicit AdminPasswordDialog(DialogBuffers& buffers = sharedBuffers());

 protected:
  BOOL onInitDialog() override;
  void onCommand(int id, int code, HWND control) override;
  void onOK() override;

 private:
  DialogBuffers& b_;
  GlobalSettings fresh_{};
  bool quiet_ = false;
};

}  // namespace kav
