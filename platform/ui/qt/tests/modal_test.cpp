// Modal runs on Qt: shown and painted before the hook sees them, ended by the layer, driven by
// posted messages (also from other threads) and timers on the real clock, and the start-up probe.
#include <QTimer>
#include <QWidget>

#include <thread>

#include "platform/ui/property_sheet.h"
#include "platform/ui/window_state.h"
#include "test_support/qt_ui_test_support.h"

namespace zep::ui::testing {
namespace {

using ModalTest = QtUiTest;

// Ends `dialog` with `result` if it still runs after a generous real-time bound, so a fault shows
// as a wrong result rather than a test that never ends.
void endAfterBound(HWND dialog, INT_PTR result) {
  QTimer::singleShot(20000, [dialog, result] {
    if (IsWindow(dialog)) EndDialog(dialog, result);
  });
}

// A dialog procedure that ends the run with the OK or Cancel button's id.
INT_PTR endOnButton(HWND h, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(h, LOWORD(wp));
  return FALSE;
}

TEST_F(ModalTest, HookSeesTheShownDialogAndItsActionsEndTheRun) {
  int calls = 0;
  bool visible = false, painted = false;
  const QString shot = dir_.filePath(QStringLiteral("small.png"));
  ui_->setModalShownHook([&](HWND dialog) {
    ++calls;
    visible = ui_->widget(dialog) && ui_->widget(dialog)->isVisible();
    painted = ui_->saveScreenshot(dialog, shot.toStdString());
    EXPECT_TRUE(userClick(dialog, IDOK));
  });
  EXPECT_EQ(runModalDialog(nullptr, kSmall, nullptr, endOnButton), IDOK);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(painted);
  EXPECT_FALSE(QImage(shot).isNull());

  // EndDialog straight from the hook, with a result of the program's own.
  ui_->setModalShownHook([](HWND dialog) { EndDialog(dialog, 77); });
  EXPECT_EQ(runModalDialog(nullptr, kSmall, nullptr, {}), 77);
}

TEST_F(ModalTest, NestedModalRunsEachGetTheHookAndEndInOrder) {
  std::vector<int> shown;
  INT_PTR inner = 0;
  ui_->setModalShownHook([&](HWND dialog) {
    const Window* w = findWindow(dialog);
    shown.push_back(w->templateId);
    if (w->templateId == kAllKinds) {
      inner = runModalDialog(nullptr, kSmall, dialog, {});
      EndDialog(dialog, 5);
    } else {
      // The owner is disabled while the inner one runs, and its widget shows it.
      EXPECT_FALSE(ui_->widget(GetParent(dialog))->isEnabled());
      EndDialog(dialog, 6);
    }
  });
  EXPECT_EQ(runModalDialog(nullptr, kAllKinds, nullptr, {}), 5);
  EXPECT_EQ(inner, 6);
  EXPECT_EQ(shown, (std::vector<int>{kAllKinds, kSmall}));
}

TEST_F(ModalTest, EveryPageOfAModalSheetCanBePhotographed) {
  PropertyPage profile(kPageA, u"Profile"), radio(kPageB, u"Radio");  // outlive the sheet
  PropertySheet sheet(u"Tour");
  sheet.addPage(&profile);
  sheet.addPage(&radio);
  std::vector<QImage> shots;
  std::vector<std::vector<int>> visibleIds;
  ui_->setModalShownHook([&](HWND frame) {
    for (int page = 0; page < sheet.pageCount(); ++page) {
      EXPECT_TRUE(userSelectTab(sheet.tabControl(), page));
      const QString path = dir_.filePath(QStringLiteral("page%1.png").arg(page));
      EXPECT_TRUE(ui_->saveScreenshot(frame, path.toStdString()));
      shots.emplace_back(path);
      std::vector<int> ids;
      for (const auto& r : ui_->renderedControls(frame))
        if (r.visible && !r.isDialog && r.id != kSheetTabId) ids.push_back(r.id);
      visibleIds.push_back(ids);
    }
    sheet.close(IDOK);
  });
  EXPECT_EQ(sheet.doModal(nullptr), IDOK);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_FALSE(shots[0].isNull());
  EXPECT_NE(shots[0], shots[1]);
  EXPECT_EQ(visibleIds[0], (std::vector<int>{kStatic, kPageAEdit}));
  EXPECT_EQ(visibleIds[1], (std::vector<int>{kPageBCheck, kProgress}));
}

TEST_F(ModalTest, StartUpProbeEndsOnlyTheFirstModalDialogWithCancel) {
  ui_.reset();
  qputenv("ZEP_UI_EXIT_AFTER_SHOW", "1");
  ui_ = std::make_unique<QtUi>();
  qunsetenv("ZEP_UI_EXIT_AFTER_SHOW");
  bool shownBeforeEnd = false;
  ui_->setModalShownHook([&](HWND dialog) { shownBeforeEnd = ui_->widget(dialog)->isVisible(); });
  EXPECT_EQ(runModalDialog(nullptr, kSmall, nullptr, {}), IDCANCEL);
  EXPECT_TRUE(shownBeforeEnd);

  ui_->setModalShownHook([](HWND dialog) { EndDialog(dialog, IDOK); });
  EXPECT_EQ(runModalDialog(nullptr, kSmall, nullptr, {}), IDOK);
}

TEST_F(ModalTest, TimersOnTheRealClockFireDuringTheRun) {
  int ticks = 0;
  const INT_PTR result =
      runModalDialog(nullptr, kSmall, nullptr, [&](HWND h, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
          SetTimer(h, 5, 10, nullptr);
          endAfterBound(h, -1);
        }
        if (m == WM_TIMER && wp == 5 && ++ticks == 3) EndDialog(h, 42);
        return FALSE;
      });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ticks, 3);
}

TEST_F(ModalTest, MessagesPostedFromAnotherThreadAreDispatchedDuringTheRun) {
  std::thread worker;
  const INT_PTR result =
      runModalDialog(nullptr, kSmall, nullptr, [&](HWND h, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
          endAfterBound(h, -1);
          worker = std::thread([h] { PostMessageW(h, WM_APP + 1, 9, 0); });
        }
        if (m == WM_APP + 1) EndDialog(h, static_cast<INT_PTR>(wp));
        return FALSE;
      });
  worker.join();
  EXPECT_EQ(result, 9);
}

}  // namespace
}  // namespace zep::ui::testing
