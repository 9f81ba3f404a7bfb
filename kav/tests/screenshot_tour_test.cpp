// The picture tour walks every page and the Main page's dialogs and leaves nothing open.
#include "kav/screenshot_tour.h"

#include "platform/ui/property_sheet.h"
#include "test_support/kav_fixture.h"

namespace kav::testing {
namespace {

class TourTest : public KavTest {};

TEST_F(TourTest, EveryPageAndTheMainDialogsAreTakenAndClosed) {
  std::vector<std::pair<int, std::string>> shots;  // template of the window taken, name
  // Records each captured window's template and name. Returning false for "about" makes that one
  // picture count as failed while the tour continues.
  ScreenshotTour tour([&](HWND window, const std::string& name) {
    shots.emplace_back(zep::ui::dialogTemplateOf(window), name);
    return name != "about";  // one failing picture is reported, the tour goes on
  });
  // The next dialog of each listed template is handed to the tour, which pictures and closes it.
  // The sheet template is listed so the sheet itself goes through the tour.
  for (int id : {zep::ui::kSheetTemplate, 171, 161, 146, 147, 148, 174, 145}) {
    ui_.onDialog(id, [&](HWND dialog) { tour.onModalShown(dialog); });
  }
  KavApp app;
  EXPECT_EQ(app.run(), 0);

  const std::vector<std::string> pages = {"page-1-main", "page-2-profile", "page-3-status",
                                          "page-4-diags", "page-5-global"};
  std::vector<std::string> expected = pages;
  for (const char* name : {"admin-password", "wep-keys", "psk", "credentials",
                           "certificate-chooser", "profile-name"}) {
    expected.push_back(name);
  }
  EXPECT_EQ(tour.taken(), expected);
  EXPECT_EQ(tour.failed(), std::vector<std::string>{"about"});
  // Twelve shots: five sheet pages, then the seven dialogs in the listed order. The failed About
  // picture is among them, although taken() leaves it out.
  ASSERT_EQ(shots.size(), 12u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(shots[i].first, zep::ui::kSheetTemplate);
  const int dialogs[] = {171, 161, 146, 147, 148, 174, 145};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(shots[5 + i].first, dialogs[i]);
  EXPECT_FALSE(app.adminMode) << "the password dialog was only looked at";
  // No script was left unused and no window stayed open after run() returned.
  EXPECT_EQ(ui_.scriptsLeft(), 0u);
  EXPECT_TRUE(zep::ui::allWindows().empty());
}

TEST(TourNames, DialogPictureNames) {
  EXPECT_EQ(dialogPictureName(146), "wep-keys");
  EXPECT_EQ(dialogPictureName(174), "certificate-chooser");
  EXPECT_EQ(dialogPictureName(999), "dialog-999");
}

}  // namespace
}  // namespace kav::testing
