// A fixture for window-layer tests: the headless backend, a virtual clock, and a program module
// with a few templates; every window left over is destroyed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "test_support/window_cleanup.h"

namespace zep::ui::testing {

inline constexpr int kFormTemplate = 100;  // one control of each kind
inline constexpr int kPasswordTemplate = 161;
// Control ids of the form template; kPassword belongs to the password template and is also the
// edit id in the Spanish test module.
inline constexpr int kEdit = 1012, kPassword = 1098, kCheck = 1131, kRadioA = 1150, kRadioB = 1151,
                     kRadioC = 1152, kCombo = 1087, kList = 1088, kListView = 1127, kTab = 1166,
                     kProgress = 1200, kStatic = 1081, kButton = 1040, kHidden = 1041,
                     kNumber = 1042;

// Every control gets the same 50 by 12 rect at 0,0; by default it is visible and a tab stop, so a
// style passed without WS_VISIBLE, as for kHidden, gives a hidden control.
inline ControlTemplate control(int id, ControlKind kind, std::u16string text = u"",
                               DWORD style = WS_VISIBLE | WS_TABSTOP) {
  ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = std::move(text);
  c.style = style;
  c.rect = {0, 0, 50, 12};
  return c;
}

inline std::shared_ptr<ResourceModule> testProgram() {
  auto m = std::make_shared<ResourceModule>();
  m->name = u"test";
  // The program's own string table, which loadStringWithFallback falls back to when a language
  // module lacks an id.
  m->strings = {
      {1, u"Main"}, {2, u"Profile"}, {513, u"Incorrect Entry!"}, {788, u"Active Profile:"}};
  DialogTemplate form;
  form.id = kFormTemplate;
  form.caption = u"Form";
  form.rect = {0, 0, 200, 150};
  form.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  // WS_GROUP on RadioA and RadioC makes A and B one group and C a group of its own; OK and Cancel
  // use IDOK and IDCANCEL as their ids.
  form.controls = {
      control(kStatic, ControlKind::Static, u"Down", WS_VISIBLE),
      control(kEdit, ControlKind::Edit),
      control(kNumber, ControlKind::Edit, u"", WS_VISIBLE | ES_NUMBER),
      control(kCheck, ControlKind::CheckBox, u"Validate server"),
      control(kRadioA, ControlKind::RadioButton, u"On", WS_VISIBLE | WS_GROUP),
      control(kRadioB, ControlKind::RadioButton, u"Off", WS_VISIBLE),
      control(kRadioC, ControlKind::RadioButton, u"Other group", WS_VISIBLE | WS_GROUP),
      control(kCombo, ControlKind::ComboBox, u"", WS_VISIBLE | CBS_DROPDOWNLIST),
      control(kList, ControlKind::ListBox),
      control(kListView, ControlKind::ListView, u"", WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL),
      control(kTab, ControlKind::Tab),
      control(kProgress, ControlKind::Progress, u"", WS_VISIBLE),
      control(kButton, ControlKind::PushButton, u"Admin Login"),
      control(kHidden, ControlKind::PushButton, u"Hidden", WS_TABSTOP),
      control(IDOK, ControlKind::PushButton, u"OK"),
      control(IDCANCEL, ControlKind::PushButton, u"Cancel"),
  };
  m->dialogs[form.id] = form;
  DialogTemplate password;
  password.id = kPasswordTemplate;
  password.caption = u"Admin Password";
  password.rect = {0, 0, 120, 60};
  password.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  password.controls = {
      control(1162, ControlKind::Static, u"Password:", WS_VISIBLE),
      control(kPassword, ControlKind::Edit, u"", WS_VISIBLE | WS_TABSTOP | ES_PASSWORD),
      control(IDOK, ControlKind::PushButton, u"OK"),
      control(IDCANCEL, ControlKind::PushButton, u"Cancel")};
  m->dialogs[password.id] = password;
  return m;
}

// SetUp installs the virtual clock and then the program module; TearDown destroys leftover windows
// before removing both, so no window outlives the resources and clock it was built from.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::installClock(&clock_);
    setProgramResources(testProgram());
  }
  void TearDown() override {
    zep::testing::destroyAllWindows();
    setProgramResources(nullptr);
    platform::installClock(nullptr);
  }

  // A modeless form whose messages are recorded; a handler may be given for more.
  HWND makeForm(WindowHandler extra = {}) {
    // Records each WM_COMMAND as (control id, notification code) and each WM_NOTIFY code, then
    // passes the message to extra, or returns FALSE when none was given.
    return createDialog(nullptr, kFormTemplate, nullptr,
                        [this, extra](HWND h, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
                          if (m == WM_COMMAND) commands_.push_back({LOWORD(wp), HIWORD(wp)});
                          if (m == WM_NOTIFY)
                            notifies_.push_back(reinterpret_cast<const NMHDR*>(lp)->code);
                          return extra ? extra(h, m, wp, lp) : FALSE;
                        });
  }

  // Defaulted == lets a test compare commands_ with an expected vector.
  struct Command {
    int id;
    int code;
    bool operator==(const Command&) const = default;
  };

  // Starts at 1000; tests move it with advanceTime, as the sheet timer test does.
  platform::VirtualClock clock_{1000};
  // Records modal runs and runs the scripts given with onDialog.
  HeadlessUi ui_;
  std::vector<Command> commands_;
  std::vector<UINT> notifies_;
};

}  // namespace zep::ui::testing
