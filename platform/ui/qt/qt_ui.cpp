/*
 * Mirrors the layer's window table as Qt widgets and turns a person's actions on them back into
 * user_input calls. entries_ maps each handle to its widget, and owners_ maps widgets (and tab
 * bars) back to handles; both are filled by windowCreated and emptied by windowDestroyed. Every
 * other change reaches the widgets through syncNow, which copies the table's state while signals
 * are blocked. User signals and the application-wide event filter go through act, which runs the
 * layer call and then syncs, quits the loops of ended modal runs and re-arms the timer. Modal runs
 * nest QEventLoops on modals_, while message boxes, pop-up menus and file dialogs run Qt's own
 * pop-ups and take queued answers when no person is there.
 */
#include "platform/ui/qt/qt_ui.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QFileDialog>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <climits>

#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_windows.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/device_files.h"
#include "platform/ui/qt/message_box_look.h"
#include "platform/ui/qt/qt_program.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

QString q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The application font at the fixed pixel size qt::kFontPixelSize. It is set on top-level windows,
// message boxes and menus, and child widgets inherit it from their top-level parent.
QFont windowFont() {
  QFont f = QApplication::font();
  f.setPixelSize(qt::kFontPixelSize);
  return f;
}

// Blocks a control widget's signals, and those of the tab bar inside a tab control.
struct SyncBlocker {
  // Both blockers restore the earlier blocked state when the SyncBlocker leaves scope, which
  // happens at the end of each widget's step in syncNow.
  explicit SyncBlocker(QWidget* w) : widget(w), bar(qt::tabBarOf(w)) {}
  QSignalBlocker widget;
  QSignalBlocker bar;
};

// Depth-first: each child is appended and then followed by its own descendants. A handle missing
// from the table ends that branch.
void collect(HWND hwnd, std::vector<HWND>& out) {
  const Window* w = findWindow(hwnd);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    collect(c, out);
  }
}

}  // namespace

// The single-shot timer stands for the layer's next due timer: armTimer sets it, and its timeout
// pumps. The event filter is installed on qApp, so it sees the events of every object, including
// widgets Qt makes itself.
QtUi::QtUi(bool install) : installed_(install) {
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, [this] { pump(); });
  exitAfterShow_ = qEnvironmentVariable("ZEP_UI_EXIT_AFTER_SHOW") == QLatin1String("1");
  // Another program's request to bring one of our windows to the front is taken within a quarter
  // of a second, not only when the program's own messages or timers next run.
  frontPoll_ = new QTimer(this);
  connect(frontPoll_, &QTimer::timeout, this, [this] {
    if (takeForegroundRequest()) afterLayerWork();
  });
  frontPoll_->start(250);
  qApp->installEventFilter(this);
  // Existing windows get widgets now; a child whose parent has no widget yet is skipped by
  // windowCreated.
  for (HWND h : allWindows()) windowCreated(h);
  if (install) installBackend(this);
  scheduleSync();
}

// The filter is removed before any widget is deleted, so nothing that happens to the dying widgets
// is turned into a user action.
QtUi::~QtUi() {
  if (installed_ && &backend() == this) installBackend(nullptr);
  qApp->removeEventFilter(this);
  // waitCursor pushes at most one override cursor, so one restore balances it.
  if (waitShown_) QApplication::restoreOverrideCursor();
  // Only top-level widgets are deleted here; child dialogs and controls have Qt parents and go
  // with them. The maps are cleared first so no lookup meets a deleted widget.
  std::vector<QWidget*> tops;
  for (auto& [hwnd, e] : entries_)
    if (e.topLevel) tops.push_back(e.widget);
  entries_.clear();
  owners_.clear();
  for (QWidget* w : tops) delete w;
  // Widgets of windows destroyed earlier wait for their deferred deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtUi::setModalShownHook(std::function<void(HWND)> hook) { modalHook_ = std::move(hook); }
void QtUi::setPopupShownHook(std::function<void(QWidget&)> hook) { popupHook_ = std::move(hook); }
// Each answer queue is first in, first out; one answer is used per pop-up.
void QtUi::answerMessageBox(int id) { boxAnswers_.push_back(id); }
void QtUi::answerPopupMenu(UINT command) { menuAnswers_.push_back(command); }
void QtUi::answerFileDialog(std::optional<std::filesystem::path> hostPath) {
  fileAnswers_.push_back(std::move(hostPath));
}

QWidget* QtUi::widget(HWND hwnd) const {
  auto it = entries_.find(hwnd);
  return it == entries_.end() ? nullptr : it->second.widget;
}

// Example: an inner widget Qt made inside a control, such as a list's viewport, maps to the
// control's handle. The walk stops at the first window-level widget that is not ours.
HWND QtUi::windowOfWidget(QObject* object) const {
  // The nearest widget of ours at or above `object`, without leaving its window (a combo's
  // dropped list is a window of its own and belongs to Qt).
  for (QObject* o = object; o; o = o->parent()) {
    if (auto it = owners_.find(o); it != owners_.end()) return it->second;
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) return nullptr;
  }
  return nullptr;
}

// --- the window table as widgets ---

void QtUi::windowCreated(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  // A second notification for the same handle is ignored.
  if (!w || entries_.count(hwnd)) return;
  const bool child = (w->style & WS_CHILD) != 0;
  QWidget* parent = child ? widget(w->parent) : nullptr;
  if (child && !parent) return;  // its parent was made before this QtUi and is gone
  Entry e;
  if (w->isDialog && child) {
    e.widget = new QWidget(parent);
    e.widget->setAutoFillBackground(true);  // a page hides what lies beneath it
  } else if (w->isDialog || !child) {
    // Top-level windows have no Qt parent: a disabled owner would disable them too.
    e.widget = new QWidget(nullptr, Qt::Window);
    e.widget->setFont(windowFont());
    e.topLevel = true;
  } else {
    e.widget = qt::makeControlWidget(*w, parent);
    // Group boxes and tab controls lie behind the controls drawn over them.
    if (w->kind == ControlKind::GroupBox || w->kind == ControlKind::Tab) e.widget->lower();
    connectUserSignals(e.widget, hwnd, *w);
  }
  // Example: a handle whose value is 0x1a2b gives the name "hwnd-1a2b".
  e.widget->setObjectName(QStringLiteral("hwnd-%1").arg(reinterpret_cast<quintptr>(hwnd), 0, 16));
  // owners_ is what windowOfWidget and the event filter use to map a widget back to its window.
  owners_[e.widget] = hwnd;
  entries_[hwnd] = e;
  scheduleSync();
}

// A change may mark a running modal dialog as ended, so its loop is quit now instead of at the
// next pass.
void QtUi::windowChanged(HWND) {
  scheduleSync();
  if (!modals_.empty()) checkModalEnds();
}

void QtUi::windowDestroyed(HWND hwnd) {
  auto it = entries_.find(hwnd);
  if (it == entries_.end()) return;
  QWidget* w = it->second.widget;
  entries_.erase(it);
  owners_.erase(w);
  // Disconnected before hide() so signals the widget sends while going away never reach act.
  QObject::disconnect(w, nullptr, this, nullptr);
  if (QTabBar* bar = qt::tabBarOf(w)) {
    // connectUserSignals registered the tab bar as well.
    owners_.erase(bar);
    QObject::disconnect(bar, nullptr, this, nullptr);
  }
  w->hide();
  // Later, not now: the widget may be the one whose signal led here.
  w->deleteLater();
  // A destroyed modal dialog counts as ended (findWindow fails), so its loop is quit.
  if (!modals_.empty()) checkModalEnds();
}

// Coalesces: five windowChanged calls in a row queue only one pass. If syncNow runs before the
// queued call arrives, it clears syncQueued_ and the queued call does nothing.
void QtUi::scheduleSync() {
  if (syncQueued_) return;
  syncQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (syncQueued_) {
          syncNow();
          armTimer();
        }
      },
      Qt::QueuedConnection);
}

void QtUi::syncNow() {
  // Guards against re-entry: showing or focusing widgets can raise events that reach act, and act
  // refuses to run while syncing_ is set.
  if (syncing_) return;
  syncing_ = true;
  syncQueued_ = false;
  // Children first, so a window shows complete when it appears.
  for (auto& [hwnd, e] : entries_) {
    const Window* w = findWindow(hwnd);
    if (!w || e.topLevel) continue;
    SyncBlocker block(e.widget);
    if (w->isDialog) {
      const QRect geometry = qt::pixelRect(w->rect);
      if (e.widget->geometry() != geometry) e.widget->setGeometry(geometry);
      if (e.widget->isEnabled() != w->enabled) e.widget->setEnabled(w->enabled);
      // isVisibleTo(parent) reads the widget's own visibility flag whether or not the parent is
      // shown, so a hidden page is hidden even inside a window not yet shown.
      if (e.widget->isVisibleTo(e.widget->parentWidget()) != w->visible)
        e.widget->setVisible(w->visible);
    } else {
      qt::syncControlWidget(e.widget, *w);
    }
  }
  for (auto& [hwnd, e] : entries_)
    if (const Window* w = findWindow(hwnd); w && e.topLevel) syncTopLevel(e, *w);
  // Focus comes last because syncFocus skips widgets that are still hidden or disabled.
  syncFocus();
  syncing_ = false;
}

void QtUi::syncTopLevel(Entry& e, const Window& w) {
  QWidget* widget = e.widget;
  if (widget->windowTitle() != q(w.text)) widget->setWindowTitle(q(w.text));
  // Icons are compared by handle, so the image is converted only when the handle changes; a null
  // image clears the icon.
  if (e.icon != w.smallIcon) {
    e.icon = w.smallIcon;
    const QImage image = qt::imageOf(w.smallIcon);
    widget->setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
  }
  QRect rect = qt::pixelRect(w.rect);
  // Full screen on the device: the window takes the device's screen.
  if (w.showCommand == SW_FORCEMINIMIZE || w.showCommand == SW_MAXIMIZE)
    rect = QRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // The rect is compared with the last one taken from the table, not with the widget's geometry. A
  // window a person moved or resized is left alone until the table's rect changes. A zero size is
  // resized to at least 1 pixel.
  if (rect != e.shownRect) {
    e.shownRect = rect;
    widget->resize(std::max(rect.width(), 1), std::max(rect.height(), 1));
    widget->move(rect.topLeft());
  }
  if (widget->isEnabled() != w.enabled) widget->setEnabled(w.enabled);
  if (w.visible && !widget->isVisible()) {
    widget->show();
    if (!onOffscreenPlatform()) widget->raise();  // no stacking there, only a warning
    widget->activateWindow();
  } else if (!w.visible && widget->isVisible()) {
    widget->hide();
  }
}

void QtUi::syncFocus() {
  // The layer's focus decides. Nothing happens when the window has no widget, the widget is hidden
  // or disabled, or it already has focus. For a tab control the focus goes to its tab bar.
  QWidget* focus = widget(GetFocus());
  if (!focus || !focus->isVisible() || !focus->isEnabled() || focus->hasFocus()) return;
  if (QTabBar* bar = qt::tabBarOf(focus)) focus = bar;
  focus->setFocus(Qt::OtherFocusReason);
}

// --- a person's actions ---

void QtUi::connectUserSignals(QWidget* widget, HWND hwnd, const Window& w) {
  // Each kind is wired to one user_input call through act. Signals raised by a sync pass are
  // blocked, so only a person's changes arrive here.
  switch (w.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      // Qt has already toggled its own mark; the sync after the click shows the table's.
      connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this,
              [this, hwnd] { act([hwnd] { userClick(hwnd); }); });
      break;
    case ControlKind::Edit:
      if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        // textEdited is not emitted for setText, whereas QPlainTextEdit::textChanged is emitted
        // for every change; during a sync it is silenced by SyncBlocker.
        connect(e, &QLineEdit::textEdited, this, [this, hwnd](const QString& text) {
          act([&] { userType(hwnd, text.toStdU16String()); });
        });
      } else if (auto* p = qobject_cast<QPlainTextEdit*>(widget)) {
        connect(p, &QPlainTextEdit::textChanged, this, [this, hwnd, p] {
          act([&] { userType(hwnd, qt::fromQtLines(p->toPlainText())); });
        });
      }
      break;
    case ControlKind::ComboBox:
      // activated fires only on a person's choice, not on setCurrentIndex.
      connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this,
              [this, hwnd](int index) { act([&] { userPick(hwnd, index); }); });
      break;
    case ControlKind::ListBox:
      connect(static_cast<QListWidget*>(widget), &QListWidget::currentRowChanged, this,
              [this, hwnd](int row) {
                // Row -1 (selection cleared) is not sent.
                if (row >= 0) act([&] { userPick(hwnd, row); });
              });
      break;
    case ControlKind::ListView: {
      auto* tree = static_cast<QTreeWidget*>(widget);
      // Only the first selected item is used. A row the table already marks selected is not sent
      // again.
      connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, hwnd, tree] {
        const auto selected = tree->selectedItems();
        if (selected.isEmpty()) return;
        const int row = tree->indexOfTopLevelItem(selected.front());
        const Window* w = findWindow(hwnd);
        if (!w || row < 0 || row >= static_cast<int>(w->rows.size()) ||
            (w->rows[row].state & LVIS_SELECTED))
          return;
        act([&] { userSelectRow(hwnd, row); });
      });
      connect(tree, &QTreeWidget::itemChanged, this,
              [this, hwnd, tree](QTreeWidgetItem* item, int column) {
                const int row = tree->indexOfTopLevelItem(item);
                const Window* w = findWindow(hwnd);
                // itemChanged also fires for text changes; only column 0's check mark is handled.
                if (column != 0 || !w || row < 0 || row >= static_cast<int>(w->rows.size())) return;
                const bool checked = item->checkState(0) == Qt::Checked;
                // State image index 2 means checked. Example: a state of 0x2000 gives 2 (checked),
                // and 0x1000 gives 1 (unchecked). Only a mark that differs from the table is sent.
                if (checked != (((w->rows[row].state & LVIS_STATEIMAGEMASK) >> 12) == 2))
                  act([&] { userCheckRow(hwnd, row, checked); });
              });
      break;
    }
    case ControlKind::Tab:
      if (QTabBar* bar = qt::tabBarOf(widget)) {
        // Key and focus events on the bar then map to the tab control.
        owners_[bar] = hwnd;
        connect(bar, &QTabBar::currentChanged, this, [this, hwnd](int index) {
          const Window* w = findWindow(hwnd);
          // index == curTab is the table's own state being shown, so nothing is sent.
          if (index >= 0 && w && index != w->curTab) act([&] { userSelectTab(hwnd, index); });
        });
      }
      break;
    default:
      break;
  }
}

void QtUi::act(const std::function<void()>& action) {
  // A sync pass's own changes must never count as a person's action.
  if (syncing_) return;
  action();
  afterLayerWork();
}

// The order matters: the pass shows the layer's result, then loops of ended dialogs are quit, then
// the timer is set for the next due layer timer.
void QtUi::afterLayerWork() {
  syncNow();
  checkModalEnds();
  armTimer();
}

bool QtUi::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint: {
      // The first paint of a running modal dialog's own widget queues modalShown once for that
      // frame.
      if (modals_.empty()) break;
      auto it = owners_.find(watched);
      if (it == owners_.end()) break;
      for (ModalFrame* f : modals_) {
        if (f->dialog != it->second || f->shown) continue;
        f->shown = true;
        // After this paint pass is complete and on screen.
        const HWND dialog = f->dialog;
        QMetaObject::invokeMethod(
            this, [this, dialog] { modalShown(dialog); }, Qt::QueuedConnection);
      }
      break;
    }
    case QEvent::Close: {
      auto it = owners_.find(watched);
      if (it == owners_.end()) break;
      auto entry = entries_.find(it->second);
      // Only a close of the top-level widget itself is intercepted.
      if (entry == entries_.end() || !entry->second.topLevel || entry->second.widget != watched)
        break;
      // The close box asks the layer; the window goes when the layer destroys or hides it.
      event->ignore();
      const HWND hwnd = it->second;
      act([hwnd] { userClose(hwnd); });
      return true;
    }
    case QEvent::KeyPress: {
      // Return and Enter become VK_RETURN and Escape becomes VK_ESCAPE; every other key goes to Qt
      // untouched.
      const int key = static_cast<QKeyEvent*>(event)->key();
      const UINT vk = key == Qt::Key_Return || key == Qt::Key_Enter ? VK_RETURN
                      : key == Qt::Key_Escape                       ? VK_ESCAPE
                                                                    : 0;
      // A key on a widget that is not ours, such as a combo's dropped list, goes to Qt.
      const HWND hwnd = vk ? windowOfWidget(watched) : nullptr;
      if (!hwnd) break;
      const Window* w = findWindow(hwnd);
      const bool lineBreak =
          vk == VK_RETURN && w && w->kind == ControlKind::Edit && (w->style & ES_MULTILINE);
      act([&] {
        // userKey takes no window, so the layer's focus is first moved to the control the key was
        // pressed on. Dialogs themselves do not take focus.
        if (w && !w->isDialog && GetFocus() != hwnd) SetFocus(hwnd);
        userKey(vk);
      });
      // Returning true keeps the key from Qt.
      return !lineBreak;  // a multi-line edit still takes its line break
    }
    case QEvent::FocusIn: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Only focus a person caused is sent. syncFocus uses OtherFocusReason, so its own focus
      // changes do not echo back.
      if (reason != Qt::MouseFocusReason && reason != Qt::TabFocusReason &&
          reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
        break;
      const HWND hwnd = windowOfWidget(watched);
      const Window* w = findWindow(hwnd);
      if (w && !w->isDialog && GetFocus() != hwnd) act([hwnd] { SetFocus(hwnd); });
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// --- modal runs, posted messages and timers ---

void QtUi::runModal(HWND dialog) {
  // Posted messages are handled first; if they end the dialog, no loop runs. The frame lives on
  // this stack and is on modals_ only while this run lasts. Nested runs push further frames.
  auto ended = [dialog] {
    const Window* w = findWindow(dialog);
    return !w || w->ended;
  };
  pumpMessages();
  if (ended()) return;
  QEventLoop loop;
  ModalFrame frame{dialog, &loop, false};
  modals_.push_back(&frame);
  syncNow();
  QWidget* w = widget(dialog);
  if (w && w->isVisible()) {
    if (!onOffscreenPlatform()) w->raise();
    w->activateWindow();
    // The update makes a Paint event reach the filter, which queues the shown hook.
    w->update();  // a paint is coming, also for a window painted before
  } else {
    // Nothing to paint: the dialog counts as shown now.
    frame.shown = true;
    QMetaObject::invokeMethod(
        this, [this, dialog] { modalShown(dialog); }, Qt::QueuedConnection);
  }
  armTimer();
  // Checked again because QEventLoop::exec resets its exit flag, so a quit issued before exec
  // starts would be lost and the loop would hang.
  if (!ended()) loop.exec();
  std::erase(modals_, &frame);
}

// The queued call may arrive after the dialog ended or its run returned; then nothing happens.
void QtUi::modalShown(HWND dialog) {
  auto live = [dialog] {
    const Window* w = findWindow(dialog);
    return w && !w->ended;
  };
  if (!live() || std::none_of(modals_.begin(), modals_.end(),
                              [&](ModalFrame* f) { return f->dialog == dialog; }))
    return;
  if (modalHook_) {
    auto hook = modalHook_;  // the hook may replace itself
    hook(dialog);
  }
  // The start-up probe fires once per QtUi and only if the hook left the dialog running.
  if (exitAfterShow_) {
    exitAfterShow_ = false;
    if (live()) EndDialog(dialog, IDCANCEL);
  }
  afterLayerWork();
}

// Frames stay on modals_ until their runModal returns from exec.
void QtUi::checkModalEnds() {
  for (ModalFrame* f : modals_) {
    const Window* w = findWindow(f->dialog);
    if (!w || w->ended) f->loop->quit();
  }
}

void QtUi::wake() {
  // Coalesces calls from any thread into one queued pump on this object's GUI thread. The flag is
  // cleared before pumping, so a wake during the pump queues another.
  if (wakePending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        wakePending_ = false;
        pump();
      },
      Qt::QueuedConnection);
}

void QtUi::pump() {
  pumpMessages();
  afterLayerWork();
}

// Example: with the next timer due at 1500 and now at 1200, the delay is 300 ms. A time already
// past gives 0, and long delays are clamped to INT_MAX. The timeout pumps, which re-arms through
// afterLayerWork.
void QtUi::armTimer() {
  const auto next = nextTimerDue();
  if (!next) {
    timer_->stop();
    return;
  }
  const uint64_t now = platform::clock().nowMs();
  const uint64_t delay = *next > now ? std::min<uint64_t>(*next - now, INT_MAX) : 0;
  timer_->start(static_cast<int>(delay));
}

// --- pop-ups a person answers ---

int QtUi::messageBox(const MessageBoxRecord& record) {
  const qt::MessageBoxLook look = qt::messageBoxLook(record.type);
  QMessageBox box(look.icon, q(record.caption), q(record.text), QMessageBox::NoButton);
  box.setFont(windowFont());
  box.setWindowModality(Qt::ApplicationModal);
  for (int id : look.buttons) box.addButton(qt::standardButton(id));
  box.setDefaultButton(qt::standardButton(look.defaultButton));
  if (look.escapeButton) box.setEscapeButton(qt::standardButton(look.escapeButton));
  // Queued, so it runs once exec's loop is running and the box is shown. The hook may answer
  // first; a box no longer visible is done. Otherwise a queued answer is used, or the default
  // button on the offscreen platform. With neither, a person answers.
  QMetaObject::invokeMethod(
      &box,
      [&] {
        if (popupHook_) {
          auto hook = popupHook_;
          hook(box);
        }
        if (!box.isVisible()) return;
        std::optional<int> answer;
        if (!boxAnswers_.empty()) {
          answer = boxAnswers_.front();
          boxAnswers_.pop_front();
        } else if (onOffscreenPlatform()) {
          answer = look.defaultButton;
        }
        if (!answer) return;
        QAbstractButton* button = box.button(qt::standardButton(*answer));
        // An id the box lacks falls back to the default button.
        if (!button) button = box.button(qt::standardButton(look.defaultButton));
        button->click();
      },
      Qt::QueuedConnection);
  box.exec();
  int result = 0;
  if (QAbstractButton* clicked = box.clickedButton())
    result = qt::buttonId(box.standardButton(clicked));
  // A box closed without a button (no clicked button) returns the escape button's id, or else the
  // default's.
  if (!result) result = look.escapeButton ? look.escapeButton : look.defaultButton;
  afterLayerWork();
  return result;
}

UINT QtUi::popupMenu(HMENU menu, HWND, int x, int y) {
  QMenu top;
  top.setFont(windowFont());
  UINT chosen = 0;
  // Builds the Qt menu from the layer's items. An entry with no text, no id and no popup becomes a
  // separator. Submenus stop at depth 8, where an item with a popup becomes a plain action
  // carrying its id.
  std::function<void(QMenu*, HMENU, int)> fill = [&](QMenu* m, HMENU h, int depth) {
    // Checked radio items of one menu level share an exclusive group.
    auto* radios = new QActionGroup(m);
    connect(m, &QMenu::triggered, m, [&chosen](QAction* a) {
      // chosen keeps the first command reported; it stays 0 when the menu is dismissed.
      if (!chosen) chosen = a->data().toUInt();
    });
    for (const MenuItem& item : menuItems(h)) {
      const bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
      if (item.flags & MF_SEPARATOR || (item.text.empty() && !item.id && !item.popup)) {
        m->addSeparator();
      } else if (item.popup && depth < 8) {
        QMenu* sub = m->addMenu(q(item.text));
        sub->setEnabled(enabled);
        fill(sub, item.popup, depth + 1);
      } else {
        QAction* a = m->addAction(q(item.text));
        a->setData(item.id);
        a->setEnabled(enabled);
        if (item.flags & MF_CHECKED) {
          a->setCheckable(true);
          a->setChecked(true);
          if (item.flags & MFT_RADIOCHECK) a->setActionGroup(radios);
        }
      }
    }
  };
  fill(&top, menu, 0);
  const auto hook = [&] {
    if (popupHook_) {
      auto h = popupHook_;
      h(top);
    }
  };
  if (menuAnswers_.empty() && !onOffscreenPlatform()) {
    // A person chooses.
    QMetaObject::invokeMethod(&top, hook, Qt::QueuedConnection);
    top.exec(QPoint(x, y));
  } else {
    // Answered without a person: shown without a loop of its own, which another window's
    // activation could close before the answer is given.
    top.popup(QPoint(x, y));
    hook();
    UINT answer = 0;
    if (!menuAnswers_.empty()) {
      answer = menuAnswers_.front();
      menuAnswers_.pop_front();
    }
    if (top.isVisible() && answer) {
      // findChildren searches submenus too. Submenu actions, disabled ones and unknown ids are
      // never triggered, so such an answer dismisses the menu.
      for (QAction* a : top.findChildren<QAction*>())
        if (!a->menu() && a->data().toUInt() == answer && a->isEnabled()) {
          a->trigger();
          break;
        }
    }
    top.close();
  }
  afterLayerWork();
  return chosen;
}

std::optional<std::u16string> QtUi::fileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(nullptr, q(request.title),
                     QString::fromStdString(qt::hostStartFolder(request.initialDir).string()),
                     qt::qtFileFilter(request.filter));
  // A non-native dialog is a QFileDialog widget that the hook and the queued answer can act on.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(q(request.defaultExt));
  if (const std::u16string& name = request.initialName; !name.empty()) {
    // Only the last component is selected. Example: "docs\a.txt" and "docs/a.txt" both select
    // "a.txt".
    const size_t slash = name.find_last_of(u"\\/");
    dialog.selectFile(q(slash == std::u16string::npos ? name : name.substr(slash + 1)));
  }
  std::optional<std::filesystem::path> answered;
  QMetaObject::invokeMethod(
      &dialog,
      [&] {
        if (popupHook_) {
          auto hook = popupHook_;
          hook(dialog);
        }
        if (!dialog.isVisible()) return;
        if (!fileAnswers_.empty()) {
          answered = fileAnswers_.front();
          fileAnswers_.pop_front();
          // The picked path is taken as it stands; the dialog's own checks are for people.
          if (answered)
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
          else
            dialog.reject();
        } else if (onOffscreenPlatform()) {
          dialog.reject();
        }
      },
      Qt::QueuedConnection);
  const int result = dialog.exec();
  afterLayerWork();
  if (result != QDialog::Accepted) return std::nullopt;
  // A person's pick comes from the dialog's selection; only the first file is used.
  if (!answered) {
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    answered = std::filesystem::path(files.front().toStdString());
  }
  return qt::devicePathOf(*answered);
}

void QtUi::beep(UINT) { QApplication::beep(); }

void QtUi::waitCursor(bool on) {
  // waitShown_ keeps at most one override cursor, so repeated on or off calls stay balanced.
  if (on == waitShown_) return;
  waitShown_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// --- what was rendered ---

bool QtUi::saveScreenshot(HWND window, const std::string& pngPath) {
  syncNow();
  QWidget* w = widget(window);
  if (!w) return false;
  // Pending layout requests are processed so the geometry is final before grabbing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPixmap pixels = w->grab();
  return !pixels.isNull() && pixels.save(QString::fromStdString(pngPath), "PNG");
}

std::vector<RenderedControl> QtUi::renderedControls(HWND window) {
  syncNow();
  QWidget* w = widget(window);
  if (!w) return {};
  QWidget* top = w->window();
  std::vector<HWND> inside;
  collect(window, inside);
  std::vector<RenderedControl> out;
  for (HWND h : inside) {
    QWidget* cw = widget(h);
    const Window* win = findWindow(h);
    if (!cw || !win) continue;
    RenderedControl r;
    r.hwnd = h;
    r.id = win->id;
    r.kind = win->kind;
    r.isDialog = win->isDialog;
    // Geometry is mapped into the top-level widget's coordinates. A control counts as visible only
    // if it is shown and overlaps the top-level rect.
    r.geometry = QRect(cw->mapTo(top, QPoint(0, 0)), cw->size());
    r.visible = cw->isVisible() && top->rect().intersects(r.geometry);
    r.enabled = cw->isEnabled();
    if (!win->isDialog) {
      const qt::ShownState s = qt::shownState(cw);
      r.checked = s.checked;
      r.text = s.text.toStdU16String();
      for (const QString& item : s.items) r.items.push_back(item.toStdU16String());
      r.current = s.current;
      r.textFits = qt::textFits(cw);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Null when the backend in force is not a QtUi.
QtUi* installedQtUi() { return dynamic_cast<QtUi*>(&backend()); }

bool saveScreenshot(HWND window, const std::string& pngPath) {
  QtUi* ui = installedQtUi();
  return ui && ui->saveScreenshot(window, pngPath);
}

std::vector<RenderedControl> renderedControls(HWND window) {
  QtUi* ui = installedQtUi();
  return ui ? ui->renderedControls(window) : std::vector<RenderedControl>{};
}

}  // namespace zep::ui
