// The Main page: the active profile and its switch, the status line, radio type, regulatory
// domain, driver and utility versions, the radio switch, admin login and logout, the auto-profile
// switch, and the About, Import/Export and Auto-Profile dialogs.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/property_sheet.h"

namespace kav {

class KavApp;

// Control ids of the page (the same in its three layouts).
namespace main_ids {
inline constexpr int kProfileSelector = 1087;
inline constexpr int kStatusLine = 1081;
inline constexpr int kRadioType = 1104;
inline constexpr int kRegDomain = 1043;
inline constexpr int kDriverVersion = 1045;
inline constexpr int kUtilityVersionField = 1046;
inline constexpr int kAdminButton = 1040;
inline constexpr int kRadioButton = 1039;
inline constexpr int kImportExport = 1031;
inline constexpr int kAbout = 1020;
inline constexpr int kAutoOn = 1150;
inline constexpr int kAutoOff = 1151;
inline constexpr int kAutoList = 1037;
inline constexpr int kActiveProfileLabel = 1047;
inline constexpr int kRegDomainLabel = 1124;
inline constexpr int kAutoProfileLabel = 1149;
}  // namespace main_ids

inline constexpr int kAutoProfileTemplate = 173;
inline constexpr int kImportExportTemplate = 176;

// The text of the driver version field: "v%1d.%02d.%02d" of the version's high 16 bits, bits 8 to
// 15 and bits 0 to 7; "--" for 0.
std::u16string driverVersionText(uint32_t version);

class MainPage : public zep::ui::PropertyPage {
 public:
  MainPage(KavApp& app, int templateId, std::u16string caption);

  // The timer's refresh (also the end of activation). Nothing while a refresh runs.
  void refresh();

  // The dialogs this page opens that belong to other parts of the program: each runs modally
  // and returns its EndDialog result. The Auto-Profile dialog edits the membership mask it gets.
  // By default they run the dialogs' templates (a missing template ends at once with -1).
  std::function<INT_PTR(HWND owner)> runImportExport;
  std::function<INT_PTR(HWND owner, uint32_t& pending)> runAutoProfileList;

 protected:
  BOOL onInitDialog() override;
  void onSetActive() override;
  void onCommand(int id, int code, HWND control) override;

 private:
  void fillSelector(bool atInit);
  void activate();
  void switchProfile();
  void switchRadio();
  void adminLoginLogout();
  void updateAdminControls();
  void updateAutoProfileControls();
  void autoProfileOn();
  void autoProfileOff();
  void autoProfileList();
  void storeAutoProfile(uint32_t value);
  void deregisterTrayService();
  void showStatusLine(uint32_t cardState, uint32_t eapType, bool authenticated);
  void showRegDomain(uint32_t cardState);
  void showRadioType(uint32_t cardState, uint32_t radioType);

  KavApp& app_;
  bool switching_ = false;
  bool refreshing_ = false;
  int rememberedIndex_ = -1;
  uint32_t pendingAutoProfile_ = 0;
};

}  // namespace kav
