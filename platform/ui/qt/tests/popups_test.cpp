// Message boxes, pop-up menus and file dialogs through Qt: what each shows for the program's
// request, and what the answer given in the widget returns to the program.
#include <QAbstractButton>
#include <QActionGroup>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <fstream>

#include "platform/device.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt/device_files.h"
#include "test_support/qt_ui_test_support.h"

namespace zep::ui::testing {
namespace {

using PopupTest = QtUiTest;

// Each case calls MessageBoxW with one type, compares in the hook the box's icon, buttons and
// default button, then checks the id returned: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 shows
// Question, Yes and No with No as default, and answering IDYES returns IDYES.
TEST_F(PopupTest, MessageBoxesShowTheirTypeAndReturnThePressedButton) {
  struct Case {
    UINT type;
    std::optional<int> answer;  // nullopt: nobody answers (offscreen: the default button)
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    // Differs from the answer when that names a button the box lacks: IDNO on MB_OKCANCEL gives
    // IDOK.
    int result;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDOK, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
       IDOK},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, IDYES},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDCANCEL, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3, IDRETRY, QMessageBox::Critical,
       QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Ignore, IDRETRY},
      {MB_OKCANCEL, IDNO, QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok, IDOK},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, std::nullopt, QMessageBox::NoIcon,
       QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel, IDCANCEL},
  };
  // One owner serves every case; each case checks that it is disabled while its box shows and
  // enabled again after.
  HWND owner = makeForm();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    bool seen = false, ownerDisabled = false;
    ui_->setPopupShownHook([&](QWidget& popup) {
      auto* box = qobject_cast<QMessageBox*>(&popup);
      // An ASSERT here returns only from the lambda, leaving seen false for the check after the
      // call.
      ASSERT_NE(box, nullptr);
      seen = true;
      ownerDisabled = !ui_->widget(owner)->isEnabled();
      EXPECT_EQ(box->text(), QStringLiteral("Incorrect Entry!"));
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Admin"));
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->standardButtons(), c.buttons);
      // The cast lets the QPushButton* from defaultButton() compare with the QAbstractButton* from
      // button().
      EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton));
    });
    if (c.answer) ui_->answerMessageBox(*c.answer);
    EXPECT_EQ(MessageBoxW(owner, u"Incorrect Entry!", u"Admin", c.type), c.result);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ownerDisabled);
    QCoreApplication::processEvents();  // the pass before the next paint
    EXPECT_TRUE(ui_->widget(owner)->isEnabled());
  }
  // A hook that presses a button itself is the answer.
  ui_->setPopupShownHook([](QWidget& popup) {
    auto* box = qobject_cast<QMessageBox*>(&popup);
    box->button(QMessageBox::No)->click();
  });
  // No answer is queued, so the hook's click alone ends the box, with IDNO.
  EXPECT_EQ(MessageBoxW(owner, u"Delete?", u"Profiles", MB_YESNO), IDNO);
}

// The hook checks how the grayed item, the radio-marked pair and the submenu become QActions; the
// cases check which picked ids TrackPopupMenu returns.
TEST_F(PopupTest, PopupMenusShowMarksAndReturnOnlyEnabledCommands) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 10, u"Scan");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 11, u"Connect");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_CHECKED | MFT_RADIOCHECK, 12, u"Profile A");
  AppendMenuW(menu, MF_STRING, 13, u"Profile B");
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING | MF_CHECKED, 20, u"Log");
  // With MF_POPUP the submenu's handle goes where a command id would, so More has no id of its
  // own.
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
  HWND owner = makeForm();

  QStringList texts;
  ui_->setPopupShownHook([&](QWidget& popup) {
    auto* m = qobject_cast<QMenu*>(&popup);
    ASSERT_NE(m, nullptr);
    // Cleared on each showing, so texts holds only the top level of the last menu shown, without
    // the submenu's Log.
    texts.clear();
    for (QAction* a : m->actions()) {
      texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
      if (a->text() == QStringLiteral("Connect")) {
        EXPECT_FALSE(a->isEnabled());
      }
      if (a->text() == QStringLiteral("Profile A")) {
        EXPECT_TRUE(a->isChecked());
        ASSERT_NE(a->actionGroup(), nullptr);
        EXPECT_TRUE(a->actionGroup()->isExclusive());
      }
      if (a->text() == QStringLiteral("Profile B")) {
        EXPECT_FALSE(a->isChecked());
      }
      if (a->menu()) {
        ASSERT_EQ(a->menu()->actions().size(), 1);
        EXPECT_TRUE(a->menu()->actions()[0]->isChecked());
      }
    }
  });
  struct Case {
    UINT answer;
    UINT result;
  };
  // Answers are command ids: 10 is enabled and comes back; 11 is grayed and gives 0; 20 in the
  // submenu comes back; 99 names no item and 0 picks nothing, and both give 0.
  for (const Case c : {Case{10, 10}, Case{11, 0}, Case{20, 20}, Case{99, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.answer);
    ui_->answerPopupMenu(c.answer);
    // TPM_RETURNCMD makes the call return the picked id itself instead of sending it as a command.
    EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, owner, nullptr)),
              c.result);
  }
  EXPECT_EQ(texts, (QStringList{"Scan", "Connect", "-", "Profile A", "Profile B", "More"}));
  DestroyMenu(menu);
}

TEST_F(PopupTest, FileDialogsWorkOnTheDeviceFileSystem) {
  const std::filesystem::path device = dir_.filePath(QStringLiteral("device")).toStdString();
  std::filesystem::create_directories(device / "fs" / "Temp");
  std::ofstream(device / "fs" / "Temp" / "log.txt") << "x";
  platform::setDeviceDir(device);

  QString startDir, filter;
  ui_->setPopupShownHook([&](QWidget& popup) {
    auto* d = qobject_cast<QFileDialog*>(&popup);
    ASSERT_NE(d, nullptr);
    startDir = d->directory().absolutePath();
    filter = d->nameFilters().join(u'|');
  });
  char16_t file[260] = {};
  OPENFILENAMEW ofn{};
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  // The lowercase \temp is expected to open the host's fs/Temp folder, as the startDir check
  // shows.
  ofn.lpstrInitialDir = u"\\temp";
  // Description and pattern alternate, each ended by a NUL, so this becomes Logs (*.txt *.log) and
  // All (*.*), with semicolons turned into spaces.
  ofn.lpstrFilter = u"Logs\0*.txt;*.log\0All\0*.*\0";

  // The answer is a host path; the program gets back the device path \Temp\log.txt.
  ui_->answerFileDialog(device / "fs" / "Temp" / "log.txt");
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"\\Temp\\log.txt");
  EXPECT_EQ(startDir.toStdString(),
            std::filesystem::weakly_canonical(device / "fs" / "Temp").string());
  EXPECT_EQ(filter, QStringLiteral("Logs (*.txt *.log)|All (*.*)"));

  // Places the device cannot name, and cancelling, give no file.
  ui_->answerFileDialog(device / "registry.db");
  // registry.db lies in the device folder but not under fs, so it has no device path and the call
  // fails.
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  ui_->answerFileDialog(std::nullopt);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_FALSE(GetOpenFileNameW(&ofn));  // offscreen with no answer: cancelled

  ui_->answerFileDialog(device / "fs" / "Temp" / "new");
  // The default extension is added to a name that has none: new becomes \Temp\new.txt.
  ofn.lpstrDefExt = u"txt";
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"\\Temp\\new.txt");
}

// Paths are taken with .. resolved before the under-fs check: Windows/../Temp/x gives \Temp\x,
// while fs/.. and the sibling fsx give nothing.
TEST(DeviceFilesTest, HostPathsBelowFsAreDevicePaths) {
  QTemporaryDir dir;
  const std::filesystem::path device = dir.filePath(QStringLiteral("dev")).toStdString();
  std::filesystem::create_directories(device / "fs" / "Storage Card");
  platform::setDeviceDir(device);
  const struct {
    std::filesystem::path host;
    std::optional<std::u16string> device;
  } cases[] = {
      {device / "fs" / "Storage Card" / "a.PFU", u"\\Storage Card\\a.PFU"},
      {device / "fs", u"\\"},
      {device / "fs" / "Windows" / ".." / "Temp" / "x", u"\\Temp\\x"},
      {device / "fs" / ".." / "registry.db", std::nullopt},
      {device / "fsx" / "a", std::nullopt},
      {"/etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host.string());
    EXPECT_EQ(qt::devicePathOf(c.host), c.device);
  }
  EXPECT_EQ(qt::qtFileFilter(u""), QString());
  // The length of 20 keeps the embedded NULs; Broken has an empty pattern and is dropped.
  EXPECT_EQ(qt::qtFileFilter(std::u16string(u"Certs\0*.cer\0Broken\0\0", 20)),
            QStringLiteral("Certs (*.cer)"));
}

}  // namespace
}  // namespace zep::ui::testing
