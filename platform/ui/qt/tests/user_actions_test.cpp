// A person's actions on the widgets reach the layer through user_input, and the widgets then show
// what the layer made of them (not what Qt would have done on its own).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/window_state.h"
#include "test_support/qt_ui_test_support.h"

namespace zep::ui::testing {
namespace {

using UserActionTest = QtUiTest;

TEST_F(UserActionTest, ButtonClicksReachTheDialogAndMarksFollowTheTable) {
  HWND form = makeForm();
  QTest::mouseClick(widgetOf<QPushButton>(form, kButton), Qt::LeftButton);
  EXPECT_EQ(countCommands(kButton, BN_CLICKED), 1u);
  EXPECT_EQ(GetFocus(), GetDlgItem(form, kButton));

  // An automatic check box changes its mark in the table, the widget shows it.
  auto* check = widgetOf<QCheckBox>(form, kCheck);
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(IsDlgButtonChecked(form, kCheck), BST_CHECKED);
  EXPECT_TRUE(check->isChecked());
  check->click();
  EXPECT_EQ(IsDlgButtonChecked(form, kCheck), BST_UNCHECKED);
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(countCommands(kCheck, BN_CLICKED), 2u);

  // A manual one keeps its mark until the program sets it: Qt's own toggle is undone.
  auto* manual = widgetOf<QCheckBox>(form, kManualCheck);
  manual->click();
  EXPECT_EQ(countCommands(kManualCheck, BN_CLICKED), 1u);
  EXPECT_EQ(IsDlgButtonChecked(form, kManualCheck), BST_UNCHECKED);
  EXPECT_FALSE(manual->isChecked());

  // Radio buttons: the layer clears the group's other mark, the widget of that one follows.
  widgetOf<QRadioButton>(form, kRadioA)->click();
  widgetOf<QRadioButton>(form, kRadioB)->click();
  EXPECT_EQ(IsDlgButtonChecked(form, kRadioA), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(form, kRadioB), BST_CHECKED);
  EXPECT_FALSE(widgetOf<QRadioButton>(form, kRadioA)->isChecked());
  EXPECT_TRUE(widgetOf<QRadioButton>(form, kRadioB)->isChecked());

  // A control the layer disabled takes no click.
  EnableWindow(GetDlgItem(form, kButton), FALSE);
  QTest::mouseClick(widgetOf<QPushButton>(form, kButton), Qt::LeftButton);
  EXPECT_EQ(countCommands(kButton, BN_CLICKED), 1u);
}

TEST_F(UserActionTest, TypedTextReachesTheTableAsTheLayerCutsIt) {
  HWND form = makeForm();
  auto* edit = widgetOf<QLineEdit>(form, kEdit);
  QTest::keyClicks(edit, "Lab");
  EXPECT_EQ(dlgItemText(form, kEdit), u"Lab");
  EXPECT_EQ(countCommands(kEdit, EN_CHANGE), 3u);  // one per key, none from showing the text

  SendDlgItemMessageW(form, kEdit, EM_LIMITTEXT, 4, 0);
  QTest::keyClicks(edit, "xyz");
  EXPECT_EQ(dlgItemText(form, kEdit), u"Labx");
  EXPECT_EQ(edit->text(), QStringLiteral("Labx"));

  // ES_NUMBER: the layer drops what is not a digit, the widget shows what it kept.
  auto* number = widgetOf<QLineEdit>(form, kNumber);
  QTest::keyClicks(number, "a1b2");
  EXPECT_EQ(dlgItemText(form, kNumber), u"12");
  EXPECT_EQ(number->text(), QStringLiteral("12"));

  // A read-only edit refuses; the widget keeps the table's text.
  SendDlgItemMessageW(form, kEdit, EM_SETREADONLY, 1, 0);
  const size_t changes = countCommands(kEdit, EN_CHANGE);
  QTest::keyClicks(edit, "q");
  EXPECT_EQ(dlgItemText(form, kEdit), u"Labx");
  EXPECT_EQ(countCommands(kEdit, EN_CHANGE), changes);

  // A multi-line edit keeps its line breaks as CR LF.
  auto* lines = widgetOf<QPlainTextEdit>(form, kMultiline);
  lines->clear();
  lines->setFocus();
  QTest::keyClicks(lines, "ab");
  QTest::keyClick(lines, Qt::Key_Return);
  QTest::keyClicks(lines, "c");
  EXPECT_EQ(dlgItemText(form, kMultiline), u"ab\r\nc");
}

TEST_F(UserActionTest, PicksInListsReachTheDialog) {
  HWND form = makeForm();
  for (const char16_t* s : {u"Open", u"WEP", u"WPA2"})
    SendDlgItemMessageW(form, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (const char16_t* s : {u"Warehouse", u"Office"})
    SendDlgItemMessageW(form, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  ui_->syncNow();

  auto* combo = widgetOf<QComboBox>(form, kCombo);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(SendDlgItemMessageW(form, kCombo, CB_GETCURSEL, 0, 0), 0);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(SendDlgItemMessageW(form, kCombo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(countCommands(kCombo, CBN_SELCHANGE), 2u);

  auto* list = widgetOf<QListWidget>(form, kList);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(SendDlgItemMessageW(form, kList, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(countCommands(kList, LBN_SELCHANGE), 1u);
}

TEST_F(UserActionTest, ListViewRowsAreSelectedAndTicked) {
  HWND form = makeForm();
  SendDlgItemMessageW(form, kListView, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES,
                      LVS_EX_CHECKBOXES);
  LVCOLUMNW col{LVCF_TEXT, 0, 0, const_cast<LPWSTR>(u"SSID"), 0, 0};
  SendDlgItemMessageW(form, kListView, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  for (const char16_t* s : {u"Warehouse", u"Office"}) {
    LVITEMW row{};
    row.mask = LVIF_TEXT;
    row.iItem = 99;
    row.pszText = const_cast<LPWSTR>(s);
    SendDlgItemMessageW(form, kListView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
  }
  ui_->syncNow();
  auto* tree = widgetOf<QTreeWidget>(form, kListView);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);

  notifies_.clear();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(tree->topLevelItem(1)).center());
  HWND lv = GetDlgItem(form, kListView);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  EXPECT_NE(std::find(notifies_.begin(), notifies_.end(), LVN_ITEMCHANGED), notifies_.end());
  EXPECT_NE(std::find(notifies_.begin(), notifies_.end(), NM_CLICK), notifies_.end());

  // Ticking the box (what a click on it does to the item) checks the row in the table.
  tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(ListView_GetCheckState(lv, 0));
  EXPECT_FALSE(ListView_GetCheckState(lv, 1));

  // The program clears it: the widget follows, and that is not taken for a person's tick.
  notifies_.clear();
  ListView_SetCheckState(lv, 0, FALSE);
  ui_->syncNow();
  EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(notifies_.size(), 1u);  // the program's own LVN_ITEMCHANGED only
}

TEST_F(UserActionTest, TabClicksAskTheDialogWhichMayRefuse) {
  bool refuse = false;
  HWND form = makeForm([&](HWND h, UINT m, WPARAM, LPARAM lp) -> INT_PTR {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TCN_SELCHANGING) {
      SetWindowLongPtrW(h, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
      return TRUE;
    }
    return FALSE;
  });
  for (const char16_t* s : {u"Main", u"Status", u"Diags"}) {
    TCITEMW tab{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(s), 0, 0, 0};
    SendDlgItemMessageW(form, kTab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&tab));
  }
  ui_->syncNow();
  QTabBar* bar = qt::tabBarOf(ui_->widget(GetDlgItem(form, kTab)));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->count(), 3);

  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(SendDlgItemMessageW(form, kTab, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(notifies_, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));

  refuse = true;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(SendDlgItemMessageW(form, kTab, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(bar->currentIndex(), 1);
}

TEST_F(UserActionTest, KeysAndTheCloseBoxGoThroughTheDialogsKeyboardHandling) {
  HWND form = makeForm();
  auto* edit = widgetOf<QLineEdit>(form, kEdit);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(countCommands(IDCANCEL, BN_CLICKED), 1u);
  EXPECT_EQ(GetFocus(), GetDlgItem(form, kEdit));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(countCommands(IDOK, BN_CLICKED), 1u);
  // Enter on a focused push button clicks that button, and only once.
  QTest::keyClick(widgetOf<QPushButton>(form, kButton), Qt::Key_Return);
  EXPECT_EQ(countCommands(kButton, BN_CLICKED), 1u);
  EXPECT_EQ(countCommands(IDOK, BN_CLICKED), 1u);

  // The close box asks the layer: a dialog hears Cancel and stays until its program ends it.
  commands_.clear();
  EXPECT_FALSE(ui_->widget(form)->close());
  EXPECT_EQ(countCommands(IDCANCEL, 0), 1u);
  EXPECT_TRUE(IsWindow(form));
  EXPECT_TRUE(ui_->widget(form)->isVisible());
}

}  // namespace
}  // namespace zep::ui::testing
