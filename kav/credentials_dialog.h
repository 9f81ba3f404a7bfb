// The Credentials dialog (template 148) of a profile with EAPType 1 to 8, and the Profile page's
// half: the load rules that fill the buffers from the profile and the rules that store them back.
#pragma once

#include <cstdint>

#include "configlib/config_records.h"
#include "kav/dialog_buffers.h"
#include "kav/dialog_support.h"
#include "platform/ui/dialog.h"

namespace kav {

class CredentialsDialog : public zep::ui::Dialog {
 public:
  // Edits the credential buffers for EAP type `eapType` (its fields and which start OK enabled
  // follow the type; in WAPI mode the user-certificate text is typed and the MS store controls
  // are hidden). OK asks before going on when the server is to be validated without any CA
  // certificate; Cancel leaves the profile as it was (the buffers may differ).
  CredentialsDialog(uint32_t eapType, DialogBuffers& buffers, bool wapiMode);

 protected:
  BOOL onInitDialog() override;
  void onCommand(int id, int code, HWND control) override;
  void onOK() override;

 private:
  bool hasCaSection() const;
  bool usesPassword() const;
  bool usesUserCert() const;
  void drawCaSection();
  void drawUserCert();

  uint32_t eap_;
  DialogBuffers& b_;
  bool wapi_;
  bool quiet_ = false;
  PlaceholderGuard password_;     // the password field (kEdit2)
  PlaceholderGuard pacPassword_;  // the PAC password field (kEdit3)
};

// Load rules: fills the buffers from the profile: user name, password, PAC password, the CA
// reference (empty: not validating; "hash://microsoft": MS store, full trusted store; another
// "hash://": MS store and that certificate's hash; any other text: the CA file name) and the user
// certificate (a "hash://" reference: installed certificate and its hash; else its text). For
// EAP-FAST the CA field is the PAC file name as stored. A chosen display name is kept only while
// its hash stays the same.
void loadCredentialBuffers(DialogBuffers& b, const ConfigRecord& rec);

// Storing rules: user name, password (the PAC password too for EAP-FAST), the CA reference
// (validation off: empty; full trusted store: "hash://microsoft"; a specific certificate:
// "hash://" and 40 hex digits; else the CA file name; EAP-FAST: the PAC file name) and the user
// certificate (installed: its "hash://" reference, else the text). Texts are cut to fit their
// fields with a terminator, except user name and password, which may fill all 65 bytes.
void storeCredentialBuffers(const DialogBuffers& b, ConfigRecord& rec);

// The Profile page's "Credentials" for the edit copy. For the active profile the dialog starts
// from Save1 and Save2 of the stored profile (the active one by GetCurrentConfig; what the
// credential prompter may have written since), which replace those of `edit` with OK. The buffers
// are loaded, the dialog runs, and after OK they are stored: true (the page becomes dirty).
// False, with `edit` untouched, after Cancel or for an EAP type outside 1..8.
bool editCredentials(HWND owner, ConfigRecord& edit, bool isActiveProfile);

}  // namespace kav
