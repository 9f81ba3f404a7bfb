// The About dialog (template 171) of the Main page: build and library versions and the notices.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

namespace kav {

class AboutDialog : public zep::ui::Dialog {
 public:
  // Shows "Build Version: " and the BuildVersion text of HKLM\Software\Vantor (nothing when it is
  // missing), or with a language module "Version " and the utility's version; "SDK Version: " and
  // the library version (nothing when it cannot be read); the notice texts. OK closes it.
  AboutDialog();

 protected:
  BOOL onInitDialog() override;
};

// The library version as shown: eight hex digits with a point after each pair ("03.05.00.14").
std::u16string formatLibraryVersion(uint32_t version);

}  // namespace kav
