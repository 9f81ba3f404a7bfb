/*
 * Edits the credential part of a profile record. editCredentials loads the record's secret fields
 * into the shared DialogBuffers with loadCredentialBuffers, then runs CredentialsDialog, which
 * shows only the rows the EAP type uses and copies each edit into the buffers. On OK it writes the
 * buffers back with storeCredentialBuffers. The certificate chooser opened from the dialog changes
 * the same buffers. The CA choice is one of: no validation, the full trusted store, a specific
 * store certificate by hash, or a file name.
 */
#include "kav/credentials_dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "configlib/config_store.h"
#include "kav/cert_chooser_dialog.h"
#include "kav/dialog_ids.h"
#include "kav/dialog_support.h"
#include "kav/kav_ui.h"

namespace kav {
namespace {

using namespace dlg;

constexpr unsigned kUserChars = 64;
constexpr unsigned kPasswordChars = 32;
constexpr unsigned kFileNameChars = 32;
// A user certificate given as text must fit its 48-byte field with the terminator.
constexpr unsigned kUserCertChars = kCertRefSize - 1;
constexpr size_t kCredTextChars = 65;  // user name and password may fill their fields

// The dialog's rows, top to bottom; rows whose controls are all hidden give their room away.
const std::vector<std::vector<int>> kRows = {
    {kUserLabel, kEdit1},
    {kPasswordLabel, kEdit2, kUserCertBrowse},
    {kValidateServer},
    {kUseMsStore},
    {kCaLabel, kCaEdit, kCaBrowse},
    {kPacPasswordLabel, kEdit3},
    {IDOK, IDCANCEL},
};
constexpr LONG kRowGap = 3;

// Reads the style bit rather than calling IsWindowVisible, so a control counts as shown even while
// the dialog itself is still hidden.
bool styleVisible(HWND w) { return (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0; }

// Moves the shown rows up to close the gaps of hidden ones and fits the dialog's height.
void stackRows(HWND dialog) {
  RECT first{};
  GetWindowRect(GetDlgItem(dialog, kEdit1), &first);
  LONG y = first.top;
  for (const auto& row : kRows) {
    LONG top = 0x7FFF, bottom = 0;
    bool any = false;
    for (int id : row) {
      HWND c = GetDlgItem(dialog, id);
      RECT r{};
      if (!c || !styleVisible(c) || !GetWindowRect(c, &r)) continue;
      any = true;
      top = std::min(top, r.top);
      bottom = std::max(bottom, r.bottom);
    }
    // A row whose controls are all hidden takes no height.
    if (!any) continue;
    for (int id : row) {
      HWND c = GetDlgItem(dialog, id);
      RECT r{};
      if (!c || !GetWindowRect(c, &r)) continue;
      // Each control keeps its offset from the row's top, so hidden members move with their row.
      MoveWindow(c, r.left, y + (r.top - top), r.right - r.left, r.bottom - r.top, TRUE);
    }
    y += bottom - top + kRowGap;
  }
  RECT d{};
  GetWindowRect(dialog, &d);
  MoveWindow(dialog, d.left, d.top, d.right - d.left, y + kRowGap, TRUE);
}

// A store certificate is referenced as kCertRefHashPrefix followed by its hash in hex.
std::string hashReference(const CertHash& hash) {
  return std::string(kCertRefHashPrefix) + toHex(hash.data(), hash.size());
}

}  // namespace

CredentialsDialog::CredentialsDialog(uint32_t eapType, DialogBuffers& buffers, bool wapiMode)
    : Dialog(kCredentialsTemplate), eap_(eapType), b_(buffers), wapi_(wapiMode) {}

// Each EAP type from PEAP-MSCHAP up to WAPI certificate, in the enum's order, has the CA rows.
bool CredentialsDialog::hasCaSection() const {
  return eap_ >= EAP_PEAP_MSCHAP && eap_ <= EAP_WAPI_CERT;
}
bool CredentialsDialog::usesPassword() const {
  return eap_ == EAP_LEAP || eap_ == EAP_FAST || eap_ == EAP_PEAP_MSCHAP || eap_ == EAP_PEAP_GTC ||
         eap_ == EAP_TTLS;
}
bool CredentialsDialog::usesUserCert() const {
  return eap_ == EAP_TLS || eap_ == EAP_PEAP_TLS || eap_ == EAP_WAPI_CERT;
}

BOOL CredentialsDialog::onInitDialog() {
  HWND d = hwnd();
  const bool fast = eap_ == EAP_FAST;
  const bool ca = hasCaSection();

  limitText(d, kEdit1, kUserChars);
  setQuietly(d, kEdit1, b_.userName, quiet_);
  setTextFromId(d, kUserLabel, kStrUser);

  showControl(d, kPasswordLabel, true, usesPassword() || usesUserCert());
  showControl(d, kEdit2, true, usesPassword() || usesUserCert());
  if (usesPassword()) {
    setTextFromId(d, kPasswordLabel, kStrPassword);
    limitText(d, kEdit2, kPasswordChars);
    setEcho(d, kEdit2, u'*');
    // The box shows the placeholder instead of the stored password.
    setQuietly(d, kEdit2, kPasswordPlaceholder, quiet_);
    password_.reset(true);
  } else if (usesUserCert()) {
    setTextFromId(d, kPasswordLabel, kStrUserCert);
    limitText(d, kEdit2, kUserCertChars);
    // Only WAPI mode lets the certificate be typed; otherwise the box is read-only and filled from
    // the chooser.
    SendDlgItemMessageW(d, kEdit2, EM_SETREADONLY, wapi_ ? FALSE : TRUE, 0);
    drawUserCert();
  }
  showControl(d, kUserCertBrowse, true, eap_ == EAP_TLS || eap_ == EAP_PEAP_TLS);

  showControl(d, kCaLabel, true, fast || ca);
  showControl(d, kCaEdit, true, fast || ca);
  limitText(d, kCaEdit, kFileNameChars);
  if (fast) {
    setTextFromId(d, kCaLabel, kStrPacFile);
    setQuietly(d, kCaEdit, b_.caFileName, quiet_);
  } else if (ca) {
    setTextFromId(d, kCaLabel, kStrCaCert);
  }
  setTextFromId(d, kValidateServer, kStrValidateServer);
  setTextFromId(d, kUseMsStore, kStrUseMsStore);
  showControl(d, kValidateServer, true, ca);
  showControl(d, kUseMsStore, true, ca && !wapi_);
  showControl(d, kCaBrowse, true, ca && !wapi_);
  if (ca) drawCaSection();

  showControl(d, kPacPasswordLabel, true, fast);
  showControl(d, kEdit3, true, fast);
  if (fast) {
    setTextFromId(d, kPacPasswordLabel, kStrPacPassword);
    limitText(d, kEdit3, kPasswordChars);
    setEcho(d, kEdit3, u'*');
    // The PAC box shows the placeholder only when a PAC password is stored, and pacPassword_.reset
    // is told whether one exists.
    setQuietly(d, kEdit3, b_.pacPassword.empty() ? u"" : kPasswordPlaceholder, quiet_);
    pacPassword_.reset(!b_.pacPassword.empty());
  }

  relabelDialog(d, kStrCredentialsCaption);
  // The certificate types need nothing typed; the others need a new password (or, in WAPI mode,
  // the certificate text) before OK. Outside WAPI mode nothing can be typed for type 8, so OK
  // must not wait for it.
  const bool okAtStart =
      eap_ == EAP_TLS || eap_ == EAP_PEAP_TLS || (eap_ == EAP_WAPI_CERT && !wapi_);
  EnableWindow(item(IDOK), okAtStart ? TRUE : FALSE);
  // Layout comes last, once every show and hide above has settled which rows are visible.
  stackRows(d);
  SetFocus(item(kEdit1));
  return FALSE;
}

void CredentialsDialog::drawUserCert() {
  std::u16string text;
  // An installed certificate shows its chosen name, or a stock text when no name was kept.
  // Otherwise only WAPI mode shows the typed text, and the box stays empty.
  if (b_.installedUserCert)
    text = b_.userCertName.empty() ? loadString(kStrInstalledUserText) : b_.userCertName;
  else if (wapi_)
    text = b_.userCertText;
  setQuietly(hwnd(), kEdit2, text, quiet_);
}

void CredentialsDialog::drawCaSection() {
  HWND d = hwnd();
  const bool validate = b_.validateServer;
  checkControl(d, kValidateServer, validate);
  // The store box and its browse button follow the validate box (browse also needs the store) and
  // never appear in WAPI mode.
  showControl(d, kUseMsStore, validate, !wapi_);
  checkControl(d, kUseMsStore, b_.useMsStore);
  showControl(d, kCaBrowse, validate && b_.useMsStore, !wapi_);
  showControl(d, kCaLabel, validate, true);
  std::u16string text;
  bool editable = false;
  if (validate) {
    // Order of precedence: full trusted store, then a specific store certificate, then the file
    // name.
    if (b_.fullTrustedStore) {
      text = loadString(kStrFullTrustedText);
    } else if (b_.useMsStore && b_.specificCaCert) {
      text = b_.caDisplayName.empty() ? loadString(kStrInstalledCaText) : b_.caDisplayName;
    } else {
      text = b_.caFileName;
      editable = !b_.useMsStore;  // typing into it counts only without the store
    }
  }
  showControl(d, kCaEdit, editable, true);
  setQuietly(d, kCaEdit, text, quiet_);
}

void CredentialsDialog::onCommand(int id, int code, HWND control) {
  HWND d = hwnd();
  if (code == EN_CHANGE) {
    // While quiet_ is set, edit changes are not copied into the buffers.
    if (quiet_) return;
    const std::u16string text = zep::ui::dlgItemText(d, id);
    if (id == kEdit1) {
      b_.userName = text;
    } else if (id == kCaEdit) {
      // With the store in use, the box shows a certificate name, so its text must not become the
      // file name; for EAP-FAST it is always the PAC file.
      if (eap_ == EAP_FAST || !b_.useMsStore) b_.caFileName = text;
    } else if (id == kEdit2) {
      if (usesPassword()) {
        b_.password = text;
        EnableWindow(item(IDOK), password_.typed(text) ? TRUE : FALSE);
      } else if (usesUserCert() && !b_.installedUserCert) {
        b_.userCertText = text;
        EnableWindow(item(IDOK), holdsStar(text) ? FALSE : TRUE);
      }
    } else if (id == kEdit3) {
      if (pacPassword_.typed(text)) b_.pacPassword = text;  // the placeholder keeps the stored one
    }
    return;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kValidateServer:
        b_.validateServer = IsDlgButtonChecked(d, kValidateServer) == BST_CHECKED;
        drawCaSection();
        return;
      case kUseMsStore:
        if (IsDlgButtonChecked(d, kUseMsStore) == BST_CHECKED) {
          b_.useMsStore = true;
          // Checking the store box without a specific certificate selects the full trusted store;
          // unchecking it clears all three store choices.
          if (!b_.specificCaCert) b_.fullTrustedStore = true;
        } else {
          b_.useMsStore = b_.fullTrustedStore = b_.specificCaCert = false;
        }
        drawCaSection();
        return;
      case kCaBrowse:
        // The chooser writes straight into the same buffers, so a redraw is all that is needed
        // after it closes, however it ended.
        CertChooserDialog(kChooseCaCert, b_).doModal(d);
        drawCaSection();
        return;
      case kUserCertBrowse:
        CertChooserDialog(kChooseUserCert, b_).doModal(d);
        drawUserCert();
        return;
      default:
        break;
    }
  }
  Dialog::onCommand(id, code, control);
}

void CredentialsDialog::onOK() {
  HWND d = hwnd();
  if (!IsWindowEnabled(item(IDOK))) return;  // Enter while OK waits for a new password
  // Validating the server with neither the store nor a file asks first; only Yes ends the dialog,
  // while No and Cancel keep it open.
  if (hasCaSection() && b_.validateServer && !b_.useMsStore && b_.caFileName.empty() &&
      messageBoxById(d, kStrNoCaCert, MB_YESNOCANCEL | MB_ICONWARNING) != IDYES)
    return;
  endDialog(IDOK);
}

void loadCredentialBuffers(DialogBuffers& b, const ConfigRecord& rec) {
  b.userName = widen(secretText(rec, secret::userName));
  b.password = widen(secretText(rec, secret::password));
  b.pacPassword = widen(secretText(rec, secret::pacPassword));

  // Kept to see whether the CA hash changes: the chooser's display name survives only while the
  // hash stays the same.
  const CertHash oldCa = b.caHash;
  b.caHash = {};
  b.caFileName.clear();
  b.validateServer = b.useMsStore = b.fullTrustedStore = b.specificCaCert = false;
  const auto* ca = reinterpret_cast<const char*>(SecretBytes(&rec, secret::caCert));
  // For EAP-FAST a non-empty CA field turns validation on, and ClassifyCertRef is not consulted.
  if (rec.EAPType == EAP_FAST) {
    b.caFileName = widen(secretText(rec, secret::caCert));  // the PAC file name
    b.validateServer = !b.caFileName.empty();
  } else {
    CertHash hash{};
    // Other types read the CA field through ClassifyCertRef, which picks among no reference, the
    // store, a hash written into hash, or a file name.
    switch (ClassifyCertRef(ca, hash.data())) {
      case CERTREF_NONE:
        break;
      case CERTREF_STORE:
        b.validateServer = b.useMsStore = b.fullTrustedStore = true;
        break;
      case CERTREF_HASH:
        b.validateServer = b.useMsStore = b.specificCaCert = true;
        b.caHash = hash;
        break;
      case CERTREF_FILE:
        b.validateServer = true;
        b.caFileName = widen(secretText(rec, secret::caCert));
        break;
    }
  }
  if (b.caHash != oldCa) b.caDisplayName.clear();

  const CertHash oldUser = b.userCertHash;
  const std::string user = secretText(rec, secret::userCert);
  b.userCertHash = {};
  b.userCertText.clear();
  // A user certificate field that starts with the hash prefix refers to an installed certificate;
  // anything else is kept as text.
  b.installedUserCert = user.rfind(kCertRefHashPrefix, 0) == 0;
  if (b.installedUserCert) {
    ClassifyCertRef(reinterpret_cast<const char*>(SecretBytes(&rec, secret::userCert)),
                    b.userCertHash.data());
  } else {
    b.userCertText = widen(user);
  }
  if (b.userCertHash != oldUser) b.userCertName.clear();
}

void storeCredentialBuffers(const DialogBuffers& b, ConfigRecord& rec) {
  setSecretText(rec, secret::userName, narrow(b.userName), kCredTextChars);
  // The password is written before the PAC password, so for EAP-FAST the PAC bytes overwrite the
  // shared tail last.
  setSecretText(rec, secret::password, narrow(b.password), kCredTextChars);
  // The PAC password lies over the tail of the password; only EAP-FAST has one.
  if (rec.EAPType == EAP_FAST)
    setSecretText(rec, secret::pacPassword, narrow(b.pacPassword), secret::pacPassword.width);

  std::string ca;
  // Same precedence as the dialog shows: the PAC file for EAP-FAST, empty without validation, then
  // the store, the hash, the file name.
  if (rec.EAPType == EAP_FAST)
    ca = narrow(b.caFileName);
  else if (!b.validateServer)
    ca.clear();
  else if (b.fullTrustedStore)
    ca = kCertRefStore;
  else if (b.specificCaCert)
    ca = hashReference(b.caHash);
  else
    ca = narrow(b.caFileName);
  // At most kCertRefSize - 1 characters, leaving room for the terminator.
  setSecretText(rec, secret::caCert, ca, kCertRefSize - 1);

  const std::string user =
      b.installedUserCert ? hashReference(b.userCertHash) : narrow(b.userCertText);
  setSecretText(rec, secret::userCert, user, kCertRefSize - 1);
}

bool editCredentials(HWND owner, ConfigRecord& edit, bool isActiveProfile) {
  // Types outside LEAP through WAPI certificate have no credentials to edit, so nothing is shown
  // and false is returned.
  if (edit.EAPType < EAP_LEAP || edit.EAPType > EAP_WAPI_CERT) return false;
  // The credential prompter writes into the stored active profile; its blocks are what the
  // dialog starts from. They reach the edit copy only with OK, so Cancel leaves it untouched.
  ConfigRecord source = edit;
  if (isActiveProfile) {
    int index = 0;
    char name[kConfigNameSize] = {};
    ConfigRecord stored{};
    // Only when an active profile exists and can be read; otherwise the edit copy's own blocks are
    // used.
    if (GetCurrentConfig(&index, name) == ZEPERR_SUCCESS && index != 0 &&
        GetConfig(name, &stored) == ZEPERR_SUCCESS) {
      std::memcpy(source.Save1, stored.Save1, sizeof source.Save1);
      std::memcpy(source.Save2, stored.Save2, sizeof source.Save2);
    }
  }
  DialogBuffers& b = sharedBuffers();
  loadCredentialBuffers(b, source);
  const KavApp* app = KavApp::current();
  CredentialsDialog dialog(edit.EAPType, b, app && app->wapiMode);
  if (dialog.doModal(owner) != IDOK) return false;
  // The source blocks are copied first and the buffers are written over them, so parts the dialog
  // does not touch keep what the source held.
  std::memcpy(edit.Save1, source.Save1, sizeof edit.Save1);
  std::memcpy(edit.Save2, source.Save2, sizeof edit.Save2);
  storeCredentialBuffers(b, edit);
  return true;
}

}  // namespace kav
