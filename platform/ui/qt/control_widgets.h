// The widget that shows each kind of control of the window table, and how its state is brought in
// line with the table. Only the look lives here: which user signal goes where is QtUi's business.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <string>

#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

class QTabBar;
class QWidget;

namespace zep::ui::qt {

// The pixel size of the font every window is drawn with, matching the layer's dialog units
// (kPixelsPerDluX / kPixelsPerDluY of window.h).
inline constexpr int kFontPixelSize = 11;

// A rectangle of dialog units in pixels (left/top rounded down, right/bottom rounded to nearest);
// an inverted rectangle gives an empty QRect.
QRect pixelRect(const RECT& dialogUnits);

// The pixels of an image handle of LoadImageW (0xAARRGGBB); a null image for another handle.
QImage imageOf(HANDLE image);

// Text with the platform's mnemonic marks removed ("&Save" shows "Save", "&&" shows "&").
QString withoutMnemonics(const QString& text);

// Windows text (CR LF line ends) as a Qt text widget holds it (LF), and back.
QString toQtLines(const std::u16string& text);
std::u16string fromQtLines(const QString& text);

// Makes the widget for control `w` (not a dialog) as a child of `parent`: QLabel, QPushButton,
// QCheckBox, QRadioButton, QGroupBox, QLineEdit or QPlainTextEdit (ES_MULTILINE), QComboBox,
// QListWidget, QTreeWidget, a tab control holding a QTabBar, or QProgressBar. Never null.
QWidget* makeControlWidget(const Window& w, QWidget* parent);

// The QTabBar inside a tab control's widget; null for other widgets.
QTabBar* tabBarOf(QWidget* widget);

// Brings a control's widget in line with its table entry: text, marks, items, selection, range,
// password and read-only state, enabled, shown and position (relative to its parent). Changes only
// what differs, so a user's caret and scroll position survive. The caller blocks the widget's
// signals: nothing here may look like a user's action.
void syncControlWidget(QWidget* widget, const Window& w);

// What a control's widget shows: its text (an edit's as displayed, masked for passwords), its items
// (list-view rows as their column texts joined by tabs, tab captions) and the current one (-1:
// none), and its check mark. Empty for a widget this module did not make.
struct ShownState {
  QString text;
  QStringList items;
  int current = -1;
  bool checked = false;
};
ShownState shownState(QWidget* widget);

// Whether the text a control's widget shows fits its rectangle, measured with the widget's font:
// a label's text wrapped at blanks within its width (no word wider than it) and its lines within
// its height; a button's, check box's or radio button's text on one line beside its frame or
// mark; a group box's title; a tab control's tabs all at once. Widgets without text, pictures and
// the other kinds (which scroll their text) always fit.
bool textFits(QWidget* widget);

}  // namespace zep::ui::qt
