// The Qt 6 Widgets backend of the window layer: shows the window table as widgets and turns a
// person's actions into the layer's user_input calls. It keeps no behaviour of its own; every
// state it shows is read from the table, and every change goes through the layer.
//
// Keeping widgets in step: a widget is made when the layer creates a window and dropped when the
// layer destroys it; every other change (windowChanged, and state the layer changes without a
// notification, such as the other radio buttons of a clicked one's group) is picked up by one
// full pass over the table, queued on the first change and run before the next paint, after every
// user action, message pump and timer tick, and before screenshots. A pass only copies what
// differs and runs with the widgets' signals blocked, so it never looks like a user's action.
//
// Everything here runs on the GUI thread, except wake(), which worker threads call through
// PostMessageW. A QApplication must exist while a QtUi does.
#pragma once

#include <QObject>
#include <QRect>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/resources.h"

class QEventLoop;
class QTimer;
class QWidget;

namespace zep::ui {

struct Window;

// A window inside a top-level window as it was rendered.
struct RenderedControl {
  HWND hwnd = nullptr;
  int id = 0;
  ControlKind kind = ControlKind::Static;
  bool isDialog = false;  // a child dialog (property page); the other fields below stay empty
  QRect geometry;         // in the top-level window's client coordinates, pixels
  bool visible = false;   // on screen: it and its parents are shown and it overlaps the window
  bool enabled = false;   // as the widget takes input (its parents' state included)
  bool checked = false;   // check box and radio button mark
  std::u16string text;    // what it shows: label, caption, edit text (masked for passwords),
                          // current item, current tab, progress position
  std::vector<std::u16string>
      items;             // combo/list items, list-view rows (columns joined by tabs), tabs
  int current = -1;      // current item, row or tab; progress position
  bool textFits = true;  // its text is not clipped (qt::textFits)
};

class QtUi : public QObject, public Backend {
 public:
  // Makes widgets for the windows that already exist; installs itself as the backend when
  // `install` is true (the destructor then puts the default back). Needs a QApplication.
  // ZEP_UI_EXIT_AFTER_SHOW=1 in the environment makes the first modal dialog end with IDCANCEL
  // once it is shown and painted (a start-up probe).
  explicit QtUi(bool install = true);
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  // Called once for each modal dialog when it is shown and painted, before the probe above. The
  // hook may act on it (user_input calls, screenshots, EndDialog, running nested dialogs).
  void setModalShownHook(std::function<void(HWND dialog)> hook);
  // Called when a message box, pop-up menu or file dialog has been shown (QMessageBox, QMenu,
  // QFileDialog), before any queued answer; it may answer it itself (click, trigger, close).
  void setPopupShownHook(std::function<void(QWidget& popup)> hook);

  // Answers for people who are not there (tests, tours). The next message box presses the button
  // of `id` (its default button when it has none of that id). The next pop-up menu triggers
  // `command` (an unknown or disabled one, or 0, dismisses it). The next file dialog returns
  // `hostPath` as if picked (nullopt: cancelled; a path outside the device's fs/ counts as
  // cancelled). On the offscreen platform a pop-up with no answer gets the default button /
  // is dismissed / is cancelled, as nobody could answer it; modal dialogs are left running (their
  // own timers or the modal hook end them).
  void answerMessageBox(int id);
  void answerPopupMenu(UINT command);
  void answerFileDialog(std::optional<std::filesystem::path> hostPath);

  // The widget showing a window; null when there is none (dead handle, or not made by this QtUi).
  QWidget* widget(HWND hwnd) const;

  // Brings every widget in line with the table now (otherwise it happens before the next paint).
  void syncNow();

  // Renders a window (a top-level one: its client area) after a sync and writes it as PNG. False
  // for a window without widget or when the file cannot be written.
  bool saveScreenshot(HWND window, const std::string& pngPath);

  // Every window inside `window` (children, child dialogs and their controls, in creation order)
  // as rendered, after a sync; geometry relative to `window`'s top-level widget. Empty for a
  // window without widget.
  std::vector<RenderedControl> renderedControls(HWND window);

  // Backend.
  void windowCreated(HWND hwnd) override;
  void windowChanged(HWND hwnd) override;
  void windowDestroyed(HWND hwnd) override;
  void runModal(HWND dialog) override;
  int messageBox(const MessageBoxRecord& box) override;
  UINT popupMenu(HMENU menu, HWND owner, int x, int y) override;
  std::optional<std::u16string> fileDialog(const FileDialogRequest& request) override;
  void beep(UINT type) override;
  void waitCursor(bool on) override;
  void wake() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QWidget* widget = nullptr;
    bool topLevel = false;
    QRect shownRect;        // top-level: the geometry last taken from the table
    HANDLE icon = nullptr;  // top-level: the small icon last shown
  };
  struct ModalFrame {
    HWND dialog = nullptr;
    QEventLoop* loop = nullptr;
    bool shown = false;  // the shown hook is queued or ran
  };

  void connectUserSignals(QWidget* widget, HWND hwnd, const Window& w);
  void syncTopLevel(Entry& e, const Window& w);
  void syncFocus();
  void scheduleSync();
  // Runs a person's action on the layer, then shows the outcome and looks at modal runs and timers.
  void act(const std::function<void()>& action);
  void afterLayerWork();
  void pump();
  void armTimer();
  void checkModalEnds();
  void modalShown(HWND dialog);
  HWND windowOfWidget(QObject* object) const;

  std::unordered_map<HWND, Entry> entries_;
  std::unordered_map<const QObject*, HWND> owners_;
  std::vector<ModalFrame*> modals_;
  std::function<void(HWND)> modalHook_;
  std::function<void(QWidget&)> popupHook_;
  std::deque<int> boxAnswers_;
  std::deque<UINT> menuAnswers_;
  std::deque<std::optional<std::filesystem::path>> fileAnswers_;
  QTimer* timer_ = nullptr;
  QTimer* frontPoll_ = nullptr;
  std::atomic<bool> wakePending_{false};
  bool installed_ = false;
  bool syncing_ = false;
  bool syncQueued_ = false;
  bool exitAfterShow_ = false;
  bool waitShown_ = false;
};

// The QtUi installed as backend; null when the backend in force is another one.
QtUi* installedQtUi();

// saveScreenshot / renderedControls of the installed QtUi; false / empty when there is none.
bool saveScreenshot(HWND window, const std::string& pngPath);
std::vector<RenderedControl> renderedControls(HWND window);

}  // namespace zep::ui
