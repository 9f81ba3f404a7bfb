/*
 * Fills list views with the certificates of one system store and maps rows back to hashes. Each
 * row's data is 0 for the leading no-certificate row, or a 1-based index into hashes_, so the list
 * never holds a hash itself. CertListPane is a child dialog that fills its own list through
 * CertRows when it opens.
 */
#include "kav/cert_list_pane.h"

#include "kav/dialog_ids.h"
#include "kav/kav_ui.h"
#include "platform/cert_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

constexpr DWORD kNameChars = 128;

std::u16string nameOf(PCCERT_CONTEXT c, DWORD flags) {
  char16_t buf[kNameChars];
  CertGetNameStringW(c, CERT_NAME_FRIENDLY_DISPLAY_TYPE, flags, nullptr, buf, kNameChars);
  return buf;
}

void insertColumn(HWND list, int at, const char16_t* text, int width) {
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = width;
  col.pszText = const_cast<LPWSTR>(text);
  SendMessageW(list, LVM_INSERTCOLUMNW, at, reinterpret_cast<LPARAM>(&col));
}

void addRow(HWND list, const std::u16string& issuer, const std::u16string& subject, LPARAM data) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // Appended at the current item count, so rows keep the store's enumeration order.
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<LPWSTR>(issuer.c_str());
  item.lParam = data;
  const int row =
      static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<LPWSTR>(subject.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
}

}  // namespace

bool CertRows::fill(HWND list, const char16_t* store) {
  list_ = list;
  store_ = store;
  hashes_.clear();
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Columns are removed until none is left, so a refill does not stack columns.
  while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
  }
  RECT r{};
  GetClientRect(list, &r);
  // Each column gets 21/44 of the client width: a 220-pixel list gives 105 each.
  const int width = (r.right - r.left) * 21 / 44;
  insertColumn(list, 0, loadString(dlg::kStrIssuedBy).c_str(), width);
  insertColumn(list, 1, loadString(dlg::kStrIssuedTo).c_str(), width);
  // Added before the store is opened, so a store that fails to open still leaves this row.
  addRow(list, loadString(dlg::kStrNoCertSelected), u"", 0);

  HCERTSTORE s = CertOpenSystemStoreW(0, store);
  if (!s) return false;
  PCCERT_CONTEXT c = nullptr;
  while ((c = CertEnumCertificatesInStore(s, c))) {
    CertHash hash{};
    DWORD size = hash.size();
    // Certificates whose hash property cannot be read get no row.
    if (!CertGetCertificateContextProperty(c, CERT_HASH_PROP_ID, hash.data(), &size)) continue;
    hashes_.push_back(hash);
    // The data is the 1-based position of the hash just pushed, leaving 0 for the no-certificate
    // row.
    addRow(list, nameOf(c, CERT_NAME_ISSUER_FLAG), nameOf(c, 0),
           static_cast<LPARAM>(hashes_.size()));
  }
  CertCloseStore(s, 0);
  return true;
}

std::optional<std::optional<CertHash>> CertRows::selected() const {
  // Starting from -1 finds the first selected row; -1 back means none is selected.
  const auto row = SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  if (row < 0) return std::nullopt;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = static_cast<int>(row);
  SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // Data outside 1..hashes_.size(), including the 0 of the first row, is read as the row without
  // hash.
  if (item.lParam <= 0 || static_cast<size_t>(item.lParam) > hashes_.size())
    return std::optional<CertHash>{};
  return std::optional<CertHash>{hashes_[item.lParam - 1]};
}

bool CertRows::select(const CertHash& hash) {
  // When isZeroHash reports the hash as none, the row without hash is sought; otherwise, the row
  // whose stored hash equals it.
  const bool none = isZeroHash(hash);
  const auto count = SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0);
  for (int row = 0; row < count; ++row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    const bool hasHash = item.lParam > 0 && static_cast<size_t>(item.lParam) <= hashes_.size();
    if (none ? hasHash : (!hasHash || hashes_[item.lParam - 1] != hash)) continue;
    LVITEMW state{};
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    SendMessageW(list_, LVM_ENSUREVISIBLE, row, 0);
    return true;
  }
  return false;
}

CertListPane::CertListPane(std::u16string store)
    : Dialog(dlg::kCertListPaneTemplate), storeName_(std::move(store)) {}

BOOL CertListPane::onInitDialog() {
  opened_ = rows_.fill(item(dlg::kCertList), storeName_.c_str());
  return FALSE;
}

}  // namespace kav
