// Every page of the sheet and every dialog, in each of the three layouts and in English and
// Spanish, rendered by the Qt backend on the offscreen platform: each control the window shows is
// drawn inside it with its whole text (measured with the font, labels wrapped), and each dialog
// lies on the device's screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <filesystem>

#include "kav/about_dialog.h"
#include "kav/admin_password_dialog.h"
#include "kav/cert_chooser_dialog.h"
#include "kav/credentials_dialog.h"
#include "kav/kav_ui.h"
#include "kav/main_page.h"
#include "kav/profile_name_dialog.h"
#include "kav/psk_dialog.h"
#include "kav/wep_key_dialog.h"
#include "platform/ui/qt/qt_ui.h"
#include "test_support/kav_fixture.h"
#include "test_support/qt_ui_test_support.h"

namespace kav::testing {
namespace {

struct Screen {
  const char* name;
  int width, height;
  const char* language;
};

class KavScreens : public KavTest, public ::testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    KavTest::SetUp();
    zep::ui::setScreenSize(GetParam().width, GetParam().height);
    if (std::string(GetParam().language) == "es") {
      device_.describe(R"({"language": "es"})");
      installSpanish();
    }
    shots_ = std::filesystem::path(device_.dir()) / "shots";
    std::filesystem::create_directories(shots_);
  }

  // Takes `window` (a top-level one) as `name`.png and checks every control shown inside `part`
  // (the window itself, or one page of it): inside the window, its text whole and drawn.
  void checkShown(zep::ui::QtUi& qt, HWND window, HWND part, const std::string& name) {
    // Everything this check reports is tagged with the layout name and the shot name, so a failure
    // names both the screen case and the window it came from.
    SCOPED_TRACE(std::string(GetParam().name) + " " + name);
    const auto png = shots_ / (name + ".png");
    ASSERT_TRUE(qt.saveScreenshot(window, png.string()));
    // The screenshot is saved and then read back from disk, so the checks below judge the pixels
    // that were actually written; a failed save or an unreadable file ends the check before any
    // control is looked at.
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    // Control geometry is compared in the screenshot's own coordinates; for example, a 240 by 296
    // image gives the rectangle (0,0)-(240,296), so a control at x 200 that is 50 wide ends at 250
    // and is reported as leaving the window.
    const QRect client(QPoint(0, 0), image.size());
    int drawn = 0;
    for (const auto& r : qt.renderedControls(part)) {
      // Dialog entries are skipped, and so is any control hidden either in the renderer or in the
      // window layer; controls that share a place with a hidden twin are therefore checked only
      // while they are the one shown.
      if (r.isDialog || !r.visible || !IsWindowVisible(r.hwnd)) continue;
      const std::string what = "control " + std::to_string(r.id) + " \"" +
                               QString::fromStdU16String(r.text).toStdString() + "\"";
      EXPECT_FALSE(r.geometry.isEmpty()) << what;
      EXPECT_TRUE(client.contains(r.geometry)) << what << " leaves the window";
      EXPECT_TRUE(r.textFits) << what << " is clipped";
      // Only controls with real text must show drawn detail: an empty text, a single blank and
      // list views are exempt, and `drawn` counts the rest so that a window which draws nothing
      // fails below.
      if (!r.text.empty() && r.text != u" " && r.kind != zep::ui::ControlKind::ListView) {
        EXPECT_TRUE(zep::ui::testing::hasDetail(image, r.geometry)) << what << " shows nothing";
        ++drawn;
      }
    }
    EXPECT_GT(drawn, 0);
  }

  // The window of a dialog lies on the device's screen.
  void checkOnScreen(zep::ui::QtUi& qt, HWND dialog, const std::string& name) {
    QWidget* w = qt.widget(dialog);
    ASSERT_NE(w, nullptr) << name;
    // The screen rectangle comes from the parameter, and the frame geometry includes the title bar
    // and borders, so the whole window must fit.
    const QRect screen(0, 0, GetParam().width, GetParam().height);
    EXPECT_TRUE(screen.contains(w->frameGeometry()))
        << GetParam().name << " " << name << " leaves the screen: " << w->frameGeometry().x() << ","
        << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
        << w->frameGeometry().height();
  }

  std::filesystem::path shots_;
};

TEST_P(KavScreens, EveryPageShowsItsControlsWhole) {
  answerStatus(2, 3, 0x00030509, 3);
  zep::ui::QtUi qt;
  KavSheet& sheet = openSheet();
  ASSERT_NE(qt.widget(sheet.hwnd()), nullptr);

  // Each of the five pages is made active in turn, so its widgets are shown before the page is
  // checked.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(sheet.setActivePage(i));
    HWND page = sheet.page(i)->hwnd();
    // Every control of the page's template has its widget, shown exactly while the layer shows it.
    const auto rendered = qt.renderedControls(page);
    const zep::ui::DialogTemplate* t = kavResources()->dialog(zep::ui::dialogTemplateOf(page));
    ASSERT_NE(t, nullptr);
    for (const auto& c : t->controls) {
      HWND control = GetDlgItem(page, c.id);
      ASSERT_NE(control, nullptr) << c.id;
      const auto it =
          std::find_if(rendered.begin(), rendered.end(),
                       [&](const zep::ui::RenderedControl& r) { return r.hwnd == control; });
      ASSERT_NE(it, rendered.end()) << GetParam().name << " page " << i << " control " << c.id;
      // The `!= FALSE` turns the window layer's BOOL into a bool, so the two visibility flags can
      // be compared.
      EXPECT_EQ(it->visible, IsWindowVisible(control) != FALSE)
          << GetParam().name << " page " << i << " control " << c.id;
      // Texts are compared only for statics and push buttons; the other control kinds are skipped.
      if (c.kind == zep::ui::ControlKind::Static || c.kind == zep::ui::ControlKind::PushButton) {
        EXPECT_EQ(it->text, zep::ui::windowText(control)) << c.id;
      }
    }
    // The whole sheet is checked, not only the page, and the shots are named page-1 to page-5.
    checkShown(qt, sheet.hwnd(), sheet.hwnd(), "page-" + std::to_string(i + 1));
  }

  // The Main page's changing texts: every status line, and both texts of its two switches.
  ASSERT_TRUE(sheet.setActivePage(0));
  HWND main = sheet.page(0)->hwnd();
  struct Texts {
    int control;
    std::vector<UINT> ids;
  };
  const Texts texts[] = {
      {main_ids::kStatusLine,
       {769, 770, 771, 772, 773, 774, 775, 776, 777, 778, 779, 780, 805, 807, 808, 809, 810}},
      {main_ids::kAdminButton, {785, 786}},
      {main_ids::kRadioButton, {789, 790}},
  };
  // Each text replaces the control's current one before the sheet is shot again, so every shot
  // shows exactly one text; for example, string 785 on the admin button is saved as main-785.png.
  for (const auto& t : texts) {
    for (UINT id : t.ids) {
      SetDlgItemTextW(main, t.control, loadString(id).c_str());
      checkShown(qt, sheet.hwnd(), main, "main-" + std::to_string(id));
    }
  }
}

TEST_P(KavScreens, EveryDialogLiesOnTheScreenWithItsControlsWhole) {
  zep::ui::QtUi qt;
  KavSheet& sheet = openSheet();
  std::string name;
  int shown = 0;
  // The hook checks each modal dialog while it is shown and then ends it with IDCANCEL, so doModal
  // returns and the loop can go on. `name` is captured by reference, so it must be set before each
  // run starts.
  qt.setModalShownHook([&](HWND dialog) {
    ++shown;
    checkOnScreen(qt, dialog, name);
    checkShown(qt, dialog, dialog, name);
    EndDialog(dialog, IDCANCEL);
  });
  DialogBuffers scratch;
  struct Run {
    const char* name;
    std::function<void()> run;
  };
  const Run runs[] = {
      {"about", [&] { AboutDialog().doModal(sheet.hwnd()); }},
      {"admin-password", [&] { AdminPasswordDialog(scratch).doModal(sheet.hwnd()); }},
      {"wep-keys", [&] { WepKeyDialog(scratch, false).doModal(sheet.hwnd()); }},
      {"psk", [&] { PskDialog(scratch, false).doModal(sheet.hwnd()); }},
      {"credentials-fast",
       [&] { CredentialsDialog(EAP_FAST, scratch, false).doModal(sheet.hwnd()); }},
      {"credentials-peap",
       [&] { CredentialsDialog(EAP_PEAP_MSCHAP, scratch, false).doModal(sheet.hwnd()); }},
      {"credentials-tls",
       [&] { CredentialsDialog(EAP_TLS, scratch, false).doModal(sheet.hwnd()); }},
      {"certificate-chooser-ca",
       [&] { CertChooserDialog(kChooseCaCert, scratch).doModal(sheet.hwnd()); }},
      {"certificate-chooser-user",
       [&] { CertChooserDialog(kChooseUserCert, scratch).doModal(sheet.hwnd()); }},
      {"profile-name", [&] { ProfileNameDialog(scratch).doModal(sheet.hwnd()); }},
  };
  // Each run must show exactly one modal dialog; if the hook never fires, `shown` does not move
  // and the run fails.
  for (const auto& r : runs) {
    name = r.name;
    const int before = shown;
    r.run();
    EXPECT_EQ(shown, before + 1) << name;
  }
}

// Three screen sizes, each in English and in Spanish, make six cases, and each case's name becomes
// its test suffix.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KavScreens,
    ::testing::Values(Screen{"portrait", 240, 320, "en"}, Screen{"wide", 640, 480, "en"},
                      Screen{"small", 320, 240, "en"}, Screen{"portrait_es", 240, 320, "es"},
                      Screen{"wide_es", 640, 480, "es"}, Screen{"small_es", 320, 240, "es"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kav::testing
