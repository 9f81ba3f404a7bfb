/*
 * Builds one Qt widget per control kind of the window table and keeps it matched to its table
 * entry. makeControlWidget creates a widget once and sets only what is fixed at creation.
 * syncControlWidget is then called with each new table state: it picks a helper by control kind,
 * and each helper compares the widget's current value with the wanted one and writes only where
 * they differ. It then sets the geometry, the enabled state and the visibility. shownState and
 * textFits read back what a widget shows, telling widgets apart by qobject_cast, except the
 * private TabControl, which is found with dynamic_cast.
 */
#include "platform/ui/qt/control_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "platform/ui/controls.h"

namespace zep::ui::qt {

namespace {

// The style bits under this mask are compared as a whole value, not as separate flags, so
// kStaticCenter, kStaticRight, SS_BITMAP and SS_ICON each match only exactly.
constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kStaticCenter = 0x1;
constexpr DWORD kStaticRight = 0x2;

// Tabs as narrow as the device's own: a few pixels beside the caption, so the five captions of
// a sheet fit a 240-pixel screen (the desktop styles leave about twice as much).
class CompactTabs : public QProxyStyle {
 public:
  // Only the horizontal space beside a tab caption is changed; every other metric comes from the
  // base style.
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_TabBarTabHSpace) return 8;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// A tab control: the row of tabs on top of a framed pane; pages of a sheet lie over the pane.
class TabControl : public QWidget {
 public:
  // The pane is created before the bar, so the bar, as the later sibling, is stacked over the
  // pane's top edge. The style gets the bar as its parent so it is deleted with the bar, because
  // QWidget::setStyle does not take ownership.
  explicit TabControl(QWidget* parent)
      : QWidget(parent), pane_(new QFrame(this)), bar_(new QTabBar(this)) {
    pane_->setFrameShape(QFrame::StyledPanel);
    // The bar draws no base line of its own, since the pane's frame gives one. With expanding off,
    // tabs keep their own width and do not stretch across the row.
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    auto* style = new CompactTabs;
    style->setParent(bar_);
    bar_->setStyle(style);
  }
  QTabBar* bar() const { return bar_; }

 protected:
  // Children are placed by hand. The bar gets its preferred height, capped at the widget's height,
  // and the pane starts one pixel higher so the tabs overlap its top frame line. Example: height
  // 100 and bar hint 20 give the bar 0..20 and the pane y 19 with height 81.
  void resizeEvent(QResizeEvent*) override {
    const int barHeight = std::min(height(), bar_->sizeHint().height());
    bar_->setGeometry(0, 0, width(), barHeight);
    pane_->setGeometry(0, barHeight - 1, width(), std::max(0, height() - barHeight + 1));
  }

 private:
  QFrame* pane_;
  QTabBar* bar_;
};

// A picture control gets a pixmap and no word wrap. It is either a Bitmap, or a Static whose
// masked type is SS_BITMAP or SS_ICON.
bool isPicture(const Window& w) {
  const DWORD type = w.style & kStaticTypeMask;
  return w.kind == ControlKind::Bitmap ||
         (w.kind == ControlKind::Static && (type == SS_BITMAP || type == SS_ICON));
}

QString q(const std::u16string& s) { return QString::fromStdU16String(s); }

QStringList itemTexts(const std::vector<ListEntry>& items) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(items.size()));
  for (const auto& e : items) out << q(e.text);
  return out;
}

// Items are rebuilt only when their texts differ in content or order, and the index is set after
// the rebuild. A curSel of -1 clears the selection and shows the table's text as placeholder. Any
// other curSel clears the placeholder.
void syncCombo(QComboBox* c, const Window& w) {
  const QStringList wanted = itemTexts(w.items);
  QStringList have;
  for (int i = 0; i < c->count(); ++i) have << c->itemText(i);
  if (have != wanted) {
    c->clear();
    c->addItems(wanted);
  }
  if (c->currentIndex() != w.curSel) c->setCurrentIndex(w.curSel);
  // Text set on the combo without a matching item shows in its place.
  const QString placeholder = w.curSel < 0 ? q(w.text) : QString();
  if (c->placeholderText() != placeholder) c->setPlaceholderText(placeholder);
}

// This uses the same rebuild-on-difference as syncCombo. The final loop then sets each item's
// selection to match curSel, whatever setCurrentRow did. With curSel -1 or past the end, nothing
// stays selected.
void syncList(QListWidget* l, const Window& w) {
  const QStringList wanted = itemTexts(w.items);
  QStringList have;
  for (int i = 0; i < l->count(); ++i) have << l->item(i)->text();
  if (have != wanted) {
    l->clear();
    l->addItems(wanted);
  }
  if (l->currentRow() != w.curSel) l->setCurrentRow(w.curSel);
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->isSelected() != (i == w.curSel)) l->item(i)->setSelected(i == w.curSel);
}

// Only the report style shows a header and the table's columns; a report view with no columns
// still gets one column. Every other style uses one headerless column. Existing items are reused:
// rows are trimmed or appended at the end, then each cell, flag set, check mark and selection is
// written only when it differs.
void syncListView(QTreeWidget* t, const Window& w) {
  const bool report = (w.style & LVS_TYPEMASK) == LVS_REPORT;
  const bool checks = (w.exStyle & LVS_EX_CHECKBOXES) != 0;
  const int columns = report ? std::max<int>(1, static_cast<int>(w.columns.size())) : 1;
  if (t->columnCount() != columns) t->setColumnCount(columns);
  if (t->isHeaderHidden() == report) t->setHeaderHidden(!report);
  if (report) {
    QStringList labels;
    for (const auto& c : w.columns) labels << q(c.text);
    QTreeWidgetItem* header = t->headerItem();
    for (int i = 0; i < labels.size(); ++i) {
      if (header->text(i) != labels[i]) header->setText(i, labels[i]);
      // Column widths are in dialog units, like every size of the layer.
      const int width = static_cast<int>(std::lround(w.columns[i].width * kPixelsPerDluX));
      // A width that rounds to zero or below leaves the column's current width as it is.
      if (width > 0 && t->columnWidth(i) != width) t->setColumnWidth(i, width);
    }
  }
  const int rows = static_cast<int>(w.rows.size());
  while (t->topLevelItemCount() > rows) delete t->takeTopLevelItem(t->topLevelItemCount() - 1);
  while (t->topLevelItemCount() < rows) t->addTopLevelItem(new QTreeWidgetItem);
  for (int r = 0; r < rows; ++r) {
    const ListViewRow& row = w.rows[r];
    QTreeWidgetItem* item = t->topLevelItem(r);
    for (int c = 0; c < columns; ++c) {
      // Cells past the end of a row's texts show empty. Texts beyond the column count are not
      // shown.
      const QString text = c < static_cast<int>(row.texts.size()) ? q(row.texts[c]) : QString();
      if (item->text(c) != text) item->setText(c, text);
    }
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                                (checks ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    if (item->flags() != flags) item->setFlags(flags);
    if (checks) {
      // The state bits under LVIS_STATEIMAGEMASK are shifted down by 12. A result of 2 gives
      // Checked; any other value gives Unchecked.
      const Qt::CheckState state =
          ((row.state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? Qt::Checked : Qt::Unchecked;
      // checkState reads Unchecked even when the item has no check-state role, and then no box is
      // drawn. So the role is written when it is missing, even if the state would compare equal.
      if (!item->data(0, Qt::CheckStateRole).isValid() || item->checkState(0) != state)
        item->setCheckState(0, state);
    } else if (item->data(0, Qt::CheckStateRole).isValid()) {
      // Clearing the role removes the check box when LVS_EX_CHECKBOXES is turned off.
      item->setData(0, Qt::CheckStateRole, QVariant());
    }
    const bool selected = (row.state & LVIS_SELECTED) != 0;
    if (item->isSelected() != selected) item->setSelected(selected);
    // NoUpdate moves the current item without touching the selection, so the per-row selection set
    // just above is kept.
    if ((row.state & LVIS_FOCUSED) && t->currentItem() != item)
      t->selectionModel()->setCurrentIndex(t->indexFromItem(item), QItemSelectionModel::NoUpdate);
  }
}

// Tabs are removed from the last one down and added again, but only when the captions differ. A
// curTab that is out of range, including -1, leaves the bar's current tab unchanged.
void syncTabs(QTabBar* b, const Window& w) {
  QStringList have, wanted;
  for (int i = 0; i < b->count(); ++i) have << b->tabText(i);
  for (const auto& t : w.tabs) wanted << q(t);
  if (have != wanted) {
    while (b->count()) b->removeTab(b->count() - 1);
    for (const auto& t : wanted) b->addTab(t);
  }
  if (w.curTab >= 0 && w.curTab < b->count() && b->currentIndex() != w.curTab)
    b->setCurrentIndex(w.curTab);
}

// The widget's actual type decides the branch, because ES_MULTILINE was only read when the widget
// was made. Changing that style later does not switch widgets.
void syncEdit(QWidget* widget, const Window& w) {
  const bool readOnly = (w.style & ES_READONLY) != 0;
  if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    const QString text = q(w.text);
    // The limit never cuts what the table holds: the table is what is shown.
    const int limit =
        static_cast<int>(std::clamp<int64_t>(std::max<int64_t>(w.limit, text.size()), 0, 32767));
    // Example: a limit of 10 with a 15-character text gives 15, and a negative limit with an empty
    // text gives 0. Nothing goes above 32767.
    if (e->maxLength() != limit) e->setMaxLength(limit);
    if (e->text() != text) e->setText(text);
    // Only whether passwordChar is nonzero matters here. The masking character drawn is Qt's own.
    const auto echo = w.passwordChar ? QLineEdit::Password : QLineEdit::Normal;
    if (e->echoMode() != echo) e->setEchoMode(echo);
    if (e->isReadOnly() != readOnly) e->setReadOnly(readOnly);
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(widget)) {
    // The text is compared after converting to LF, so a CR LF text that is already shown is not
    // written again.
    const QString text = toQtLines(w.text);
    if (p->toPlainText() != text) p->setPlainText(text);
    if (p->isReadOnly() != readOnly) p->setReadOnly(readOnly);
  }
}

void syncStatic(QLabel* l, const Window& w) {
  if (isPicture(w)) {
    // The handle value is the cache key and is kept as a widget property. A fresh label reads 0,
    // so a null handle there converts nothing. A non-null handle that still has no pixmap is
    // converted again on each sync.
    const qint64 key = reinterpret_cast<qint64>(w.image);
    if (l->property("zepImage").toLongLong() != key || (w.image && l->pixmap().isNull())) {
      const QImage image = imageOf(w.image);
      // A null image sets an empty pixmap, which clears any earlier picture.
      l->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
      l->setProperty("zepImage", key);
    }
    return;
  }
  // Alignment comes from the masked type. Exactly kStaticCenter centres the text and kStaticRight
  // puts it on the right. Any other type is left-aligned. The text always sits at the top.
  const QString text = withoutMnemonics(q(w.text));
  if (l->text() != text) l->setText(text);
  const DWORD type = w.style & kStaticTypeMask;
  const Qt::Alignment align = Qt::AlignTop | (type == kStaticCenter  ? Qt::AlignHCenter
                                              : type == kStaticRight ? Qt::AlignRight
                                                                     : Qt::AlignLeft);
  if (l->alignment() != align) l->setAlignment(align);
}

}  // namespace

// Left and top are rounded down, and right and bottom to the nearest pixel. Example: a scaled left
// of 10.6 becomes 10, while a scaled right of 10.6 becomes 11. If the rounded right or bottom is
// not past the left or top, the result keeps that corner with size 0.
QRect pixelRect(const RECT& r) {
  const int left = static_cast<int>(std::floor(r.left * kPixelsPerDluX));
  const int top = static_cast<int>(std::floor(r.top * kPixelsPerDluY));
  const int right = static_cast<int>(std::lround(r.right * kPixelsPerDluX));
  const int bottom = static_cast<int>(std::lround(r.bottom * kPixelsPerDluY));
  if (right <= left || bottom <= top) return QRect(left, top, 0, 0);
  return QRect(left, top, right - left, bottom - top);
}

// The resource is rejected if it is missing, if either side is not positive, or if it has fewer
// pixels than width times height; extra pixels are ignored. The product is taken in size_t so it
// cannot overflow int. Rows are copied one at a time through scanLine as 32-bit values.
QImage imageOf(HANDLE image) {
  const auto res = imageResource(image);
  if (!res || res->width <= 0 || res->height <= 0 ||
      res->pixels.size() < static_cast<size_t>(res->width) * static_cast<size_t>(res->height))
    return {};
  QImage out(res->width, res->height, QImage::Format_ARGB32);
  for (int y = 0; y < res->height; ++y)
    std::copy_n(res->pixels.data() + static_cast<size_t>(y) * res->width, res->width,
                reinterpret_cast<uint32_t*>(out.scanLine(y)));
  return out;
}

// Each & is dropped, and the character after it is kept whatever it is. A trailing & is dropped.
// Example: "&Save && &Exit" gives "Save & Exit", and "a&b" gives "ab".
QString withoutMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size())
      ++i;
    else if (text[i] == u'&')
      continue;
    out += text[i];
  }
  return out;
}

// Only CR LF pairs become LF; a lone CR is left as it is.
QString toQtLines(const std::u16string& text) {
  QString s = QString::fromStdU16String(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// CR LF is first folded to LF, so text that already has CR LF does not end up with doubled CRs.
// Then every LF becomes CR LF. Example: "a\r\nb\nc" gives "a\r\nb\r\nc".
std::u16string fromQtLines(const QString& text) {
  QString s = text;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return s.toStdU16String();
}

// Only what is fixed at creation is set here; text, items and geometry come from
// syncControlWidget. A kind not listed below falls through to a bare QLabel.
QWidget* makeControlWidget(const Window& w, QWidget* parent) {
  switch (w.kind) {
    case ControlKind::Static:
    case ControlKind::Bitmap: {
      auto* l = new QLabel(parent);
      l->setWordWrap(!isPicture(w));
      l->setTextFormat(Qt::PlainText);
      l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
      return l;
    }
    case ControlKind::PushButton: {
      auto* b = new QPushButton(parent);
      // With auto-default off, taking focus never makes a button the default. Only
      // BS_DEFPUSHBUTTON in the masked type bits does.
      b->setAutoDefault(false);
      b->setDefault((w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return b;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(parent);
    case ControlKind::RadioButton: {
      auto* r = new QRadioButton(parent);
      r->setAutoExclusive(false);  // the layer keeps the groups
      return r;
    }
    case ControlKind::GroupBox: {
      auto* g = new QGroupBox(parent);
      // The box takes no focus and lets mouse events through to the widgets under its frame.
      g->setFocusPolicy(Qt::NoFocus);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      return g;
    }
    case ControlKind::Edit:
      if (w.style & ES_MULTILINE) return new QPlainTextEdit(parent);
      return new QLineEdit(parent);
    case ControlKind::ComboBox:
      return new QComboBox(parent);
    case ControlKind::ListBox:
      return new QListWidget(parent);
    case ControlKind::ListView: {
      auto* t = new QTreeWidget(parent);
      t->setRootIsDecorated(false);
      t->setUniformRowHeights(true);
      t->setAllColumnsShowFocus(true);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      t->header()->setStretchLastSection(true);
      return t;
    }
    case ControlKind::Tab:
      return new TabControl(parent);
    case ControlKind::Progress: {
      auto* p = new QProgressBar(parent);
      p->setTextVisible(false);
      return p;
    }
  }
  return new QLabel(parent);
}

// TabControl declares no Q_OBJECT and so has no metaobject of its own. It is recognised with
// dynamic_cast, not qobject_cast.
QTabBar* tabBarOf(QWidget* widget) {
  auto* t = dynamic_cast<TabControl*>(widget);
  return t ? t->bar() : nullptr;
}

// The table's kind picks the helper. If the widget is not the type that kind expects, its content
// is left alone, but it still gets its geometry, enabled state and visibility below.
void syncControlWidget(QWidget* widget, const Window& w) {
  switch (w.kind) {
    case ControlKind::Static:
    case ControlKind::Bitmap:
      if (auto* l = qobject_cast<QLabel*>(widget)) syncStatic(l, w);
      break;
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        if (b->text() != q(w.text)) b->setText(q(w.text));
        if (auto* c = qobject_cast<QCheckBox*>(b)) {
          // checked 2 gives partly checked, any other nonzero value gives checked, and 0 gives
          // unchecked. Tristate is turned on only when it is needed and is never turned off here.
          const Qt::CheckState state = w.checked == 2 ? Qt::PartiallyChecked
                                       : w.checked    ? Qt::Checked
                                                      : Qt::Unchecked;
          if (state == Qt::PartiallyChecked && !c->isTristate()) c->setTristate(true);
          if (c->checkState() != state) c->setCheckState(state);
        } else if (b->isCheckable() && b->isChecked() != (w.checked != 0)) {
          b->setChecked(w.checked != 0);
        }
      }
      break;
    case ControlKind::GroupBox:
      if (auto* g = qobject_cast<QGroupBox*>(widget); g && g->title() != q(w.text))
        g->setTitle(q(w.text));
      break;
    case ControlKind::Edit:
      syncEdit(widget, w);
      break;
    case ControlKind::ComboBox:
      if (auto* c = qobject_cast<QComboBox*>(widget)) syncCombo(c, w);
      break;
    case ControlKind::ListBox:
      if (auto* l = qobject_cast<QListWidget*>(widget)) syncList(l, w);
      break;
    case ControlKind::ListView:
      if (auto* t = qobject_cast<QTreeWidget*>(widget)) syncListView(t, w);
      break;
    case ControlKind::Tab:
      if (QTabBar* b = tabBarOf(widget)) syncTabs(b, w);
      break;
    case ControlKind::Progress:
      if (auto* p = qobject_cast<QProgressBar*>(widget)) {
        // A reversed range is swapped. Example: min 100 and max 0 give 0..100.
        const int lo = std::min(w.rangeMin, w.rangeMax), hi = std::max(w.rangeMin, w.rangeMax);
        if (p->minimum() != lo || p->maximum() != hi) p->setRange(lo, hi);
        if (p->value() != w.pos) p->setValue(w.pos);
      }
      break;
  }
  QRect geometry = pixelRect(w.rect);
  // A combo box's rectangle holds its dropped list too; the closed box is one line high.
  if (w.kind == ControlKind::ComboBox)
    geometry.setHeight(std::min(geometry.height(), widget->sizeHint().height()));
  if (widget->geometry() != geometry) widget->setGeometry(geometry);
  if (widget->isEnabled() != w.enabled) widget->setEnabled(w.enabled);
  // isVisibleTo(parent) compares the widget's own show flag. A control inside a hidden or
  // not-yet-shown dialog therefore does not read as hidden.
  if (widget->isVisibleTo(widget->parentWidget()) != w.visible) widget->setVisible(w.visible);
}

// Types are tried in this order, and QAbstractButton covers push buttons, check boxes and radio
// buttons. A combo box with no selection reports its placeholder. In a list view, current is the
// first selected row, not the focused one.
ShownState shownState(QWidget* widget) {
  ShownState s;
  if (auto* l = qobject_cast<QLabel*>(widget)) {
    s.text = l->text();
  } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    s.text = b->text();
    s.checked = b->isChecked();
  } else if (auto* g = qobject_cast<QGroupBox*>(widget)) {
    s.text = g->title();
  } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    s.text = e->displayText();
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(widget)) {
    s.text = p->toPlainText();
  } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
    s.current = c->currentIndex();
    s.text = s.current >= 0 ? c->currentText() : c->placeholderText();
    for (int i = 0; i < c->count(); ++i) s.items << c->itemText(i);
  } else if (auto* lw = qobject_cast<QListWidget*>(widget)) {
    s.current = lw->currentRow();
    for (int i = 0; i < lw->count(); ++i) s.items << lw->item(i)->text();
    if (s.current >= 0) s.text = lw->item(s.current)->text();
  } else if (auto* t = qobject_cast<QTreeWidget*>(widget)) {
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < t->columnCount(); ++c) cells << t->topLevelItem(r)->text(c);
      s.items << cells.join(u'\t');
      if (t->topLevelItem(r)->isSelected() && s.current < 0) s.current = r;
    }
    if (s.current >= 0) s.text = s.items[s.current];
  } else if (QTabBar* bar = tabBarOf(widget)) {
    for (int i = 0; i < bar->count(); ++i) s.items << bar->tabText(i);
    s.current = bar->currentIndex();
    if (s.current >= 0) s.text = bar->tabText(s.current);
  } else if (auto* pb = qobject_cast<QProgressBar*>(widget)) {
    s.current = pb->value();
    s.text = QString::number(pb->value());
  }
  return s;
}

bool textFits(QWidget* widget) {
  const QFontMetrics fm(widget->font());
  if (auto* l = qobject_cast<QLabel*>(widget)) {
    // The bounding rectangle is tall enough that height never limits the measurement. A word wider
    // than the label makes need.width() exceed the room, so that text does not fit.
    if (l->text().isEmpty() || !l->pixmap().isNull()) return true;
    const QRect room = l->contentsRect();
    const int flags = (l->wordWrap() ? Qt::TextWordWrap : 0) | Qt::AlignLeft | Qt::AlignTop;
    const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, l->text());
    return need.width() <= room.width() && need.height() <= room.height();
  }
  // The frame width depends on the kind: the indicator plus its spacing for check boxes and radio
  // buttons, or the margin plus two frame widths for push buttons. The text is measured without
  // its & marks, which are not drawn.
  if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    if (b->text().isEmpty()) return true;
    const QStyle* style = b->style();
    auto metric = [&](QStyle::PixelMetric m) { return style->pixelMetric(m, nullptr, b); };
    int frame = 0;
    if (qobject_cast<QCheckBox*>(b))
      frame = metric(QStyle::PM_IndicatorWidth) + metric(QStyle::PM_CheckBoxLabelSpacing);
    else if (qobject_cast<QRadioButton*>(b))
      frame =
          metric(QStyle::PM_ExclusiveIndicatorWidth) + metric(QStyle::PM_RadioButtonLabelSpacing);
    else
      frame = metric(QStyle::PM_ButtonMargin) + 2 * metric(QStyle::PM_DefaultFrameWidth);
    return fm.horizontalAdvance(withoutMnemonics(b->text())) + frame <= b->width() &&
           fm.height() <= b->height();
  }
  if (QTabBar* bar = tabBarOf(widget)) {
    // Every tab shows at once, without the bar's scroll buttons.
    int width = 0;
    // The tab rectangles' widths are added up and compared with the whole control's width.
    for (int i = 0; i < bar->count(); ++i) width += bar->tabRect(i).width();
    return width <= widget->width();
  }
  if (auto* g = qobject_cast<QGroupBox*>(widget)) {
    // The title sits on the frame, inset by about a character at each end.
    return g->title().isEmpty() ||
           fm.horizontalAdvance(g->title()) + 2 * fm.averageCharWidth() <= g->width();
  }
  // Every other widget, including line edits, lists and progress bars, counts as fitting.
  return true;
}

}  // namespace zep::ui::qt
