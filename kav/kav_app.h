// The client utility's application object: the state every page shares (language module, working
// copy of the global settings, active profile, admin mode and the fixed modes), the start-up
// sequence and the single-instance rule. Everything here belongs to the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "configlib/config_records.h"
#include "configlib/driver_channel.h"
#include "kav/dialog_buffers.h"
#include "platform/ui/ui_types.h"

namespace kav {

inline constexpr char16_t kSheetCaption[] = u"Vantor Client Utility";
inline constexpr char kInstanceMutexName[] = "Global\\{DEADDEAD-CAFE-DEAD-CAFE-DEADCAFEDEAD}";
inline constexpr char16_t kUtilityVersion[] = u"3.5.09.59";
inline constexpr int kParentTemplate = 164;  // the invisible owner of the sheet
inline constexpr int kSheetIcon = 128;

// The language module's file for a language identifier; empty when the language has none.
std::u16string languageModuleFor(uint16_t langId);

// The layout of the sheet's pages by screen size: 0 portrait (width < height), 1 landscape wider
// than 320 pixels, 2 landscape of 320 pixels or less.
int layoutForScreen(int width, int height);

// The page templates of a layout, in page order Main, Profile, Status, Diags, Global.
std::array<int, 5> pageTemplates(int layout);

class KavApp {
 public:
  KavApp();
  ~KavApp();
  KavApp(const KavApp&) = delete;
  KavApp& operator=(const KavApp&) = delete;

  // The one application object of the process; null outside its lifetime.
  static KavApp* current();

  // The whole program: start-up steps, the single-instance check, the sheet run modally. Returns
  // the process's exit code (0 also when another copy was found and brought to the front).
  int run();

  // Start-up steps 2 to 10 without the window part (tests call it, run() calls it).
  void prepare();

  // Mutex of step 1: created in the constructor; true when it already existed.
  bool mutexExisted() const { return mutexExisted_; }

  // State shared by the pages.
  HINSTANCE language = nullptr;  // null: no language module
  uint32_t chipSet = 0;
  GlobalSettings settings{};
  std::u16string utilityVersion;
  bool adminMode = false;
  int activeIndex = 0;
  ConfigRecord activeProfile{};
  ThirdPartySettings thirdParty{};
  std::array<ConfigRecord, 20> profiles{};
  uint32_t profileCount = 0;
  bool thirdPartyOnly = false;
  bool wapiMode = false;
  uint32_t radioType = 1;
  StatusRecord status{};
  bool refreshBusy = false;
  DialogBuffers buffers;

  // Reads the shared status with GetCurrentStatus and updates the cached radio type.
  void readStatus();
  // Stores the settings copy (SetGlobalSettings) and re-reads it; false when storing failed.
  bool storeSettings();

 private:
  HANDLE mutex_ = nullptr;
  bool mutexExisted_ = false;
};

// Reads a DWORD value of GlobalConfig into `value`; false (value untouched) when it is missing.
bool readGlobalDword(const char* name, uint32_t* value);

// The outside-supplicant settings the Main page assumes when none can be read (radio mode 5).
void setThirdPartyFallback(ThirdPartySettings& tp);

}  // namespace kav
