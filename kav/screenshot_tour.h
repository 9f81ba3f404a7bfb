// A walk through the utility's windows for pictures: every page of the sheet, then the dialogs
// the Main page opens, each handed to a camera and closed again. The window backend calls
// onModalShown for each modal window once it is on screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace kav {

class ScreenshotTour {
 public:
  // Takes a picture of a top-level window under a file name without extension ("page-1-main");
  // false when the picture could not be written.
  using Camera = std::function<bool(HWND window, const std::string& name)>;

  explicit ScreenshotTour(Camera camera) : camera_(std::move(camera)) {}

  // The sheet: shows each page in turn and takes it, opens About and (when offered) the admin
  // password dialog from the Main page, then the key, PSK, credentials, certificate chooser and
  // profile name dialogs, and closes the sheet. Any other dialog is taken and cancelled.
  void onModalShown(HWND dialog);

  // Names of the pictures taken, in order, and of those that failed.
  const std::vector<std::string>& taken() const { return taken_; }
  const std::vector<std::string>& failed() const { return failed_; }

 private:
  void shoot(HWND window, const std::string& name);
  void tourSheet(HWND sheet);

  Camera camera_;
  std::vector<std::string> taken_;
  std::vector<std::string> failed_;
};

// The file name of a dialog's picture by its template ("about", "admin-password", ...);
// "dialog-<id>" for one without a name.
std::string dialogPictureName(int templateId);

}  // namespace kav
