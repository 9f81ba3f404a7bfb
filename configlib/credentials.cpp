// Credential and key accessors over the secret area of a profile.
#include "configlib/credentials.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr size_t kCaNameCopy = 33;  // a CA file name is stored in 33 bytes

bool isEapEncryption(uint32_t wepType) { return IsEapWepType(wepType); }

// Callers treat any non-zero result as a refusal. The EAP type is tested before the WEP type, so a
// record with both wrong reports ZEPERR_INVALID_EAP_TYPE.
int checkCredential(const ConfigRecord* rec, uint32_t eapType) {
  if (!rec) return ZEPERR_INVALID_CONFIG;
  if (rec->EAPType != eapType) return ZEPERR_INVALID_EAP_TYPE;
  if (!isEapEncryption(rec->WEPType)) return ZEPERR_INVALID_WEP_TYPE;
  return ZEPERR_SUCCESS;
}

// Copies a text of at most `width` bytes (stopping at its NUL) into a cleared field.
void putText(ConfigRecord* rec, SecretField field, const char* text, size_t width) {
  if (!text) return;
  // No NUL is added: any terminator comes from earlier clearing, so a text of `width` bytes or
  // more fills the field with none. A null text leaves the field as it was.
  std::memcpy(SecretBytes(rec, field), text, strnlen(text, width));
}

// Copies a text padded with NULs to `width` bytes (the PAC fields overlay the password).
void putPadded(ConfigRecord* rec, SecretField field, const char* text, size_t width) {
  if (!text) return;
  size_t n = strnlen(text, width);
  uint8_t* dst = SecretBytes(rec, field);
  std::memcpy(dst, text, n);
  // The padding makes the result independent of what was there before: "ab" with width 32 writes 2
  // bytes and 30 zeros, wiping any bytes left by an overlapping field.
  std::memset(dst + n, 0, width - n);
}

// "hash://" and 40 lower-case hexadecimal digits, then a NUL.
void putHashRef(uint8_t* field, const uint8_t* hash) {
  char text[kCertRefSize];
  int n = std::snprintf(text, sizeof text, "%s", kCertRefHashPrefix);
  for (size_t i = 0; i < kCertHashSize; ++i)
    n += std::snprintf(text + n, sizeof text - n, "%02x", hash[i]);
  // n + 1 bytes carry the terminating NUL with the text.
  std::memcpy(field, text, static_cast<size_t>(n) + 1);
}

// CERTREF_NONE and unknown kinds take the default branch and write nothing, as does CERTREF_HASH
// with a null value.
void putCa(ConfigRecord* rec, int caKind, const void* caValue) {
  uint8_t* field = SecretBytes(rec, secret::caCert);
  switch (caKind) {
    case CERTREF_FILE:
      // The whole reference field is zeroed so no tail of an earlier reference survives a shorter
      // name.
      std::memset(field, 0, kCertRefSize);
      if (caValue) {
        const char* name = static_cast<const char*>(caValue);
        // At most kCaNameCopy - 1 = 32 characters are copied: a 40-character name keeps its first
        // 32. Byte 32 is then forced to NUL even when the name is null.
        std::memcpy(field, name, strnlen(name, kCaNameCopy - 1));
      }
      field[kCaNameCopy - 1] = 0;
      break;
    case CERTREF_STORE:
      // sizeof copies the store reference together with its terminator.
      std::memcpy(field, kCertRefStore, sizeof kCertRefStore);
      break;
    case CERTREF_HASH:
      if (caValue) putHashRef(field, static_cast<const uint8_t*>(caValue));
      break;
    default:
      break;
  }
}

void getText(const ConfigRecord* rec, SecretField field, char* out, size_t width) {
  // Exactly `width` bytes are copied whatever they hold; the copy neither stops at a NUL nor adds
  // one, so the caller's buffer must hold `width` bytes.
  if (out) std::memcpy(out, SecretBytes(rec, field), width);
}

void getCa(const ConfigRecord* rec, int* caKind, void* caValue) {
  char field[kCertRefSize];
  std::memcpy(field, SecretBytes(rec, secret::caCert), kCertRefSize);
  uint8_t hash[kCertHashSize];
  // The field is copied to a local buffer before it is classified. The kind is reported even when
  // caValue is null.
  CertRefKind kind = ClassifyCertRef(field, hash);
  if (caKind) *caKind = kind;
  if (!caValue) return;
  auto* out = static_cast<uint8_t*>(caValue);
  switch (kind) {
    case CERTREF_FILE:
      // The caller's buffer holds kCaValueSize bytes: a name of 32 characters has no NUL there.
      std::memcpy(out, field, kCaValueSize);
      break;
    case CERTREF_HASH:
      std::memcpy(out, hash, kCertHashSize);
      break;
    default:
      // Only the first byte is written, giving an empty text for none and store references.
      out[0] = 0;
      break;
  }
}

void getUserCert(const ConfigRecord* rec, uint8_t* out) {
  if (!out) return;
  char field[kCertRefSize];
  std::memcpy(field, SecretBytes(rec, secret::userCert), kCertRefSize);
  // A field without the hash prefix leaves `out` untouched.
  if (std::strncmp(field, kCertRefHashPrefix, sizeof kCertRefHashPrefix - 1) != 0) return;
  // A "hash://" field is read as a hash whatever its digits (ClassifyCertRef zeroes bad ones).
  uint8_t hash[kCertHashSize];
  if (ClassifyCertRef(field, hash) == CERTREF_STORE) {
    // "hash://microsoft" in the user field: its letters are no hash.
    std::memset(hash, 0, sizeof hash);
  }
  std::memcpy(out, hash, kCertHashSize);
}

// Every set call clears both credential blocks, so values left by an earlier EAP type do not
// remain next to the new ones.
void clearCredentialBlocks(ConfigRecord* rec) {
  std::memset(rec->Save1, 0, sizeof rec->Save1);
  std::memset(rec->Save2, 0, sizeof rec->Save2);
}

// Accepts every integer from CERTREF_NONE to CERTREF_HASH inclusive.
bool validCaKind(int caKind) { return caKind >= CERTREF_NONE && caKind <= CERTREF_HASH; }

// Shared bodies of the credential calls.
int setPasswordCred(ConfigRecord* rec, uint32_t eap, const char* user, const char* password,
                    int caKind, const void* caValue) {
  if (int rc = checkCredential(rec, eap)) return rc;
  if (!validCaKind(caKind)) return ZEPERR_INVALID_PARAMETER;
  // Validation comes first, so a refused call returns before any byte of the record is written.
  clearCredentialBlocks(rec);
  putText(rec, secret::userName, user, kCredTextSize);
  putText(rec, secret::password, password, kCredTextSize);
  putCa(rec, caKind, caValue);
  return ZEPERR_SUCCESS;
}

int getPasswordCred(const ConfigRecord* rec, uint32_t eap, char* user, char* password, int* caKind,
                    void* caValue) {
  // Getters check only record, EAP type and WEP type; there is no CA-kind check, and each helper
  // skips a null output.
  if (int rc = checkCredential(rec, eap)) return rc;
  getText(rec, secret::userName, user, kCredTextSize);
  getText(rec, secret::password, password, kCredTextSize);
  getCa(rec, caKind, caValue);
  return ZEPERR_SUCCESS;
}

int setCertCred(ConfigRecord* rec, uint32_t eap, const char* user, const uint8_t* userCert,
                int caKind, const void* caValue) {
  if (int rc = checkCredential(rec, eap)) return rc;
  if (!validCaKind(caKind)) return ZEPERR_INVALID_PARAMETER;
  clearCredentialBlocks(rec);
  putText(rec, secret::userName, user, kCredTextSize);
  putCa(rec, caKind, caValue);
  // A null hash writes nothing to the user certificate field.
  if (userCert) putHashRef(SecretBytes(rec, secret::userCert), userCert);
  return ZEPERR_SUCCESS;
}

int getCertCred(const ConfigRecord* rec, uint32_t eap, char* user, uint8_t* userCert, int* caKind,
                void* caValue) {
  if (int rc = checkCredential(rec, eap)) return rc;
  getText(rec, secret::userName, user, kCredTextSize);
  getCa(rec, caKind, caValue);
  getUserCert(rec, userCert);
  return ZEPERR_SUCCESS;
}

int checkKeyTypes(const ConfigRecord* rec) {
  // Unlike checkCredential, the WEP type is tested before the EAP type and there is no null test;
  // every caller tests rec first.
  if (!IsStaticKeyWepType(rec->WEPType)) return ZEPERR_INVALID_WEP_TYPE;
  if (rec->EAPType != EAP_NONE) return ZEPERR_INVALID_EAP_TYPE;
  return ZEPERR_SUCCESS;
}

uint8_t* wepEntry(ConfigRecord* rec, int index) {
  // Index 1..4 maps to offset (index - 1) × kWepKeyEntrySize, so index 3 is two entries in. There
  // is no range check here: SetWEPKey and GetWEPKey check the index, and the multi-key calls loop
  // over 1..4.
  return SecretBytes(rec, secret::wepKeys) +
         secret::kWepKeyEntrySize * static_cast<size_t>(index - 1);
}
const uint8_t* wepEntry(const ConfigRecord* rec, int index) {
  return SecretBytes(rec, secret::wepKeys) +
         secret::kWepKeyEntrySize * static_cast<size_t>(index - 1);
}

// 5 bytes for kWepKey40, 13 for kWepKey104, 0 for anything else.
size_t keyBytes(int kind) { return kind == kWepKey40 ? 5 : kind == kWepKey104 ? 13 : 0; }

bool validKey(int kind, const uint8_t* key) {
  if (kind < kWepKeyNone || kind > kWepKey104) return false;
  // kWepKeyNone passes with or without a key; the other two kinds need a non-null key.
  return kind == kWepKeyNone || key != nullptr;
}

void putWepKey(uint8_t* entry, int kind, const uint8_t* key, bool transmit) {
  // Entry layout: byte 0 is the kind, byte 1 the transmit flag, bytes 2 and 3 stay zero, and the
  // key starts at byte 4. A none entry stays all zeros.
  std::memset(entry, 0, secret::kWepKeyEntrySize);
  if (kind == kWepKeyNone) return;
  entry[0] = static_cast<uint8_t>(kind);
  entry[1] = transmit ? 1 : 0;
  // Only keyBytes(kind) bytes are read from `key`.
  std::memcpy(entry + 4, key, keyBytes(kind));
}

// The entry's length code: its first four bytes as a little-endian word, transmit bit masked.
uint32_t lengthCode(const uint8_t* entry) { return zep::platform::loadLe32(entry) & ~0x100u; }

void getWepKey(const uint8_t* entry, int* kind, uint8_t* key) {
  uint32_t code = lengthCode(entry);
  // Example: a 104-bit transmit key is stored as bytes 02 01 00 00, the word 0x102, which masks to
  // 2. Any other code, including one with non-zero high bytes, reads as no key.
  int k = (code == 1 || code == 2) ? static_cast<int>(code) : kWepKeyNone;
  if (kind) *kind = k;
  if (!key) return;
  // For no key all kWepKeySize bytes are zeroed. A 40-bit key writes only 5 bytes, and the rest of
  // the caller's buffer keeps its old content.
  if (k == kWepKeyNone)
    std::memset(key, 0, kWepKeySize);
  else
    std::memcpy(key, entry + 4, keyBytes(k));
}

}  // namespace

int SetLeapCred(ConfigRecord* rec, const char* userName, const char* password) {
  // CERTREF_NONE makes putCa write nothing.
  return setPasswordCred(rec, EAP_LEAP, userName, password, CERTREF_NONE, nullptr);
}
int GetLeapCred(const ConfigRecord* rec, char* userName, char* password) {
  // Null caKind and caValue make getCa skip both outputs.
  return getPasswordCred(rec, EAP_LEAP, userName, password, nullptr, nullptr);
}

int SetEapFastCred(ConfigRecord* rec, const char* userName, const char* password,
                   const char* pacFile, const char* pacPassword) {
  if (int rc = setPasswordCred(rec, EAP_FAST, userName, password, CERTREF_NONE, nullptr)) return rc;
  // Written after setPasswordCred, whose password copy would otherwise land over the overlaid PAC
  // bytes. The PAC file name reuses the caCert field.
  putPadded(rec, secret::caCert, pacFile, kPacTextSize);
  putPadded(rec, secret::pacPassword, pacPassword, kPacTextSize);
  return ZEPERR_SUCCESS;
}
int GetEapFastCred(const ConfigRecord* rec, char* userName, char* password, char* pacFile,
                   char* pacPassword) {
  if (int rc = getPasswordCred(rec, EAP_FAST, userName, password, nullptr, nullptr)) return rc;
  // The caCert field is read raw as the PAC file name, not through getCa.
  getText(rec, secret::caCert, pacFile, kPacTextSize);
  getText(rec, secret::pacPassword, pacPassword, kPacTextSize);
  return ZEPERR_SUCCESS;
}

int SetMsPeapCred(ConfigRecord* rec, const char* userName, const char* password, int caKind,
                  const void* caValue) {
  return setPasswordCred(rec, EAP_PEAP_MSCHAP, userName, password, caKind, caValue);
}
int GetMsPeapCred(const ConfigRecord* rec, char* userName, char* password, int* caKind,
                  void* caValue) {
  return getPasswordCred(rec, EAP_PEAP_MSCHAP, userName, password, caKind, caValue);
}

int SetPeapGtcCred(ConfigRecord* rec, const char* userName, const char* password, int caKind,
                   const void* caValue) {
  return setPasswordCred(rec, EAP_PEAP_GTC, userName, password, caKind, caValue);
}
int GetPeapGtcCred(const ConfigRecord* rec, char* userName, char* password, int* caKind,
                   void* caValue) {
  return getPasswordCred(rec, EAP_PEAP_GTC, userName, password, caKind, caValue);
}

int SetEapTtlsCred(ConfigRecord* rec, const char* userName, const char* password, int caKind,
                   const void* caValue) {
  return setPasswordCred(rec, EAP_TTLS, userName, password, caKind, caValue);
}
int GetEapTtlsCred(const ConfigRecord* rec, char* userName, char* password, int* caKind,
                   void* caValue) {
  return getPasswordCred(rec, EAP_TTLS, userName, password, caKind, caValue);
}

int SetEapTlsCred(ConfigRecord* rec, const char* userName, const uint8_t* userCertHash, int caKind,
                  const void* caValue) {
  return setCertCred(rec, EAP_TLS, userName, userCertHash, caKind, caValue);
}
int GetEapTlsCred(const ConfigRecord* rec, char* userName, uint8_t* userCertHash, int* caKind,
                  void* caValue) {
  return getCertCred(rec, EAP_TLS, userName, userCertHash, caKind, caValue);
}

int SetPeapTlsCred(ConfigRecord* rec, const char* userName, const uint8_t* userCertHash, int caKind,
                   const void* caValue) {
  return setCertCred(rec, EAP_PEAP_TLS, userName, userCertHash, caKind, caValue);
}
int GetPeapTlsCred(const ConfigRecord* rec, char* userName, uint8_t* userCertHash, int* caKind,
                   void* caValue) {
  return getCertCred(rec, EAP_PEAP_TLS, userName, userCertHash, caKind, caValue);
}

int SetWapiCertCred(ConfigRecord* rec, const char* userName, const uint8_t* userCertHash,
                    int caKind, const void* caValue) {
  if (caKind == CERTREF_FILE) return ZEPERR_INVALID_PARAMETER;  // WAPI takes store or hash only
  return setCertCred(rec, EAP_WAPI_CERT, userName, userCertHash, caKind, caValue);
}
int GetWapiCertCred(const ConfigRecord* rec, char* userName, uint8_t* userCertHash, int* caKind,
                    void* caValue) {
  return getCertCred(rec, EAP_WAPI_CERT, userName, userCertHash, caKind, caValue);
}

namespace {
int checkPskTypes(const ConfigRecord* rec) {
  if (!rec) return ZEPERR_INVALID_CONFIG;
  // Here the record is tested for null, then the WEP type before the EAP type.
  if (!IsPskWepType(rec->WEPType)) return ZEPERR_INVALID_WEP_TYPE;
  if (rec->EAPType != EAP_NONE) return ZEPERR_INVALID_EAP_TYPE;
  return ZEPERR_SUCCESS;
}
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

int SetPSK(ConfigRecord* rec, const char* psk) {
  if (int rc = checkPskTypes(rec)) return rc;
  if (psk) {
    // strnlen stops at 65, so any text of 65 or more characters counts as too long. Examples: 7
    // characters are refused; 63 characters of any kind pass; 64 pass only when all are
    // hexadecimal digits.
    size_t n = strnlen(psk, 65);
    if (n < 8 || n > 64) return ZEPERR_INVALID_PARAMETER;
    if (n == 64)
      for (size_t i = 0; i < n; ++i)
        if (!isHex(psk[i])) return ZEPERR_INVALID_PARAMETER;
    std::memset(rec->Save3, 0, sizeof rec->Save3);
    // n ≤ 64 bytes are copied without a terminator after Save3 is cleared; no clearing happens for
    // a refused text.
    std::memcpy(SecretBytes(rec, secret::psk), psk, n);
    return ZEPERR_SUCCESS;
  }
  std::memset(rec->Save3, 0, sizeof rec->Save3);
  return ZEPERR_SUCCESS;
}

int GetPSK(const ConfigRecord* rec, char* psk) {
  if (int rc = checkPskTypes(rec)) return rc;
  // The whole 65-byte field is copied, whatever the stored text's length.
  getText(rec, secret::psk, psk, kCredTextSize);
  return ZEPERR_SUCCESS;
}

int SetWEPKey(ConfigRecord* rec, int index, int kind, const uint8_t* key, bool transmit) {
  if (!rec) return ZEPERR_INVALID_CONFIG;
  // The index and key are checked before the record's types, so a bad index reports
  // ZEPERR_INVALID_PARAMETER even on a record of the wrong type.
  if (index < 1 || index > 4) return ZEPERR_INVALID_PARAMETER;
  if (!validKey(kind, key)) return ZEPERR_INVALID_PARAMETER;
  if (int rc = checkKeyTypes(rec)) return rc;
  putWepKey(wepEntry(rec, index), kind, key, transmit);
  // Both words are cleared only after the entry is written.
  SetSecretWord(rec, secret::save4Flag, 0);
  SetSecretWord(rec, secret::save4Mark, 0);
  return ZEPERR_SUCCESS;
}

int GetWEPKey(const ConfigRecord* rec, int index, int* kind, uint8_t* key) {
  if (!rec) return ZEPERR_INVALID_CONFIG;
  if (index < 1 || index > 4) return ZEPERR_INVALID_PARAMETER;
  if (int rc = checkKeyTypes(rec)) return rc;
  getWepKey(wepEntry(rec, index), kind, key);
  return ZEPERR_SUCCESS;
}

int SetMultipleWEPKeys(ConfigRecord* rec, uint32_t transmitIndex, const int kinds[4],
                       const uint8_t* const keys[4]) {
  if (!rec) return ZEPERR_INVALID_CONFIG;
  if (int rc = checkKeyTypes(rec)) return rc;
  // The record types are checked before the parameters here, the reverse of SetWEPKey.
  if (transmitIndex > 4 || !kinds) return ZEPERR_INVALID_PARAMETER;
  for (int i = 0; i < 4; ++i)
    if (!validKey(kinds[i], keys ? keys[i] : nullptr)) return ZEPERR_INVALID_PARAMETER;
  // Every kind is validated before Save4 is cleared, so a refusal changes nothing.
  std::memset(rec->Save4, 0, sizeof rec->Save4);
  for (int i = 1; i <= 4; ++i) {
    int kind = kinds[i - 1];
    // Skipped entries stay zero from the clearing. A transmit index naming such an entry gives no
    // entry the flag.
    if (kind == kWepKeyNone) continue;
    putWepKey(wepEntry(rec, i), kind, keys[i - 1], transmitIndex == static_cast<uint32_t>(i));
  }
  return ZEPERR_SUCCESS;
}

int GetMultipleWEPKeys(const ConfigRecord* rec, uint32_t* transmitIndex, int kinds[4],
                       uint8_t keys[4][13]) {
  if (!rec) return ZEPERR_INVALID_CONFIG;
  if (int rc = checkKeyTypes(rec)) return rc;
  uint32_t transmit = 0;
  for (int i = 1; i <= 4; ++i) {
    const uint8_t* entry = wepEntry(rec, i);
    getWepKey(entry, kinds ? &kinds[i - 1] : nullptr, keys ? keys[i - 1] : nullptr);
    // A later entry overrides an earlier one: with flags on entries 2 and 4 the result is 4. Any
    // non-zero length code counts here, not only codes 1 and 2.
    if ((entry[1] & 1) && lengthCode(entry) != 0) transmit = static_cast<uint32_t>(i);
  }
  if (transmitIndex) *transmitIndex = transmit;
  return ZEPERR_SUCCESS;
}
