/*
 * Keeps the state of the standard controls inside their Window records and answers their messages
 * without drawing anything. controlMessage first handles the text messages that every kind shares,
 * then picks a helper by the window's kind: buttons, edits, list and combo boxes, list views,
 * tabs, progress bars or static pictures. Each helper returns true with the result in r when it
 * recognises the message, and false otherwise so the caller can fall back to other handling.
 * Changes the parent must hear about go out synchronously through SendMessageW as WM_COMMAND or
 * WM_NOTIFY, so the parent's handler runs in the middle of an update. LoadImageW wraps a module's
 * image resources as platform handles that static controls store.
 */
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/handle.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

// Handle-table object behind a LoadImageW handle; its image pointer also holds the resource
// module, so the image data stays valid for as long as the handle does.
struct ImageObject : platform::HandleObject {
  std::shared_ptr<const ImageResource> image;
  // Resource id given to LoadImageW; imageId reports it back.
  int id = 0;
};

// Any check-box style other than plain BS_CHECKBOX counts as automatic here and flips its own
// state on a click.
bool autoCheckBox(const Window& w) {
  return w.kind == ControlKind::CheckBox && (w.style & BS_TYPEMASK) != BS_CHECKBOX;
}
// Likewise, every radio style except plain BS_RADIOBUTTON is treated as automatic and unchecks the
// other automatic radios in its group.
bool autoRadio(const Window& w) {
  return w.kind == ControlKind::RadioButton && (w.style & BS_TYPEMASK) != BS_RADIOBUTTON;
}

// The id is cut to 16 bits for the low word of wParam and the code goes in the high word; a
// control with no parent sends nothing.
void notifyCommand(HWND control, int id, HWND parent, WORD code) {
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(control));
}

// The radio buttons of the group `w` belongs to: from the last WS_GROUP sibling up to the next.
std::vector<HWND> radioGroup(const Window& w) {
  // Walks the siblings in order. Each WS_GROUP sibling restarts the collection, and once `w` has
  // been passed the next WS_GROUP sibling ends the walk. Example: children A(group) B C(group) D
  // with w = B gives the radio buttons among A and B; with w = D it gives those among C and D.
  // Siblings that are not radio buttons are skipped but do not end a group.
  std::vector<HWND> group;
  const Window* parent = findWindow(w.parent);
  // Without a known parent the group is the control alone.
  if (!parent) return {w.hwnd};
  bool inGroup = false;
  for (HWND h : parent->children) {
    const Window* s = findWindow(h);
    // A stale handle in the child list is ignored.
    if (!s) continue;
    if (s->style & WS_GROUP) {
      if (inGroup) break;
      group.clear();
    }
    if (s->kind == ControlKind::RadioButton) group.push_back(h);
    // Set after the WS_GROUP test, so a `w` that itself has WS_GROUP still starts its own group
    // instead of ending it.
    if (h == w.hwnd) inGroup = true;
  }
  return group;
}

// Handles BM_CLICK. A disabled control ignores the click entirely and sends no notification.
// Otherwise an automatic check box toggles between 0 and 1, an automatic radio button is checked
// along with its group, and then BN_CLICKED goes to the parent.
void click(Window& w) {
  if (!w.enabled) return;
  HWND hwnd = w.hwnd, parent = w.parent;
  const int id = w.id;
  if (autoCheckBox(w)) w.checked = w.checked ? 0 : 1;
  if (autoRadio(w)) {
    // The clicked button ends up at 1 and every other automatic radio in the group at 0; manual
    // radio buttons in the group keep their state.
    for (HWND h : radioGroup(w))
      if (Window* r = findWindow(h); r && autoRadio(*r)) r->checked = h == hwnd ? 1 : 0;
  }
  notifyCommand(hwnd, id, parent, BN_CLICKED);
}

// The NMLISTVIEW lives on this stack frame, so the parent may read it only during the send. lParam
// carries the row's item data only when `item` is a valid row index; otherwise it stays 0.
void notifyListView(Window& w, UINT code, int item, UINT newState, UINT oldState, UINT changed) {
  NMLISTVIEW nm{};
  nm.hdr = {w.hwnd, static_cast<UINT_PTR>(w.id), code};
  nm.iItem = item;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  if (item >= 0 && item < static_cast<int>(w.rows.size())) nm.lParam = w.rows[item].data;
  if (w.parent) SendMessageW(w.parent, WM_NOTIFY, w.id, reinterpret_cast<LPARAM>(&nm));
}

// Combo boxes and list boxes differ here only in their message codes, error value and sort style,
// and `combo` picks which set applies. Items live in w.items, and the selection index is in
// w.curSel, with -1 meaning none. For a combo box, w.text follows the selected item's text.
bool listMessage(Window& w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r, bool combo) {
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  auto& items = w.items;
  const int count = static_cast<int>(items.size());
  const bool sorted = w.style & (combo ? CBS_SORT : LBS_SORT);
  // An index is valid only when, read as signed, it lies in 0..count-1, so -1 and very large
  // values both fail.
  auto valid = [&](WPARAM i) {
    return static_cast<intptr_t>(i) >= 0 && static_cast<int>(i) < count;
  };
  const UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING;
  const UINT insert = combo ? CB_INSERTSTRING : LB_INSERTSTRING;
  if (m == add || m == insert) {
    std::u16string text = lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
    // The default position is the end. INSERTSTRING with a negative index also appends, an index
    // equal to count appends, and an index past count fails.
    int at = count;
    if (m == insert && static_cast<intptr_t>(wp) >= 0) {
      if (static_cast<int>(wp) > count) return r = err, true;
      at = static_cast<int>(wp);
    } else if (m == add && sorted) {
      at = static_cast<int>(
          std::upper_bound(items.begin(), items.end(), text,
                           [](const std::u16string& t, const ListEntry& e) { return t < e.text; }) -
          items.begin());
    }
    items.insert(items.begin() + at, ListEntry{std::move(text), 0});
    // Keeps the selection on the same item: an insert at or before it moves the index up by one. A
    // curSel of -1 is never changed because `at` is at least 0.
    if (w.curSel >= at) ++w.curSel;
    return r = at, true;
  }
  if (m == (combo ? CB_DELETESTRING : LB_DELETESTRING)) {
    if (!valid(wp)) return r = err, true;
    items.erase(items.begin() + static_cast<int>(wp));
    // Deleting the selected item clears the selection, and deleting an item before it moves the
    // index back by one.
    if (w.curSel == static_cast<int>(wp))
      w.curSel = -1;
    else if (w.curSel > static_cast<int>(wp))
      --w.curSel;
    // The result is the number of items left.
    return r = count - 1, true;
  }
  if (m == (combo ? CB_RESETCONTENT : LB_RESETCONTENT)) {
    items.clear();
    w.curSel = -1;
    // A combo box's edit text is also emptied, to match its empty selection.
    if (combo) w.text.clear();
    return r = 0, true;
  }
  if (m == (combo ? CB_GETCOUNT : LB_GETCOUNT)) return r = count, true;
  if (m == (combo ? CB_GETCURSEL : LB_GETCURSEL)) return r = w.curSel, true;
  if (m == (combo ? CB_SETCURSEL : LB_SETCURSEL)) {
    // Any out-of-range index, -1 included, clears the selection and still returns the error value.
    if (!valid(wp)) {
      w.curSel = -1;
      if (combo) w.text.clear();
      return r = err, true;
    }
    w.curSel = static_cast<int>(wp);
    // A combo box copies the chosen item's text into its edit text.
    if (combo) w.text = items[w.curSel].text;
    return r = w.curSel, true;
  }
  if (m == (combo ? CB_GETLBTEXT : LB_GETTEXT)) {
    if (!valid(wp)) return r = err, true;
    const auto& t = items[wp].text;
    // No buffer size is passed, so the caller's buffer must hold the whole text plus a terminator.
    // A null lParam only returns the length.
    if (lp) {
      std::copy(t.begin(), t.end(), reinterpret_cast<LPWSTR>(lp));
      reinterpret_cast<LPWSTR>(lp)[t.size()] = 0;
    }
    return r = static_cast<LRESULT>(t.size()), true;
  }
  if (m == (combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN))
    return r = valid(wp) ? static_cast<LRESULT>(items[wp].text.size()) : err, true;
  if (m == (combo ? CB_GETITEMDATA : LB_GETITEMDATA))
    return r = valid(wp) ? items[wp].data : err, true;
  if (m == (combo ? CB_SETITEMDATA : LB_SETITEMDATA)) {
    if (!valid(wp)) return r = err, true;
    items[wp].data = lp;
    return r = 0, true;
  }
  if (m == (combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT)) {
    const std::u16string text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
    // A negative start becomes -1, so the first probe is item 0. Each item is probed once, the
    // item at `start` itself last. With no items the loop does not run, so the modulo never
    // divides by zero.
    const int start = static_cast<intptr_t>(wp) < 0 ? -1 : static_cast<int>(wp);
    // Searches after `start`, wrapping round; case-insensitive like the platform.
    for (int k = 1; k <= count; ++k) {
      const int i = (start + k) % count;
      const auto& t = items[i].text;
      if (t.size() == text.size() &&
          std::equal(t.begin(), t.end(), text.begin(), [](char16_t a, char16_t b) {
            // Only ASCII A–Z fold to lower case; every other character must match exactly.
            auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
            return lower(a) == lower(b);
          }))
        return r = i, true;
    }
    return r = err, true;
  }
  return false;
}

// Each row's texts are its subitems, with texts[0] as the item label. Columns hold only a title
// and a width. Unknown messages return false.
bool listViewMessage(Window& w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
  auto& rows = w.rows;
  const int count = static_cast<int>(rows.size());
  auto valid = [&](intptr_t i) { return i >= 0 && i < count; };
  switch (m) {
    case LVM_GETITEMCOUNT:
      return r = count, true;
    case LVM_INSERTCOLUMNW: {
      const auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
      if (!c) return r = -1, true;
      // The column index is clamped into 0..column count, so any out-of-range wParam inserts at
      // one end.
      const int at = std::clamp(static_cast<int>(wp), 0, static_cast<int>(w.columns.size()));
      ListViewColumn col;
      if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
      if (c->mask & LVCF_WIDTH) col.width = c->cx;
      w.columns.insert(w.columns.begin() + at, std::move(col));
      // Rows whose texts reach the new column get an empty subitem there, which shifts later
      // subitems right. An insert at column 0 leaves the row texts alone, so labels stay at
      // texts[0].
      for (auto& row : rows)
        if (static_cast<int>(row.texts.size()) > at && at > 0)
          row.texts.insert(row.texts.begin() + at, u"");
      return r = at, true;
    }
    case LVM_DELETECOLUMN:
      // An out-of-range column returns FALSE with nothing removed.
      if (wp >= w.columns.size()) return r = 0, true;
      w.columns.erase(w.columns.begin() + static_cast<int>(wp));
      for (auto& row : rows)
        if (row.texts.size() > wp) row.texts.erase(row.texts.begin() + static_cast<int>(wp));
      return r = 1, true;
    case LVM_GETCOLUMNWIDTH:
      return r = wp < w.columns.size() ? w.columns[wp].width : 0, true;
    case LVM_SETCOLUMNWIDTH:
      if (wp >= w.columns.size()) return r = 0, true;
      w.columns[wp].width = static_cast<int>(lp);
      return r = 1, true;
    case LVM_INSERTITEMW: {
      const auto* it = reinterpret_cast<const LVITEMW*>(lp);
      if (!it || it->iSubItem != 0) return r = -1, true;
      // The row index is clamped, so an out-of-range iItem inserts at the start or the end. Only
      // subitem 0 may be inserted; any other gives -1.
      const int at = std::clamp(it->iItem, 0, count);
      ListViewRow row;
      row.texts.push_back((it->mask & LVIF_TEXT) && it->pszText ? it->pszText : u"");
      if (it->mask & LVIF_PARAM) row.data = it->lParam;
      if (it->mask & LVIF_IMAGE) row.image = it->iImage;
      // Only the state bits named by stateMask are stored.
      if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
      // With check boxes on, a row that has no state image gets image 1, which
      // ListView_GetCheckState reads as unchecked.
      if ((w.exStyle & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK))
        row.state |= INDEXTOSTATEIMAGEMASK(1);
      rows.insert(rows.begin() + at, std::move(row));
      return r = at, true;
    }
    case LVM_SETITEMW:
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      // A bad row or a negative subitem returns 0 and leaves the LVITEMW untouched.
      if (!it || !valid(it->iItem) || it->iSubItem < 0) return r = 0, true;
      auto& row = rows[it->iItem];
      if (m == LVM_GETITEMW) {
        if (it->mask & LVIF_TEXT) {
          const auto sub = static_cast<size_t>(it->iSubItem);
          // Missing subitems read as empty, and copyText cuts the text to cchTextMax.
          copyText(sub < row.texts.size() ? row.texts[sub] : std::u16string(), it->pszText,
                   it->cchTextMax);
        }
        if (it->mask & LVIF_PARAM) it->lParam = row.data;
        if (it->mask & LVIF_IMAGE) it->iImage = row.image;
        // The returned state holds only the bits the caller asked for in stateMask.
        if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
        return r = 1, true;
      }
      if (it->mask & LVIF_TEXT) {
        // Setting text on a subitem past the end of the row first pads texts with empty strings.
        if (row.texts.size() <= static_cast<size_t>(it->iSubItem))
          row.texts.resize(it->iSubItem + 1);
        row.texts[it->iSubItem] = it->pszText ? it->pszText : u"";
      }
      if (it->mask & LVIF_PARAM) row.data = it->lParam;
      if (it->mask & LVIF_IMAGE) row.image = it->iImage;
      if (it->mask & LVIF_STATE) {
        LVITEMW st{};
        st.state = it->state;
        st.stateMask = it->stateMask;
        // State changes go through LVM_SETITEMSTATE so that they raise LVN_ITEMCHANGED, and that
        // call sets r. The text, data and image above are already stored by then.
        return listViewMessage(w, LVM_SETITEMSTATE, it->iItem, reinterpret_cast<LPARAM>(&st), r);
      }
      return r = 1, true;
    }
    case LVM_SETITEMTEXTW: {
      const auto* it = reinterpret_cast<const LVITEMW*>(lp);
      if (!it || !valid(static_cast<intptr_t>(wp)) || it->iSubItem < 0) return r = 0, true;
      auto& row = rows[wp];
      if (row.texts.size() <= static_cast<size_t>(it->iSubItem)) row.texts.resize(it->iSubItem + 1);
      row.texts[it->iSubItem] = it->pszText ? it->pszText : u"";
      return r = 1, true;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      if (!it || !valid(static_cast<intptr_t>(wp))) return r = 0, true;
      const auto& row = rows[wp];
      const auto sub = static_cast<size_t>(it->iSubItem);
      // Returns the number of characters copied, without the terminator.
      return r = copyText(sub < row.texts.size() ? row.texts[sub] : std::u16string(), it->pszText,
                          it->cchTextMax),
             true;
    }
    case LVM_DELETEITEM:
      if (!valid(static_cast<intptr_t>(wp))) return r = 0, true;
      rows.erase(rows.begin() + static_cast<int>(wp));
      return r = 1, true;
    case LVM_DELETEALLITEMS:
      rows.clear();
      return r = 1, true;
    case LVM_GETITEMSTATE:
      // Returns the row's state masked by lParam, or 0 for a bad row.
      return r = valid(static_cast<intptr_t>(wp)) ? rows[wp].state & static_cast<UINT>(lp) : 0,
             true;
    case LVM_SETITEMSTATE: {
      // wParam -1 means every row. Single selection drops the others' selection.
      const auto* st = reinterpret_cast<const LVITEMW*>(lp);
      if (!st) return r = 0, true;
      const intptr_t index = static_cast<intptr_t>(wp);
      // Any out-of-range index other than -1, including other negative values, fails with 0.
      if (index != -1 && !valid(index)) return r = 0, true;
      struct Change {
        int item;
        UINT before, after;
      };
      // Every row is updated before any notification goes out, so handlers see the final state of
      // all rows.
      std::vector<Change> changes;
      for (int i = 0; i < count; ++i) {
        if (index != -1 && i != index) continue;
        const UINT before = rows[i].state;
        // Only the masked bits are replaced. Example: before 0x3, mask 0x2, state 0 gives 0x1. A
        // row whose state does not change produces no notification.
        rows[i].state = (before & ~st->stateMask) | (st->state & st->stateMask);
        if (rows[i].state != before) changes.push_back({i, before, rows[i].state});
      }
      // Only a single-row change that turns LVIS_SELECTED on clears the other rows; a change with
      // wParam -1 can leave several rows selected.
      if ((w.style & LVS_SINGLESEL) && index != -1 && (st->stateMask & st->state & LVIS_SELECTED)) {
        for (int i = 0; i < count; ++i) {
          if (i == index || !(rows[i].state & LVIS_SELECTED)) continue;
          const UINT before = rows[i].state;
          rows[i].state &= ~LVIS_SELECTED;
          changes.push_back({i, before, rows[i].state});
        }
      }
      // The handle is kept instead of `w` because a parent's LVN_ITEMCHANGED handler may destroy
      // the control. Each pass looks the window up again and stops once it is gone.
      HWND hwnd = w.hwnd;
      for (const auto& c : changes) {
        Window* still = findWindow(hwnd);
        if (!still) break;
        notifyListView(*still, LVN_ITEMCHANGED, c.item, c.after, c.before, LVIF_STATE);
      }
      return r = 1, true;
    }
    case LVM_GETNEXTITEM: {
      const UINT flags = static_cast<UINT>(lp);
      // The search starts after wParam, so -1 starts at row 0. The flags are combined with AND:
      // LVNI_SELECTED|LVNI_FOCUSED needs both bits, and LVNI_ALL takes the next row. When no row
      // matches, the result is -1.
      for (int i = static_cast<int>(static_cast<intptr_t>(wp)) + 1; i < count; ++i) {
        if ((flags & LVNI_SELECTED) && !(rows[i].state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(rows[i].state & LVIS_FOCUSED)) continue;
        return r = i, true;
      }
      return r = -1, true;
    }
    case LVM_ENSUREVISIBLE:
      // No scrolling is modelled; TRUE only means the row exists.
      return r = valid(static_cast<intptr_t>(wp)), true;
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!compare) return r = 0, true;
      // stable_sort keeps rows that compare equal in their current order. The callback gets both
      // rows' item data, with wParam as its third argument.
      std::stable_sort(rows.begin(), rows.end(), [&](const ListViewRow& a, const ListViewRow& b) {
        return compare(a.data, b.data, static_cast<LPARAM>(wp)) < 0;
      });
      return r = 1, true;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      // A wParam of 0 means every bit may change. The previous extended style is returned.
      const DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
      const DWORD old = w.exStyle;
      w.exStyle = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
      // Turning check boxes on gives every row without a state image the unchecked image; turning
      // them off leaves state images in place.
      if ((w.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (auto& row : rows)
          if (!(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
      return r = old, true;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return r = w.exStyle, true;
    case LVM_SETVIEW:
      // Views above LV_VIEW_LIST fail with -1. The view is stored in the LVS_TYPEMASK bits of the
      // style.
      if (wp > LV_VIEW_LIST) return r = -1, true;
      w.style = (w.style & ~LVS_TYPEMASK) | static_cast<DWORD>(wp);
      return r = 1, true;
    case LVM_GETVIEW:
      return r = w.style & LVS_TYPEMASK, true;
  }
  return false;
}

// Tab labels are kept in w.tabs, with the selection in w.curTab (-1 when there is none). No TCN
// notifications are sent.
bool tabMessage(Window& w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
  const int count = static_cast<int>(w.tabs.size());
  switch (m) {
    case TCM_GETITEMCOUNT:
      return r = count, true;
    case TCM_INSERTITEMW: {
      const auto* it = reinterpret_cast<const TCITEMW*>(lp);
      // The insert index is clamped, so any out-of-range wParam inserts at one end.
      const int at = std::clamp(static_cast<int>(wp), 0, count);
      w.tabs.insert(w.tabs.begin() + at,
                    it && (it->mask & TCIF_TEXT) && it->pszText ? it->pszText : u"");
      // The first tab added to a control with no selection becomes selected. Later inserts at or
      // before the selection move it up by one, so it stays on the same tab.
      if (w.curTab < 0)
        w.curTab = 0;
      else if (w.curTab >= at && count > 0)
        ++w.curTab;
      return r = at, true;
    }
    case TCM_DELETEALLITEMS:
      w.tabs.clear();
      w.curTab = -1;
      return r = 1, true;
    case TCM_GETCURSEL:
      return r = w.curTab, true;
    case TCM_SETCURSEL: {
      // An out-of-range index returns -1 and keeps the selection. Otherwise the result is the
      // previous selection.
      if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= count) return r = -1, true;
      r = w.curTab;
      w.curTab = static_cast<int>(wp);
      return true;
    }
    case TCM_GETITEMW: {
      auto* it = reinterpret_cast<TCITEMW*>(lp);
      if (!it || static_cast<int>(wp) < 0 || static_cast<int>(wp) >= count) return r = 0, true;
      // The label is cut to cchTextMax by copyText.
      if (it->mask & TCIF_TEXT) copyText(w.tabs[wp], it->pszText, it->cchTextMax);
      return r = 1, true;
    }
  }
  return false;
}

// After every change, pos is kept within rangeMin..rangeMax. The setter messages return the
// previous value.
bool progressMessage(Window& w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
  // When rangeMax is below rangeMin, the upper bound becomes rangeMin, which pins pos to rangeMin
  // and keeps std::clamp's low bound no greater than its high bound.
  auto clampPos = [&] { w.pos = std::clamp(w.pos, w.rangeMin, std::max(w.rangeMin, w.rangeMax)); };
  switch (m) {
    case PBM_SETRANGE:
      // The old range is returned packed into two 16-bit halves, so a 32-bit range is cut there.
      r = MAKELPARAM(static_cast<WORD>(w.rangeMin), static_cast<WORD>(w.rangeMax));
      // The 16-bit form takes both bounds unsigned from lParam, the minimum from the low word and
      // the maximum from the high word, each in 0..65535.
      w.rangeMin = LOWORD(static_cast<uintptr_t>(lp));
      w.rangeMax = HIWORD(static_cast<uintptr_t>(lp));
      clampPos();
      return true;
    case PBM_SETRANGE32:
      r = MAKELPARAM(static_cast<WORD>(w.rangeMin), static_cast<WORD>(w.rangeMax));
      w.rangeMin = static_cast<int>(wp);
      w.rangeMax = static_cast<int>(lp);
      clampPos();
      return true;
    case PBM_SETPOS:
      r = w.pos;
      w.pos = static_cast<int>(wp);
      clampPos();
      return true;
    case PBM_DELTAPOS:
      r = w.pos;
      w.pos += static_cast<int>(wp);
      clampPos();
      return true;
    case PBM_SETSTEP:
      r = w.step;
      w.step = static_cast<int>(wp);
      return true;
    case PBM_STEPIT:
      r = w.pos;
      w.pos += w.step;
      // Example: range 0..100, pos 95, step 10 gives 105, which then becomes 5.
      if (w.pos > w.rangeMax) w.pos = w.rangeMin + (w.pos - w.rangeMax);  // wraps like the platform
      clampPos();
      return true;
    case PBM_GETPOS:
      return r = w.pos, true;
  }
  return false;
}

}  // namespace

// Writes at most max-1 characters plus a terminator. A null buffer or a max of 0 or less writes
// nothing and returns 0. Example: "hello" with max 3 stores "he" and returns 2.
int copyText(const std::u16string& text, LPWSTR buffer, int max) {
  if (!buffer || max <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

bool controlMessage(Window& w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
  switch (m) {
    case WM_SETTEXT: {
      w.text = lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
      // Setting text moves the selection to the start. Only an edit sends EN_CHANGE; the text of
      // every other kind changes silently.
      w.selStart = w.selEnd = 0;
      r = 1;
      if (w.kind == ControlKind::Edit) notifyCommand(w.hwnd, w.id, w.parent, EN_CHANGE);
      return true;
    }
    case WM_GETTEXT:
      // wParam is the buffer size in characters; the result excludes the terminator.
      return r = copyText(w.text, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp)), true;
    case WM_GETTEXTLENGTH:
      return r = static_cast<LRESULT>(w.text.size()), true;
  }
  switch (w.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      switch (m) {
        // The check value is stored exactly as given, and push buttons and group boxes keep one
        // too.
        case BM_GETCHECK:
          return r = w.checked, true;
        case BM_SETCHECK:
          w.checked = static_cast<int>(wp);
          return r = 0, true;
        case BM_CLICK:
          click(w);
          return r = 0, true;
      }
      return false;
    case ControlKind::Edit:
      switch (m) {
        case EM_LIMITTEXT:
          // A wParam of 0 selects the fixed largest limit instead of zero.
          w.limit = wp ? static_cast<UINT>(wp) : 0x7FFFFFFE;
          return r = 0, true;
        case EM_GETLIMITTEXT:
          return r = w.limit, true;
        case EM_SETPASSWORDCHAR:
          w.passwordChar = static_cast<char16_t>(wp);
          return r = 1, true;
        case EM_GETPASSWORDCHAR:
          return r = w.passwordChar, true;
        case EM_SETREADONLY:
          w.style = wp ? (w.style | ES_READONLY) : (w.style & ~ES_READONLY);
          return r = 1, true;
        case EM_SETSEL: {
          // (0, -1) selects all; -1 start removes the selection.
          const auto len = static_cast<intptr_t>(w.text.size());
          // Example with text of length 5: (4, 1) selects 1..4, (2, 9) selects 2..5, and a start
          // of -1 puts the caret at 5..5.
          intptr_t s = static_cast<intptr_t>(wp), e = lp;
          if (s < 0) {
            w.selStart = w.selEnd = static_cast<DWORD>(len);
            return r = 0, true;
          }
          if (e < 0 || e > len) e = len;
          if (s > len) s = len;
          if (s > e) std::swap(s, e);
          w.selStart = static_cast<DWORD>(s);
          w.selEnd = static_cast<DWORD>(e);
          return r = 0, true;
        }
        case EM_GETSEL:
          if (wp) *reinterpret_cast<DWORD*>(wp) = w.selStart;
          if (lp) *reinterpret_cast<DWORD*>(lp) = w.selEnd;
          // The return value packs each end into 16 bits, so positions past 65535 are exact only
          // through the pointers.
          return r = MAKELPARAM(static_cast<WORD>(w.selStart), static_cast<WORD>(w.selEnd)), true;
        case EM_REPLACESEL: {
          const std::u16string in = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
          // Replaces selStart..selEnd and leaves the caret after the inserted text. Example:
          // "abcdef" with selection 2..4 and input "XY" gives "abXYef" with the caret at 4.
          // EN_CHANGE is sent on every replace, even an empty one.
          std::u16string text = w.text.substr(0, w.selStart) + in + w.text.substr(w.selEnd);
          w.text = std::move(text);
          w.selStart = w.selEnd = w.selStart + static_cast<DWORD>(in.size());
          notifyCommand(w.hwnd, w.id, w.parent, EN_CHANGE);
          return r = 0, true;
        }
      }
      return false;
    case ControlKind::ComboBox:
      return listMessage(w, m, wp, lp, r, true);
    case ControlKind::ListBox:
      return listMessage(w, m, wp, lp, r, false);
    case ControlKind::ListView:
      return listViewMessage(w, m, wp, lp, r);
    case ControlKind::Tab:
      return tabMessage(w, m, wp, lp, r);
    case ControlKind::Progress:
      return progressMessage(w, m, wp, lp, r);
    case ControlKind::Static:
    case ControlKind::Bitmap:
      // Returns the previously stored image handle and stores the new one; only the handle value
      // is kept.
      if (m == STM_SETIMAGE) {
        r = reinterpret_cast<LRESULT>(w.image);
        w.image = reinterpret_cast<HANDLE>(lp);
        return true;
      }
      if (m == STM_GETIMAGE) return r = reinterpret_cast<LRESULT>(w.image), true;
      return false;
  }
  return false;
}

std::shared_ptr<const ImageResource> imageResource(HANDLE image) {
  // Any handle that is unknown or not an ImageObject yields null.
  auto o = platform::lookupHandleAs<ImageObject>(image);
  return o ? o->image : nullptr;
}

int imageId(HANDLE image) {
  auto o = platform::lookupHandleAs<ImageObject>(image);
  return o ? o->id : 0;
}

}  // namespace zep::ui

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT, int, int, UINT) {
  // Only the pointer's numeric value is used, as a resource id. The type, size and flag arguments
  // are ignored.
  const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  const auto m = zep::ui::resourceModule(module);
  const zep::ui::ImageResource* image = m ? m->image(id) : nullptr;
  // Ids above 0xFFFF are rejected even when the module lookup found an image.
  if (!image || id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto o = std::make_shared<zep::ui::ImageObject>();
  o->image = std::shared_ptr<const zep::ui::ImageResource>(m, image);  // keeps the module alive
  o->id = id;
  return zep::platform::makeHandle(std::move(o));
}

BOOL ListView_GetCheckState(HWND listView, int item) {
  // The state image index sits in bits 12–15. Only index 2 gives TRUE, because (index - 1) == 1;
  // index 1 (unchecked) and 0 (no image) give FALSE.
  return ((SendMessageW(listView, LVM_GETITEMSTATE, static_cast<WPARAM>(item),
                        LVIS_STATEIMAGEMASK) >>
           12) -
          1) == 1;
}

void ListView_SetCheckState(HWND listView, int item, BOOL check) {
  // Goes through LVM_SETITEMSTATE, so a real change notifies the parent with LVN_ITEMCHANGED; item
  // -1 sets every row.
  LVITEMW st{};
  st.state = INDEXTOSTATEIMAGEMASK(check ? 2 : 1);
  st.stateMask = LVIS_STATEIMAGEMASK;
  SendMessageW(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
               reinterpret_cast<LPARAM>(&st));
}
