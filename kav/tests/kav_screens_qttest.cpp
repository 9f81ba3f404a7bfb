// Every page of the sheet, in each of the three layouts, rendered by the Qt backend on the
// offscreen platform: each control the page shows is drawn, inside the window, with its text.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <filesystem>

#include "test_support/kav_fixture.h"
#include "platform/ui/qt/qt_ui.h"
#include "test_support/qt_ui_test_support.h"
#include "platform/ui/window_state.h"

namespace kav::testing {
namespace {

struct Screen {
  const char* name;
  int width, height;
};

class KavScreens : public KavTest, public ::testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    KavTest::SetUp();
    zep::ui::setScreenSize(GetParam().width, GetParam().height);
  }
};

TEST_P(KavScreens, EveryPageDrawsItsControls) {
  answerStatus(2, 3, 0x00030509, 3);
  zep::ui::QtUi qt;
  KavSheet& sheet = openSheet();
  QWidget* frame = qt.widget(sheet.hwnd());
  ASSERT_NE(frame, nullptr);
  const auto shots = std::filesystem::path(device_.dir()) / "shots";
  std::filesystem::create_directories(shots);

  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(sheet.setActivePage(i));
    HWND page = sheet.page(i)->hwnd();
    const auto png = shots / ("page-" + std::to_string(i + 1) + ".png");
    ASSERT_TRUE(qt.saveScreenshot(sheet.hwnd(), png.string()));
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    const QRect window(QPoint(0, 0), image.size());

    const auto rendered = qt.renderedControls(sheet.hwnd());
    const zep::ui::DialogTemplate* t = kavResources()->dialog(zep::ui::findWindow(page)->templateId);
    ASSERT_NE(t, nullptr);
    int drawn = 0;
    for (const auto& c : t->controls) {
      HWND control = GetDlgItem(page, c.id);
      ASSERT_NE(control, nullptr) << c.id;
      const auto it = std::find_if(rendered.begin(), rendered.end(),
                                   [&](const zep::ui::RenderedControl& r) { return r.hwnd == control; });
      ASSERT_NE(it, rendered.end()) << GetParam().name << " page " << i << " control " << c.id;
      if (!IsWindowVisible(control)) {
        EXPECT_FALSE(it->visible) << GetParam().name << " page " << i << " control " << c.id;
        continue;
      }
      EXPECT_TRUE(it->visible) << GetParam().name << " page " << i << " control " << c.id;
      EXPECT_FALSE(it->geometry.isEmpty()) << c.id;
      EXPECT_TRUE(window.contains(it->geometry)) << GetParam().name << " page " << i << " control "
                                                 << c.id << " outside the window";
      const std::u16string text = zep::ui::windowText(control);
      if (c.kind == zep::ui::ControlKind::Static || c.kind == zep::ui::ControlKind::PushButton) {
        EXPECT_EQ(it->text, text) << c.id;
      }
      if (!text.empty() && text != u" ") {
        EXPECT_TRUE(zep::ui::testing::hasDetail(image, it->geometry)) << GetParam().name << " page " << i << " control "
                                                  << c.id << " shows nothing";
        ++drawn;
      }
    }
    EXPECT_GT(drawn, 0) << "page " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KavScreens,
                         ::testing::Values(Screen{"portrait", 240, 320}, Screen{"wide", 640, 480},
                                           Screen{"small", 320, 240}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kav::testing
