// The headless backend: deterministic and in-process. Tests script the answers of modal dialogs,
// message boxes, pop-up menus and file dialogs, and read back what was shown. Controls are driven
// with user_input.h and read back with the window calls.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/backend.h"

namespace zep::ui {

// Matches any template in HeadlessUi::onDialog.
inline constexpr int kAnyDialog = 0;

class HeadlessUi : public Backend {
 public:
  // Acts on a modal dialog while it runs (clicks, types, reads); the dialog handle is live.
  using DialogScript = std::function<void(HWND dialog)>;

  // A modal run as it ended.
  struct ModalRecord {
    int templateId = 0;
    std::u16string caption;
    INT_PTR result = 0;
    bool answered = true;  // false: no script was left and it was cancelled
  };

  // A pop-up menu as shown: its items' commands and texts, and the command returned.
  struct MenuRecord {
    std::vector<UINT> commands;
    std::vector<std::u16string> texts;
    UINT result = 0;
  };

  // Installs itself as the backend when `install` is true; the destructor puts the default back.
  // `keepRecords` false answers as usual but keeps nothing (the quiet default of a program
  // without a backend of its own).
  explicit HeadlessUi(bool install = true, bool keepRecords = true);
  ~HeadlessUi() override;
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  // Queues a script for the next modal run of template `templateId` (kAnyDialog: of any template;
  // property sheets run as their sheet template id). Scripts for one dialog run in queue order:
  // after each script the messages are pumped; while the dialog is still open the next matching
  // script runs. With none left the dialog gets IDCANCEL (like Escape), and is ended with IDCANCEL
  // when it stays open.
  void onDialog(int templateId, DialogScript script);
  // Queues the answer of the next message box; without one a box returns its default button.
  void answerMessageBox(int result);
  // Queues the command the next pop-up menu returns (0: dismissed); without one it is dismissed.
  void answerPopupMenu(UINT command);
  // Queues the path the next file dialog returns (nullopt: cancelled); without one it is cancelled.
  void answerFileDialog(std::optional<std::u16string> path);

  const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
  const std::vector<ModalRecord>& modalRuns() const { return modals_; }
  const std::vector<MenuRecord>& popupMenus() const { return menus_; }
  const std::vector<FileDialogRequest>& fileDialogs() const { return files_; }
  const std::vector<UINT>& beeps() const { return beeps_; }
  // Scripts and answers still queued (a test that expected all to be used checks these are 0).
  size_t scriptsLeft() const { return scripts_.size(); }
  size_t messageBoxAnswersLeft() const { return boxAnswers_.size(); }
  void clearRecords();

  void runModal(HWND dialog) override;
  int messageBox(const MessageBoxRecord& box) override;
  UINT popupMenu(HMENU menu, HWND owner, int x, int y) override;
  std::optional<std::u16string> fileDialog(const FileDialogRequest& request) override;
  void beep(UINT type) override {
    if (keepRecords_) beeps_.push_back(type);
  }

 private:
  bool installed_;
  bool keepRecords_;
  std::deque<std::pair<int, DialogScript>> scripts_;
  std::deque<int> boxAnswers_;
  std::deque<UINT> menuAnswers_;
  std::deque<std::optional<std::u16string>> fileAnswers_;
  std::vector<MessageBoxRecord> boxes_;
  std::vector<ModalRecord> modals_;
  std::vector<MenuRecord> menus_;
  std::vector<FileDialogRequest> files_;
  std::vector<UINT> beeps_;
};

// A window and everything inside it as text, one line per window, for test messages: kind (class),
// id, text, and the state that differs from a fresh control (disabled, hidden, checked, items with
// the selection marked, list-view rows, tab and progress state). Empty for a dead handle.
std::string describeWindow(HWND hwnd);

}  // namespace zep::ui
