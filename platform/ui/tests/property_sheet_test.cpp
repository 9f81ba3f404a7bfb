// Property sheets: pages built on first show, activation, a leave that a page may refuse, OK and
// Cancel, a modal run driven by script, the sheet's timer and its message filter.
#include "platform/ui/property_sheet.h"

#include "platform/ui/tests/ui_test_support.h"

namespace zep::ui::testing {
namespace {

using Log = std::vector<std::string>;

// Appends one "name:event" entry to the shared log for each page hook, so a test can compare the
// exact order of init, activation, leave, apply and reset across pages.
class LoggingPage : public PropertyPage {
 public:
  LoggingPage(int templateId, std::u16string caption, Log& log, std::string name)
      : PropertyPage(templateId, std::move(caption)), log_(log), name_(std::move(name)) {}
  // Returned by onKillActive: false makes the page refuse to be left, which stops both a tab
  // change and OK.
  bool allowLeave = true;
  // Ids of every WM_COMMAND the page sees, recorded before the base handler runs.
  std::vector<int> commands;

 protected:
  BOOL onInitDialog() override {
    log_.push_back(name_ + ":init");
    return TRUE;
  }
  void onSetActive() override { log_.push_back(name_ + ":active"); }
  bool onKillActive() override {
    log_.push_back(name_ + ":leave");
    return allowLeave;
  }
  void onApply() override { log_.push_back(name_ + ":apply"); }
  void onReset() override { log_.push_back(name_ + ":reset"); }
  void onCommand(int id, int code, HWND control) override {
    commands.push_back(id);
    PropertyPage::onCommand(id, code, control);
  }
  // Claims only WM_APP + 1, the refresh the sheet posts on a timer tick, returning 1 for it and 0
  // for every other message.
  INT_PTR onMessage(UINT m, WPARAM, LPARAM) override {
    if (m == WM_APP + 1) log_.push_back(name_ + ":refresh");
    return m == WM_APP + 1;
  }

 private:
  Log& log_;
  std::string name_;
};

// Refreshes its first page every 1500 ms while that page is shown; swallows Enter on buttons.
class TestSheet : public PropertySheet {
 public:
  explicit TestSheet(Log& log) : PropertySheet(u"Vantor Client Utility"), log_(log) {}

 protected:
  void onInitialize() override { SetTimer(hwnd(), 1, 1500, nullptr); }
  // A tick posts a refresh only while page 0 is active, so time spent on Profile adds nothing to
  // the log; WM_CLOSE is logged and FALSE lets the close go on to end as Cancel.
  INT_PTR onMessage(UINT m, WPARAM, LPARAM) override {
    if (m == WM_TIMER) {
      // Posted rather than sent, so the page handles it when the message loop next dispatches.
      if (activeIndex() == 0) PostMessageW(activePage()->hwnd(), WM_APP + 1, 0, 0);
      return TRUE;
    }
    if (m == WM_CLOSE) log_.push_back("sheet:close");
    return FALSE;
  }
  // True swallows the message: only Enter pressed while a button has focus, so Enter on an edit
  // still reaches the sheet as OK.
  bool preTranslateMessage(MSG& msg) override {
    return msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
           windowClass(GetFocus()) == u"button";
  }

 private:
  Log& log_;
};

class Sheets : public UiTest {
 protected:
  // Declared before the pages and the sheet, which keep references to it, so it is built before
  // them and destroyed after them.
  Log log_;
  LoggingPage main_{kFormTemplate, u"Main", log_, "main"};
  LoggingPage profile_{kPasswordTemplate, u"Profile", log_, "profile"};
  TestSheet sheet_{log_};

  void SetUp() override {
    UiTest::SetUp();
    // Pages take indexes in the order added, Main 0 and Profile 1; no window exists until a test
    // calls create or doModal.
    sheet_.addPage(&main_);
    sheet_.addPage(&profile_);
  }
};

TEST_F(Sheets, PagesAreBuiltWhenFirstShownAndToldOfEachChange) {
  HWND frame = sheet_.create(nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(windowText(frame), u"Vantor Client Utility");
  // Only the first page is built on create; Profile keeps a null handle until it is first
  // selected.
  EXPECT_EQ(log_, (Log{"main:init", "main:active"}));
  EXPECT_EQ(profile_.hwnd(), nullptr);
  EXPECT_EQ(SendMessageW(sheet_.tabControl(), TCM_GETITEMCOUNT, 0, 0), 2);
  log_.clear();
  EXPECT_TRUE(userSelectTab(sheet_.tabControl(), 1));
  // A change leaves the old page first, then builds the new one on its first showing and activates
  // it.
  EXPECT_EQ(log_, (Log{"main:leave", "profile:init", "profile:active"}));
  EXPECT_FALSE(IsWindowVisible(main_.hwnd()));
  EXPECT_TRUE(IsWindowVisible(profile_.hwnd()));
  EXPECT_EQ(GetParent(profile_.hwnd()), frame);
  log_.clear();
  EXPECT_TRUE(sheet_.setActivePage(0));
  // Main was built already, so it is activated again without a second init.
  EXPECT_EQ(log_, (Log{"profile:leave", "main:active"}));
  EXPECT_EQ(SendMessageW(sheet_.tabControl(), TCM_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(sheet_.setActivePage(2));
  main_.setCaption(u"Principal");
  char16_t text[16];
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  // "Principal" is 9 characters plus its terminator, which fits the 16-character buffer.
  item.cchTextMax = 16;
  SendMessageW(sheet_.tabControl(), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::u16string(text), u"Principal");
}

TEST_F(Sheets, APageThatRefusesTheLeaveKeepsTheSheetWhereItIs) {
  sheet_.create(nullptr);
  main_.allowLeave = false;
  log_.clear();
  EXPECT_FALSE(userSelectTab(sheet_.tabControl(), 1));
  EXPECT_FALSE(sheet_.setActivePage(1));
  EXPECT_EQ(sheet_.activeIndex(), 0);
  EXPECT_EQ(SendMessageW(sheet_.tabControl(), TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(profile_.hwnd(), nullptr);
  // The tab click and setActivePage each ask Main once, hence two leave entries and no Profile
  // window.
  EXPECT_EQ(log_, (Log{"main:leave", "main:leave"}));
  // OK is refused too; Cancel is not asked.
  SendMessageW(sheet_.hwnd(), WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(IsWindow(sheet_.hwnd()));
  main_.allowLeave = true;
  log_.clear();
  SendMessageW(sheet_.hwnd(), WM_COMMAND, IDOK, 0);
  EXPECT_EQ(log_, (Log{"main:leave", "main:apply"}));  // only built pages apply
  EXPECT_EQ(sheet_.hwnd(), nullptr);
  EXPECT_EQ(main_.hwnd(), nullptr);
}

TEST_F(Sheets, ModalSheetRunsByScriptWithItsTimerOnTheVirtualClock) {
  // The script runs once the modal loop for kSheetTemplate starts; 3000 ms at a 1500 ms period
  // fires ticks at 1500 and 3000.
  ui_.onDialog(kSheetTemplate, [&](HWND frame) {
    advanceTime(clock_, 3000);  // two ticks on Main
    EXPECT_TRUE(userSelectTab(sheet_.tabControl(), 1));
    advanceTime(clock_, 3000);  // none on Profile
    EXPECT_TRUE(userClose(frame));
  });
  EXPECT_EQ(sheet_.doModal(nullptr), IDCANCEL);
  // Closing ends as Cancel, which resets each built page in page order after the close is logged.
  EXPECT_EQ(log_,
            (Log{"main:init", "main:active", "main:refresh", "main:refresh", "main:leave",
                 "profile:init", "profile:active", "sheet:close", "main:reset", "profile:reset"}));
  ASSERT_EQ(ui_.modalRuns().size(), 1u);
  EXPECT_EQ(ui_.modalRuns()[0].templateId, kSheetTemplate);
  EXPECT_TRUE(ui_.modalRuns()[0].answered);
  EXPECT_EQ(timerCount(), 0u);  // went with the frame
}

TEST_F(Sheets, SheetFilterSwallowsEnterOnButtonsOfItsPages) {
  sheet_.create(nullptr);
  SetFocus(main_.item(kButton));
  main_.commands.clear();
  EXPECT_TRUE(userKey(VK_RETURN));
  EXPECT_TRUE(main_.commands.empty());
  EXPECT_TRUE(IsWindow(sheet_.hwnd()));
  SetFocus(main_.item(kEdit));
  EXPECT_TRUE(userKey(VK_RETURN));  // not on a button: Enter means OK to the sheet
  EXPECT_EQ(sheet_.hwnd(), nullptr);
  // Only Main was built, so its apply is the last entry.
  EXPECT_EQ(log_.back(), "main:apply");
}

TEST_F(Sheets, SheetWithoutPagesIsNotBuilt) {
  TestSheet empty(log_);
  // With no pages neither create nor doModal builds a frame: null and -1.
  EXPECT_EQ(empty.create(nullptr), nullptr);
  EXPECT_EQ(empty.doModal(nullptr), -1);
}

}  // namespace
}  // namespace zep::ui::testing
