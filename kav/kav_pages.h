// The pages of the sheet other than Main. Each shows its template in the sheet's layout; the
// behaviour of the Profile, Status, Diags and Global pages is built on these classes.
#pragma once

#include <atomic>

#include "platform/ui/property_sheet.h"

namespace kav {

class KavApp;

// Posted to the Status page by the sheet's timer while it is the active page.
inline constexpr UINT WM_KAV_REFRESH = 0x8000 + 1;  // WM_APP + 1

class ProfilePage : public zep::ui::PropertyPage {
 public:
  ProfilePage(KavApp& app, int templateId, std::u16string caption)
      : PropertyPage(templateId, std::move(caption)), app_(app) {}

 protected:
  KavApp& app_;
};

class StatusPage : public zep::ui::PropertyPage {
 public:
  StatusPage(KavApp& app, int templateId, std::u16string caption)
      : PropertyPage(templateId, std::move(caption)), app_(app) {}
  // Refreshes reaching the page through WM_KAV_REFRESH.
  int refreshCount() const { return refreshes_; }

 protected:
  INT_PTR onMessage(UINT message, WPARAM, LPARAM) override;
  KavApp& app_;
  int refreshes_ = 0;
};

class DiagsPage : public zep::ui::PropertyPage {
 public:
  DiagsPage(KavApp& app, int templateId, std::u16string caption)
      : PropertyPage(templateId, std::move(caption)), app_(app) {}
  // Stops a running ping test; nothing when none runs.
  void StopPing() { pingStop_ = true; }
  // True while the ping worker still runs.
  bool pingRunning() const { return pingRunning_; }
  // The timer's refresh while the page is active.
  void refresh() {}

 protected:
  KavApp& app_;
  std::atomic<bool> pingStop_{false};
  std::atomic<bool> pingRunning_{false};
};

class GlobalPage : public zep::ui::PropertyPage {
 public:
  GlobalPage(KavApp& app, int templateId, std::u16string caption)
      : PropertyPage(templateId, std::move(caption)), app_(app) {}

 protected:
  KavApp& app_;
};

}  // namespace kav
