/*
 * Implements a tabbed sheet whose frame is a dialog built at run time from a made-up template
 * holding one tab control, sized to the largest page template. The sheet holds page pointers it
 * does not own, and each page points back at it. show creates pages lazily and swaps which one is
 * visible, and pages hear from the sheet through WM_NOTIFY with PSN_ codes, answering through
 * DWLP_MSGRESULT. Tab changes, OK, Cancel and close reach PropertySheet::handle after the derived
 * onMessage has had its say.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {
constexpr LONG kTabHeight = 14;  // room of the tab row above the pages
}  // namespace

void PropertyPage::setCaption(std::u16string caption) {
  caption_ = std::move(caption);
  // Before the sheet is built only the stored caption changes; build copies it into the tab later.
  if (!sheet_ || !sheet_->hwnd()) return;
  const auto& pages = sheet_->pageCount();
  // Every index holding this page is updated, so a page added twice keeps both tabs in step.
  for (int i = 0; i < pages; ++i) {
    if (sheet_->page(i) != this) continue;
    // The tab control keeps its own copy of each caption.
    if (Window* tab = findWindow(sheet_->tabControl());
        tab && i < static_cast<int>(tab->tabs.size())) {
      tab->tabs[i] = caption_;
      backend().windowChanged(tab->hwnd);
    }
  }
}

INT_PTR PropertyPage::handle(UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY && sheet_) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    // Only notifications whose hwndFrom is the sheet's frame are read as PSN_ codes; others, and
    // unknown codes, go to Dialog::handle.
    if (hdr && hdr->hwndFrom == sheet_->hwnd()) {
      LRESULT result = 0;
      switch (hdr->code) {
        case PSN_SETACTIVE:
          onSetActive();
          break;
        case PSN_KILLACTIVE:
          // The answer is inverted: onKillActive true leaves 0, which askLeave reads as
          // permission, and false stores TRUE to refuse.
          result = onKillActive() ? FALSE : TRUE;
          break;
        case PSN_APPLY:
          onApply();
          break;
        case PSN_RESET:
          onReset();
          break;
        default:
          return Dialog::handle(m, wp, lp);
      }
      if (hwnd()) SetWindowLongPtrW(hwnd(), DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
  return Dialog::handle(m, wp, lp);
}

PropertySheet::~PropertySheet() {
  if (hwnd_ && IsWindow(hwnd_)) {
    // The handler is cleared first, so WM_DESTROY does not reach handle or the virtual onMessage
    // while the sheet is being destroyed.
    setWindowHandler(hwnd_, {});
    DestroyWindow(hwnd_);
  }
  // Pages are not owned and may live on; their back pointers are cleared so they do not point at a
  // destroyed sheet.
  for (auto* p : pages_)
    if (p) p->sheet_ = nullptr;
}

void PropertySheet::addPage(PropertyPage* page) {
  // Null pages and pages added after the frame exists are ignored.
  if (!page || hwnd_) return;
  page->sheet_ = this;
  pages_.push_back(page);
}

PropertyPage* PropertySheet::page(int index) const {
  return index >= 0 && index < pageCount() ? pages_[index] : nullptr;
}

INT_PTR PropertySheet::doModal(HWND parent, int startPage) {
  HWND hwnd = build(parent, startPage, true);
  // No pages, an existing frame or a failed creation all give -1.
  if (!hwnd) return -1;
  return runModal(hwnd);
}

HWND PropertySheet::create(HWND parent, int startPage) { return build(parent, startPage, false); }

HWND PropertySheet::build(HWND parent, int startPage, bool modal) {
  if (pages_.empty() || hwnd_) return nullptr;
  // The frame is as large as the largest page, plus the tab row.
  LONG width = 0, height = 0;
  // Width and height are maxima taken separately: pages of 200x100 and 150x120 give a 200 by 134
  // frame with the tab row. Pages without a template add nothing.
  for (auto* p : pages_) {
    const auto m = resourceModule(p->module());
    if (const DialogTemplate* t = m ? m->dialog(p->templateId()) : nullptr) {
      width = std::max(width, t->rect.right - t->rect.left);
      height = std::max(height, t->rect.bottom - t->rect.top);
    }
  }
  DialogTemplate frame;
  frame.id = kSheetTemplate;
  frame.caption = caption_;
  frame.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  frame.rect = {0, 0, width, height + kTabHeight};
  ControlTemplate tab;
  tab.id = kSheetTabId;
  tab.kind = ControlKind::Tab;
  // The tab control covers the whole frame; pages are placed over it below the tab row.
  tab.rect = frame.rect;
  tab.style = WS_VISIBLE | WS_TABSTOP;
  frame.controls.push_back(tab);
  // Set before creation, so close() already knows how to end if a handler calls it during
  // creation.
  modal_ = modal;
  HWND hwnd = createDialogFromTemplate(frame, parent,
                                       [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
                                         // Creation sends messages before createDialogFromTemplate
                                         // returns; taking the handle from the first one lets
                                         // handle use hwnd_ during them.
                                         if (!hwnd_) hwnd_ = h;
                                         return handle(m, wp, lp);
                                       });
  if (!hwnd) return nullptr;
  hwnd_ = hwnd;
  if (icon_) setIcon(icon_);
  // The filter lets preTranslateMessage see messages of the frame and every window inside it,
  // pages included.
  setMessageFilter(hwnd, [this](MSG& msg) { return preTranslateMessage(msg); });
  for (int i = 0; i < pageCount(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(pages_[i]->caption().c_str());
    SendMessageW(tabControl(), TCM_INSERTITEMW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&item));
  }
  // An out-of-range start page is clamped: 7 with three pages shows page 2, and -1 shows page 0.
  show(std::clamp(startPage, 0, pageCount() - 1));
  // A page's PSN_SETACTIVE handler may have destroyed the frame, which clears hwnd_ in WM_DESTROY.
  if (!hwnd_) return nullptr;
  onInitialize();
  return hwnd_;
}

void PropertySheet::show(int index) {
  PropertyPage* p = pages_[index];
  // A page is built the first time it is shown, or again when its window is gone.
  if (!p->hwnd() || !IsWindow(p->hwnd())) {
    const auto m = resourceModule(p->module());
    const DialogTemplate* t = m ? m->dialog(p->templateId()) : nullptr;
    if (!t) return;
    DialogTemplate child = *t;
    // The copy is forced to be a hidden child, so it appears only at the ShowWindow below, and is
    // moved below the tab row keeping its size.
    child.style = (child.style | WS_CHILD) & ~WS_VISIBLE;
    const LONG w = child.rect.right - child.rect.left, h = child.rect.bottom - child.rect.top;
    child.rect = {0, kTabHeight, w, kTabHeight + h};
    // When the template is missing or creation fails nothing changes: the old page stays active
    // and visible.
    if (!createDialogFromTemplate(child, hwnd_, p->makeHandler())) return;
  }
  // The old page is hidden only after the new one exists.
  if (PropertyPage* old = page(active_); old && old != p && old->hwnd())
    ShowWindow(old->hwnd(), SW_HIDE);
  active_ = index;
  SendMessageW(tabControl(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowWindow(p->hwnd(), SW_SHOW);
  // hwndFrom is the frame, which is how PropertyPage::handle recognises a notification from its
  // sheet.
  NMHDR hdr{hwnd_, 0, PSN_SETACTIVE};
  SendMessageW(p->hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
}

bool PropertySheet::askLeave() {
  PropertyPage* p = activePage();
  if (!p || !p->hwnd()) return true;
  NMHDR hdr{hwnd_, 0, PSN_KILLACTIVE};
  // With no active page, or one not built, leaving is always allowed; otherwise a result of 0
  // allows it.
  return SendMessageW(p->hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)) == 0;
}

bool PropertySheet::setActivePage(int index) {
  if (!hwnd_ || index < 0 || index >= pageCount()) return false;
  // Reselecting the active page succeeds without asking it.
  if (index == active_) return true;
  if (!askLeave()) return false;
  show(index);
  return true;
}

void PropertySheet::setIcon(HANDLE icon) {
  icon_ = icon;
  // Before the frame exists the icon is only stored; build applies it.
  if (Window* w = findWindow(hwnd_)) {
    w->smallIcon = icon;
    backend().windowChanged(hwnd_);
  }
}

void PropertySheet::close(INT_PTR result) {
  if (!hwnd_) return;
  if (modal_)
    EndDialog(hwnd_, result);
  else
    DestroyWindow(hwnd_);
}

void PropertySheet::finish(INT_PTR result, bool apply) {
  for (auto* p : pages_) {
    // Pages never built are skipped, and once a handler ends the sheet and clears hwnd_ the
    // remaining pages are not notified.
    if (!hwnd_ || !p->hwnd()) continue;
    NMHDR hdr{hwnd_, 0, apply ? PSN_APPLY : PSN_RESET};
    SendMessageW(p->hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
  }
  close(result);
}

INT_PTR PropertySheet::handle(UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) return FALSE;
  if (m == WM_DESTROY) {
    // onMessage still sees WM_DESTROY but its result is ignored; forgetting the frame and active
    // page lets build run again.
    onMessage(m, wp, lp);
    hwnd_ = nullptr;
    active_ = -1;
    return TRUE;
  }
  // A nonzero onMessage result wins over the sheet's own handling, including WM_CLOSE and IDOK.
  if (const INT_PTR r = onMessage(m, wp, lp)) return r;
  switch (m) {
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      if (!hdr || hdr->hwndFrom != tabControl()) return FALSE;
      if (hdr->code == TCN_SELCHANGING) {
        // The answer is remembered so the following TCN_SELCHANGE does not ask the page a second
        // time.
        leaveGranted_ = askLeave();
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, leaveGranted_ ? FALSE : TRUE);
        return TRUE;
      }
      if (hdr->code == TCN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(tabControl(), TCM_GETCURSEL, 0, 0));
        // A selection change without a granted TCN_SELCHANGING asks now; a refusal puts the tab
        // back on the active page.
        if (!leaveGranted_ && !askLeave()) {
          SendMessageW(tabControl(), TCM_SETCURSEL, static_cast<WPARAM>(active_), 0);
          return TRUE;
        }
        leaveGranted_ = false;
        // leaveGranted_ is reset before showing, so the next change asks again.
        if (index >= 0 && index < pageCount() && index != active_) show(index);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // OK applies only if the active page lets go; otherwise the sheet stays open on that page.
        if (askLeave()) finish(IDOK, true);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        // Cancel never asks the page; every built page gets PSN_RESET.
        finish(IDCANCEL, false);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      finish(IDCANCEL, false);
      return TRUE;
  }
  return FALSE;
}

}  // namespace zep::ui
