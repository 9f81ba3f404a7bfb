// A property sheet: a frame with a tab control and pages. A page is built from its template the
// first time it is shown; leaving a page asks it first (it may refuse), entering tells it.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

// Notifications a page gets in WM_NOTIFY from its sheet.
inline constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;

namespace zep::ui {

// The template id under which sheets run modally (HeadlessUi::onDialog matches it).
inline constexpr int kSheetTemplate = -1;
// Control id of the sheet's tab control.
inline constexpr int kSheetTabId = 0x3020;

class PropertySheet;

// One page: a dialog template with a caption on its tab.
class PropertyPage : public Dialog {
 public:
  PropertyPage(int templateId, std::u16string caption, HINSTANCE module = nullptr)
      : Dialog(templateId, module), caption_(std::move(caption)) {}
  const std::u16string& caption() const { return caption_; }
  // Sets the tab's text (before or after the sheet is built).
  void setCaption(std::u16string caption);
  PropertySheet* sheet() const { return sheet_; }

 protected:
  // The page is about to be shown (also the first time, after onInitDialog).
  virtual void onSetActive() {}
  // The page is about to be left; false keeps it (the sheet stays where it is).
  virtual bool onKillActive() { return true; }
  // The sheet closes with OK / with Cancel (only pages that were built hear it).
  virtual void onApply() {}
  virtual void onReset() {}
  INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class PropertySheet;
  std::u16string caption_;
  PropertySheet* sheet_ = nullptr;
};

class PropertySheet {
 public:
  explicit PropertySheet(std::u16string caption) : caption_(std::move(caption)) {}
  virtual ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  // Adds a page at the end (the caller keeps it alive as long as the sheet). Only before the sheet
  // is built.
  void addPage(PropertyPage* page);
  // Builds the frame, shows page `startPage` and runs the sheet modally; returns IDOK or IDCANCEL
  // (or close()'s result). -1 when there are no pages.
  INT_PTR doModal(HWND parent, int startPage = 0);
  // Builds it modeless (for tests and programs that run their own loop); null with no pages.
  HWND create(HWND parent, int startPage = 0);
  // Ends the sheet (modal run ends with `result`; a modeless sheet is destroyed).
  void close(INT_PTR result);

  HWND hwnd() const { return hwnd_; }
  HWND tabControl() const { return GetDlgItem(hwnd_, kSheetTabId); }
  const std::u16string& caption() const { return caption_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* page(int index) const;
  // -1 before the sheet is built.
  int activeIndex() const { return active_; }
  PropertyPage* activePage() const { return page(active_); }
  // Leaves the active page (it may refuse: false) and shows page `index`. False for a bad index.
  bool setActivePage(int index);
  // The small icon the frame shows (an image handle of LoadImageW); set before the sheet is built,
  // it is given to the frame when it is made.
  void setIcon(HANDLE icon);

 protected:
  // After the frame and the first page are built (the sheet's own initialisation).
  virtual void onInitialize() {}
  // Messages of the frame before the sheet's own handling: TRUE when handled (WM_TIMER,
  // WM_CLOSE, WM_DESTROY, WM_COMMAND ...). Unhandled WM_CLOSE cancels the sheet.
  virtual INT_PTR onMessage(UINT, WPARAM, LPARAM) { return FALSE; }
  // Sees every message for the sheet, its pages and controls before dispatch; true swallows it.
  virtual bool preTranslateMessage(MSG&) { return false; }

 private:
  HWND build(HWND parent, int startPage, bool modal);
  INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool askLeave();
  void show(int index);
  void finish(INT_PTR result, bool apply);

  std::u16string caption_;
  std::vector<PropertyPage*> pages_;
  HWND hwnd_ = nullptr;
  int active_ = -1;
  bool modal_ = false;
  bool leaveGranted_ = false;
  HANDLE icon_ = nullptr;
};

}  // namespace zep::ui
