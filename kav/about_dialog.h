// (placeholder until the dialog is written: the Main page opens it by this class)
#pragma once

#include "platform/ui/dialog.h"

namespace kav {

class AboutDialog : public zep::ui::Dialog {
 public:
  AboutDialog() : Dialog(171) {}
};

}  // namespace kav
