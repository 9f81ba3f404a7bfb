// Modal dialogs and message boxes answered by script, and what the headless backend records.
#include "platform/ui/tests/ui_test_support.h"

namespace zep::ui::testing {
namespace {

using Dialogs = UiTest;

// Takes a password and refuses a wrong one with a message box, staying open.
class PasswordDialog : public Dialog {
 public:
  // Built from the shared password template, whose caption the modal run records as "Admin
  // Password".
  PasswordDialog() : Dialog(kPasswordTemplate) {}
  // Mirrors the edit, refreshed on every EN_CHANGE; onOK checks this copy and does not read the
  // control.
  std::u16string entry;
  // When set, preTranslateMessage swallows Enter only while a button has the focus; Enter in the
  // edit still reaches OK.
  bool swallowEnterOnButtons = false;

 protected:
  BOOL onInitDialog() override {
    // Caps the edit at 32 characters before any script types into it.
    SendDlgItemMessageW(hwnd(), kPassword, EM_LIMITTEXT, 32, 0);
    return TRUE;
  }
  // Only change notifications from the password edit are handled here; every other command, IDOK
  // and IDCANCEL included, goes to the base, so onOK and cancelling still work.
  void onCommand(int id, int code, HWND control) override {
    if (id == kPassword && code == EN_CHANGE)
      entry = dlgItemText(hwnd(), kPassword);
    else
      Dialog::onCommand(id, code, control);
  }
  void onOK() override {
    // The comparison is case-sensitive: "kolmar" is refused with an error box and the dialog stays
    // open, as the first script below shows.
    if (entry != u"KOLMAR") {
      MessageBoxW(hwnd(), u"Incorrect Entry!", u"Admin Login", MB_OK | MB_ICONERROR);
      return;
    }
    endDialog(IDOK);
  }
  // Returning true stops the message before it is dispatched.
  bool preTranslateMessage(MSG& msg) override {
    return swallowEnterOnButtons && msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
           windowClass(GetFocus()) == u"button";
  }
};

// The two scripts are used in order. The first entry is refused and the second ends the dialog
// with IDOK, so exactly one message box and one modal run are recorded and no script is left.
TEST_F(Dialogs, RefusalKeepsTheDialogOpenUntilTheNextScriptAnswers) {
  PasswordDialog dialog;
  ui_.onDialog(kPasswordTemplate, [](HWND d) {
    EXPECT_TRUE(userType(d, kPassword, u"kolmar"));
    EXPECT_TRUE(userClick(d, IDOK));
  });
  ui_.onDialog(kPasswordTemplate, [](HWND d) {
    userType(d, kPassword, u"KOLMAR");
    userClick(d, IDOK);
  });
  EXPECT_EQ(dialog.doModal(nullptr), IDOK);
  EXPECT_EQ(dialog.hwnd(), nullptr);  // destroyed after the run
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  const auto& box = ui_.messageBoxes()[0];
  EXPECT_EQ(box.text, u"Incorrect Entry!");
  EXPECT_EQ(box.caption, u"Admin Login");
  EXPECT_EQ(box.icon, MB_ICONERROR);
  EXPECT_EQ(box.buttons, MB_OK);
  EXPECT_EQ(box.result, IDOK);
  ASSERT_EQ(ui_.modalRuns().size(), 1u);
  EXPECT_EQ(ui_.modalRuns()[0].templateId, kPasswordTemplate);
  EXPECT_EQ(ui_.modalRuns()[0].caption, u"Admin Password");
  EXPECT_EQ(ui_.modalRuns()[0].result, IDOK);
  EXPECT_TRUE(ui_.modalRuns()[0].answered);
  EXPECT_EQ(ui_.scriptsLeft(), 0u);
}

TEST_F(Dialogs, UnansweredDialogIsCancelledAndReopeningRunsAgain) {
  PasswordDialog dialog;
  // With no script queued, the run ends as cancelled and is recorded as unanswered.
  EXPECT_EQ(dialog.doModal(nullptr), IDCANCEL);
  ASSERT_EQ(ui_.modalRuns().size(), 1u);
  EXPECT_FALSE(ui_.modalRuns()[0].answered);
  // A script for another template is left for its own dialog.
  ui_.onDialog(999, [](HWND) { ADD_FAILURE() << "wrong dialog"; });
  // kAnyDialog matches every template, so this script answers the second run while the one for 999
  // stays queued, which leaves one.
  ui_.onDialog(kAnyDialog, [](HWND d) { userClick(d, IDCANCEL); });
  EXPECT_EQ(dialog.doModal(nullptr), IDCANCEL);
  EXPECT_TRUE(ui_.modalRuns()[1].answered);
  EXPECT_EQ(ui_.scriptsLeft(), 1u);
}

TEST_F(Dialogs, OwnerIsBlockedWhileTheModalRuns) {
  HWND form = makeForm();
  PasswordDialog dialog;
  ui_.onDialog(kPasswordTemplate, [&](HWND d) {
    EXPECT_FALSE(IsWindowEnabled(form));
    EXPECT_FALSE(userClick(form, kButton));
    EXPECT_EQ(GetParent(d), form);
    userClick(d, IDCANCEL);
  });
  // A control of the form is passed as owner, yet the form as a whole is disabled and becomes the
  // dialog's parent, as the script checks.
  EXPECT_EQ(dialog.doModal(GetDlgItem(form, kButton)), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(form));
  EXPECT_TRUE(userClick(form, kButton));
}

// WM_INITDIALOG receives the caller's lParam, here a label string, and puts it into control 1162;
// OK ends with 42 so the test can tell this result from a bare IDOK.
INT_PTR innerProc(HWND d, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    SetDlgItemTextW(d, 1162, reinterpret_cast<LPCWSTR>(lp));
    return TRUE;
  }
  if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    EndDialog(d, LOWORD(wp) == IDOK ? 42 : IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

TEST_F(Dialogs, DialogOpenedFromADialogTakesItsOwnScript) {
  INT_PTR inner = 0;
  HWND form = makeForm([&](HWND h, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
    // The nested DialogBoxParamW runs inside the form's command handler, so its script runs and
    // inner is set before userClick returns.
    if (m == WM_COMMAND && LOWORD(wp) == kButton)
      inner = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kPasswordTemplate), h, &innerProc,
                              reinterpret_cast<LPARAM>(u"Label from caller"));
    return FALSE;
  });
  ui_.onDialog(kPasswordTemplate, [](HWND d) {
    EXPECT_EQ(dlgItemText(d, 1162), u"Label from caller");
    userClick(d, IDOK);
  });
  EXPECT_TRUE(userClick(form, kButton));
  EXPECT_EQ(inner, 42);
  // An unknown template id makes DialogBoxParamW fail with -1.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4242), form, &innerProc, 0), -1);
}

TEST_F(Dialogs, TemplateWithoutVisibleStyleStaysHiddenUntilRunModally) {
  auto m = testProgram();
  DialogTemplate hidden = m->dialogs[kPasswordTemplate];
  // A copy of the password template under the new id 164 without WS_VISIBLE; it is registered as a
  // program resource before anything creates it.
  hidden.id = 164;
  hidden.style &= ~WS_VISIBLE;
  m->dialogs[164] = hidden;
  setProgramResources(m);
  HWND parent = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(164), nullptr, nullptr, 0);
  ASSERT_NE(parent, nullptr);
  // Created modelessly, it stays hidden.
  EXPECT_FALSE(IsWindowVisible(parent));
  ui_.onDialog(164, [](HWND d) {
    EXPECT_TRUE(IsWindowVisible(d));
    EndDialog(d, IDOK);
  });
  // Running template 164 modally shows its window despite the missing WS_VISIBLE, as the script
  // checks before ending with IDOK.
  EXPECT_EQ(runModalDialog(nullptr, 164, parent, {}), IDOK);
}

TEST_F(Dialogs, DialogEndedDuringInitialisationReturnsAtOnce) {
  auto handler = [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    // Ending inside WM_INITDIALOG makes the run return 5 before any script is taken, so the
    // kAnyDialog script stays queued.
    if (m == WM_INITDIALOG) EndDialog(d, 5);
    return FALSE;
  };
  ui_.onDialog(kAnyDialog, [](HWND) { ADD_FAILURE() << "no script should run"; });
  EXPECT_EQ(runModalDialog(nullptr, kPasswordTemplate, nullptr, handler), 5);
  EXPECT_EQ(ui_.scriptsLeft(), 1u);
}

TEST_F(Dialogs, KeyboardEnterEscapeAndAFilterThatSwallowsEnterOnButtons) {
  struct Case {
    bool swallow;
    int focus;  // control with the focus
    UINT key;
    INT_PTR result;  // 0: still open after the key
  };
  // For example, Enter with the focus on the edit goes to OK with an empty entry, which is refused
  // with a message box; the script finds the dialog still open and ends it with IDCANCEL.
  const Case cases[] = {
      {false, kPassword, VK_RETURN, IDCANCEL},  // Enter = OK, refused: wrong password, stays open
      {false, IDCANCEL, VK_RETURN, IDCANCEL},   // Enter on a button clicks it
      {false, kPassword, VK_ESCAPE, IDCANCEL}, {true, IDCANCEL, VK_RETURN, 0},  // swallowed
      {true, kPassword, VK_ESCAPE, IDCANCEL},
  };
  for (const auto& c : cases) {
    PasswordDialog dialog;
    dialog.swallowEnterOnButtons = c.swallow;
    bool open = false;
    ui_.onDialog(kPasswordTemplate, [&](HWND d) {
      SetFocus(GetDlgItem(d, c.focus));
      EXPECT_TRUE(userKey(c.key));
      open = IsWindowVisible(d);
      // Closing here keeps every doModal result at IDCANCEL, whether or not the key ended the
      // dialog.
      if (open) EndDialog(d, IDCANCEL);
    });
    // Clears the previous case's records, so the message box count applies to this case alone.
    ui_.clearRecords();
    EXPECT_EQ(dialog.doModal(nullptr), IDCANCEL);
    // The dialog stays open either when the filter swallows Enter on a button or when onOK refuses
    // Enter from the edit.
    EXPECT_EQ(open, c.result == 0 || (c.focus == kPassword && c.key == VK_RETURN))
        << c.focus << " " << c.key;
    // Enter on the edit goes to OK, which refuses the empty entry with a message.
    EXPECT_EQ(ui_.messageBoxes().size(), c.focus == kPassword && c.key == VK_RETURN ? 1u : 0u);
  }
}

TEST_F(Dialogs, MessageBoxAnswersComeFromTheQueueElseTheDefaultButton) {
  // The one queued answer is used by the first box; the second box finds nothing queued and gets
  // its default button, IDOK for a plain MB_OK.
  ui_.answerMessageBox(IDNO);
  EXPECT_EQ(
      MessageBoxW(nullptr, u"Continue anyway?", u"Credentials", MB_YESNOCANCEL | MB_ICONWARNING),
      IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Driver reload or\nreboot required", nullptr, MB_ICONINFORMATION),
            IDOK);
  ASSERT_EQ(ui_.messageBoxes().size(), 2u);
  EXPECT_EQ(ui_.messageBoxes()[0].icon, MB_ICONWARNING);
  EXPECT_EQ(ui_.messageBoxes()[0].buttons, MB_YESNOCANCEL);
  // A null caption is recorded as "Error".
  EXPECT_EQ(ui_.messageBoxes()[1].caption, u"Error");
  struct Case {
    UINT type;
    int result;
  };
  const Case cases[] = {{MB_OK, IDOK},
                        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                        {MB_YESNOCANCEL, IDYES},
                        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                        {MB_YESNO | MB_DEFBUTTON2, IDNO},
                        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
                        {MB_RETRYCANCEL, IDRETRY}};
  // The default is the button chosen by the MB_DEFBUTTONn bits, or the first one when none are
  // set; for example, MB_ABORTRETRYIGNORE with DEFBUTTON2 gives IDRETRY.
  for (const auto& c : cases) EXPECT_EQ(defaultMessageBoxResult(c.type), c.result) << c.type;
}

// A top-level dialog is moved onto the device's screen, when created and when moved; one larger
// than the screen starts at its top left corner. Pages and controls stay where they are put.
TEST_F(Dialogs, TopLevelDialogsAreKeptOnTheScreen) {
  struct Case {
    const char* what;
    int screenWidth, screenHeight;  // pixels: 1.5 px a dialog unit across, 1.625 down
    RECT placed;                    // the template's rect, or where it is moved
    bool moved;                     // MoveWindow rather than creation
    RECT expected;
  };
  // Rects are in dialog units. The screen in pixels is divided by 1.5 across and by 1.625 down and
  // rounded down, so 240x320 gives 160x196 and 320x240 gives 213x147. A rect past an edge is
  // shifted back by its overshoot: 100..220 across must end at 160, so it starts at 40. One larger
  // than the screen starts at 0.
  const Case cases[] = {
      {"fits where it is", 240, 320, {10, 20, 130, 80}, false, {10, 20, 130, 80}},
      {"too far right and down", 240, 320, {100, 180, 220, 240}, false, {40, 136, 160, 196}},
      {"taller than a short screen", 320, 240, {0, 10, 120, 190}, false, {0, 0, 120, 180}},
      {"wider than a narrow screen", 240, 320, {30, 0, 200, 60}, false, {0, 0, 170, 60}},
      {"left of and above the screen", 240, 320, {-20, -5, 100, 55}, false, {0, 0, 120, 60}},
      {"moved off the screen", 320, 240, {0, 0, 100, 50}, true, {113, 97, 213, 147}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setScreenSize(c.screenWidth, c.screenHeight);
    DialogTemplate t = *testProgram()->dialog(kPasswordTemplate);
    // Moved cases keep the template's rect at creation and are then moved to 200,200 with the
    // case's size: 100 by 50 on a 213 by 147 screen lands at 113,97.
    if (!c.moved) t.rect = c.placed;
    HWND d = createDialogFromTemplate(t, nullptr, {});
    ASSERT_NE(d, nullptr);
    if (c.moved)
      MoveWindow(d, 200, 200, c.placed.right - c.placed.left, c.placed.bottom - c.placed.top, TRUE);
    RECT r{};
    GetWindowRect(d, &r);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    // Its controls keep their places inside it.
    GetWindowRect(GetDlgItem(d, kPassword), &r);
    // The edit reads 0,0 in every case, so the shift applied to its dialog was not applied to it.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    DestroyWindow(d);
  }
  // Puts the screen size back after the loop, so the last case's size does not reach later tests.
  setScreenSize(0, 0);
}

TEST_F(Dialogs, WaitCursorAndBeepsAreRecorded) {
  EXPECT_FALSE(waitCursorShown());
  // Loading and setting the wait cursor marks it as shown; setting the previous cursor again
  // clears the mark.
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_TRUE(waitCursorShown());
  SetCursor(previous);
  EXPECT_FALSE(waitCursorShown());
  MessageBeep(MB_ICONERROR);
  // Each beep is recorded by its type.
  EXPECT_EQ(ui_.beeps(), std::vector<UINT>{MB_ICONERROR});
}

}  // namespace
}  // namespace zep::ui::testing
