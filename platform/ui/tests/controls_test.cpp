// Controls addressed by id: their state, what a user may do to them, and the notifications their
// parent gets.
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/window_state.h"

namespace zep::ui::testing {
namespace {

using Controls = UiTest;

// Checks that the template gives each control its text, Win32 class name and id, that visibility
// follows WS_VISIBLE, and that lookups of unknown controls or templates fail with their own last
// error.
TEST_F(Controls, TemplateBuildsEveryControlWithItsTextStyleAndClass) {
  HWND form = makeForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(windowText(form), u"Form");
  EXPECT_EQ(dlgItemText(form, kStatic), u"Down");
  EXPECT_EQ(windowClass(GetDlgItem(form, kButton)), u"button");
  EXPECT_EQ(windowClass(GetDlgItem(form, kListView)), u"SysListView32");
  EXPECT_EQ(windowClass(form), u"#32770");
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(form, kCombo)), kCombo);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(form, kButton)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(form, kHidden)));  // no WS_VISIBLE in the template
  // Cleared first so the next check proves GetDlgItem itself set the error.
  SetLastError(0);
  EXPECT_EQ(GetDlgItem(form, 4242), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  // An unknown template builds nothing.
  EXPECT_EQ(createDialog(nullptr, 999, nullptr, {}), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// "Associated" has 10 characters; a 6-slot buffer receives the first 5 plus a terminator, while
// the full length stays readable.
TEST_F(Controls, TextCallsCutToTheBufferAndFailOnDeadHandles) {
  HWND form = makeForm();
  SetDlgItemTextW(form, kStatic, u"Associated");
  char16_t buffer[6];
  EXPECT_EQ(GetDlgItemTextW(form, kStatic, buffer, 6), 5u);
  EXPECT_EQ(std::u16string(buffer), u"Assoc");
  EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(form, kStatic)), 10);
  // An unknown id returns 0 and still leaves an empty string in the buffer.
  EXPECT_EQ(GetDlgItemTextW(form, 4242, buffer, 6), 0u);
  EXPECT_EQ(buffer[0], 0);
  HWND dead = GetDlgItem(form, kStatic);
  // Destroying the parent also kills its controls, so a kept child handle turns invalid.
  DestroyWindow(form);
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_FALSE(SetWindowTextW(dead, u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Each case sets the edit's text and reads it back as a number, checking both the value and the
// translated flag.
TEST_F(Controls, DlgItemIntReadsOnlyNumbersInRange) {
  HWND form = makeForm();
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  };
  const Case cases[] = {
      {u"1500", 0, 1, 1500},
      {u"  42", 0, 1, 42},
      {u"-5", 1, 1, static_cast<UINT>(-5)},
      {u"-5", 0, 0, 0},
      {u"4294967295", 0, 1, 4294967295u},
      {u"4294967296", 0, 0, 0},
      {u"2147483648", 1, 0, 0},
      {u"12a", 0, 0, 0},
      {u"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SetDlgItemTextW(form, kEdit, c.text);
    // Preset to 7 so the check proves GetDlgItemInt always writes the flag.
    BOOL translated = 7;
    EXPECT_EQ(GetDlgItemInt(form, kEdit, &translated, c.isSigned), c.value)
        << platform::toUtf8(c.text);
    EXPECT_EQ(translated, c.translated) << platform::toUtf8(c.text);
  }
  // Signed writing turns the UINT back into -12.
  SetDlgItemInt(form, kEdit, static_cast<UINT>(-12), 1);
  EXPECT_EQ(dlgItemText(form, kEdit), u"-12");
}

// Covers the text limit, the password character, selection ranges, read-only edits and an edit
// that keeps only digits.
TEST_F(Controls, EditLimitPasswordCharAndSelection) {
  HWND form = makeForm();
  HWND edit = GetDlgItem(form, kEdit);
  SendMessageW(edit, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 5);
  // A user's typing is cut to the limit; the program's own text is not.
  EXPECT_TRUE(userType(edit, u"abcdefgh"));
  EXPECT_EQ(windowText(edit), u"abcde");
  // SetWindowTextW bypasses the limit, so all 7 characters stay.
  SetWindowTextW(edit, u"*******");
  EXPECT_EQ(windowText(edit), u"*******");
  // 0 to -1 selects everything, so the end reads back as the text length, 7; both outputs are
  // preset to 9 to prove they are written.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  DWORD start = 9, end = 9;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 7u);
  SendMessageW(edit, EM_SETPASSWORDCHAR, u'*', 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
  // ES_PASSWORD in the template echoes '*' from the start.
  HWND pw = createDialog(nullptr, kPasswordTemplate, nullptr, {});
  EXPECT_EQ(SendDlgItemMessageW(pw, kPassword, EM_GETPASSWORDCHAR, 0, 0), u'*');
  // Read-only and number edits.
  SendMessageW(edit, EM_SETREADONLY, 1, 0);
  // A read-only edit refuses typing and its text is unchanged.
  EXPECT_FALSE(userType(edit, u"x"));
  EXPECT_EQ(windowText(edit), u"*******");
  // The letters are dropped but typing still succeeds, leaving "123".
  EXPECT_TRUE(userType(form, kNumber, u"1a2b3"));
  EXPECT_EQ(dlgItemText(form, kNumber), u"123");
}

// The program's set plus the user's typing give exactly two EN_CHANGE notifications together.
TEST_F(Controls, EditTextChangesNotifyTheParent) {
  HWND form = makeForm();
  commands_.clear();
  SetDlgItemTextW(form, kEdit, u"******");
  EXPECT_TRUE(userType(form, kEdit, u"secret"));
  const Command change{kEdit, EN_CHANGE};
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), change), 2);
  // A static's text changes quietly.
  commands_.clear();
  // Setting a static's text records no command.
  SetDlgItemTextW(form, kStatic, u"x");
  EXPECT_TRUE(commands_.empty());
}

// A check box toggles on each click, and radio buttons uncheck only the others of their own group.
TEST_F(Controls, ButtonsCheckAndRadioGroupsFollowTheirGroup) {
  HWND form = makeForm();
  EXPECT_TRUE(userClick(form, kCheck));
  EXPECT_EQ(IsDlgButtonChecked(form, kCheck), BST_CHECKED);
  EXPECT_TRUE(userClick(form, kCheck));
  EXPECT_EQ(IsDlgButtonChecked(form, kCheck), BST_UNCHECKED);

  // kRadioC is in another group, so clicking A and then B leaves it checked.
  CheckDlgButton(form, kRadioC, BST_CHECKED);
  EXPECT_TRUE(userClick(form, kRadioA));
  EXPECT_TRUE(userClick(form, kRadioB));
  EXPECT_EQ(IsDlgButtonChecked(form, kRadioA), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(form, kRadioB), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(form, kRadioC), BST_CHECKED);  // another group

  // CheckRadioButton checks one id in the A..B range and clears the rest; an id outside the range
  // fails.
  EXPECT_TRUE(CheckRadioButton(form, kRadioA, kRadioB, kRadioA));
  EXPECT_EQ(IsDlgButtonChecked(form, kRadioA), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(form, kRadioB), BST_UNCHECKED);
  EXPECT_FALSE(CheckRadioButton(form, kRadioA, kRadioB, 4242));
  // The last command is still the user's click on B, so neither CheckRadioButton call sent
  // BN_CLICKED.
  EXPECT_EQ(commands_.back(), (Command{kRadioB, BN_CLICKED}));
}

// User actions fail on disabled, hidden and non-button controls, and on any control of a hidden or
// disabled parent, without sending commands.
TEST_F(Controls, UsersCannotReachDisabledOrHiddenControls) {
  HWND form = makeForm();
  commands_.clear();
  EnableWindow(GetDlgItem(form, kButton), FALSE);
  EXPECT_FALSE(userClick(form, kButton));
  EXPECT_FALSE(userClick(form, kHidden));
  EXPECT_FALSE(userClick(form, kStatic));  // not a button
  EnableWindow(GetDlgItem(form, kButton), TRUE);
  ShowWindow(form, SW_HIDE);
  EXPECT_FALSE(userClick(form, kButton));
  ShowWindow(form, SW_SHOW);
  EnableWindow(form, FALSE);  // blocked by a modal dialog
  EXPECT_FALSE(userType(form, kEdit, u"x"));
  EXPECT_FALSE(userPick(form, kCombo, 0));
  EXPECT_TRUE(commands_.empty());
  EnableWindow(form, TRUE);
  // Once enabled again, a click moves the focus to the button and sends exactly one BN_CLICKED.
  EXPECT_TRUE(userClick(form, kButton));
  EXPECT_EQ(GetFocus(), GetDlgItem(form, kButton));
  EXPECT_EQ(commands_, (std::vector<Command>{{kButton, BN_CLICKED}}));
}

// Runs one scenario against both the combo box and the list box by choosing each message's CB_ or
// LB_ form.
TEST_F(Controls, ComboAndListBoxesKeepItemsDataAndSelection) {
  HWND form = makeForm();
  for (int id : {kCombo, kList}) {
    const bool combo = id == kCombo;
    const UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING,
               setData = combo ? CB_SETITEMDATA : LB_SETITEMDATA,
               getData = combo ? CB_GETITEMDATA : LB_GETITEMDATA,
               setSel = combo ? CB_SETCURSEL : LB_SETCURSEL,
               getSel = combo ? CB_GETCURSEL : LB_GETCURSEL,
               count = combo ? CB_GETCOUNT : LB_GETCOUNT,
               del = combo ? CB_DELETESTRING : LB_DELETESTRING,
               find = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
               reset = combo ? CB_RESETCONTENT : LB_RESETCONTENT,
               getText = combo ? CB_GETLBTEXT : LB_GETTEXT;
    const char16_t* names[] = {u"ThirdPartyConfig", u"Warehouse", u"Office"};
    for (LPARAM i = 0; i < 3; ++i) {
      const LRESULT at = SendDlgItemMessageW(form, id, add, 0, reinterpret_cast<LPARAM>(names[i]));
      EXPECT_EQ(at, i);
      // Each item's data is ten times its index: 0, 10, 20.
      SendDlgItemMessageW(form, id, setData, static_cast<WPARAM>(at), i * 10);
    }
    EXPECT_EQ(SendDlgItemMessageW(form, id, getSel, 0, 0), -1);
    EXPECT_EQ(SendDlgItemMessageW(form, id, setSel, 2, 0), 2);
    // An index past the last item returns -1 and also clears the existing selection.
    EXPECT_EQ(SendDlgItemMessageW(form, id, setSel, 3, 0), -1);  // out of range clears
    EXPECT_EQ(SendDlgItemMessageW(form, id, getSel, 0, 0), -1);
    SendDlgItemMessageW(form, id, setSel, 2, 0);
    // Deleting item 1 returns the 2 items left; the selected "Office" moves from index 2 to 1, and
    // its data 20 moves with it.
    EXPECT_EQ(SendDlgItemMessageW(form, id, del, 1, 0), 2);
    EXPECT_EQ(SendDlgItemMessageW(form, id, getSel, 0, 0), 1);  // follows its item
    EXPECT_EQ(SendDlgItemMessageW(form, id, getData, 1, 0), 20);
    // Reading data past the end returns -1.
    EXPECT_EQ(SendDlgItemMessageW(form, id, getData, 5, 0), -1);
    // The exact search ignores case, so "office" finds index 1, but a prefix such as "Off" finds
    // nothing.
    EXPECT_EQ(SendDlgItemMessageW(form, id, find, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(u"office")),
              1);
    EXPECT_EQ(SendDlgItemMessageW(form, id, find, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(u"Off")),
              -1);
    char16_t text[32];
    // The return value is the 16-character length of "ThirdPartyConfig".
    EXPECT_EQ(SendDlgItemMessageW(form, id, getText, 0, reinterpret_cast<LPARAM>(text)), 16);
    EXPECT_EQ(std::u16string(text), u"ThirdPartyConfig");
    commands_.clear();
    EXPECT_TRUE(userPick(form, id, 0));
    // Only indices 0 and 1 remain, so picking 2 fails and sends nothing.
    EXPECT_FALSE(userPick(form, id, 2));
    EXPECT_EQ(SendDlgItemMessageW(form, id, getSel, 0, 0), 0);
    EXPECT_EQ(commands_, (std::vector<Command>{{id, combo ? CBN_SELCHANGE : LBN_SELCHANGE}}));
    if (combo) {
      // A combo's own text follows the picked item.
      EXPECT_EQ(dlgItemText(form, id), u"ThirdPartyConfig");
    }
    // Reset empties the items and clears the selection.
    SendDlgItemMessageW(form, id, reset, 0, 0);
    EXPECT_EQ(SendDlgItemMessageW(form, id, count, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageW(form, id, getSel, 0, 0), -1);
  }
}

// CBS_SORT is added after creation, and adding "b", "c", "a" still reads back in order "abc".
TEST_F(Controls, SortedComboInsertsInOrder) {
  HWND form = makeForm();
  HWND combo = GetDlgItem(form, kCombo);
  SetWindowLongPtrW(combo, GWL_STYLE, GetWindowLongPtrW(combo, GWL_STYLE) | CBS_SORT);
  for (const char16_t* s : {u"b", u"c", u"a"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char16_t text[4];
  std::u16string order;
  for (int i = 0; i < 3; ++i) {
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    order += text;
  }
  EXPECT_EQ(order, u"abc");
}

// Returns b minus a, so higher data sorts first: data 1, 2, 3 come out as 3, 2, 1.
int byDataDescending(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }

// Covers list-view columns, rows with data and a subitem, check boxes, single selection, sorting
// by data, views and deletion.
TEST_F(Controls, ListViewColumnsRowsSubitemsChecksAndSorting) {
  HWND form = makeForm();
  HWND lv = GetDlgItem(form, kListView);
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 84;
  col.pszText = const_cast<LPWSTR>(u"Issued By");
  EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)), 0);
  col.pszText = const_cast<LPWSTR>(u"Issued To");
  EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)), 1);
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 1, 0), 84);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  const char16_t* names[] = {u"No cert. selected", u"Root CA", u"Device"};
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(names[i]);
    // Each row's data is its index plus 1, so "Device" carries 3.
    item.lParam = i + 1;
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), i);
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(u"sub");
    EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item)));
  }
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_FALSE(ListView_GetCheckState(lv, 1));
  notifies_.clear();
  // Checking a row sends only LVN_ITEMCHANGED.
  EXPECT_TRUE(userCheckRow(lv, 1, true));
  EXPECT_TRUE(ListView_GetCheckState(lv, 1));
  EXPECT_EQ(notifies_, std::vector<UINT>{LVN_ITEMCHANGED});

  // Single selection: selecting one row drops the other.
  EXPECT_TRUE(userSelectRow(lv, 2));
  EXPECT_TRUE(userSelectRow(lv, 0));
  // Searching from -1 finds row 0; searching after row 0 finds no other selected row.
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, 0, LVNI_SELECTED), -1);
  // Only rows 0 to 2 exist.
  EXPECT_FALSE(userSelectRow(lv, 3));

  // Descending by data reverses the rows: "Device", "Root CA", "No cert. selected".
  SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&byDataDescending));
  char16_t text[32];
  LVITEMW get{};
  get.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  get.stateMask = LVIS_SELECTED;
  get.pszText = text;
  get.cchTextMax = 32;
  get.iItem = 0;
  ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(std::u16string(text), u"Device");
  EXPECT_EQ(get.lParam, 3);
  get.iItem = 2;
  get.iSubItem = 1;
  ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(std::u16string(text), u"sub");
  // Row 2 is now "No cert. selected", selected earlier as row 0, so the selection moved with its
  // row.
  EXPECT_EQ(get.state, LVIS_SELECTED);  // the selection moved with its row
  // "Root CA" stays at index 1 after the reversal and keeps its check.
  EXPECT_TRUE(ListView_GetCheckState(lv, 1));

  EXPECT_EQ(SendMessageW(lv, LVM_GETVIEW, 0, 0), LV_VIEW_DETAILS);
  // A valid view returns 1; an unknown view value 9 returns -1.
  EXPECT_EQ(SendMessageW(lv, LVM_SETVIEW, LV_VIEW_LIST, 0), 1);
  EXPECT_EQ(SendMessageW(lv, LVM_GETVIEW, 0, 0), LV_VIEW_LIST);
  EXPECT_EQ(SendMessageW(lv, LVM_SETVIEW, 9, 0), -1);
  SendMessageW(lv, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 2);
  SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}

// The dialog procedure vetoes TCN_SELCHANGING by storing a nonzero DWLP_MSGRESULT while refuse is
// true.
TEST_F(Controls, TabControlRefusableByItsParent) {
  bool refuse = true;
  HWND form = makeForm([&](HWND h, UINT m, WPARAM, LPARAM lp) -> INT_PTR {
    if (m == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == TCN_SELCHANGING) {
      SetWindowLongPtrW(h, DWLP_MSGRESULT, refuse);
      return TRUE;
    }
    return FALSE;
  });
  HWND tab = GetDlgItem(form, kTab);
  for (const char16_t* t : {u"Root", u"Middle"}) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(t);
    // Each item is inserted at the current count, which appends it.
    SendMessageW(tab, TCM_INSERTITEMW, SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0),
                 reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
  // The refused change leaves the selection at 0.
  EXPECT_FALSE(userSelectTab(tab, 1));
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
  refuse = false;
  notifies_.clear();
  EXPECT_TRUE(userSelectTab(tab, 1));
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
  // An allowed change sends TCN_SELCHANGING first and then TCN_SELCHANGE.
  EXPECT_EQ(notifies_, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  char16_t text[16];
  TCITEMW get{};
  get.mask = TCIF_TEXT;
  get.pszText = text;
  get.cchTextMax = 16;
  SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(std::u16string(text), u"Middle");
}

// Range 0 to 50: set 20, add 10 to 30, 80 clamps to 50, -3 clamps to 0, setting the step alone
// keeps 0, and one step moves to 15.
TEST_F(Controls, ProgressBarStaysInItsRange) {
  HWND form = makeForm();
  HWND bar = GetDlgItem(form, kProgress);
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50));
  struct Case {
    UINT message;
    WPARAM value;
    int pos;
  };
  const Case cases[] = {{PBM_SETPOS, 20, 20}, {PBM_DELTAPOS, 10, 30},
                        {PBM_SETPOS, 80, 50}, {PBM_SETPOS, static_cast<WPARAM>(-3), 0},
                        {PBM_SETSTEP, 15, 0}, {PBM_STEPIT, 0, 15}};
  for (const auto& c : cases) {
    SendMessageW(bar, c.message, c.value, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), c.pos) << c.message << " " << c.value;
  }
}

// SetWindowLongPtrW returns the old slot value, 0 here. Reading DWLP_MSGRESULT from a non-dialog
// control fails with ERROR_INVALID_PARAMETER.
TEST_F(Controls, WindowSlotsAndGeometry) {
  HWND form = makeForm();
  EXPECT_EQ(SetWindowLongPtrW(form, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(form, GWLP_USERDATA), 77);
  EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(form, kButton), DWLP_MSGRESULT), 0);  // not a dialog
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  MoveWindow(form, 0, 0, 320, 240, TRUE);
  RECT r{};
  // The client rectangle equals the full 320 by 240 size given to MoveWindow.
  GetClientRect(form, &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
  // TRUE because the form was visible before, and the show command is recorded as given.
  EXPECT_TRUE(ShowWindow(form, SW_FORCEMINIMIZE));
  EXPECT_EQ(findWindow(form)->showCommand, SW_FORCEMINIMIZE);
  // EnableWindow returns whether the window was disabled before: first FALSE, then TRUE.
  EXPECT_FALSE(EnableWindow(form, FALSE));
  EXPECT_TRUE(EnableWindow(form, TRUE));
  EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(form, kHidden), GWL_STYLE) & WS_VISIBLE, 0);
}

// FindWindowW looks only at top-level windows, by class, title or both; a control's text or class
// never matches.
TEST_F(Controls, FindWindowAndForegroundAmongTopLevelWindows) {
  HWND form = makeForm();
  HWND other = createDialog(nullptr, kPasswordTemplate, nullptr, {});
  EXPECT_EQ(FindWindowW(nullptr, u"Form"), form);
  EXPECT_EQ(FindWindowW(u"#32770", u"Admin Password"), other);
  EXPECT_EQ(FindWindowW(nullptr, u"Down"), nullptr);  // a control's text is not a title
  EXPECT_EQ(FindWindowW(u"button", nullptr), nullptr);
  // Bringing a control forward makes its top-level form the foreground window.
  EXPECT_TRUE(SetForegroundWindow(GetDlgItem(form, kButton)));
  EXPECT_EQ(GetForegroundWindow(), form);
  // A destroyed form is no longer found, and the foreground passes to the remaining dialog.
  DestroyWindow(form);
  EXPECT_EQ(FindWindowW(nullptr, u"Form"), nullptr);
  EXPECT_EQ(GetForegroundWindow(), other);
}

// describeWindow lists the dialog, then each control indented by two spaces with class, id, text
// and only flags that differ from a fresh control.
TEST_F(Controls, DescriptionShowsStateThatDiffersFromAFreshControl) {
  HWND form = makeForm();
  EnableWindow(GetDlgItem(form, kButton), FALSE);
  CheckDlgButton(form, kCheck, BST_CHECKED);
  SendDlgItemMessageW(form, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ThirdPartyConfig"));
  SendDlgItemMessageW(form, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Office"));
  SendDlgItemMessageW(form, kCombo, CB_SETCURSEL, 1, 0);
  const std::string text = describeWindow(form);
  // rfind from position 0 checks that the text starts with the dialog's own line.
  EXPECT_EQ(text.rfind("#32770 0 \"Form\"\n", 0), 0u) << text;
  EXPECT_NE(text.find("  button 1040 \"Admin Login\" disabled\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  button 1131 \"Validate server\" checked\n"), std::string::npos) << text;
  // A combo lists its items in brackets, with * marking the selected one, after its text, which
  // follows that selection.
  EXPECT_NE(text.find("  combobox 1087 \"Office\" [ThirdPartyConfig] [*Office]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  button 1041 \"Hidden\" hidden\n"), std::string::npos) << text;
  // A null window describes as an empty string.
  EXPECT_EQ(describeWindow(nullptr), "");
}

}  // namespace
}  // namespace zep::ui::testing
