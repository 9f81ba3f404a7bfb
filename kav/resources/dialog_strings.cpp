// The strings of the key, credential, certificate, name, password and About dialogs.
#include "kav/dialog_ids.h"
#include "kav/resources/kav_resources.h"

namespace kav {

// Fills the string table entries of the dialogs. build() in kav_resources hands this function an
// empty part and merges it into the module, aborting when an id here is also defined by another
// part such as addStrings. The dialogs name these ids through setTextFromId and relabelDialog for
// their captions and labels, so the texts should stay alike with the English already in their
// templates.
void addDialogStrings(zep::ui::ResourceModule& m) {
  using namespace dlg;
  // The map is replaced whole, so this must run on a part with no strings of its own, as build()
  // passes. Multi-line texts break lines with \r\n, and kStrPskLabel states the same rule checkPsk
  // applies: 8-63 characters or 64 hex digits.
  m.strings = {
      {kStrIncorrectEntry, u"Incorrect Entry!"},
      {kStrCertNotFound, u"Selected certificate not found"},
      {kStrStoreOpenError, u"Error opening certificate store"},
      {kStrNoCaCert,
       u"''Validate to server'' selected, but no CA Cert. specified.\r\nContinue anyway?"},
      {kStrInvalidTxKey, u"Invalid Tx Key"},
      {kStrTxKeyLabel, u"Transmit Key:"},
      {kStrWepKeysLabel, u"Keys (10/26 hex digits or 5/13 characters):"},
      {kStrPskLabel, u"Passphrase (8-63 characters) or 64 hex digits:"},
      {kStrUser, u"User:"},
      {kStrPassword, u"Password:"},
      {kStrPacFile, u"PAC Filename:"},
      {kStrPacPassword, u"PAC Password:"},
      {kStrCaCert, u"CA cert:"},
      {kStrValidateServer, u"Validate server"},
      {kStrUseMsStore, u"Use MS store"},
      {kStrUserCert, u"User Cert:"},
      {kStrCredentialsCaption, u"Credentials"},
      {kStrProfileNameLabel, u"Profile Name:"},
      {kStrAdminPasswordLabel, u"Enter admin password:"},
      // The notice fits the 200-character lookup buffer whole.
      {kStrNoticeText,
       u"Vantor Client Utility\r\n\r\nSets up the Wi-Fi profiles, credentials and radio of this "
       u"device and shows its connection status.\r\n\r\nProtected by copyright: no copying "
       u"without Vantor's written permission."},
      {kStrVersion, u"Version "},
      {kStrCopyright, u"Copyright (C) Vantor. All rights reserved."},
      {kStrOk, u"OK"},
      {kStrCancel, u"Cancel"},
      {kStrProfileNameCaption, u"Profile Name"},
      {kStrWepKeysCaption, u"WEP Keys"},
      {kStrPskCaption, u"Pre-Shared Key"},
      {kStrAdminPasswordCaption, u"Admin Login"},
      {kStrAboutCaption, u"About"},
      {kStrCertChooserCaption, u"Certificates"},
      {kStrIssuedBy, u"Issued By"},
      {kStrIssuedTo, u"Issued To"},
      {kStrNoCertSelected, u"No cert. selected"},
      {kStrRootTab, u"Root"},
      {kStrMiddleTab, u"Middle"},
      {kStrUseFullTrustedStore, u"Use full trusted store"},
      {kStrSelect, u"Select"},
      {kStrFullTrustedText, u"[Full trusted store]"},
      {kStrInstalledCaText, u"[Installed cert]"},
      {kStrInstalledUserText, u"[Installed cert.]"},
      {kStrSdkVersion, u"SDK Version: "},
  };
}

}  // namespace kav
