// Start-up of the client utility and its sheet: language and layout choice, the start-up state,
// the single-instance rule, the refresh timer and the keyboard filter.
#include <cstring>

#include "configlib/config_store.h"
#include "configlib/error_codes.h"
#include "kav/kav_ui.h"
#include "platform/kernel_objects.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/property_sheet.h"
#include "test_support/kav_fixture.h"

namespace kav::testing {
namespace {

using zep::ui::allWindows;
using zep::ui::dialogTemplateOf;
using zep::ui::showCommandOf;
using zep::ui::smallIconOf;

// The module is chosen from the full identifier, not only its low bits. 0x500A maps to the Spanish
// module while 0x540A and 0x000A map to none, and 0x180C maps to the French module but 0x1C0C does
// not. An empty name means no module, so the program's own texts are used.
TEST(KavChoices, LanguageModuleByLanguageIdentifier) {
  const struct {
    uint16_t lang;
    const char16_t* module;
  } cases[] = {
      {0x0404, u"kav_tw.dll"}, {0x0C04, u"kav_tw.dll"}, {0x1404, u"kav_tw.dll"},
      {0x0804, u"kav_cn.dll"}, {0x1004, u"kav_cn.dll"}, {0x040A, u"kav_es.dll"},
      {0x0C0A, u"kav_es.dll"}, {0x500A, u"kav_es.dll"}, {0x540A, u""},
      {0x000A, u""},           {0x040C, u"kav_fr.dll"}, {0x180C, u"kav_fr.dll"},
      {0x1C0C, u""},           {0x0411, u"kav_jp.dll"}, {0x0412, u"kav_kr.dll"},
      {0x0416, u"kav_pt.dll"}, {0x0816, u"kav_pt.dll"}, {0x0419, u"kav_ru.dll"},
      {0x0409, u""},           {0x0407, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(languageModuleFor(c.lang), std::u16string(c.module)) << std::hex << c.lang;
  }
}

// The layout is 0 when the screen is taller than wide, 2 when the width is at least the height but
// no more than 320, and 1 when it is wider than 320. For example, 320x320 gives 2 and 321x240
// gives 1.
TEST(KavChoices, LayoutByScreenSize) {
  const struct {
    int width, height, layout;
  } cases[] = {
      {240, 320, 0}, {320, 240, 2}, {321, 240, 1},
      {640, 480, 1}, {480, 480, 1},  // a square screen counts as landscape
      {320, 320, 2}, {200, 201, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layoutForScreen(c.width, c.height), c.layout) << c.width << "x" << c.height;
  }
  // Each layout names five page templates in page order, and these are checked exactly.
  EXPECT_EQ(pageTemplates(0), (std::array<int, 5>{132, 129, 130, 131, 141}));
  EXPECT_EQ(pageTemplates(1), (std::array<int, 5>{133, 134, 136, 135, 142}));
  EXPECT_EQ(pageTemplates(2), (std::array<int, 5>{167, 168, 169, 165, 166}));
}

class KavStart : public KavTest {};

// Third-party-only mode is on only when configMask exists and is exactly zero; an absent value, 1
// or 7 all leave it off.
TEST_F(KavStart, ThirdPartyOnlyModeOnlyWhenConfigMaskIsZero) {
  const struct {
    bool present;
    uint32_t value;
    bool expected;
  } cases[] = {{false, 0, false}, {true, 1, false}, {true, 0, true}, {true, 7, false}};
  for (const auto& c : cases) {
    // The value is never removed between cases. The absent case runs first, before anything has
    // been written.
    if (c.present) {
      ASSERT_EQ(WriteConfigDword(-1, "configMask", c.value), 0);
    }
    // A fresh app is made for each case and prepared without running its sheet.
    KavApp app;
    app.prepare();
    EXPECT_EQ(app.thirdPartyOnly, c.expected) << c.present << " " << c.value;
  }
}

TEST_F(KavStart, AdminOverrideAndWapiComeFromTheStoredSettings) {
  GlobalSettings gs{};
  ASSERT_EQ(GetGlobalSettings(&gs), ZEPERR_SUCCESS);
  EXPECT_FALSE(startApp().adminMode);
  EXPECT_FALSE(app_->wapiMode);
  // Once AdminOverride 1 and suppInfo 2 are stored, the restarted app reports both admin and WAPI
  // mode; before the change both were off.
  gs.AdminOverride = 1;
  gs.suppInfo = 2;
  ASSERT_EQ(SetGlobalSettings(&gs), ZEPERR_SUCCESS);
  // The fixture's app is dropped, so startApp builds a new one that reads the new settings.
  app_.reset();
  KavApp& app = startApp();
  EXPECT_TRUE(app.adminMode);
  EXPECT_TRUE(app.wapiMode);
  EXPECT_EQ(app.utilityVersion, u"3.5.09.59");
}

TEST_F(KavStart, UnreadableSettingsAreReplacedByTheStartDefaults) {
  // A newer radio that does not answer the radio-state request: the settings cannot be read.
  device_.describe(R"({"os": {"major": 7, "minor": 0}})");
  driver_.answer(kIoctlNdisDriverVersion, {20, 6});
  // A radio that refuses the radio-state request makes reading the settings fail, as the assert
  // below confirms.
  driver_.refuse(kIoctlRadioState);
  ASSERT_EQ(WriteConfigDword(-1, "Frag", 1000), 0);
  ASSERT_EQ(WriteConfigDword(-1, "AdminOverride", 1), 0);
  ASSERT_EQ(WriteConfigDword(-1, "WME", 0), 0);
  GlobalSettings before{};
  ASSERT_NE(GetGlobalSettings(&before), ZEPERR_SUCCESS);

  // Start-up must replace the unread settings with its defaults, both in the app and in storage.
  // The Frag and AdminOverride values written beforehand are overwritten, while WME, which has no
  // start default, keeps its stored 0.
  KavApp& app = startApp();
  GlobalSettings stored{};
  ASSERT_EQ(GetStoredGlobalSettings(&stored), ZEPERR_SUCCESS);
  for (const GlobalSettings* gs : {&app.settings, &stored}) {
    // Unary plus turns each field into a promoted number, so narrow fields compare and print as
    // numbers.
    EXPECT_EQ(+gs->Frag, 2346u);
    EXPECT_EQ(+gs->RTS, 2347u);
    EXPECT_EQ(+gs->RoamTrigger, 70u);
    EXPECT_EQ(+gs->PingTimeout, 5000u);
    EXPECT_EQ(+gs->RadioState, 1u);
    EXPECT_EQ(+gs->AdminOverride, 0u);
    EXPECT_EQ(+gs->TxMax, 100u);
    EXPECT_EQ(+gs->RegDomain, 3u);
    EXPECT_EQ(+gs->authTimeout, 8u);
    EXPECT_EQ(std::memcmp(gs->adminPWD, "\x06\0\0\0KOLMAR", 10), 0);
    EXPECT_EQ(+gs->WME, 0u) << "fields without a start default keep what was read";
  }
  // Admin mode follows the defaulted AdminOverride, not the 1 written before start.
  EXPECT_FALSE(app.adminMode);
}

TEST_F(KavStart, ActiveProfileIsReadAtStart) {
  ConfigRecord rec = zep::testing::makeProfile("Office", "corp");
  ASSERT_EQ(AddConfig(&rec), ZEPERR_SUCCESS);
  const int activated = ActivateConfig("Office");
  ASSERT_TRUE(activated == ZEPERR_SUCCESS || activated == ZEPERR_POWERCYCLE_REQUIRED) << activated;
  KavApp& app = startApp();
  // A positive active index, together with the profile's name and SSID, shows that the active
  // profile was read at start.
  EXPECT_GT(app.activeIndex, 0);
  EXPECT_STREQ(app.activeProfile.ConfigName, "Office");
  EXPECT_STREQ(app.activeProfile.SSID, "corp");
}

TEST_F(KavStart, SpanishDeviceLoadsTheSpanishModuleAndTheSheetSpeaksIt) {
  device_.describe(R"({"language": "es"})");
  installSpanish();
  KavApp& app = startApp();
  ASSERT_NE(app.language, nullptr);
  EXPECT_TRUE(languageLoaded());
  KavSheet& sheet = openSheet();
  // Page captions come from the module's string 1, which differs from the program's own text.
  EXPECT_NE(sheet.page(0)->caption(), u"Main");
  EXPECT_EQ(sheet.page(0)->caption(), loadString(1));
  EXPECT_NE(loadString(1), loadOwnString(1));
  // Message boxes by id keep the program's own text.
  EXPECT_EQ(loadOwnString(535), u"No profiles enabled for AutoProfile!");
}

TEST_F(KavStart, MissingOrDamagedLanguageModuleFallsBackToOwnTexts) {
  device_.describe(R"({"language": "es"})");
  {
    KavApp app;  // no kav_es.dll on the device
    app.prepare();
    // With no module found, language stays null and loadString falls back to the program's own
    // text.
    EXPECT_EQ(app.language, nullptr);
    EXPECT_EQ(loadString(1), u"Main");
  }
  // An empty file, strings given as an array, non-text bytes, and a string entry that is a number:
  // each is rejected, and the program's own texts are used.
  for (const char* damaged :
       {"", "{\"strings\": [1, 2]}", "\x01\x02garbage", "{\"strings\": {\"1\": 5}}"}) {
    // Overwrites the module file on each pass, so every case sees only its own content.
    std::ofstream(device_.dir() / "fs" / "Windows" / "kav_es.dll", std::ios::binary) << damaged;
    KavApp app;
    app.prepare();
    EXPECT_EQ(app.language, nullptr) << damaged;
    EXPECT_FALSE(languageLoaded());
    EXPECT_EQ(loadString(2), u"Profile");
  }
}

TEST_F(KavStart, SecondCopyBringsTheFirstToTheFrontAndShowsNothing) {
  // The first copy's sheet is up in this process.
  KavSheet& first = openSheet();
  // Another window is brought to the front first, so the check after run shows that the second
  // copy moved the first copy's sheet ahead of it.
  HWND other = zep::ui::createDialog(nullptr, kParentTemplate, nullptr, {});
  SetForegroundWindow(other);
  KavApp second;
  EXPECT_TRUE(second.mutexExisted());  // the fixture's app holds the mutex
  // run returns 0 without opening any modal sheet.
  EXPECT_EQ(second.run(), 0);
  EXPECT_EQ(GetForegroundWindow(), first.hwnd());
  EXPECT_TRUE(ui_.modalRuns().empty());
}

TEST_F(KavStart, MutexAloneStopsASecondCopy) {
  // A mutex held outside any app, with no sheet open, is enough to make run end at once.
  HANDLE held = CreateMutexW(nullptr, FALSE, zep::platform::widen8(kInstanceMutexName).c_str());
  KavApp second;
  EXPECT_TRUE(second.mutexExisted());
  EXPECT_EQ(second.run(), 0);
  EXPECT_TRUE(ui_.modalRuns().empty());
  CloseHandle(held);
}

TEST_F(KavStart, FirstCopyRunsTheSheetModallyOverAnInvisibleParent) {
  int templateOfParent = 0;
  bool parentVisible = true;
  // Records the parent's template and visibility, then closes the frame so that run can return.
  ui_.onDialog(zep::ui::kSheetTemplate, [&](HWND frame) {
    EXPECT_EQ(zep::ui::windowText(frame), u"Vantor Client Utility");
    HWND parent = GetParent(frame);
    ASSERT_NE(parent, nullptr);
    templateOfParent = dialogTemplateOf(parent);
    parentVisible = IsWindowVisible(parent);
    zep::ui::userClose(frame);
  });
  KavApp app;
  EXPECT_EQ(app.run(), 0);
  ASSERT_EQ(ui_.modalRuns().size(), 1u);
  EXPECT_EQ(templateOfParent, kParentTemplate);
  EXPECT_FALSE(parentVisible);
  // After run returns, no window of the sheet or of its parent is left.
  EXPECT_TRUE(allWindows().empty());
}

class KavSheetTest : public KavTest {};

// Each screen size picks one layout's five templates. The 320x240 and 240x320 sheets get the
// SW_FORCEMINIMIZE show command; the 321x240 and 480x640 sheets do not.
TEST_F(KavSheetTest, LayoutAndShowCommandFollowTheScreen) {
  const struct {
    int width, height;
    std::array<int, 5> templates;
    bool fullScreen;
  } cases[] = {
      {320, 240, {167, 168, 169, 165, 166}, true},
      {321, 240, {133, 134, 136, 135, 142}, false},
      {240, 320, {132, 129, 130, 131, 141}, true},  // narrow portrait screens too
      {480, 640, {132, 129, 130, 131, 141}, false},
  };
  for (const auto& c : cases) {
    zep::ui::setScreenSize(c.width, c.height);
    KavSheet& sheet = openSheet();
    for (int i = 0; i < 5; ++i) {
      // Pages are activated one by one so that each page's window exists before its template is
      // read.
      ASSERT_TRUE(sheet.setActivePage(i));
      EXPECT_EQ(dialogTemplateOf(sheet.page(i)->hwnd()), c.templates[i]) << c.width;
    }
    EXPECT_EQ(showCommandOf(sheet.hwnd()) == SW_FORCEMINIMIZE, c.fullScreen) << c.width;
    // The sheet is dropped so that the next screen size builds a new one.
    sheet_.reset();
  }
}

TEST_F(KavSheetTest, CaptionsAndIcon) {
  KavSheet& sheet = openSheet();
  const char16_t* captions[] = {u"Main", u"Profile", u"Status", u"Diags", u"Global"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sheet.page(i)->caption(), captions[i]);
  HANDLE icon = smallIconOf(sheet.hwnd());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(zep::ui::imageId(icon), kSheetIcon);
}

TEST_F(KavSheetTest, StoredScreenSizeMovesTheSheetAndItsTabs) {
  // Only the width is stored at first, and the sheet keeps its usual size.
  ASSERT_EQ(WriteRegDword("Software\\Vantor\\KAV", "screenWidth", 300), 0);
  KavSheet& moved = openSheet();
  RECT r{};
  GetWindowRect(moved.hwnd(), &r);
  EXPECT_NE(r.right - r.left, 300) << "one value alone changes nothing";
  sheet_.reset();

  // With the height stored too (the width stays from before), the sheet is placed at 0,0 with that
  // size, and its tab control is stretched to match.
  ASSERT_EQ(WriteRegDword("Software\\Vantor\\KAV", "screenHeight", 260), 0);
  KavSheet& sheet = openSheet();
  GetWindowRect(sheet.hwnd(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 260);
  RECT tabs{};
  GetWindowRect(sheet.tabControl(), &tabs);
  EXPECT_EQ(tabs.right - tabs.left, 300);
  EXPECT_EQ(tabs.bottom - tabs.top, 260);
}

// The 1500 ms timer reads status from the driver only while page 0, 2 or 3 is active, and
// refreshes the status page only while page 2 is active.
TEST_F(KavSheetTest, TimerReadsStatusOnlyOnMainStatusAndDiags) {
  answerStatus(2);
  KavSheet& sheet = openSheet();
  EXPECT_EQ(zep::ui::timerPeriod(sheet.hwnd(), kRefreshTimer), 1500u);
  const struct {
    int page;
    bool reads;
  } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(sheet.setActivePage(c.page));
    // The driver's request log is cleared so that each tick is counted alone.
    driver_.clear();
    const int before = sheet.statusPage().refreshCount();
    zep::ui::advanceTime(clock_, 1500);
    EXPECT_EQ(driver_.requests(kIoctlStatus).size(), c.reads ? 1u : 0u) << c.page;
    EXPECT_EQ(sheet.statusPage().refreshCount() - before, c.page == 2 ? 1 : 0) << c.page;
  }
  // A tick while a refresh is running does nothing.
  ASSERT_TRUE(sheet.setActivePage(0));
  driver_.clear();
  // With a refresh already running, the tick skips the status read.
  app_->refreshBusy = true;
  zep::ui::advanceTime(clock_, 1500);
  EXPECT_TRUE(driver_.requests(kIoctlStatus).empty());
}

TEST_F(KavSheetTest, CachedRadioTypeFollowsStatusWithACard) {
  // The first status reports no card, so the cached radio type stays at 1. A later status with a
  // card replaces it with 259.
  answerStatus(0, 0, 0, 3);
  KavApp& app = startApp();
  openSheet();
  EXPECT_EQ(app.radioType, 1u) << "no card: the cached type stays";
  answerStatus(2, 0, 0, 259);
  zep::ui::advanceTime(clock_, 1500);
  EXPECT_EQ(app.radioType, 259u);
}

TEST_F(KavSheetTest, EnterOnAButtonIsSwallowed) {
  KavSheet& sheet = openSheet();
  // With focus on the About button, Enter opens no dialog and the sheet stays.
  HWND about = GetDlgItem(sheet.mainPage().hwnd(), main_ids::kAbout);
  SetFocus(about);
  zep::ui::userKey(VK_RETURN);
  EXPECT_TRUE(ui_.modalRuns().empty()) << "Enter on a button must not press it";
  EXPECT_TRUE(IsWindow(sheet.hwnd()));
}

TEST_F(KavSheetTest, ClosingStopsThePingTestAndEndsTheSheet) {
  KavSheet& sheet = openSheet();
  // Closing clears the sheet's window handle and leaves no timer running, so the ping test is
  // stopped too.
  zep::ui::userClose(sheet.hwnd());
  EXPECT_EQ(sheet.hwnd(), nullptr);
  EXPECT_EQ(zep::ui::timerCount(), 0u);
}

}  // namespace
}  // namespace kav::testing
