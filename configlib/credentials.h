// Credential and key accessors: set and read the user name, password, PAC file and password,
// certificate references, pre-shared key and WEP keys inside a profile's secret area. They work
// on the caller's record in memory; nothing is stored until the record is written to the store.
// Every refusal leaves the record unchanged: all checks run before the first field is touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "configlib/config_records.h"

// Sizes of the caller's buffers.
inline constexpr size_t kCredTextSize = 65;  // user name, password, PSK (not always terminated)
inline constexpr size_t kPacTextSize = 32;   // PAC file name, PAC password
inline constexpr size_t kCaValueSize = 32;   // CA value out: file name (32 bytes) or hash
inline constexpr size_t kCertHashSize = 20;
inline constexpr size_t kWepKeySize = 13;  // key out: 5 or 13 bytes used

// WEP key kinds.
inline constexpr int kWepKeyNone = 0;
inline constexpr int kWepKey40 = 1;   // 5 bytes
inline constexpr int kWepKey104 = 2;  // 13 bytes

// Credential calls, one pair per EAP type. Common checks in order: null record →
// ZEPERR_INVALID_CONFIG; EAPType not the call's → ZEPERR_INVALID_EAP_TYPE; WEPType not one of
// 2, 4, 6, 7, 9, 10, 12, 14, 16 → ZEPERR_INVALID_WEP_TYPE. Then a CA kind outside 0..3 →
// ZEPERR_INVALID_PARAMETER (SetWapiCertCred refuses kind 1 before all checks).
//
// Set calls clear Save1 and Save2, then copy what is given: user name and password up to 65
// bytes (a longer text fills the field without terminator), PAC file name and PAC password up
// to 32 bytes (the PAC password overlays the password from its 35th byte), the CA reference
// (caKind 0 none; 1 file name, at most 32 characters of the NUL-terminated text `caValue`; 2 the
// platform store; 3 the 20-byte hash `caValue`) and the user certificate hash (20 bytes). A null
// input leaves its field cleared.
//
// Get calls copy user name and password (65 bytes each), PAC fields (32 bytes each), the CA kind
// and value (kind 1: the first 32 bytes of the name field, so a name of 32 characters has no
// NUL within the kCaValueSize bytes; kind 3: 20 bytes; kinds 0 and 2: an empty text) and the user
// certificate hash (only when the stored reference is a hash; otherwise the buffer is left as it
// was). A null output is skipped.
int SetLeapCred(ConfigRecord* rec, const char* userName, const char* password);
int GetLeapCred(const ConfigRecord* rec, char* userName, char* password);
int SetEapFastCred(ConfigRecord* rec, const char* userName, const char* password,
                   const char* pacFile, const char* pacPassword);
int GetEapFastCred(const ConfigRecord* rec, char* userName, char* password, char* pacFile,
                   char* pacPassword);
int SetMsPeapCred(ConfigRecord* rec, const char* userName, const char* password, int caKind,
                  const void* caValue);
int GetMsPeapCred(const ConfigRecord* rec, char* userName, char* password, int* caKind,
                  void* caValue);
int SetPeapGtcCred(ConfigRecord* rec, const char* userName, const char* password, int caKind,
                   const void* caValue);
int GetPeapGtcCred(const ConfigRecord* rec, char* userName, char* password, int* caKind,
                   void* caValue);
int SetEapTlsCred(ConfigRecord* rec, const char* userName, const uint8_t* userCertHash, int caKind,
                  const void* caValue);
int GetEapTlsCred(const ConfigRecord* rec, char* userName, uint8_t* userCertHash, int* caKind,
                  void* caValue);
int SetEapTtlsCred(ConfigRecord* rec, const char* userName, const char* password, int caKind,
                   const void* caValue);
int GetEapTtlsCred(const ConfigRecord* rec, char* userName, char* password, int* caKind,
                   void* caValue);
int SetPeapTlsCred(ConfigRecord* rec, const char* userName, const uint8_t* userCertHash, int caKind,
                   const void* caValue);
int GetPeapTlsCred(const ConfigRecord* rec, char* userName, uint8_t* userCertHash, int* caKind,
                   void* caValue);
int SetWapiCertCred(ConfigRecord* rec, const char* userName, const uint8_t* userCertHash,
                    int caKind, const void* caValue);
int GetWapiCertCred(const ConfigRecord* rec, char* userName, uint8_t* userCertHash, int* caKind,
                    void* caValue);

// Pre-shared key. Checks in order: null record → ZEPERR_INVALID_CONFIG; WEPType not 3, 5, 11
// or 13 → ZEPERR_INVALID_WEP_TYPE; EAPType not 0 → ZEPERR_INVALID_EAP_TYPE; SetPSK: a text of
// other than 8..64 characters, or of 64 characters that are not all hexadecimal digits →
// ZEPERR_INVALID_PARAMETER. SetPSK clears Save3 and stores the text (null: only clears);
// GetPSK copies the 65-byte field (null output skipped).
int SetPSK(ConfigRecord* rec, const char* psk);
int GetPSK(const ConfigRecord* rec, char* psk);

// One WEP key, index 1..4. Checks in order: null record → ZEPERR_INVALID_CONFIG; index outside
// 1..4 → ZEPERR_INVALID_PARAMETER; (set) a kind outside 0..2, or kind 1 or 2 without key →
// ZEPERR_INVALID_PARAMETER; WEPType not 1 or 8 → ZEPERR_INVALID_WEP_TYPE; EAPType not 0 →
// ZEPERR_INVALID_EAP_TYPE. SetWEPKey rewrites the entry (transmit byte 1 when `transmit`) and
// clears save4Flag and save4Mark; other entries keep their transmit flags. GetWEPKey gives the
// kind and 5 or 13 key bytes (kind 0: the kWepKeySize bytes are zeroed); null outputs skipped.
int SetWEPKey(ConfigRecord* rec, int index, int kind, const uint8_t* key, bool transmit);
int GetWEPKey(const ConfigRecord* rec, int index, int* kind, uint8_t* key);

// All four WEP keys. Checks in order: null record → ZEPERR_INVALID_CONFIG; WEPType not 1 or 8 →
// ZEPERR_INVALID_WEP_TYPE; EAPType not 0 → ZEPERR_INVALID_EAP_TYPE; (set) transmit index above
// 4, null kinds, a kind outside 0..2 or kind 1 or 2 without key → ZEPERR_INVALID_PARAMETER.
// SetMultipleWEPKeys clears Save4 and stores the keys; entry i gets the transmit byte when it
// holds a key and i is the transmit index (0: none). GetMultipleWEPKeys gives the kinds, keys
// and the 1-based position of the last entry marked as transmit key that holds a length code
// (0 when none); null outputs skipped.
int SetMultipleWEPKeys(ConfigRecord* rec, uint32_t transmitIndex, const int kinds[4],
                       const uint8_t* const keys[4]);
int GetMultipleWEPKeys(const ConfigRecord* rec, uint32_t* transmitIndex, int kinds[4],
                       uint8_t keys[4][13]);
