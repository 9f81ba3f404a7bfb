/*
 * Runs the utility's start-up. The constructor makes the object current and creates the named
 * instance mutex. run() calls prepare(), then either raises a copy already running or shows the
 * sheet under an invisible owner. prepare() loads the language module and reads the global
 * settings, storing defaults when they cannot be read. It then reads the active profile or the
 * third-party settings and derives the fixed modes.
 */
#include "kav/kav_app.h"

#include <cstring>

#include "configlib/config_store.h"
#include "configlib/error_codes.h"
#include "kav/kav_sheet.h"
#include "kav/kav_ui.h"
#include "platform/kernel_objects.h"
#include "platform/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_language.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

KavApp* g_current = nullptr;

constexpr char kParmsKey[] = "Comm\\ZEPMX20R1\\Parms";
constexpr int kGlobalConfigKey = -1;

// The settings the utility writes when the stored ones cannot be read; the other fields keep what
// GetGlobalSettings placed in the record.
void applyStartDefaults(GlobalSettings& gs) {
  // FallbackGlobalSettings fills its values first, and the assignments below override those
  // fields.
  FallbackGlobalSettings(&gs);
  gs.Preamble = 0;
  gs.GShortSlot = 0;
  gs.BTCoexist = 0;
  gs.displayPWDS = 1;
  gs.AdminOverride = 0;
  gs.FCCtest = 0;
  gs.LEDused = 0;
  gs.txTestTime = 0;
  gs.authTimeout = 8;
  SetAdminPassword(&gs, kFactoryAdminPassword);
}

void setThirdPartyDefaults(ThirdPartySettings& tp, uint32_t radioMode) {
  tp = {};
  std::strncpy(tp.ClientName, "MX20R", sizeof tp.ClientName - 1);
  tp.PowerSave = 2;
  tp.TxPower = 0;
  tp.BitRate = 0;
  tp.RadioMode = radioMode;
}

}  // namespace

std::u16string languageModuleFor(uint16_t langId) {
  switch (langId) {
    case 0x0404:
    case 0x0C04:
    case 0x1404:
      return u"kav_tw.dll";
    case 0x0804:
    case 0x1004:
      return u"kav_cn.dll";
    case 0x040C:
    case 0x080C:
    case 0x0C0C:
    case 0x100C:
    case 0x140C:
    case 0x180C:
      return u"kav_fr.dll";
    case 0x0411:
      return u"kav_jp.dll";
    case 0x0412:
      return u"kav_kr.dll";
    case 0x0416:
    case 0x0816:
      return u"kav_pt.dll";
    case 0x0419:
      return u"kav_ru.dll";
    default:
      break;
  }
  // Spanish: primary language 0x0A with sublanguages 1 to 20.
  const unsigned primary = langId & 0x3FF;
  // Example: 0x0C0A gives primary 0x0A and sub 3, so kav_es.dll.
  const unsigned sub = langId >> 10;
  if (primary == 0x0A && sub >= 1 && sub <= 20) return u"kav_es.dll";
  return u"";
}

int layoutForScreen(int width, int height) {
  // Example: 240x320 gives 0, 480x272 gives 1, 320x240 gives 2.
  if (width < height) return 0;
  return width > 320 ? 1 : 2;
}

std::array<int, 5> pageTemplates(int layout) {
  switch (layout) {
    case 0:
      return {132, 129, 130, 131, 141};
    case 1:
      return {133, 134, 136, 135, 142};
    default:
      return {167, 168, 169, 165, 166};
  }
}

bool readGlobalDword(const char* name, uint32_t* value) {
  return ReadConfigDword(kGlobalConfigKey, name, value) == 0;
}

KavApp::KavApp() {
  g_current = this;
  mutex_ = CreateMutexW(nullptr, FALSE, zep::platform::widen8(kInstanceMutexName).c_str());
  // CreateMutexW still returns a handle when the mutex already exists and sets
  // ERROR_ALREADY_EXISTS, so GetLastError must be read right after it.
  mutexExisted_ = GetLastError() == ERROR_ALREADY_EXISTS;
}

KavApp::~KavApp() {
  if (language) FreeLibrary(language);
  if (mutex_) CloseHandle(mutex_);
  // Cleared only when no later object has replaced this one as current.
  if (g_current == this) g_current = nullptr;
}

KavApp* KavApp::current() { return g_current; }

void KavApp::prepare() {
  const std::u16string library = languageModuleFor(GetUserDefaultUILanguage());
  if (!library.empty()) language = LoadLibraryW(library.c_str());

  chipSet = GetRadioChipSet();

  uint32_t installKey = 0;
  // The store is initialised only when InstallKey can be read and is non-zero.
  if (ReadRegDword(kParmsKey, "InstallKey", &installKey) == 0 && installKey != 0) {
    InitConfigStore();
  }

  settings = {};
  // The defaults are written back before adminMode is derived, so this case starts with
  // AdminOverride 0.
  if (GetGlobalSettings(&settings) != ZEPERR_SUCCESS) {
    applyStartDefaults(settings);
    SetGlobalSettings(&settings);
  }

  utilityVersion = kUtilityVersion;
  adminMode = settings.AdminOverride != 0;

  char name[33] = {};
  activeIndex = 0;
  GetCurrentConfig(&activeIndex, name);
  // Index 0 means no active profile: the third-party settings are read instead, with radio mode 1
  // when that read fails.
  if (activeIndex != 0) {
    GetConfig(name, &activeProfile);
  } else if (GetThirdPartySettings(&thirdParty) != ZEPERR_SUCCESS) {
    setThirdPartyDefaults(thirdParty, 1);
  }

  uint32_t configMask = 0;
  // Only an existing configMask equal to 0 sets this, and a missing value leaves it false.
  thirdPartyOnly = readGlobalDword("configMask", &configMask) && configMask == 0;
  wapiMode = (settings.suppInfo & 2u) != 0;
}

void KavApp::readStatus() {
  status = {};
  GetCurrentStatus(&status);
  // With no cardState above 0 the last radio type is kept (1 at first).
  if (status.cardState > 0) radioType = status.radioType;
}

bool KavApp::storeSettings() {
  const bool stored = SetGlobalSettings(&settings) == ZEPERR_SUCCESS;
  // Re-read even after a failed store, so the copy matches what is stored; this call's result is
  // ignored.
  GetGlobalSettings(&settings);
  return stored;
}

void setThirdPartyFallback(ThirdPartySettings& tp) { setThirdPartyDefaults(tp, 5); }

int KavApp::run() {
  prepare();

  // A copy already running is brought to the front; this one ends without showing anything.
  HWND existing = FindWindowW(nullptr, kSheetCaption);
  if (existing) SetForegroundWindow(existing);
  // The window check comes first, so a found window is raised even when the mutex was new; both
  // cases end with 0.
  if (existing || mutexExisted_) return 0;

  HWND parent = zep::ui::createDialog(nullptr, kParentTemplate, nullptr, {});
  {
    // The inner scope ends the sheet before its owner window is destroyed.
    KavSheet sheet(*this);
    sheet.doModal(parent);
  }
  if (parent) DestroyWindow(parent);
  return 0;
}

}  // namespace kav
