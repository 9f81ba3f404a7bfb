// (placeholder until the dialog is written: the Main page opens it by this class)
#pragma once

#include "platform/ui/dialog.h"

namespace kav {

class AdminPasswordDialog : public zep::ui::Dialog {
 public:
  AdminPasswordDialog() : Dialog(161) {}
};

}  // namespace kav
