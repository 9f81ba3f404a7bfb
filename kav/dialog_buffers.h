// The working buffers the small dialogs share: filled from the edited profile before a dialog
// opens, read back after OK. One set per process, owned by the application object.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kav {

struct DialogBuffers {
  std::u16string userName;        // 64 characters
  std::u16string password;        // 32
  std::u16string pacPassword;     // 32
  std::u16string caFileName;      // 32
  std::array<uint8_t, 20> caHash{};
  std::u16string caDisplayName;   // 33; the one last chosen in this run
  std::array<uint8_t, 20> userCertHash{};
  std::u16string userCertName;    // 33
  std::u16string userCertText;    // 64
  std::u16string psk;             // 64
  std::array<std::u16string, 4> wepKeys;  // 26 each
  std::array<bool, 4> wepTypedAsText{};
  int transmitKey = 1;            // 1..4
  std::array<bool, 4> wepChanged{};
  std::u16string profileName;     // 32
  std::string adminEntry;         // 32, narrowed

  // Credential flags, derived from the stored references each time the Credentials dialog opens.
  bool validateServer = false;
  bool useMsStore = false;
  bool fullTrustedStore = false;
  bool specificCaCert = false;
  bool installedUserCert = false;
};

}  // namespace kav
