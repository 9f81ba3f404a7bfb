#include "platform/ui/headless.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace zep::ui {

HeadlessUi::HeadlessUi(bool install) : installed_(install) {
  if (install) installBackend(this);
}

HeadlessUi::~HeadlessUi() {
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
  auto ended = [&] {
    const Window* w = findWindow(dialog);
    return !w || w->ended;
  };
  const Window* w = findWindow(dialog);
  ModalRecord record;
  record.templateId = w ? w->templateId : 0;
  record.caption = w ? w->text : u"";
  pumpMessages();
  while (!ended()) {
    auto it = scripts_.begin();
    while (it != scripts_.end() && it->first != kAnyDialog && it->first != record.templateId) ++it;
    if (it == scripts_.end()) {
      record.answered = false;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      pumpMessages();
      if (!ended()) EndDialog(dialog, IDCANCEL);
      break;
    }
    DialogScript script = std::move(it->second);
    scripts_.erase(it);
    script(dialog);
    pumpMessages();
  }
  const Window* after = findWindow(dialog);
  record.result = after ? after->result : IDCANCEL;
  modals_.push_back(std::move(record));
}

int HeadlessUi::messageBox(const MessageBoxRecord& box) {
  MessageBoxRecord shown = box;
  if (!boxAnswers_.empty()) {
    shown.result = boxAnswers_.front();
    boxAnswers_.pop_front();
  } else {
    shown.result = defaultMessageBoxResult(box.type);
  }
  boxes_.push_back(shown);
  return shown.result;
}

UINT HeadlessUi::popupMenu(HMENU menu, HWND, int, int) {
  MenuRecord record;
  for (const auto& item : menuItems(menu)) {
    record.commands.push_back(item.id);
    record.texts.push_back(item.text);
  }
  if (!menuAnswers_.empty()) {
    record.result = menuAnswers_.front();
    menuAnswers_.pop_front();
  }
  menus_.push_back(record);
  return record.result;
}

std::optional<std::u16string> HeadlessUi::fileDialog(const FileDialogRequest& request) {
  files_.push_back(request);
  if (fileAnswers_.empty()) return std::nullopt;
  auto answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

namespace {
Backend* gBackend = nullptr;
}  // namespace

Backend& backend() {
  static HeadlessUi* quiet = new HeadlessUi(/*install=*/false);
  return gBackend ? *gBackend : *quiet;
}

void installBackend(Backend* b) { gBackend = b; }

int defaultMessageBoxResult(UINT type) {
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},        {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},   {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  const UINT buttons = type & MB_TYPEMASK;
  const UINT def = (type & MB_DEFMASK) >> 8;
  if (buttons > 5) return IDOK;
  return kButtons[buttons][def > 2 ? 0 : def];
}

}  // namespace zep::ui
