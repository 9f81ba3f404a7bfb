// A fixture for the Qt backend's tests: a QtUi installed on the offscreen platform, a program
// module with a form holding one control of every kind, and the messages the form's handler saw.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "test_support/window_cleanup.h"

namespace zep::ui::testing {

// Resource ids of the four dialog templates that qtTestProgram builds, and of its one image.
inline constexpr int kAllKinds = 300;  // one control of every kind
inline constexpr int kSmall = 301;     // a small dialog with OK and Cancel
inline constexpr int kPageA = 310, kPageB = 311;
inline constexpr int kImage = 7;
// Control ids only need to be unique within one template: kStatic appears in three templates and
// kProgress in two.
inline constexpr int kStatic = 1081, kBitmap = 1082, kButton = 1040, kHidden = 1041, kCheck = 1131,
                     kManualCheck = 1132, kRadioA = 1150, kRadioB = 1151, kGroup = 1160,
                     kEdit = 1012, kMultiline = 1013, kPassword = 1098, kNumber = 1014,
                     kCombo = 1087, kList = 1088, kListView = 1127, kTab = 1166, kProgress = 1200,
                     kPageAEdit = 1300, kPageBCheck = 1301;

// Builds a control template. The default style makes the control visible and a tab stop, so a
// caller passing its own style must add WS_VISIBLE itself; kHidden leaves it out.
inline ControlTemplate control(int id, ControlKind kind, std::u16string text, RECT rect,
                               DWORD style = WS_VISIBLE | WS_TABSTOP) {
  ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = std::move(text);
  c.rect = rect;
  c.style = style;
  return c;
}

inline std::shared_ptr<ResourceModule> qtTestProgram() {
  auto m = std::make_shared<ResourceModule>();
  // A 16 by 16 checkerboard: (x + y) % 2 switches at every step, so (0,0) is 0xFFFFD000 and (1,0)
  // is 0xFF1060C0. This gives hasDetail two values to find.
  ImageResource image{kImage, 16, 16, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) image.pixels.push_back((x + y) % 2 ? 0xFF1060C0u : 0xFFFFD000u);
  m->images[kImage] = image;

  DialogTemplate all;
  all.id = kAllKinds;
  all.caption = u"Every kind";
  all.rect = {0, 0, 220, 230};
  all.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  ControlTemplate bitmap =
      control(kBitmap, ControlKind::Bitmap, u"", {180, 4, 196, 20}, WS_VISIBLE);
  // The bitmap control draws the image registered above through imageId.
  bitmap.imageId = kImage;
  // The two radio buttons lie between the WS_GROUP on kRadioA and the next WS_GROUP on kCheck.
  // kCheck uses BS_AUTOCHECKBOX and toggles itself, while kManualCheck uses BS_CHECKBOX and is
  // left to the program.
  all.controls = {
      control(kStatic, ControlKind::Static, u"Status: Down", {4, 4, 100, 14}, WS_VISIBLE),
      bitmap,
      control(kButton, ControlKind::PushButton, u"Admin Login", {110, 4, 170, 18}),
      control(kHidden, ControlKind::PushButton, u"Hidden", {110, 22, 170, 36}, WS_TABSTOP),
      control(kGroup, ControlKind::GroupBox, u"Security", {4, 20, 104, 66}, WS_VISIBLE),
      control(kRadioA, ControlKind::RadioButton, u"On", {10, 32, 60, 42},
              WS_VISIBLE | WS_TABSTOP | WS_GROUP),
      control(kRadioB, ControlKind::RadioButton, u"Off", {10, 46, 60, 56}, WS_VISIBLE | WS_TABSTOP),
      control(kCheck, ControlKind::CheckBox, u"Validate server", {110, 40, 214, 50},
              WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX),
      control(kManualCheck, ControlKind::CheckBox, u"Manual", {110, 52, 214, 62},
              WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX),
      control(kEdit, ControlKind::Edit, u"", {4, 70, 104, 82}),
      control(kPassword, ControlKind::Edit, u"secret", {110, 70, 214, 82},
              WS_VISIBLE | WS_TABSTOP | ES_PASSWORD),
      control(kNumber, ControlKind::Edit, u"", {4, 86, 104, 98},
              WS_VISIBLE | WS_TABSTOP | ES_NUMBER),
      control(kCombo, ControlKind::ComboBox, u"", {110, 86, 214, 140},
              WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST),
      control(kMultiline, ControlKind::Edit, u"one\r\ntwo", {4, 102, 104, 130},
              WS_VISIBLE | WS_TABSTOP | ES_MULTILINE),
      control(kList, ControlKind::ListBox, u"", {110, 102, 214, 130}),
      control(kListView, ControlKind::ListView, u"", {4, 134, 214, 170},
              WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL),
      control(kTab, ControlKind::Tab, u"", {4, 174, 110, 196}),
      control(kProgress, ControlKind::Progress, u"", {114, 178, 214, 188}, WS_VISIBLE),
      control(IDOK, ControlKind::PushButton, u"OK", {110, 206, 160, 222}),
      control(IDCANCEL, ControlKind::PushButton, u"Cancel", {164, 206, 214, 222}),
  };
  m->dialogs[all.id] = all;

  DialogTemplate small;
  small.id = kSmall;
  small.caption = u"Small";
  small.rect = {0, 0, 120, 50};
  // This template lacks WS_VISIBLE, unlike the every-kind form.
  small.style = WS_POPUP | WS_CAPTION;
  small.controls = {
      control(kStatic, ControlKind::Static, u"Are you there?", {4, 4, 116, 14}, WS_VISIBLE),
      control(IDOK, ControlKind::PushButton, u"OK", {4, 30, 56, 44}),
      control(IDCANCEL, ControlKind::PushButton, u"Cancel", {62, 30, 116, 44})};
  m->dialogs[small.id] = small;

  DialogTemplate pageA;
  pageA.id = kPageA;
  pageA.rect = {0, 0, 160, 90};
  // Pages are WS_CHILD templates without a caption, meant to be placed inside another window.
  pageA.style = WS_CHILD;
  pageA.controls = {
      control(kStatic, ControlKind::Static, u"Profile name:", {4, 4, 80, 14}, WS_VISIBLE),
      control(kPageAEdit, ControlKind::Edit, u"Warehouse", {4, 18, 150, 30})};
  m->dialogs[pageA.id] = pageA;
  DialogTemplate pageB;
  pageB.id = kPageB;
  pageB.rect = {0, 0, 140, 100};
  pageB.style = WS_CHILD;
  pageB.controls = {control(kPageBCheck, ControlKind::CheckBox, u"Radio on", {4, 40, 120, 52},
                            WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX),
                    control(kProgress, ControlKind::Progress, u"", {4, 60, 130, 72}, WS_VISIBLE)};
  m->dialogs[pageB.id] = pageB;
  return m;
}

class QtUiTest : public ::testing::Test {
 public:
  // Resources are installed before QtUi is made. TearDown undoes the steps in reverse: windows are
  // destroyed while the backend still exists, then the backend goes, then the resources.
  void SetUp() override {
    setProgramResources(qtTestProgram());
    ui_ = std::make_unique<QtUi>();
  }
  void TearDown() override {
    zep::testing::destroyAllWindows();
    ui_.reset();
    setProgramResources(nullptr);
  }

  // The every-kind form, modeless and shown; its handler records commands and notifications and
  // then asks `extra`.
  HWND makeForm(WindowHandler extra = {}) {
    // The handler captures this, so the vectors it appends to must outlive the form; TearDown
    // destroys every window before the fixture goes. Returning FALSE reports the message as not
    // handled.
    return createDialog(nullptr, kAllKinds, nullptr,
                        [this, extra](HWND h, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
                          // LOWORD of wParam is the control id and HIWORD is the notification
                          // code.
                          if (m == WM_COMMAND) commands_.push_back({LOWORD(wp), HIWORD(wp)});
                          if (m == WM_NOTIFY)
                            notifies_.push_back(reinterpret_cast<const NMHDR*>(lp)->code);
                          return extra ? extra(h, m, wp, lp) : FALSE;
                        });
  }

  // Returns the first rendered entry with this id that is not a dialog. When none matches, the
  // test is marked failed and an empty RenderedControl is returned, so the test carries on.
  RenderedControl rendered(HWND dialog, int id) {
    for (const auto& r : ui_->renderedControls(dialog))
      if (r.id == id && !r.isDialog) return r;
    ADD_FAILURE() << "control " << id << " not rendered";
    return {};
  }

  template <typename W>
  W* widgetOf(HWND dialog, int id) {
    // This is null when the handle has no widget or its widget is not a W. EXPECT rather than
    // ASSERT lets the caller still receive that null.
    auto* w = dynamic_cast<W*>(ui_->widget(GetDlgItem(dialog, id)));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }

  // Counts exact id and code pairs, using the defaulted == of Command.
  size_t countCommands(int id, int code) const {
    return static_cast<size_t>(std::count(commands_.begin(), commands_.end(), Command{id, code}));
  }

  struct Command {
    int id;
    int code;
    bool operator==(const Command&) const = default;
  };

  std::unique_ptr<QtUi> ui_;
  std::vector<Command> commands_;
  std::vector<UINT> notifies_;
  QTemporaryDir dir_;
};

// True when `image` has at least two different pixels inside `area`.
inline bool hasDetail(const QImage& image, const QRect& area) {
  // The area is clipped to the image first, so an area partly outside still works and one wholly
  // outside gives false.
  const QRect r = area.intersected(image.rect());
  if (r.isEmpty()) return false;
  // Every pixel is compared with the top-left one. Over the test image, a 2 by 1 area already
  // returns true.
  const QRgb first = image.pixel(r.topLeft());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

}  // namespace zep::ui::testing
