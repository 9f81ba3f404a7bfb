// The strings of the key, credential, certificate, name, password and About dialogs.
#include "kav/dialog_ids.h"
#include "kav/resources/kav_resources.h"

namespace kav {

void addDialogStrings(zep::ui::ResourceModule& m) {
  using namespace dlg;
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
      {kStrNoticeText,
       u"Vantor Client Utility\r\n\r\nSets up the Wi-Fi profiles, security credentials and "
       u"radio settings of this device and shows its connection status and diagnostics.\r\n\r\n"
       u"This program is protected by copyright law and international treaties. Copying or "
       u"passing it on, in whole or in part, without the written permission of Vantor is "
       u"not allowed."},
      {kStrVersion, u"Version "},
      {kStrCopyright, u"Copyright (C) Vantor. All rights reserved."},
  };
}

}  // namespace kav
