// What the Qt backend draws for the window table: every kind of control where its template puts
// it, hidden ones not at all, and every change the layer makes shown in the widget.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/ui/property_sheet.h"
#include "test_support/qt_ui_test_support.h"

namespace zep::ui::testing {
namespace {

// Adds fill to the shared fixture, so tests can give the form's lists, tabs and progress bar
// content before checking what is drawn.
class RenderTest : public QtUiTest {
 protected:
  // Fills the lists, tabs and progress bar of the form, so each has something to draw.
  void fill(HWND form) {
    SendDlgItemMessageW(form, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Open"));
    SendDlgItemMessageW(form, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"WPA2"));
    // Selects index 1, so the combo's rendered text is WPA2.
    SendDlgItemMessageW(form, kCombo, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageW(form, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Warehouse"));
    SendDlgItemMessageW(form, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Office"));
    // Fields in order: mask, format, width 120, text; the same struct is reused for the second
    // column with only its text changed.
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<LPWSTR>(u"SSID"), 0, 0};
    SendDlgItemMessageW(form, kListView, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    col.pszText = const_cast<LPWSTR>(u"Signal");
    SendDlgItemMessageW(form, kListView, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
    LVITEMW row{};
    row.mask = LVIF_TEXT;
    row.pszText = const_cast<LPWSTR>(u"Warehouse");
    // Inserts item 0 with text only, which fills the row's first column.
    SendDlgItemMessageW(form, kListView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    // The row's second column is set through sub-item 1 on row 0; the rendered row joins both
    // columns with a tab.
    row.iSubItem = 1;
    row.pszText = const_cast<LPWSTR>(u"-52 dBm");
    SendDlgItemMessageW(form, kListView, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&row));
    // Fields in order: mask, state, state mask, text, then unused ones; the struct is reused for
    // the second tab.
    TCITEMW tab{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(u"Main"), 0, 0, 0};
    SendDlgItemMessageW(form, kTab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&tab));
    tab.pszText = const_cast<LPWSTR>(u"Status");
    SendDlgItemMessageW(form, kTab, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&tab));
    // Position 40 is what the first test reads back as current.
    SendDlgItemMessageW(form, kProgress, PBM_SETPOS, 40, 0);
  }
};

// Compares every control of the form's template with what the backend reports, then checks layout
// order and each kind's shown content.
TEST_F(RenderTest, EveryVisibleControlIsDrawnInsideTheWindowAndHiddenOnesAreNot) {
  HWND form = makeForm();
  ASSERT_NE(form, nullptr);
  fill(form);
  const auto all = ui_->renderedControls(form);
  QWidget* top = ui_->widget(form);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(top->windowTitle(), QStringLiteral("Every kind"));
  const auto program = qtTestProgram();
  const DialogTemplate& t = *program->dialog(kAllKinds);
  // Hidden controls are listed too, with visible false, so one entry per template control is
  // expected.
  ASSERT_EQ(all.size(), t.controls.size());
  for (const auto& c : t.controls) {
    SCOPED_TRACE(c.id);
    const RenderedControl r = rendered(form, c.id);
    EXPECT_EQ(r.kind, c.kind);
    // The template's WS_VISIBLE decides which check applies.
    if (!(c.style & WS_VISIBLE)) {
      EXPECT_FALSE(r.visible);
      continue;
    }
    EXPECT_TRUE(r.visible);
    EXPECT_FALSE(r.geometry.isEmpty());
    // Geometry is in the top widget's coordinates, so a control must lie wholly inside the window.
    EXPECT_TRUE(top->rect().contains(r.geometry))
        << r.geometry.x() << "," << r.geometry.y() << " " << r.geometry.width() << "x"
        << r.geometry.height();
  }
  // Positions keep the template's order: the right column is right of the left one, rows go down.
  EXPECT_GT(rendered(form, kButton).geometry.left(), rendered(form, kStatic).geometry.right());
  EXPECT_GT(rendered(form, kListView).geometry.top(), rendered(form, kMultiline).geometry.bottom());

  EXPECT_EQ(rendered(form, kStatic).text, u"Status: Down");
  // The password is drawn masked: as many characters as secret, but not secret itself.
  EXPECT_EQ(rendered(form, kPassword).text.size(), 6u);
  EXPECT_NE(rendered(form, kPassword).text, u"secret");
  EXPECT_EQ(rendered(form, kMultiline).text, u"one\ntwo");
  EXPECT_EQ(rendered(form, kCombo).text, u"WPA2");
  EXPECT_EQ(rendered(form, kList).items, (std::vector<std::u16string>{u"Warehouse", u"Office"}));
  // A list-view row is its column texts joined by a tab.
  EXPECT_EQ(rendered(form, kListView).items, std::vector<std::u16string>{u"Warehouse\t-52 dBm"});
  EXPECT_EQ(rendered(form, kTab).items, (std::vector<std::u16string>{u"Main", u"Status"}));
  EXPECT_EQ(rendered(form, kProgress).current, 40);
  auto* picture = widgetOf<QLabel>(form, kBitmap);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixmap().size(), QSize(16, 16));
}

// A text that does not fit its control is reported: a label whose wrapped lines overflow its
// height or with a word wider than it; a button, box or group title wider than its control; tabs
// that need the bar's scroll buttons.
TEST_F(RenderTest, TextsThatDoNotFitTheirControlsAreReported) {
  HWND form = makeForm();
  ASSERT_NE(form, nullptr);
  fill(form);
  struct Case {
    const char* what;
    int id;
    const char16_t* text;
    bool fits;
  };
  // Fitting and too-long texts are set on the same controls, so fits follows from the text alone.
  const Case cases[] = {
      {"label on one line", kStatic, u"Status: Down", true},
      {"label wrapped past its height", kStatic,
       u"Status: EAP-FAST Authenticated, on a second line", false},
      {"label with a word wider than it", kStatic, u"EAP-FAST-Authenticated-Externally-Disabled",
       false},
      {"button", kButton, u"Admin Login", true},
      {"button text too wide", kButton, u"Administrator Login Here", false},
      {"check box", kCheck, u"Validate server", true},
      {"check box text too wide", kCheck, u"Validate the server against the whole trusted store",
       false},
      {"radio button text too wide", kRadioA, u"On, with a long explanation", false},
      {"group box", kGroup, u"Security", true},
      {"group box title too wide", kGroup, u"Security settings of this profile", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case sets its text on the same form, so each replaces the previous one on that control
    // before textFits is read.
    SetDlgItemTextW(form, c.id, c.text);
    EXPECT_EQ(rendered(form, c.id).textFits, c.fits);
  }
  // Two tabs fit their bar; six more Diagnostics tabs, inserted at 2 to 7, make eight that need
  // the bar's scroll buttons.
  EXPECT_TRUE(rendered(form, kTab).textFits);
  for (int i = 2; i < 8; ++i) {
    TCITEMW tab{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(u"Diagnostics"), 0, 0, 0};
    SendDlgItemMessageW(form, kTab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&tab));
  }
  EXPECT_FALSE(rendered(form, kTab).textFits) << "the tabs need scroll buttons";
}
// The saved image must match the widget's size, show detail inside every visible control's area,
// and carry the picture's own pixels.
TEST_F(RenderTest, ScreenshotShowsEachVisibleControl) {
  HWND form = makeForm();
  fill(form);
  const QString path = dir_.filePath(QStringLiteral("form.png"));
  ASSERT_TRUE(ui_->saveScreenshot(form, path.toStdString()));
  QImage image(path);
  ASSERT_FALSE(image.isNull());
  // The image is the top widget alone, at its own size.
  EXPECT_EQ(image.size(), ui_->widget(form)->size());
  for (const auto& r : ui_->renderedControls(form)) {
    if (!r.visible) continue;
    EXPECT_TRUE(hasDetail(image, r.geometry)) << "control " << r.id << " is one colour";
  }
  // The picture's own pixels are in it.
  const QRect bitmap = rendered(form, kBitmap).geometry;
  // The two pixels at the picture's top-left differ, so a single fill colour would fail one of
  // these checks.
  EXPECT_EQ(image.pixel(bitmap.topLeft()), 0xFFFFD000u);
  EXPECT_EQ(image.pixel(bitmap.topLeft() + QPoint(1, 0)), 0xFF1060C0u);

  // A null window or a folder that does not exist gives false.
  EXPECT_FALSE(ui_->saveScreenshot(nullptr, path.toStdString()));
  EXPECT_FALSE(
      ui_->saveScreenshot(form, dir_.filePath(QStringLiteral("no/such/dir/x.png")).toStdString()));
}

// Each case makes one change through the layer on a fresh, filled form and checks what the widget
// shows after one queued pass.
TEST_F(RenderTest, LayerChangesShowInTheWidgets) {
  struct Case {
    const char* name;
    std::function<void(HWND)> change;
    std::function<void(HWND, RenderTest&)> check;
  };
  const Case cases[] = {
      {"static text", [](HWND f) { SetDlgItemTextW(f, kStatic, u"Status: Associated"); },
       [](HWND f, RenderTest& t) {
         EXPECT_EQ(t.rendered(f, kStatic).text, u"Status: Associated");
       }},
      {"edit text, one EN_CHANGE", [](HWND f) { SetDlgItemTextW(f, kEdit, u"Office"); },
       [](HWND f, RenderTest& t) {
         EXPECT_EQ(t.rendered(f, kEdit).text, u"Office");
         // Exactly one EN_CHANGE: setting the text through the layer notifies once.
         EXPECT_EQ(t.countCommands(kEdit, EN_CHANGE), 1u);
       }},
      {"multi-line edit", [](HWND f) { SetDlgItemTextW(f, kMultiline, u"a\r\nb\r\nc"); },
       [](HWND f, RenderTest& t) {
         // CR LF from the program shows as LF in the widget.
         EXPECT_EQ(t.rendered(f, kMultiline).text, u"a\nb\nc");
         EXPECT_EQ(t.countCommands(kMultiline, EN_CHANGE), 1u);
       }},
      {"disabled", [](HWND f) { EnableWindow(GetDlgItem(f, kButton), FALSE); },
       [](HWND f, RenderTest& t) { EXPECT_FALSE(t.rendered(f, kButton).enabled); }},
      {"hidden", [](HWND f) { ShowWindow(GetDlgItem(f, kButton), SW_HIDE); },
       [](HWND f, RenderTest& t) { EXPECT_FALSE(t.rendered(f, kButton).visible); }},
      {"shown", [](HWND f) { ShowWindow(GetDlgItem(f, kHidden), SW_SHOW); },
       [](HWND f, RenderTest& t) {
         EXPECT_TRUE(t.rendered(f, kHidden).visible);
         EXPECT_FALSE(t.rendered(f, kHidden).geometry.isEmpty());
       }},
      {"check mark", [](HWND f) { CheckDlgButton(f, kCheck, BST_CHECKED); },
       [](HWND f, RenderTest& t) { EXPECT_TRUE(t.rendered(f, kCheck).checked); }},
      {"radio group",
       [](HWND f) {
         CheckRadioButton(f, kRadioA, kRadioB, kRadioA);
         // The second call moves the mark from A to B, so A must end unmarked.
         CheckRadioButton(f, kRadioA, kRadioB, kRadioB);
       },
       [](HWND f, RenderTest& t) {
         EXPECT_FALSE(t.rendered(f, kRadioA).checked);
         EXPECT_TRUE(t.rendered(f, kRadioB).checked);
       }},
      {"combo items and selection",
       [](HWND f) {
         // Emptying the combo first leaves LEAP as its only item, selected as index 0.
         SendDlgItemMessageW(f, kCombo, CB_RESETCONTENT, 0, 0);
         SendDlgItemMessageW(f, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"LEAP"));
         SendDlgItemMessageW(f, kCombo, CB_SETCURSEL, 0, 0);
       },
       [](HWND f, RenderTest& t) {
         EXPECT_EQ(t.rendered(f, kCombo).items, std::vector<std::u16string>{u"LEAP"});
         EXPECT_EQ(t.rendered(f, kCombo).text, u"LEAP");
       }},
      {"list-box selection", [](HWND f) { SendDlgItemMessageW(f, kList, LB_SETCURSEL, 1, 0); },
       [](HWND f, RenderTest& t) { EXPECT_EQ(t.rendered(f, kList).current, 1); }},
      {"list-view row removed",
       [](HWND f) { SendDlgItemMessageW(f, kListView, LVM_DELETEALLITEMS, 0, 0); },
       [](HWND f, RenderTest& t) { EXPECT_TRUE(t.rendered(f, kListView).items.empty()); }},
      {"tab", [](HWND f) { SendDlgItemMessageW(f, kTab, TCM_SETCURSEL, 1, 0); },
       [](HWND f, RenderTest& t) {
         EXPECT_EQ(t.rendered(f, kTab).current, 1);
         EXPECT_TRUE(t.notifies_.empty());  // showing it is no person's tab click
       }},
      {"progress", [](HWND f) { SendDlgItemMessageW(f, kProgress, PBM_SETPOS, 75, 0); },
       [](HWND f, RenderTest& t) { EXPECT_EQ(t.rendered(f, kProgress).current, 75); }},
      {"password shown plainly",
       [](HWND f) { SendDlgItemMessageW(f, kPassword, EM_SETPASSWORDCHAR, 0, 0); },
       [](HWND f, RenderTest& t) { EXPECT_EQ(t.rendered(f, kPassword).text, u"secret"); }},
      {"read-only edit", [](HWND f) { SendDlgItemMessageW(f, kEdit, EM_SETREADONLY, 1, 0); },
       [](HWND f, RenderTest& t) {
         auto* e = t.widgetOf<QLineEdit>(f, kEdit);
         ASSERT_NE(e, nullptr);
         EXPECT_TRUE(e->isReadOnly());
       }},
      {"moved", [](HWND f) { MoveWindow(GetDlgItem(f, kButton), 110, 100, 60, 14, TRUE); },
       [](HWND f, RenderTest& t) {
         EXPECT_GT(t.rendered(f, kButton).geometry.top(), t.rendered(f, kNumber).geometry.top());
       }},
      {"window title", [](HWND f) { SetWindowTextW(f, u"Renamed"); },
       [](HWND f, RenderTest& t) {
         EXPECT_EQ(t.ui_->widget(f)->windowTitle(), QStringLiteral("Renamed"));
       }},
      {"window hidden", [](HWND f) { ShowWindow(f, SW_HIDE); },
       [](HWND f, RenderTest& t) {
         EXPECT_FALSE(t.ui_->widget(f)->isVisible());
         // Hiding the window hides its controls' rendering too.
         EXPECT_FALSE(t.rendered(f, kStatic).visible);
       }},
  };
  // The cases run in order, but each gets its own form, so none depends on another's change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND form = makeForm();
    fill(form);
    // Shows fill's changes first, so clearing the logs next leaves only what the case's change
    // causes.
    ui_->syncNow();
    commands_.clear();
    notifies_.clear();
    c.change(form);
    QCoreApplication::processEvents();  // the queued pass, as before a paint
    c.check(form, *this);
    // Each case's form is destroyed so the next starts from a new one.
    DestroyWindow(form);
  }
}

// A property sheet's frame gets the loaded icon; then, on a 200 × 300 screen, a form is sized to
// the screen under SW_FORCEMINIMIZE and back to its normal size under SW_SHOWNORMAL.
TEST_F(RenderTest, TopLevelWindowsShowTheirIconAndTakeTheScreenWhenFullScreen) {
  PropertyPage page(kPageA, u"Profile");
  PropertySheet sheet(u"Sheet");
  sheet.addPage(&page);
  ASSERT_NE(sheet.create(nullptr), nullptr);
  sheet.setIcon(LoadImageW(nullptr, MAKEINTRESOURCEW(kImage), IMAGE_ICON, 16, 16, 0));
  // syncNow applies the icon and title before the frame widget is read.
  ui_->syncNow();
  QWidget* frame = ui_->widget(sheet.hwnd());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sheet"));
  EXPECT_FALSE(frame->windowIcon().isNull());

  // The screen is smaller than the form's 330 × 374, so the full-screen size differs from the
  // normal one.
  setScreenSize(200, 300);
  HWND form = makeForm();
  ui_->syncNow();
  const QSize normal = ui_->widget(form)->size();
  EXPECT_EQ(normal, QSize(330, 374));  // 220 × 230 dialog units
  ShowWindow(form, SW_FORCEMINIMIZE);
  ui_->syncNow();
  EXPECT_EQ(ui_->widget(form)->size(), QSize(200, 300));
  ShowWindow(form, SW_SHOWNORMAL);
  ui_->syncNow();
  EXPECT_EQ(ui_->widget(form)->size(), normal);
  setScreenSize(0, 0);
}

// Lookups fail right after DestroyWindow, but the QWidgets go only when deferred deletes run;
// QPointer shows when they are gone.
TEST_F(RenderTest, DestroyedWindowsLoseTheirWidgets) {
  HWND form = makeForm();
  HWND button = GetDlgItem(form, kButton);
  QPointer<QWidget> top = ui_->widget(form);
  QPointer<QWidget> child = ui_->widget(button);
  // Both widgets must exist first, or the null checks below would pass without any deletion.
  ASSERT_TRUE(top && child);
  DestroyWindow(form);
  EXPECT_EQ(ui_->widget(form), nullptr);
  EXPECT_EQ(ui_->widget(button), nullptr);
  EXPECT_TRUE(ui_->renderedControls(form).empty());
  // Runs the pending deferred deletes, so the widgets' deletion happens before the QPointer
  // checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(top.isNull());
  EXPECT_TRUE(child.isNull());
}

// With the backend removed, the form and its text are made by the layer alone; the new QtUi must
// then draw that existing state.
TEST_F(RenderTest, WindowsMadeBeforeTheBackendAreShown) {
  ui_.reset();
  HWND form = makeForm();
  SetDlgItemTextW(form, kStatic, u"Early");
  ui_ = std::make_unique<QtUi>();
  EXPECT_EQ(rendered(form, kStatic).text, u"Early");
  EXPECT_TRUE(rendered(form, kStatic).visible);
}

}  // namespace
}  // namespace zep::ui::testing
