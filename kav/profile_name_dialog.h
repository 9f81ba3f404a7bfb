// The profile name dialog (template 145) of the Profile page's New and Rename.
#pragma once

#include <string>

#include "kav/dialog_buffers.h"
#include "platform/ui/dialog.h"

namespace kav {

class ProfileNameDialog : public zep::ui::Dialog {
 public:
  // Types a name into buffers.profileName (narrowed, at most 32 characters), which starts empty.
  // OK and Cancel close the dialog; the Profile page checks the name.
  explicit ProfileNameDialog(DialogBuffers& buffers = sharedBuffers());

  // The name as typed so far (after OK: the typed name).
  const std::string& name() const { return b_.profileName; }

 protected:
  BOOL onInitDialog() override;
  void onCommand(int id, int code, HWND control) override;

 private:
  DialogBuffers& b_;
  bool quiet_ = false;
};

}  // namespace kav
