#include "kav/screenshot_tour.h"

#include <cctype>

#include "kav/cert_chooser_dialog.h"
#include "kav/credentials_dialog.h"
#include "kav/kav_app.h"
#include "kav/main_page.h"
#include "kav/profile_name_dialog.h"
#include "kav/psk_dialog.h"
#include "kav/wep_key_dialog.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

// The page the sheet shows now: its visible child dialog.
HWND visiblePage(HWND sheet) {
  for (HWND w : zep::ui::allWindows()) {
    if (zep::ui::dialogTemplateOf(w) && GetParent(w) == sheet && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

std::string lowerAscii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80 && std::isalnum(static_cast<unsigned char>(c))) {
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

}  // namespace

std::string dialogPictureName(int templateId) {
  switch (templateId) {
    case 145:
      return "profile-name";
    case 146:
      return "wep-keys";
    case 147:
      return "psk";
    case 148:
      return "credentials";
    case 161:
      return "admin-password";
    case 171:
      return "about";
    case 174:
      return "certificate-chooser";
    default:
      return "dialog-" + std::to_string(templateId);
  }
}

void ScreenshotTour::shoot(HWND window, const std::string& name) {
  (camera_(window, name) ? taken_ : failed_).push_back(name);
}

void ScreenshotTour::onModalShown(HWND dialog) {
  if (!IsWindow(dialog)) return;
  const int templateId = zep::ui::dialogTemplateOf(dialog);
  if (templateId == zep::ui::kSheetTemplate) {
    tourSheet(dialog);
    return;
  }
  shoot(dialog, dialogPictureName(templateId));
  EndDialog(dialog, IDCANCEL);
}

void ScreenshotTour::tourSheet(HWND sheet) {
  HWND tabs = GetDlgItem(sheet, zep::ui::kSheetTabId);
  const int pages = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < pages; ++i) {
    if (!zep::ui::userSelectTab(tabs, i)) continue;
    HWND page = visiblePage(sheet);
    const std::string caption = page ? lowerAscii(zep::ui::windowText(page)) : std::string();
    shoot(sheet, "page-" + std::to_string(i + 1) + (caption.empty() ? "" : "-" + caption));
  }
  // The dialogs of the Main page; each comes back here through onModalShown and is cancelled.
  if (zep::ui::userSelectTab(tabs, 0)) {
    if (HWND main = visiblePage(sheet)) {
      zep::ui::userClick(main, main_ids::kAbout);
      // In admin mode the button logs out instead of asking: leave it alone then.
      if (KavApp::current() && !KavApp::current()->adminMode) {
        zep::ui::userClick(main, main_ids::kAdminButton);
      }
    }
  }
  // The key, credential, certificate and name dialogs the Profile page opens, on scratch buffers
  // so the tour changes nothing.
  DialogBuffers scratch;
  WepKeyDialog(scratch, false).doModal(sheet);
  PskDialog(scratch, false).doModal(sheet);
  CredentialsDialog(3, scratch, false).doModal(sheet);  // PEAP: every field of the dialog
  CertChooserDialog(1, scratch).doModal(sheet);
  ProfileNameDialog(scratch).doModal(sheet);
  zep::ui::userClose(sheet);
}

}  // namespace kav
