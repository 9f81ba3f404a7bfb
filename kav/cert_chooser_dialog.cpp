/*
 * Lets the user pick a certificate for the Credentials dialog. In CA mode, one CertListPane child
 * per tab lists the Root or CA store; in user mode, one CertRows fills the template's own list
 * from MY. onNotify swaps the shown pane when the tab changes. select() reads the chosen row,
 * looks the certificate up again by its hash, writes the choice into the shared DialogBuffers and
 * ends with IDOK.
 */
#include "kav/cert_chooser_dialog.h"

#include "kav/dialog_ids.h"
#include "kav/dialog_support.h"
#include "kav/kav_ui.h"
#include "platform/cert_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

using namespace dlg;

constexpr const char16_t* kCaStores[2] = {u"Root", u"CA"};
constexpr UINT kCaTabs[2] = {kStrRootTab, kStrMiddleTab};
constexpr DWORD kNameChars = 128;
constexpr size_t kDisplayNameChars = 32;  // the buffers hold 33 with the terminator

// Where a pane sits inside the tab control (dialog units of the template).
constexpr RECT kPaneRect{6, 18, 150, 94};

}  // namespace

// Any mode other than kChooseCaCert is treated as the user mode.
CertChooserDialog::CertChooserDialog(int mode, DialogBuffers& buffers)
    : Dialog(kCertChooserTemplate),
      mode_(mode == kChooseCaCert ? kChooseCaCert : kChooseUserCert),
      b_(buffers) {}

HWND CertChooserDialog::listOf(int tab) const {
  // In user mode only tab 0 has a list; other tabs, and panes not yet built, give null, which
  // setListsEnabled skips.
  if (mode_ == kChooseUserCert) return tab == 0 ? ownRows_.list() : nullptr;
  if (tab < 0 || tab > 1 || !panes_[tab]) return nullptr;
  return GetDlgItem(panes_[tab]->hwnd(), kCertList);
}

BOOL CertChooserDialog::onInitDialog() {
  HWND d = hwnd();
  bool opened = true;
  if (mode_ == kChooseUserCert) {
    showControl(d, kCertTabs, false, false);
    showControl(d, kFullTrustedStore, false, false);
    // The stored user hash is preselected; when no row carries it, nothing is selected.
    opened = ownRows_.fill(item(kCertList), u"MY");
    ownRows_.select(b_.userCertHash);
  } else {
    showControl(d, kCertList, false, false);
    HWND tabs = item(kCertTabs);
    for (int i = 0; i < 2; ++i) {
      const std::u16string caption = loadString(kCaTabs[i]);
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = const_cast<LPWSTR>(caption.c_str());
      SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&tab));
      panes_[i] = std::make_unique<CertListPane>(kCaStores[i]);
      HWND pane = panes_[i]->create(d);
      MoveWindow(pane, kPaneRect.left, kPaneRect.top, kPaneRect.right - kPaneRect.left,
                 kPaneRect.bottom - kPaneRect.top, TRUE);
      // A single pane whose store failed to open is enough for the error message below.
      opened = opened && panes_[i]->opened();
    }
    // The tab holding the current CA certificate is shown with its row selected.
    int shown = 0;
    // Root is tried before CA, and the CA pane is not searched once Root matches; when neither
    // holds caHash, tab 0 stays shown.
    for (int i = 0; i < 2; ++i) {
      if (panes_[i]->rows().select(b_.caHash)) {
        shown = i;
        break;
      }
    }
    SendMessageW(tabs, TCM_SETCURSEL, shown, 0);
    showTab(shown);
    fullTrusted_ = b_.fullTrustedStore;
    checkControl(d, kFullTrustedStore, fullTrusted_);
    // With the full trusted store chosen the lists are greyed, since select() then ignores them.
    setListsEnabled(!fullTrusted_);
  }
  if (languageLoaded()) {
    setTextFromId(d, kFullTrustedStore, kStrUseFullTrustedStore);
    setTextFromId(d, kSelect, kStrSelect);
  }
  relabelDialog(d, kStrCertChooserCaption);
  // The error comes after the dialog is labelled, with whatever rows could be filled still shown.
  if (!opened) messageBoxById(d, kStrStoreOpenError, MB_OK | MB_ICONERROR);
  return TRUE;
}

void CertChooserDialog::showTab(int tab) {
  for (int i = 0; i < 2; ++i)
    if (panes_[i]) ShowWindow(panes_[i]->hwnd(), i == tab ? SW_SHOW : SW_HIDE);
}

void CertChooserDialog::setListsEnabled(bool enabled) {
  for (int i = 0; i < 2; ++i)
    if (HWND list = listOf(i)) EnableWindow(list, enabled ? TRUE : FALSE);
}

CertRows* CertChooserDialog::currentRows() {
  if (mode_ == kChooseUserCert) return &ownRows_;
  // TCM_GETCURSEL gives -1 when no tab is selected, which yields null here.
  const auto tab = SendDlgItemMessageW(hwnd(), kCertTabs, TCM_GETCURSEL, 0, 0);
  if (tab < 0 || tab > 1 || !panes_[tab]) return nullptr;
  return &panes_[tab]->rows();
}

void CertChooserDialog::onCommand(int id, int code, HWND control) {
  if (id == kFullTrustedStore && code == BN_CLICKED && mode_ == kChooseCaCert) {
    fullTrusted_ = IsDlgButtonChecked(hwnd(), kFullTrustedStore) == BST_CHECKED;
    setListsEnabled(!fullTrusted_);
    return;
  }
  if (id == kSelect && code == BN_CLICKED) {
    select();
    return;
  }
  Dialog::onCommand(id, code, control);
}

LRESULT CertChooserDialog::onNotify(NMHDR* header) {
  if (header && header->idFrom == static_cast<UINT_PTR>(kCertTabs) && header->code == TCN_SELCHANGE)
    showTab(static_cast<int>(SendDlgItemMessageW(hwnd(), kCertTabs, TCM_GETCURSEL, 0, 0)));
  return 0;
}

void CertChooserDialog::select() {
  HWND d = hwnd();
  // The full trusted store wins over any selected row.
  if (mode_ == kChooseCaCert && fullTrusted_) {
    b_.useMsStore = true;
    b_.fullTrustedStore = true;
    b_.specificCaCert = false;
    endDialog(IDOK);
    return;
  }
  CertRows* rows = currentRows();
  const auto chosen = rows ? rows->selected() : std::nullopt;
  if (!chosen) return;  // no row selected: nothing to do yet
  if (!*chosen) {
    // The row without hash: no specific certificate.
    if (mode_ == kChooseCaCert) {
      b_.useMsStore = true;
      b_.fullTrustedStore = false;
      b_.specificCaCert = false;
      b_.caHash = {};
      b_.caDisplayName.clear();
    } else {
      b_.installedUserCert = false;
      b_.userCertHash = {};
      b_.userCertName.clear();
    }
    endDialog(IDOK);
    return;
  }
  // Looked up again: the certificate may have left the store since the list was made.
  HCERTSTORE store = CertOpenSystemStoreW(0, rows->store().c_str());
  // Failing to reopen the store, or not finding the hash, shows an error and keeps the dialog open
  // with the buffers unchanged.
  if (!store) {
    messageBoxById(d, kStrStoreOpenError, MB_OK | MB_ICONERROR);
    return;
  }
  CertHash hash = **chosen;
  CRYPT_HASH_BLOB blob{static_cast<DWORD>(hash.size()), hash.data()};
  PCCERT_CONTEXT c =
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
  if (!c) {
    CertCloseStore(store, 0);
    messageBoxById(d, kStrCertNotFound, MB_OK | MB_ICONERROR);
    return;
  }
  char16_t name[kNameChars];
  // In CA mode the issuer flag makes the kept name the issuer's rather than the subject's.
  CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE,
                     mode_ == kChooseCaCert ? CERT_NAME_ISSUER_FLAG : 0, nullptr, name, kNameChars);
  CertFreeCertificateContext(c);
  CertCloseStore(store, 0);
  std::u16string display(name);
  // Cut to 32 characters to fit the buffers: a 40-character name keeps its first 32.
  if (display.size() > kDisplayNameChars) display.resize(kDisplayNameChars);
  if (mode_ == kChooseCaCert) {
    b_.useMsStore = true;
    b_.fullTrustedStore = false;
    b_.specificCaCert = true;
    b_.caHash = hash;
    b_.caDisplayName = display;
  } else {
    b_.installedUserCert = true;
    b_.userCertHash = hash;
    b_.userCertName = display;
  }
  endDialog(IDOK);
}

void CertChooserDialog::onDestroy() { ownRows_.clear(); }

}  // namespace kav
