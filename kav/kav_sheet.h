// The client utility's sheet: five pages in the layout the screen calls for, the 1500 ms status
// refresh, the Enter key swallowed on buttons, and the closing sequence that waits for the ping
// worker.
#pragma once

#include <memory>

#include "kav/kav_pages.h"
#include "kav/main_page.h"
#include "platform/ui/property_sheet.h"

namespace kav {

inline constexpr UINT_PTR kRefreshTimer = 1;
inline constexpr UINT kRefreshPeriodMs = 1500;

// The pages and the screen they were laid out for. A base of the sheet, so the pages outlive the
// sheet's own teardown (which still tells them the sheet is gone).
struct KavSheetPages {
  KavSheetPages(KavApp& app, int screenWidth, int screenHeight);
  int screenWidth_;
  int screenHeight_;
  int layout_;
  std::unique_ptr<MainPage> main_;
  std::unique_ptr<ProfilePage> profile_;
  std::unique_ptr<StatusPage> status_;
  std::unique_ptr<DiagsPage> diags_;
  std::unique_ptr<GlobalPage> global_;
};

class KavSheet : private KavSheetPages, public zep::ui::PropertySheet {
 public:
  // Builds the five pages (not yet their windows) for the current screen size.
  explicit KavSheet(KavApp& app);
  ~KavSheet() override;

  int layout() const { return layout_; }
  MainPage& mainPage() { return *main_; }
  ProfilePage& profilePage() { return *profile_; }
  StatusPage& statusPage() { return *status_; }
  DiagsPage& diagsPage() { return *diags_; }
  GlobalPage& globalPage() { return *global_; }

  // One tick of the refresh timer (the timer calls it; tests may too).
  void onRefreshTimer();

 protected:
  void onInitialize() override;
  INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool preTranslateMessage(MSG& msg) override;

 private:
  KavApp& app_;
};

}  // namespace kav
