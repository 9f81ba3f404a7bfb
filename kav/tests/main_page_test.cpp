// The Main page: status texts, versions, regulatory domain and radio type, the admin, radio and
// auto-profile switches, and the profile switch.
#include <cstring>

#include "configlib/config_store.h"
#include "configlib/error_codes.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/stream_device.h"
#include "platform/ui/controls.h"
#include "test_support/kav_fixture.h"

namespace kav::testing {
namespace {

using namespace main_ids;
using zep::ui::dlgItemText;

class MainPageTest : public KavTest {
 protected:
  // Every helper below looks up controls on sheet_'s Main page, so tests call them only after
  // openSheet().
  HWND page() { return sheet_->mainPage().hwnd(); }
  std::u16string text(int id) { return dlgItemText(page(), id); }
  bool shown(int id) { return IsWindowVisible(GetDlgItem(page(), id)) != 0; }
  bool enabled(int id) { return IsWindowEnabled(GetDlgItem(page(), id)) != 0; }
  // The result is compared with 1, so an indeterminate three-state button (value 2) counts as
  // unchecked.
  bool checked(int id) { return IsDlgButtonChecked(page(), id) == 1; }

  // Reads the stored global settings, lets the caller change some fields, and writes everything
  // back, so untouched fields keep their stored values. An ASSERT failing inside this void helper
  // ends only the helper, not the calling test.
  void setSettings(const std::function<void(GlobalSettings&)>& change) {
    GlobalSettings gs{};
    ASSERT_EQ(GetGlobalSettings(&gs), ZEPERR_SUCCESS);
    change(gs);
    ASSERT_EQ(SetGlobalSettings(&gs), ZEPERR_SUCCESS);
  }

  // Adds the profiles in the order given. A failing add prints the profile's name with the error.
  void addProfiles(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      ConfigRecord rec = zep::testing::makeProfile(name);
      ASSERT_EQ(AddConfig(&rec), ZEPERR_SUCCESS) << name;
    }
  }

  // Makes a profile active as another program would (leaving the outside supplicant reports a
  // needed power cycle, which is success here).
  void activate(const char* name) {
    const int result = ActivateConfig(name);
    // Any result other than these two fails, printing the profile name and the code.
    ASSERT_TRUE(result == ZEPERR_SUCCESS || result == ZEPERR_POWERCYCLE_REQUIRED)
        << name << " " << result;
  }

  // One timer tick on the Main page.
  void tick() { zep::ui::advanceTime(clock_, 1500); }
};

// Each row sets the card state and EAP type the driver answers, and either writes ginaVal or
// deletes it. One tick then refreshes the status line. Card state 2 with EAP type 3 reads "MS-PEAP
// Authenticated" only when ginaVal is 5; a ginaVal of 4 or a missing value gives "Associated".
// State 3 names the EAP type for 1, 2 and 4 to 7 and falls back to "Associated" for 8. States 8
// and 1234 both read "Unknown Error".
TEST_F(MainPageTest, StatusLineByCardStateAndEapType) {
  const struct {
    uint32_t card, eap;
    uint32_t ginaVal;  // 0: missing
    const char16_t* line;
    // Only card state 6 leaves the radio button disabled.
    bool radioEnabled;
  } cases[] = {
      {0, 0, 0, u"Down", true},
      {1, 0, 0, u"Not Associated", true},
      {2, 3, 5, u"MS-PEAP Authenticated", true},
      {2, 3, 4, u"Associated", true},
      {2, 3, 0, u"Associated", true},
      {3, 1, 5, u"LEAP Authenticated", true},
      {3, 2, 5, u"EAP-FAST Authenticated", true},
      {3, 4, 5, u"PEAP-GTC Authenticated", true},
      {3, 5, 5, u"EAP-TLS Authenticated", true},
      {3, 6, 5, u"EAP-TTLS Authenticated", true},
      {3, 7, 5, u"PEAP-TLS Authenticated", true},
      {3, 8, 5, u"Associated", true},
      {4, 0, 0, u"FCC Test Mode", true},
      {5, 0, 0, u"Not ZEP card", true},
      {6, 0, 0, u"Externally Disabled", false},
      {7, 0, 0, u"Error", true},
      {8, 0, 0, u"Unknown Error", true},
      {1234, 0, 0, u"Unknown Error", true},
  };
  openSheet();
  for (const auto& c : cases) {
    if (c.ginaVal) {
      WriteConfigDword(-1, "ginaVal", c.ginaVal);
    } else {
      // The value is removed from the global config key, so the row sees it absent rather than
      // zero.
      HKEY key = nullptr;
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\ZEPMX20R1\\Parms\\Configs\\GlobalConfig", 0, 0,
                    &key);
      RegDeleteValueW(key, u"ginaVal");
      RegCloseKey(key);
    }
    // Re-enabling the button before each row stops the disable from the state-6 row from carrying
    // into later rows, so each row checks what the refresh itself sets.
    EnableWindow(GetDlgItem(page(), kRadioButton), TRUE);
    answerStatus(c.card, c.eap);
    tick();
    EXPECT_EQ(text(kStatusLine), c.line) << c.card << "/" << c.eap << "/" << c.ginaVal;
    EXPECT_EQ(enabled(kRadioButton), c.radioEnabled) << c.card;
  }
}

// The same card state 1 reads differently depending on outside policy and the radio state. The
// Wi-Fi policy's Disabled value wins and greys the button. With the policy cleared and radioState
// 0, the line reads "Disabled" and the button offers "Enable Radio".
TEST_F(MainPageTest, NotAssociatedDependsOnPolicyAndRadioState) {
  answerStatus(1);
  openSheet();
  ASSERT_EQ(WriteRegDword("Comm\\NetworkPolicy\\Wi-Fi", "Disabled", 1), 0);
  tick();
  EXPECT_EQ(text(kStatusLine), u"Externally Disabled");
  EXPECT_FALSE(enabled(kRadioButton));
  ASSERT_EQ(WriteRegDword("Comm\\NetworkPolicy\\Wi-Fi", "Disabled", 0), 0);
  // The policy is cleared first, so radioState alone decides the next text.
  WriteConfigDword(-1, "radioState", 0);
  tick();
  EXPECT_EQ(text(kStatusLine), u"Disabled");
  EXPECT_TRUE(enabled(kRadioButton));
  EXPECT_EQ(text(kRadioButton), u"Enable Radio");
  // Card state 6 with the radio switched off by the user reads "Radio Disabled".
  answerStatus(6);
  tick();
  EXPECT_EQ(text(kStatusLine), u"Radio Disabled");
  EXPECT_TRUE(enabled(kRadioButton));
}

// No tick runs here: openSheet fills the fields from the answered status at once. Version
// 0x00030509 shows as "v3.05.09", and radio type 1 shows as "ABG" and is also copied into
// app_->radioType.
TEST_F(MainPageTest, OpeningShowsTheCurrentStateAtOnce) {
  answerStatus(2, 0, 0x00030509, 1);
  openSheet();
  EXPECT_EQ(text(kStatusLine), u"Associated");
  EXPECT_EQ(text(kDriverVersion), u"v3.05.09");
  EXPECT_EQ(text(kRadioType), u"ABG");
  EXPECT_EQ(app_->radioType, 1u);
}

TEST_F(MainPageTest, DriverVersionRegDomainAndRadioType) {
  // driverVersionText prints the three low bytes in decimal, padding the last two to two digits.
  // So 0x000C0A0B gives "v12.10.11", and 0 gives "--".
  EXPECT_EQ(driverVersionText(0x00030509), u"v3.05.09");
  EXPECT_EQ(driverVersionText(0), u"--");
  EXPECT_EQ(driverVersionText(0x000C0A0B), u"v12.10.11");

  // The driver answers domain 4. After a tick it reads "KCC" and is kept in
  // app_->settings.RegDomain.
  driver_.answerWord(kIoctlRegDomain, 4);
  answerStatus(2, 0, 0x00030509, 259);
  openSheet();
  EXPECT_EQ(text(kUtilityVersionField), u"v3.5.09.59");
  tick();
  EXPECT_EQ(text(kDriverVersion), u"v3.05.09");
  EXPECT_EQ(text(kRegDomain), u"KCC");
  EXPECT_EQ(+app_->settings.RegDomain, 4u);
  EXPECT_TRUE(shown(kRegDomainLabel));
  EXPECT_EQ(text(kRadioType), u"ABGN");

  // From the table: 256, 257 and 258 read like 0, 1 and 2, but 3 is the only value that reads
  // "ABGN". 4 and 260 are "Unknown", and 100 and 101 share their own text.
  const struct {
    uint32_t radioType;
    const char16_t* text;
  } types[] = {{0, u"BG"},           {256, u"BG"},    {1, u"ABG"},      {257, u"ABG"},
               {2, u"BGN"},          {258, u"BGN"},   {3, u"ABGN"},     {100, u"Non-Vantor"},
               {101, u"Non-Vantor"}, {4, u"Unknown"}, {260, u"Unknown"}};
  for (const auto& t : types) {
    answerStatus(2, 0, 0, t.radioType);
    tick();
    EXPECT_EQ(text(kRadioType), t.text) << t.radioType;
  }

  // Card states 0 and 5 do not ask the driver for its domain.
  for (uint32_t card : {0u, 5u}) {
    answerStatus(card);
    // Clearing the recorded requests before the tick lets the check below see only what this
    // refresh asked the driver.
    driver_.clear();
    tick();
    EXPECT_EQ(text(kRegDomain), u"---") << card;
    EXPECT_TRUE(driver_.requests(kIoctlRegDomain).empty()) << card;
  }
  // Card state 5 still shows the radio type answered with it, while state 0 blanks it to "--".
  EXPECT_EQ(text(kRadioType), u"BG") << "a card that is not ours still shows its type";
  answerStatus(0);
  tick();
  EXPECT_EQ(text(kRadioType), u"--");
}

// AdminOverride starts the sheet in admin mode, with the login button hidden and disabled.
// adminFiles then shows Import/Export.
TEST_F(MainPageTest, AdminOverrideKeepsAdminModeAndHidesTheButton) {
  setSettings([](GlobalSettings& gs) {
    gs.AdminOverride = 1;
    gs.adminFiles = 1;
  });
  openSheet();
  EXPECT_TRUE(app_->adminMode);
  EXPECT_FALSE(shown(kAdminButton));
  EXPECT_FALSE(enabled(kAdminButton));
  EXPECT_TRUE(shown(kImportExport));
}

// Admin mode alone is not enough: with adminFiles 0, Import/Export stays hidden and disabled.
TEST_F(MainPageTest, ImportExportNeedsAdminFilesAndAdminMode) {
  setSettings([](GlobalSettings& gs) {
    gs.AdminOverride = 1;
    gs.adminFiles = 0;
  });
  openSheet();
  EXPECT_TRUE(app_->adminMode);
  EXPECT_FALSE(shown(kImportExport));
  EXPECT_FALSE(enabled(kImportExport));
}

TEST_F(MainPageTest, AdminLoginAsksThePasswordAndLogoutDoesNot) {
  setSettings([](GlobalSettings& gs) { gs.adminFiles = 1; });
  openSheet();
  EXPECT_EQ(text(kAdminButton), u"Admin Login");
  EXPECT_FALSE(shown(kImportExport));

  // A wrong entry is refused; the dialog stays until cancelled.
  ui_.onDialog(161, [](HWND dlg) {
    zep::ui::userType(dlg, 1098, u"kolmar");
    zep::ui::userClick(dlg, IDOK);
  });
  zep::ui::userClick(page(), kAdminButton);
  EXPECT_FALSE(app_->adminMode);
  ASSERT_FALSE(ui_.messageBoxes().empty());
  EXPECT_EQ(ui_.messageBoxes().back().text, u"Incorrect Entry!");

  ui_.onDialog(161, [](HWND dlg) {
    // The uppercase entry matches, so login succeeds, the button turns into "Admin Logout", and
    // Import/Export appears.
    zep::ui::userType(dlg, 1098, u"KOLMAR");
    zep::ui::userClick(dlg, IDOK);
  });
  zep::ui::userClick(page(), kAdminButton);
  EXPECT_TRUE(app_->adminMode);
  EXPECT_EQ(text(kAdminButton), u"Admin Logout");
  EXPECT_TRUE(shown(kImportExport));

  // Counting modal runs before logout shows that logging out opens no dialog.
  const size_t runs = ui_.modalRuns().size();
  zep::ui::userClick(page(), kAdminButton);
  EXPECT_EQ(ui_.modalRuns().size(), runs) << "logout asks nothing";
  EXPECT_FALSE(app_->adminMode);
  EXPECT_EQ(text(kAdminButton), u"Admin Login");
  EXPECT_FALSE(shown(kImportExport));
}

// With no profile marked for AutoProfile, turning it on is refused with an error box, and the
// stored value stays at 1.
TEST_F(MainPageTest, AutoProfileOnNeedsAMember) {
  setSettings([](GlobalSettings& gs) { gs.autoProfile = 1; });
  openSheet();
  zep::ui::userClick(page(), kAutoOn);
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(ui_.messageBoxes()[0].text, u"No profiles enabled for AutoProfile!");
  EXPECT_EQ(ui_.messageBoxes()[0].icon, MB_ICONERROR);
  GlobalSettings stored{};
  GetStoredGlobalSettings(&stored);
  EXPECT_EQ(+stored.autoProfile, 1u);
}

// Bit zero of autoProfile is the on/off switch, and the higher bits are kept. 0b100 becomes 0b101
// when turned on and 0b100 again when turned off. While it is on, the profile selector is
// disabled.
TEST_F(MainPageTest, AutoProfileOnAndOffStoreBitZero) {
  addProfiles({"A", "B"});
  // A bit set above bit zero gives auto-profile a member, so the click on "on" raises no message
  // box.
  setSettings([](GlobalSettings& gs) { gs.autoProfile = 0b100; });
  openSheet();
  EXPECT_TRUE(checked(kAutoOff));
  EXPECT_TRUE(enabled(kProfileSelector));
  zep::ui::userClick(page(), kAutoOn);
  EXPECT_TRUE(ui_.messageBoxes().empty());
  GlobalSettings stored{};
  GetStoredGlobalSettings(&stored);
  EXPECT_EQ(+stored.autoProfile, 0b101u);
  EXPECT_TRUE(checked(kAutoOn));
  EXPECT_FALSE(checked(kAutoOff));
  EXPECT_FALSE(enabled(kProfileSelector)) << "auto-profile chooses the profile";
  zep::ui::userClick(page(), kAutoOff);
  GetStoredGlobalSettings(&stored);
  EXPECT_EQ(+stored.autoProfile, 0b100u);
  EXPECT_TRUE(enabled(kProfileSelector));
}

TEST_F(MainPageTest, AutoProfileListStoresTheEditedMaskOnlyOnOkAndChange) {
  addProfiles({"A", "B"});
  openSheet();
  // Replacing runAutoProfileList swaps the list dialog for a function that writes the edited mask
  // and returns the chosen button.
  MainPage& main = sheet_->mainPage();
  const struct {
    INT_PTR result;
    uint32_t edited;
    uint32_t stored;
  } cases[] = {{IDCANCEL, 0b110, 0}, {IDOK, 0b110, 0b110}, {IDOK, 0b010, 0b010}};
  for (const auto& c : cases) {
    // The function captures c by reference and is replaced before each click, so each row sees its
    // own values.
    main.runAutoProfileList = [&](HWND, uint32_t& pending) {
      pending = c.edited;
      return c.result;
    };
    zep::ui::userClick(page(), kAutoList);
    GlobalSettings stored{};
    GetStoredGlobalSettings(&stored);
    EXPECT_EQ(+stored.autoProfile, c.stored) << c.result << " " << c.edited;
    EXPECT_EQ(+app_->settings.autoProfile, c.stored);
  }
}

// configMask 0 leaves ThirdPartyConfig as the only selector item. Opening the page makes it active
// (index 0) even though B was active. The page also hides the auto-profile controls and keeps
// auto-profile off with the selector usable.
TEST_F(MainPageTest, ThirdPartyOnlyModeShowsOnlyThirdPartyConfig) {
  addProfiles({"A", "B"});
  activate("B");
  // Written before openSheet so that the first fill of the selector sees it.
  ASSERT_EQ(WriteConfigDword(-1, "configMask", 0), 0);
  openSheet();
  HWND selector = GetDlgItem(page(), kProfileSelector);
  EXPECT_EQ(SendMessageW(selector, CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(text(kProfileSelector), u"ThirdPartyConfig");
  int index = -1;
  GetCurrentConfig(&index, nullptr);
  EXPECT_EQ(index, 0) << "the outside supplicant is made active";
  for (int id : {kAutoOn, kAutoOff, kAutoList, kAutoProfileLabel}) EXPECT_FALSE(shown(id)) << id;
  EXPECT_TRUE(checked(kAutoOff));
  EXPECT_TRUE(enabled(kProfileSelector));
}

// The selector holds ThirdPartyConfig and both added profiles, and each item's data is its config
// index (item 2 carries 2). Picking "Work" activates it in the library and in app_->activeProfile,
// with no message box.
TEST_F(MainPageTest, SelectorListsProfilesAndSwitchesTheActiveOne) {
  addProfiles({"Home", "Work"});
  activate("Home");
  openSheet();
  HWND selector = GetDlgItem(page(), kProfileSelector);
  ASSERT_EQ(SendMessageW(selector, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(selector, CB_GETITEMDATA, 2, 0), 2);
  ASSERT_TRUE(zep::ui::userPickText(selector, u"Work"));
  int index = -1;
  char name[33] = {};
  GetCurrentConfig(&index, name);
  EXPECT_EQ(index, 2);
  EXPECT_STREQ(name, "Work");
  EXPECT_STREQ(app_->activeProfile.ConfigName, "Work");
  EXPECT_TRUE(ui_.messageBoxes().empty());

  // Another program changes the active profile: the next refresh follows it.
  activate("Home");
  tick();
  // The tick re-reads the active profile, so the selection moves to Home at item 1 and the app's
  // copy follows.
  EXPECT_EQ(SendMessageW(selector, CB_GETCURSEL, 0, 0), 1);
  EXPECT_STREQ(app_->activeProfile.ConfigName, "Home");
}

// A stand-in for the service host serving "KAV0:": records deregistration requests and refuses
// or accepts them.
class FakeServiceHost {
 public:
  // Starts a stream device server on "KAV0:". Its handler counts deregistration codes and answers
  // every request with the accept flag, with lastError 5 when refusing. A failed start is reported
  // with the server's error text.
  explicit FakeServiceHost(bool accept) {
    std::string error;
    const bool started = server_.start(
        u"KAV0:",
        [this, accept](DWORD code, std::span<const uint8_t>, std::span<uint8_t>) {
          if (code == kIoctlServiceDeregister) ++deregistered_;
          zep::platform::StreamAnswer a;
          a.result = accept;
          a.lastError = accept ? 0 : 5;
          return a;
        },
        error);
    EXPECT_TRUE(started) << error;
  }
  int deregistered() const { return deregistered_; }

 private:
  std::atomic<int> deregistered_{0};
  // Declared after the counter: members are destroyed in reverse order, so the server stops before
  // the counter its handler writes is destroyed.
  zep::platform::StreamDeviceServer server_;
};

// The Services key is created and a host answers "KAV0:". Picking item 0 (ThirdPartyConfig) then
// sends exactly one deregistration and shows the reload notice as information.
TEST_F(MainPageTest, PowerCycleOnThirdPartyConfigStopsTheTrayServiceAndSaysSo) {
  addProfiles({"Home"});
  activate("Home");
  HKEY services = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Services", 0, nullptr, 0, 0, nullptr, &services,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(services);
  FakeServiceHost host(true);
  openSheet();
  ASSERT_TRUE(zep::ui::userPick(page(), kProfileSelector, 0));
  EXPECT_EQ(host.deregistered(), 1);
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(ui_.messageBoxes()[0].text, u"Driver reload or\nreboot required");
  EXPECT_EQ(ui_.messageBoxes()[0].icon, MB_ICONINFORMATION);

  // With BeWireless set the message is not shown; switching back needs a power cycle too.
  ASSERT_EQ(WriteConfigDword(-1, "BeWireless", 1), 0);
  ASSERT_TRUE(zep::ui::userPick(page(), kProfileSelector, 1));
  EXPECT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(host.deregistered(), 1) << "only the outside supplicant's choice stops the service";
}

// Without the Services key or a host, picking ThirdPartyConfig still activates it and shows the
// one notice.
TEST_F(MainPageTest, PowerCycleWithoutTheTrayServiceDoesNothingMore) {
  addProfiles({"Home"});
  activate("Home");
  openSheet();  // no Services key, nothing serves KAV0:
  ASSERT_TRUE(zep::ui::userPick(page(), kProfileSelector, 0));
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  int index = -1;
  GetCurrentConfig(&index, nullptr);
  EXPECT_EQ(index, 0);
}

TEST_F(MainPageTest, RadioSwitchFallsBackToTheLibraryWithoutCompanions) {
  answerStatus(2);
  openSheet();
  EXPECT_EQ(text(kRadioButton), u"Disable Radio");
  // Cleared so that only requests sent by the click are checked below.
  driver_.clear();
  // With card state 2 the button offers disabling. The click sends a radio-state request, stores
  // RadioState 0, and flips the label; a second click restores 1.
  zep::ui::userClick(page(), kRadioButton);
  EXPECT_EQ(text(kRadioButton), u"Enable Radio");
  EXPECT_EQ(+app_->settings.RadioState, 0u);
  auto sets = driver_.requests(kIoctlRadioState);
  ASSERT_FALSE(sets.empty()) << "RadioDisable talks to the driver";
  zep::ui::userClick(page(), kRadioButton);
  EXPECT_EQ(text(kRadioButton), u"Disable Radio");
  EXPECT_EQ(+app_->settings.RadioState, 1u);
}

TEST_F(MainPageTest, RemoveDisableButtonHidesTheRadioButton) {
  // Written before opening, so the page hides and disables the radio button from the start.
  ASSERT_EQ(WriteConfigDword(-1, "kavRemoveDisableButton", 1), 0);
  openSheet();
  EXPECT_FALSE(shown(kRadioButton));
  EXPECT_FALSE(enabled(kRadioButton));
}

}  // namespace
}  // namespace kav::testing
