/*
 * Runs the Main page. On first show it labels the controls, fills the profile combo box from the
 * stored configurations and reads the shared status. Each activation and timer tick then re-syncs
 * the selected profile, the radio button text, the status line, the regulatory domain and the
 * radio type from KavApp's status and global values. Commands switch the active configuration,
 * turn the radio on or off through a companion or the driver call, log the admin in or out, and
 * change the auto-profile mask, whose bit 0 is the on switch and which needs a higher bit set
 * before it can be turned on. refreshing_ and switching_ keep a refresh or a radio switch from
 * re-entering.
 */
#include "kav/main_page.h"

#include <cstdio>
#include <cstring>

#include "configlib/companions.h"
#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "configlib/error_codes.h"
#include "kav/about_dialog.h"
#include "kav/admin_password_dialog.h"
#include "kav/kav_app.h"
#include "kav/kav_sheet.h"
#include "kav/kav_ui.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/stream_device.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

using namespace main_ids;

constexpr char kThirdPartyName[] = "ThirdPartyConfig";
// The 1.5 s wait used when a radio companion launch returns 0.
constexpr DWORD kRadioWaitMs = 1500;

// String ids of the page.
enum : UINT {
  kStrDashes = 258,
  kStrRegFcc = 270,
  kStrRegUnknown = 274,
  kStrRegKcc = 275,
  kStrPowerCycle = 533,
  kStrAutoSaveError = 534,
  kStrNoAutoMembers = 535,
  kStrNotZep = 769,
  kStrDown = 770,
  kStrExternallyDisabled = 771,
  kStrNotAssociated = 772,
  kStrDisabled = 773,
  kStrAssociated = 774,
  kStrRadioUnknown = 781,
  kStrRadioBg = 782,
  kStrRadioAbg = 783,
  kStrRadioNonVantor = 784,
  kStrAdminLogin = 785,
  kStrAdminLogout = 786,
  kStrDisableRadio = 789,
  kStrEnableRadio = 790,
  kStrFccTest = 805,
  kStrRadioAbgn = 806,
  kStrPeapTls = 807,
  kStrRadioDisabled = 808,
  kStrError = 809,
  kStrUnknownError = 810,
  kStrRadioBgn = 811,
};

// Authenticated texts by EAP type 1..6 (7 has its own id).
constexpr UINT kAuthenticatedTexts[] = {775, 776, 777, 778, 779, 780};

// The first status line, before the timer's refresh takes over.
const char16_t* initialStatusText(uint32_t cardState) {
  // States 4, 6 and above return null, so onInitDialog leaves the status line as it was.
  switch (cardState) {
    case 0:
      return u"Card Not Inserted";
    case 1:
      return u"Card Not Associated";
    case 2:
      return u"Card Associated";
    case 3:
      return u"Card Authenticated";
    case 5:
      return u"Card Not ZEP";
    default:
      return nullptr;
  }
}

UINT radioTypeText(uint32_t radioType) {
  // Values 0..3 and 256..259 map pairwise to the same texts; for example, 1 and 257 both give
  // kStrRadioAbg.
  switch (radioType) {
    case 0:
    case 256:
      return kStrRadioBg;
    case 1:
    case 257:
      return kStrRadioAbg;
    case 2:
    case 258:
      return kStrRadioBgn;
    case 3:
    case 259:
      return kStrRadioAbgn;
    case 100:
    case 101:
      return kStrRadioNonVantor;
    default:
      return kStrRadioUnknown;
  }
}

UINT regDomainText(int code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
      // Codes 0..3 pick consecutive ids from kStrRegFcc, so code 2 gives 272.
      return kStrRegFcc + static_cast<UINT>(code);
    case 4:
      return kStrRegKcc;
    default:
      return kStrRegUnknown;
  }
}

bool globalValueSet(const char* name) {
  uint32_t value = 0;
  // An unreadable value counts as unset, the same as 0.
  return readGlobalDword(name, &value) && value != 0;
}

INT_PTR runTemplate(HWND owner, int templateId) {
  return zep::ui::runModalDialog(nullptr, templateId, owner, {});
}

}  // namespace

std::u16string driverVersionText(uint32_t version) {
  // Example: 0x010203 gives v1.02.03. %1d is only a minimum width, so a high part of 12 still
  // prints whole as v12.
  if (version == 0) return u"--";
  char text[32];
  std::snprintf(text, sizeof text, "v%1d.%02d.%02d", static_cast<int>(version >> 16),
                static_cast<int>((version >> 8) & 0xFF), static_cast<int>(version & 0xFF));
  return widen(text);
}

MainPage::MainPage(KavApp& app, int templateId, std::u16string caption)
    : PropertyPage(templateId, std::move(caption)), app_(app) {
  // These are the default runners; the Auto-Profile one never touches the mask it is given, so
  // with it autoProfileList stores nothing.
  runImportExport = [](HWND owner) { return runTemplate(owner, kImportExportTemplate); };
  runAutoProfileList = [](HWND owner, uint32_t&) {
    return runTemplate(owner, kAutoProfileTemplate);
  };
}

BOOL MainPage::onInitDialog() {
  HWND page = hwnd();
  // A nonzero kavRemoveDisableButton hides the radio button, and nothing later on the page shows
  // it again.
  if (globalValueSet("kavRemoveDisableButton")) showControl(page, kRadioButton, false, false);

  if (languageLoaded()) {
    setTextFromId(page, kActiveProfileLabel, 788);
    setTextFromId(page, kAbout, 787);
    setTextFromId(page, kRadioButton, kStrDisableRadio);
    // Controls 1122..1126 take strings 791..795 in order.
    for (int i = 0; i < 5; ++i) setTextFromId(page, 1122 + i, 791 + static_cast<UINT>(i));
    setTextFromId(page, kImportExport, 796);
    setTextFromId(page, kAutoList, 797);
    setTextFromId(page, kAutoProfileLabel, 798);
    setTextFromId(page, kAutoOn, 799);
    setTextFromId(page, kAutoOff, 800);
    setTextFromId(page, kAdminButton, kStrAdminLogin);
    setTextFromId(page, kStatusLine, kStrDown);
  }

  SetDlgItemTextW(page, kUtilityVersionField, (u"v" + app_.utilityVersion).c_str());
  showControl(page, kDriverVersion, true, true);
  SetDlgItemTextW(page, kRegDomain, u" ");
  // The domain stays blank with its label hidden until showRegDomain shows the label on the first
  // refresh.
  ShowWindow(GetDlgItem(page, kRegDomainLabel), SW_HIDE);

  // A nonzero AdminOverride removes the admin button; otherwise its text follows the current admin
  // mode.
  if (app_.settings.AdminOverride != 0) {
    showControl(page, kAdminButton, false, false);
  } else {
    EnableWindow(GetDlgItem(page, kAdminButton), TRUE);
    setTextFromId(page, kAdminButton, app_.adminMode ? kStrAdminLogout : kStrAdminLogin);
  }
  // Import/Export is offered only when admin files are allowed and the admin is logged in;
  // updateAdminControls keeps it in step later.
  const bool offerFiles = app_.settings.adminFiles != 0 && app_.adminMode;
  showControl(page, kImportExport, offerFiles, offerFiles);
  setTextFromId(page, kRadioButton,
                app_.settings.RadioState != 0 ? kStrDisableRadio : kStrEnableRadio);

  // With atInit true, fillSelector also loads the third-party settings, using
  // setThirdPartyFallback when the read fails.
  fillSelector(true);

  // The first read also fills the shared status, so the refresh that follows at once (when the
  // page becomes active, before the sheet's own first read) shows this state, not an empty one.
  app_.readStatus();
  if (const char16_t* text = initialStatusText(app_.status.cardState)) {
    SetDlgItemTextW(page, kStatusLine, text);
  }
  updateAutoProfileControls();
  return TRUE;
}

void MainPage::fillSelector(bool atInit) {
  // The table is cleared first, so a failed or skipped GetAllConfigs leaves zero profiles rather
  // than stale ones.
  app_.profiles = {};
  app_.profileCount = 0;
  if (!app_.thirdPartyOnly) {
    uint32_t count = 0;
    if (GetAllConfigs(app_.profiles.data(), &count) == ZEPERR_SUCCESS) {
      // The driver's count is clamped to the table size, so an oversized count never indexes past
      // profiles.
      app_.profileCount = std::min<uint32_t>(count, static_cast<uint32_t>(app_.profiles.size()));
    }
  }

  HWND selector = GetDlgItem(hwnd(), kProfileSelector);
  SendMessageW(selector, CB_RESETCONTENT, 0, 0);
  // The third-party entry is added first with item data 0; each stored profile's item data is its
  // table index plus one.
  SendMessageW(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ThirdPartyConfig"));
  SendMessageW(selector, CB_SETITEMDATA, 0, 0);
  for (uint32_t i = 0; i < app_.profileCount; ++i) {
    const auto& name = app_.profiles[i].ConfigName;
    // ConfigName may lack a terminator, so strnlen bounds the name by the field size.
    const std::u16string wide = widen(std::string_view(name, strnlen(name, sizeof name)));
    const LRESULT at =
        SendMessageW(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(selector, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
  }

  int index = 0;
  char name[33] = {};
  GetCurrentConfig(&index, name);
  // In third-party-only mode, any other active configuration is replaced by the third-party one,
  // and the selection is forced to 0.
  if (app_.thirdPartyOnly && index != 0) {
    index = 0;
    ActivateConfig(kThirdPartyName);
  }
  app_.activeIndex = index;
  rememberedIndex_ = index;
  SendMessageW(selector, CB_SETCURSEL, static_cast<WPARAM>(index), 0);

  if (atInit && GetThirdPartySettings(&app_.thirdParty) != ZEPERR_SUCCESS) {
    setThirdPartyFallback(app_.thirdParty);
  }
}

void MainPage::onSetActive() { activate(); }

void MainPage::activate() {
  // Showing Main stops any ping the Diags page started; when the page sits in another kind of
  // sheet, the cast yields null and this is skipped.
  if (auto* kavSheet = dynamic_cast<KavSheet*>(sheet())) kavSheet->diagsPage().StopPing();
  // In third-party-only mode the list built at init is kept, since it never holds stored profiles.
  if (!app_.thirdPartyOnly) fillSelector(false);
  refresh();
}

void MainPage::onCommand(int id, int code, HWND control) {
  switch (id) {
    case kProfileSelector:
      if (code == CBN_SELCHANGE) switchProfile();
      return;
    case kRadioButton:
      if (code == BN_CLICKED) switchRadio();
      return;
    case kAdminButton:
      if (code == BN_CLICKED) adminLoginLogout();
      return;
    case kAbout:
      if (code == BN_CLICKED) AboutDialog().doModal(hwnd());
      return;
    case kImportExport:
      if (code == BN_CLICKED) {
        runImportExport(hwnd());
        // After the dialog, the page is rebuilt from the stored configurations, as on activation.
        activate();
      }
      return;
    case kAutoList:
      if (code == BN_CLICKED) autoProfileList();
      return;
    case kAutoOn:
      if (code == BN_CLICKED) autoProfileOn();
      return;
    case kAutoOff:
      if (code == BN_CLICKED) autoProfileOff();
      return;
    default:
      PropertyPage::onCommand(id, code, control);
  }
}

void MainPage::switchProfile() {
  const int position =
      static_cast<int>(SendDlgItemMessageW(hwnd(), kProfileSelector, CB_GETCURSEL, 0, 0));
  // CB_ERR, meaning no selection, is ignored.
  if (position < 0) return;
  app_.activeIndex = position;
  rememberedIndex_ = position;
  int result = ZEPERR_SUCCESS;
  if (position > 0) {
    char name[33] = {};
    // Only positions within the loaded table copy a name; the copy stops one short of the 33-byte
    // buffer, so the name stays terminated.
    if (static_cast<uint32_t>(position) <= app_.profileCount) {
      std::memcpy(name, app_.profiles[position - 1].ConfigName, sizeof name - 1);
    }
    GetConfig(name, &app_.activeProfile);
    result = ActivateConfig(name);
  } else {
    GetThirdPartySettings(&app_.thirdParty);
    result = ActivateConfig(kThirdPartyName);
  }
  // When the driver reports that a power cycle is needed, a switch to third-party also stops the
  // tray service, and the user is told unless BeWireless is set.
  if (result == ZEPERR_POWERCYCLE_REQUIRED) {
    if (position == 0) deregisterTrayService();
    if (!globalValueSet("BeWireless")) {
      messageBoxById(hwnd(), kStrPowerCycle, MB_ICONINFORMATION);
    }
  }
  // Every switch ends by flushing all configurations, whatever ActivateConfig returned.
  FlushAllConfigs();
}

// Stops the tray-icon service while the outside supplicant takes over; nothing when its device
// cannot be opened.
void MainPage::deregisterTrayService() {
  HKEY services = nullptr;
  // The Services key serves only as a check: it is closed at once, and nothing more happens if it
  // fails to open.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Services", 0, 0, &services) != ERROR_SUCCESS) return;
  RegCloseKey(services);
  HANDLE device =
      CreateFileW(u"KAV0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return;
  // If deregistering through the device handle fails, the service handle for the same name is
  // tried.
  if (!DeregisterService(device)) {
    HANDLE service = GetServiceHandle(u"KAV0:", nullptr, nullptr);
    if (service != INVALID_HANDLE_VALUE) {
      DeregisterService(service);
      CloseHandle(service);
    }
  }
  CloseHandle(device);
}

void MainPage::switchRadio() {
  // switching_ blocks re-entry, and while it is set showStatusLine treats card state 6 as plain
  // radio-disabled.
  if (switching_) return;
  switching_ = true;
  // The button text and RadioState flip before the radio changes; the next refresh keeps them
  // unless the radioState global says otherwise.
  if (app_.settings.RadioState != 0) {
    setTextFromId(hwnd(), kRadioButton, kStrEnableRadio);
    app_.settings.RadioState = 0;
    // A nonzero result from LaunchCompanion falls back to the direct driver call; a zero result
    // waits kRadioWaitMs instead.
    if (LaunchCompanion(COMPANION_RADIO_OFF) != 0) {
      RadioDisable();
    } else {
      Sleep(kRadioWaitMs);
    }
  } else {
    setTextFromId(hwnd(), kRadioButton, kStrDisableRadio);
    app_.settings.RadioState = 1;
    if (LaunchCompanion(COMPANION_RADIO_ON) != 0) {
      RadioEnable();
    } else {
      Sleep(kRadioWaitMs);
    }
  }
  FlushConfig(-1);
  switching_ = false;
}

void MainPage::adminLoginLogout() {
  if (app_.adminMode) {
    app_.adminMode = false;
  } else if (AdminPasswordDialog().doModal(hwnd()) == IDOK) {
    app_.adminMode = true;
  }
  updateAdminControls();
}

void MainPage::updateAdminControls() {
  setTextFromId(hwnd(), kAdminButton, app_.adminMode ? kStrAdminLogout : kStrAdminLogin);
  // When admin files are off, Import/Export stays hidden as onInitDialog left it.
  if (app_.settings.adminFiles != 0) {
    showControl(hwnd(), kImportExport, app_.adminMode, app_.adminMode);
  }
}

void MainPage::updateAutoProfileControls() {
  HWND page = hwnd();
  // In third-party-only mode auto-profile shows as off and its controls are hidden, leaving the
  // selector usable.
  if (app_.thirdPartyOnly) {
    checkControl(page, kAutoOn, false);
    checkControl(page, kAutoOff, true);
    showControl(page, kProfileSelector, true, true);
    for (int id : {kAutoOn, kAutoOff, kAutoList, kAutoProfileLabel})
      showControl(page, id, false, false);
    return;
  }
  const bool on = (app_.settings.autoProfile & 1u) != 0;
  checkControl(page, kAutoOn, on);
  checkControl(page, kAutoOff, !on);
  // With auto-profile on, manual profile selection is disabled.
  EnableWindow(GetDlgItem(page, kProfileSelector), on ? FALSE : TRUE);
}

void MainPage::storeAutoProfile(uint32_t value) {
  app_.settings.autoProfile = value;
  // The new mask stays in settings even when storing fails; only a message reports the failure.
  if (!app_.storeSettings()) messageBoxById(hwnd(), kStrAutoSaveError, MB_ICONERROR);
}

void MainPage::autoProfileOn() {
  const uint32_t current = app_.settings.autoProfile;
  pendingAutoProfile_ = current | 1u;
  // Turning on needs a bit above bit 0, so a mask of 0 or 1 shows an error. For example, 6 is
  // stored as 7, while 7 is already on and is not stored again.
  if (current > 1) {
    if ((current & 1u) == 0) storeAutoProfile(pendingAutoProfile_);
  } else {
    messageBoxById(hwnd(), kStrNoAutoMembers, MB_ICONERROR);
  }
  updateAutoProfileControls();
}

void MainPage::autoProfileOff() {
  const uint32_t current = app_.settings.autoProfile;
  pendingAutoProfile_ = current & ~1u;
  // Only a mask that is on is stored: 7 becomes 6, while 6 is left untouched.
  if ((current & 1u) != 0) storeAutoProfile(pendingAutoProfile_);
  updateAutoProfileControls();
}

void MainPage::autoProfileList() {
  pendingAutoProfile_ = app_.settings.autoProfile;
  // The mask is stored only on IDOK and only when the dialog changed it.
  if (runAutoProfileList(hwnd(), pendingAutoProfile_) == IDOK &&
      pendingAutoProfile_ != app_.settings.autoProfile) {
    storeAutoProfile(pendingAutoProfile_);
    updateAutoProfileControls();
  }
}

void MainPage::refresh() {
  // Skipped when re-entered or before the page window exists.
  if (refreshing_ || !hwnd()) return;
  refreshing_ = true;
  HWND page = hwnd();
  const StatusRecord status = app_.status;

  int index = 0;
  char name[33] = {};
  GetCurrentConfig(&index, name);
  // A configuration change made elsewhere moves the selection, and a stored profile is also
  // reloaded into activeProfile.
  if (index != rememberedIndex_) {
    rememberedIndex_ = index;
    app_.activeIndex = index;
    SendDlgItemMessageW(page, kProfileSelector, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (index != 0) GetConfig(name, &app_.activeProfile);
  }

  uint32_t ginaVal = 0;
  // Authenticated texts need the ginaVal global to read back as 5.
  const bool authenticated = readGlobalDword("ginaVal", &ginaVal) && ginaVal == 5;

  SetDlgItemTextW(page, kDriverVersion, driverVersionText(status.driverVersion).c_str());

  uint32_t radioState = 0;
  // The radioState global, when readable, overrides the local RadioState before the button text is
  // chosen.
  if (readGlobalDword("radioState", &radioState)) app_.settings.RadioState = radioState;
  setTextFromId(page, kRadioButton,
                app_.settings.RadioState == 0 ? kStrEnableRadio : kStrDisableRadio);

  showStatusLine(status.cardState, status.eapType, authenticated);
  showRegDomain(status.cardState);
  showRadioType(status.cardState, status.radioType);
  updateAutoProfileControls();
  refreshing_ = false;
}

void MainPage::showStatusLine(uint32_t cardState, uint32_t eap, bool authenticated) {
  HWND page = hwnd();
  HWND radio = GetDlgItem(page, kRadioButton);
  UINT text = 0;
  switch (cardState) {
    case 0:
      text = kStrDown;
      break;
    case 1: {
      uint32_t disabled = 0;
      const bool external =
          ReadRegDword("Comm\\NetworkPolicy\\Wi-Fi", "Disabled", &disabled) == 0 && disabled != 0;
      text = external ? kStrExternallyDisabled
                      : (app_.settings.RadioState != 0 ? kStrNotAssociated : kStrDisabled);
      EnableWindow(radio, external ? FALSE : TRUE);
      break;
    }
    case 2:
    case 3: {
      text = kStrAssociated;
      // EAP types 1..6 index the table (type 3 gives 777) and type 7 has its own text; any other
      // type stays plain associated.
      if (authenticated && eap >= 1 && eap <= 6) text = kAuthenticatedTexts[eap - 1];
      if (authenticated && eap == 7) text = kStrPeapTls;
      EnableWindow(radio, TRUE);
      break;
    }
    case 4:
      text = kStrFccTest;
      break;
    case 5:
      text = kStrNotZep;
      break;
    case 6: {
      // State 6 counts as externally disabled only when RadioState is on and no switch from this
      // page is running.
      const bool external = app_.settings.RadioState != 0 && !switching_;
      text = external ? kStrExternallyDisabled : kStrRadioDisabled;
      EnableWindow(radio, external ? FALSE : TRUE);
      break;
    }
    case 7:
      text = kStrError;
      break;
    default:
      text = kStrUnknownError;
      break;
  }
  setTextFromId(page, kStatusLine, text);
}

void MainPage::showRegDomain(uint32_t cardState) {
  HWND page = hwnd();
  ShowWindow(GetDlgItem(page, kRegDomainLabel), SW_SHOW);
  // With no card or a non-ZEP card the domain shows as unknown, and the driver is not asked.
  if (cardState == 0 || cardState == 5) {
    setTextFromId(page, kRegDomain, kStrRegUnknown);
    return;
  }
  const int code = GetRegDomain();
  app_.settings.RegDomain = static_cast<uint32_t>(code);
  setTextFromId(page, kRegDomain, regDomainText(code));
}

void MainPage::showRadioType(uint32_t cardState, uint32_t radioType) {
  // With no card, dashes show whatever radioType holds.
  setTextFromId(hwnd(), kRadioType, cardState == 0 ? kStrDashes : radioTypeText(radioType));
}

}  // namespace kav
