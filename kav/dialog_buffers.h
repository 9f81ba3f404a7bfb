// The working buffers the small dialogs share: filled from the edited profile before a dialog
// opens, read back after OK. One set per process, owned by the application object; the helpers
// below read and write the secret-area texts they come from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "configlib/config_records.h"

namespace kav {

using CertHash = std::array<uint8_t, 20>;

struct DialogBuffers {
  std::u16string userName;     // 64 characters
  std::u16string password;     // 32 typed; a longer stored one is kept whole
  std::u16string pacPassword;  // 32
  std::u16string caFileName;   // 32 typed (the PAC file name for EAP-FAST)
  CertHash caHash{};
  std::u16string caDisplayName;  // 32; the one last chosen in this run, for caHash
  CertHash userCertHash{};
  std::u16string userCertName;            // 32; as caDisplayName, for userCertHash
  std::u16string userCertText;            // a user certificate given as text (47 characters stored)
  std::u16string psk;                     // 64
  std::array<std::u16string, 4> wepKeys;  // 10 or 26 hex digits, or as typed (26 characters)
  std::array<bool, 4> wepTypedAsText{};   // the key was typed as 5 or 13 characters
  std::array<bool, 4> wepChanged{};       // typed in the dialog (a placeholder keeps the key)
  std::array<std::u16string, 4> wepEntered;  // exactly as typed, shown again after a refusal
  int transmitKey = 1;                       // 1..4
  std::string profileName;                   // 32, narrowed
  std::string adminEntry;                    // 32, narrowed

  // Credential flags, derived from the stored references each time the Credentials dialog opens.
  bool validateServer = false;
  bool useMsStore = false;
  bool fullTrustedStore = false;
  bool specificCaCert = false;
  bool installedUserCert = false;
};

// The process's buffers: the application object's while one exists, else one set of this
// process (a dialog run on its own, as in tools and tests). Never null.
DialogBuffers& sharedBuffers();

// The text of a secret-area field: its bytes up to the first NUL, at most the field's width (a
// field without terminator gives all its bytes).
std::string secretText(const ConfigRecord& rec, SecretField field);

// Writes `text` into a secret-area field: the first `maxChars` bytes of it (at most the field's
// width), then zeros to the end of the field. maxChars below the width leaves a terminator.
void setSecretText(ConfigRecord& rec, SecretField field, std::string_view text, size_t maxChars);

// Lower-case hexadecimal digits of `bytes` ("%02x" each).
std::string toHex(const uint8_t* bytes, size_t count);

// True when every character of `text` is a hexadecimal digit (0-9, a-f, A-F); true for "".
bool allHexDigits(std::u16string_view text);

// True when `hash` is all zeros (no certificate chosen).
bool isZeroHash(const CertHash& hash);

}  // namespace kav
