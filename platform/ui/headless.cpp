/*
 * Implements the scripted backend tests use and the process-wide backend selection. Each
 * interaction pops the front of its own queue of answers, falls back to a fixed default when the
 * queue is empty, and appends a record when records are kept. backend() returns the installed
 * backend or, with none installed, a quiet HeadlessUi that answers the same way but keeps nothing.
 * describeWindow and defaultMessageBoxResult are helpers over the window table and message-box
 * types.
 */
#include "platform/ui/headless.h"

#include <atomic>

#include "platform/text.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

HeadlessUi::HeadlessUi(bool install, bool keepRecords)
    : installed_(install), keepRecords_(keepRecords) {
  if (install) installBackend(this);
}

HeadlessUi::~HeadlessUi() {
  // Only uninstalls when still current, so a backend installed later is not removed.
  if (installed_ && &backend() == this) installBackend(nullptr);
}

void HeadlessUi::onDialog(int templateId, DialogScript script) {
  scripts_.emplace_back(templateId, std::move(script));
}

void HeadlessUi::answerMessageBox(int result) { boxAnswers_.push_back(result); }
void HeadlessUi::answerPopupMenu(UINT command) { menuAnswers_.push_back(command); }
void HeadlessUi::answerFileDialog(std::optional<std::u16string> path) {
  fileAnswers_.push_back(std::move(path));
}

void HeadlessUi::clearRecords() {
  boxes_.clear();
  modals_.clear();
  menus_.clear();
  files_.clear();
  beeps_.clear();
}

void HeadlessUi::runModal(HWND dialog) {
  // A window missing from the table counts as ended.
  auto ended = [&] {
    const Window* w = findWindow(dialog);
    return !w || w->ended;
  };
  const Window* w = findWindow(dialog);
  ModalRecord record;
  record.templateId = w ? w->templateId : 0;
  record.caption = w ? w->text : u"";
  // Pumped before the first script so work posted while the dialog was built runs first.
  pumpMessages();
  while (!ended()) {
    auto it = scripts_.begin();
    while (it != scripts_.end() && it->first != kAnyDialog && it->first != record.templateId) ++it;
    if (it == scripts_.end()) {
      record.answered = false;
      // Without a script the dialog is cancelled as Escape would, and forced closed with IDCANCEL
      // if its handler ignores that.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      pumpMessages();
      if (!ended()) EndDialog(dialog, IDCANCEL);
      break;
    }
    // Moved out and erased before it runs, so a script that opens a nested modal dialog takes
    // later scripts, not itself.
    DialogScript script = std::move(it->second);
    scripts_.erase(it);
    script(dialog);
    pumpMessages();
  }
  const Window* after = findWindow(dialog);
  // Reads the result EndDialog stored; IDCANCEL when the window is gone.
  record.result = after ? after->result : IDCANCEL;
  if (keepRecords_) modals_.push_back(std::move(record));
}

int HeadlessUi::messageBox(const MessageBoxRecord& box) {
  MessageBoxRecord shown = box;
  if (!boxAnswers_.empty()) {
    shown.result = boxAnswers_.front();
    boxAnswers_.pop_front();
  } else {
    shown.result = defaultMessageBoxResult(box.type);
  }
  if (keepRecords_) boxes_.push_back(shown);
  return shown.result;
}

UINT HeadlessUi::popupMenu(HMENU menu, HWND, int, int) {
  MenuRecord record;
  // Only the menu's direct items are recorded; a pop-up entry appears with its own id and text.
  for (const auto& item : menuItems(menu)) {
    record.commands.push_back(item.id);
    record.texts.push_back(item.text);
  }
  // With no queued answer the result stays 0, a dismissed menu.
  if (!menuAnswers_.empty()) {
    record.result = menuAnswers_.front();
    menuAnswers_.pop_front();
  }
  const UINT result = record.result;
  if (keepRecords_) menus_.push_back(std::move(record));
  return result;
}

std::optional<std::u16string> HeadlessUi::fileDialog(const FileDialogRequest& request) {
  // The request is recorded even when no answer is queued.
  if (keepRecords_) files_.push_back(request);
  if (fileAnswers_.empty()) return std::nullopt;
  auto answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

namespace {
std::atomic<Backend*> gBackend{nullptr};  // read by posting worker threads
}  // namespace

Backend& backend() {
  // Created on first use and never deleted, so it stays usable during static destruction.
  static HeadlessUi* quiet = new HeadlessUi(/*install=*/false, /*keepRecords=*/false);
  // Acquire pairs with installBackend's release, so a thread that sees the pointer also sees the
  // fully built backend.
  Backend* b = gBackend.load(std::memory_order_acquire);
  return b ? *b : *quiet;
}

void installBackend(Backend* b) { gBackend.store(b, std::memory_order_release); }

std::string describeWindow(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  if (!w) return {};
  std::string out;
  // std::function lets the lambda call itself for each child, nested two spaces deeper; a line
  // reads like: Button 1 "OK" disabled.
  std::function<void(const Window&, int)> line = [&](const Window& x, int depth) {
    out += std::string(depth * 2, ' ') + platform::toUtf8(x.className) + " " +
           std::to_string(x.id) + " \"" + platform::toUtf8(x.text) + "\"";
    if (!x.enabled) out += " disabled";
    if (!x.visible) out += " hidden";
    if (x.checked) out += " checked";
    if (x.passwordChar) out += " password";
    for (size_t i = 0; i < x.items.size(); ++i)
      out += std::string(static_cast<int>(i) == x.curSel ? " [*" : " [") +
             platform::toUtf8(x.items[i].text) + "]";
    for (const auto& row : x.rows) {
      out += " {";
      for (size_t i = 0; i < row.texts.size(); ++i)
        out += (i ? "|" : "") + platform::toUtf8(row.texts[i]);
      out += "}";
    }
    for (size_t i = 0; i < x.tabs.size(); ++i)
      out += std::string(static_cast<int>(i) == x.curTab ? " <*" : " <") +
             platform::toUtf8(x.tabs[i]) + ">";
    if (x.kind == ControlKind::Progress && !x.isDialog) out += " pos " + std::to_string(x.pos);
    out += "\n";
    for (HWND c : x.children)
      if (const Window* cw = findWindow(c)) line(*cw, depth + 1);
  };
  line(*w, 0);
  return out;
}

int defaultMessageBoxResult(UINT type) {
  // Rows are the button sets of MB_TYPEMASK, columns the default button index; sets with fewer
  // than three buttons repeat their last button so every index stays in range. Example: button set
  // 3 with (type & MB_DEFMASK) >> 8 equal to 1 gives IDNO.
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  const UINT buttons = type & MB_TYPEMASK;
  const UINT def = (type & MB_DEFMASK) >> 8;
  // Unknown button sets answer IDOK, and a default index above 2 falls back to the first button.
  if (buttons > 5) return IDOK;
  return kButtons[buttons][def > 2 ? 0 : def];
}

}  // namespace zep::ui
