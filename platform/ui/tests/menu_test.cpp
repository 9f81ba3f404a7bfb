// Menus with check and radio marks, pop-up menus and menu bars answered by script, and file
// dialogs on device paths.
#include "platform/ui/menu.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/device.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/tests/ui_test_support.h"

namespace zep::ui::testing {
namespace {

using Menus = UiTest;

// Command ids for the menus below; kIcons to kDetails are consecutive and form the range that
// CheckMenuRadioItem works on.
enum : UINT { kIcons = 40001, kList = 40002, kDetails = 40003, kSortName = 40010, kRun = 40020 };

// Builds a fresh pop-up with five entries: the separator is at position 3 and Sort by name at 4.
// The caller must destroy it or attach it to a bar that will.
HMENU viewMenu() {
  HMENU view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING, kIcons, u"Icons");
  AppendMenuW(view, MF_STRING, kList, u"List");
  AppendMenuW(view, MF_STRING, kDetails, u"Details");
  AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(view, MF_STRING, kSortName, u"Sort by name");
  return view;
}

TEST_F(Menus, CheckAndRadioMarks) {
  HMENU view = viewMenu();
  // Checking a radio item in the range clears the others. After kDetails is checked, kList has no
  // mark, and the checked item also carries MFT_RADIOCHECK.
  EXPECT_TRUE(CheckMenuRadioItem(view, kIcons, kDetails, kList, MF_BYCOMMAND));
  EXPECT_TRUE(CheckMenuRadioItem(view, kIcons, kDetails, kDetails, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(view, kList, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(view, kDetails, MF_BYCOMMAND) & (MF_CHECKED | MFT_RADIOCHECK),
            MF_CHECKED | MFT_RADIOCHECK);
  // A command id that is not in the menu fails.
  EXPECT_FALSE(CheckMenuRadioItem(view, kIcons, kDetails, 12345, MF_BYCOMMAND));
  // CheckMenuItem returns the previous state, so each call reports what the one before it set.
  EXPECT_EQ(CheckMenuItem(view, kSortName, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(view, kSortName, MF_UNCHECKED), MF_CHECKED);
  // Position 4 counts the separator, so it is Sort by name, which the line before left unchecked.
  EXPECT_EQ(CheckMenuItem(view, 4, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);  // Sort by name
  EXPECT_EQ(GetMenuState(view, kSortName, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // An unknown item gives -1 from both CheckMenuItem and GetMenuState.
  EXPECT_EQ(CheckMenuItem(view, 12345, MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_EQ(GetMenuState(view, 9, MF_BYPOSITION), static_cast<UINT>(-1));
  // Commands inside pop-ups are found from the bar.
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), u"View");
  EXPECT_EQ(GetSubMenu(bar, 0), view);
  // Lookup by command descends from the bar into the View pop-up attached to it.
  EXPECT_EQ(CheckMenuItem(bar, kIcons, MF_CHECKED), MF_UNCHECKED);
  EXPECT_TRUE(DestroyMenu(bar));
  // Destroying the bar destroys its pop-ups too, so view is invalid from here on and must not be
  // destroyed again.
  EXPECT_FALSE(AppendMenuW(view, MF_STRING, 1, u"x"));  // went with its bar
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST_F(Menus, PopupMenuReturnsTheScriptedCommandOrNone) {
  HWND form = makeForm();
  HMENU view = viewMenu();
  EnableMenuItem(view, kSortName, MF_GRAYED);
  // Answers are taken one per TrackPopupMenu call, in queue order.
  ui_.answerPopupMenu(kList);
  ui_.answerPopupMenu(kSortName);  // disabled: counts as none
  EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD, 10, 10, 0, form, nullptr),
            static_cast<BOOL>(kList));
  EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD, 10, 10, 0, form, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD, 10, 10, 0, form, nullptr), 0);  // nothing queued
  ASSERT_EQ(ui_.popupMenus().size(), 3u);
  // Each shown menu is recorded with its texts and commands in position order; the separator is
  // one of the five commands.
  EXPECT_EQ(ui_.popupMenus()[0].texts[1], u"List");
  EXPECT_EQ(ui_.popupMenus()[0].commands.size(), 5u);
  // Without TPM_RETURNCMD the command is posted to the owner.
  ui_.answerPopupMenu(kDetails);
  commands_.clear();
  // The command is recorded only once pumpMessages dispatches it, with code 0.
  EXPECT_TRUE(TrackPopupMenu(view, 0, 0, 0, 0, form, nullptr));
  EXPECT_TRUE(commands_.empty());
  pumpMessages();
  EXPECT_EQ(commands_, (std::vector<Command>{{static_cast<int>(kDetails), 0}}));
  DestroyMenu(view);
}

TEST_F(Menus, MenuBarFromATemplateTakesUserCommands) {
  auto m = testProgram();
  // Menu 300 has a File pop-up holding Run, a separator with id 0 and empty text, and a grayed
  // item; each entry reads as id, text, flags and sub-items.
  m->menus[300] = {
      300,
      {{0, u"File", 0, {{kRun, u"Run", 0, {}}, {0, u"", 0, {}}, {kIcons, u"Off", MF_GRAYED, {}}}}}};
  setProgramResources(m);
  HWND form = makeForm();
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(300));
  ASSERT_NE(bar, nullptr);
  // Only ids registered in the program resources load; 301 is not one of them.
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(301)), nullptr);
  const auto file = menuItems(GetSubMenu(bar, 0));
  ASSERT_EQ(file.size(), 3u);
  EXPECT_TRUE(file[1].flags & MF_SEPARATOR);
  SetMenu(form, bar);
  EXPECT_EQ(GetMenu(form), bar);
  commands_.clear();
  // Succeeds only for an enabled item in the form's bar, and the command reaches the form with no
  // pumping.
  EXPECT_TRUE(userMenuCommand(form, kRun));
  EXPECT_FALSE(userMenuCommand(form, kIcons));  // grayed
  EXPECT_FALSE(userMenuCommand(form, 999));
  EXPECT_EQ(commands_, (std::vector<Command>{{static_cast<int>(kRun), 0}}));
  DestroyMenu(bar);
}

TEST_F(Menus, FileDialogsFillTheRecordFromTheAnswer) {
  char pattern[] = "/tmp/zep-ui-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  std::string error;
  platform::makeDeviceLayout(dir, error);
  platform::setDeviceDir(dir);
  // The file to be opened is created under fs/Windows, the place the device path \Windows names
  // here.
  std::ofstream(dir / "fs" / "Windows" / "VantorSettings.zep") << "x";

  char16_t file[64] = u"";
  char16_t title[16];
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = file;
  ofn.nMaxFile = 64;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 16;
  ofn.lpstrFilter = u"Settings\0*.zep\0All\0*.*\0";
  ofn.lpstrDefExt = u"zep";
  ofn.lpstrInitialDir = u"\\Windows";
  ofn.Flags = OFN_FILEMUSTEXIST;

  ui_.answerFileDialog(u"\\Windows\\VantorSettings.zep");
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"\\Windows\\VantorSettings.zep");
  // The title buffer holds 16 characters, 15 plus the terminator, so "VantorSettings.zep" is cut
  // to "VantorSettings.".
  EXPECT_EQ(std::u16string(title), u"VantorSettings.");  // cut to its buffer
  // nFileOffset 9 is the index just after "\Windows\"; nFileExtension 24 adds the 15 characters of
  // "VantorSettings.", which brings it to the index just after the dot.
  EXPECT_EQ(ofn.nFileOffset, 9);
  EXPECT_EQ(ofn.nFileExtension, 24);
  ASSERT_EQ(ui_.fileDialogs().size(), 1u);
  EXPECT_FALSE(ui_.fileDialogs()[0].save);
  // The filter holds embedded nulls, so its length of 23 (9 + 6 + 4 + 4) is given explicitly,
  // ending at the list's final null.
  EXPECT_EQ(ui_.fileDialogs()[0].filter, std::u16string(u"Settings\0*.zep\0All\0*.*\0", 23));

  ui_.answerFileDialog(u"\\Windows\\missing.zep");  // must exist
  // A missing file fails under OFN_FILEMUSTEXIST. With no answer queued the dialog counts as
  // cancelled, and CommDlgExtendedError is then 0, which tells a cancel from an error.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_FALSE(GetOpenFileNameW(&ofn));  // cancelled: nothing queued
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  ui_.answerFileDialog(u"\\Storage Card\\backup");
  EXPECT_TRUE(GetSaveFileNameW(&ofn));
  // When saving, a name without an extension gets lpstrDefExt appended.
  EXPECT_EQ(std::u16string(file), u"\\Storage Card\\backup.zep");
  ui_.answerFileDialog(
      u"\\Storage Card\\a-name-far-too-long-for-the-callers-buffer-of-64-chars.zep");
  // A path longer than nMaxFile (64) fails with FNERR_BUFFERTOOSMALL; it is not cut as the title
  // was.
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace zep::ui::testing
