/*
 * Looks up strings through the language module of the current KavApp, falling back to the
 * program's own table, and cuts each to 199 characters. It also wraps a few dialog-control and
 * text-conversion calls around those lookups.
 */
#include "kav/kav_ui.h"

#include "kav/kav_app.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

constexpr size_t kLookupBuffer = 200;

std::u16string cut(std::u16string text) {
  // Keeps at most kLookupBuffer - 1 characters, so a 250-character string comes back as its first
  // 199.
  if (text.size() > kLookupBuffer - 1) text.resize(kLookupBuffer - 1);
  return text;
}

HINSTANCE languageModule() {
  // With no current app there is no language module, so lookups use only the program's own table.
  const KavApp* app = KavApp::current();
  return app ? app->language : nullptr;
}

}  // namespace

std::u16string loadString(UINT id) {
  // A string neither table holds becomes empty rather than failing.
  return cut(zep::ui::loadStringWithFallback(languageModule(), id).value_or(u""));
}

std::u16string loadOwnString(UINT id) {
  return cut(zep::ui::loadStringWithFallback(nullptr, id).value_or(u""));
}

void setTextFromId(HWND window, int control, UINT id) {
  SetDlgItemTextW(window, control, loadString(id).c_str());
}

void setTextFromIds(HWND window, int control, UINT first, UINT second) {
  SetDlgItemTextW(window, control, (loadString(first) + loadString(second)).c_str());
}

bool languageLoaded() { return languageModule() != nullptr; }

void showControl(HWND window, int control, bool enable, bool show) {
  HWND item = GetDlgItem(window, control);
  // A control absent from this template is skipped.
  if (!item) return;
  EnableWindow(item, enable ? TRUE : FALSE);
  ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void checkControl(HWND window, int control, bool check) {
  SendDlgItemMessageW(window, control, BM_SETCHECK, check ? 1 : 0, 0);
}

int messageBoxById(HWND owner, UINT id, UINT type) {
  return MessageBoxW(owner, loadOwnString(id).c_str(), kSheetCaption, type);
}

std::string narrow(std::u16string_view text) { return zep::platform::narrow8(text); }

std::u16string widen(std::string_view text) { return zep::platform::widen8(text); }

}  // namespace kav
