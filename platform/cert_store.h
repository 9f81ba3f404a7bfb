// The certificate stores of the device: the system stores "MY", "Root" and "CA" of the current
// user, each the folder certs/<name> of the device folder holding PEM or DER files. Stores are
// read-only here: the device's stores are provisioned by putting files into those folders.
//
// A store is a snapshot taken when it is opened. Certificate contexts are counted references:
// each one a call hands out is released with CertFreeCertificateContext (the enumeration and find
// calls release the `previous` context they are given), and a context stays usable after its
// store was closed. All calls are thread-safe. Failing calls set the last error.
#pragma once

#include "platform/win_types.h"

using HCERTSTORE = void*;
using HCRYPTPROV = uintptr_t;
using LPCSTR = const char*;

// One certificate as callers see it. pbCertEncoded is its DER encoding.
struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  const BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  void* pCertInfo;  // not decoded on this platform: always null
  HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

// Bytes given to the find call (a hash).
struct CRYPT_HASH_BLOB {
  DWORD cbData;
  BYTE* pbData;
};

inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

// Store providers of CertOpenStore (only the system store of a name is offered).
inline LPCSTR const CERT_STORE_PROV_SYSTEM_W = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(10));

// Flags of CertOpenStore.
inline constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x00004000;
inline constexpr DWORD CERT_STORE_READONLY_FLAG = 0x00008000;
inline constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x00010000;
inline constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000;

// Name kinds and flags of CertGetNameStringW.
inline constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr DWORD CERT_NAME_FRIENDLY_DISPLAY_TYPE = 5;
inline constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

// Properties.
inline constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;
inline constexpr DWORD CERT_HASH_PROP_ID = CERT_SHA1_HASH_PROP_ID;
inline constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;

// Find kinds of CertFindCertificateInStore.
inline constexpr DWORD CERT_FIND_ANY = 0;
inline constexpr DWORD CERT_FIND_SHA1_HASH = 0x00010000;
inline constexpr DWORD CERT_FIND_HASH = CERT_FIND_SHA1_HASH;

// Last-error values of the certificate calls.
inline constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004u;
inline constexpr DWORD E_INVALIDARG = 0x80070057u;

inline constexpr DWORD kCertSha1Size = 20;

// Opens a system store by name (`para`: a NUL-terminated wide name such as u"MY", compared
// without regard to case). `provider` must be CERT_STORE_PROV_SYSTEM_W and `flags` may hold
// the location (current user or local machine, which share the device's stores), READONLY and
// OPEN_EXISTING; the store is always opened read-only and never created. Null with
// ERROR_FILE_NOT_FOUND when the store's folder does not exist, ERROR_INVALID_PARAMETER for a
// null or empty name, a name that is not a plain folder name, or unknown flags,
// ERROR_NOT_SUPPORTED for another provider. Files that are not certificates are skipped; a file
// may hold several PEM certificates. Certificates are listed by file name, then order in file.
HCERTSTORE CertOpenStore(LPCSTR provider, DWORD encodingType, HCRYPTPROV cryptProv, DWORD flags,
                         const void* para);

// CertOpenStore of the current user's system store `name`, read-only and existing only; the same
// failures.
HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV cryptProv, LPCWSTR name);

// Closes a store handle; contexts still held stay usable. FALSE with ERROR_INVALID_HANDLE for a
// null, closed or unknown handle.
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

// The certificate after `previous` (null: the first), as a new context; `previous` is released
// (even when the call fails). Null with CRYPT_E_NOT_FOUND past the last certificate,
// ERROR_INVALID_HANDLE for a bad store, E_INVALIDARG when `previous` is not a live context of
// this store.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);

// The next certificate after `previous` (null: from the first) that matches: CERT_FIND_ANY any,
// CERT_FIND_SHA1_HASH the SHA-1 hash of its DER encoding given as a CRYPT_HASH_BLOB* in `para`
// (a blob of another size matches nothing). `previous` is released. Null with CRYPT_E_NOT_FOUND
// when none matches, ERROR_INVALID_HANDLE for a bad store, E_INVALIDARG for a null blob, an
// unknown find kind or a `previous` that is not a live context of this store.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encodingType, DWORD findFlags,
                                          DWORD findType, const void* para,
                                          PCCERT_CONTEXT previous);

// Another reference to a live context (the same pointer); null for a context that is not live.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);

// Releases one reference. TRUE also for null (nothing to do); FALSE with E_INVALIDARG for a
// pointer that is not a live context.
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);

// A display name of the subject, or of the issuer with CERT_NAME_ISSUER_FLAG:
// CERT_NAME_SIMPLE_DISPLAY_TYPE takes the first of common name, organisational unit,
// organisation and e-mail address of the name; CERT_NAME_FRIENDLY_DISPLAY_TYPE takes the
// certificate's friendly name (the alias of a trusted PEM certificate) for the subject when it
// has one, else the simple display name. Returns the characters with the terminator: with a null
// `name` or `cchName` 0, the size needed; else the name cut to cchName - 1 characters and
// terminated. A certificate without such a name, another type or a dead context gives 1 and an
// empty text.
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, void* typePara,
                         LPWSTR name, DWORD cchName);

// A property: CERT_SHA1_HASH_PROP_ID (alias CERT_HASH_PROP_ID) gives the 20-byte SHA-1 hash of the
// DER encoding; CERT_FRIENDLY_NAME_PROP_ID the friendly name as a terminated wide text, when the
// certificate has one. With `data` null, *cbData is set to the size and TRUE returned; a smaller
// *cbData gives ERROR_MORE_DATA (with the size needed in *cbData). FALSE with CRYPT_E_NOT_FOUND
// for a property the certificate lacks, E_INVALIDARG for a dead context or null cbData.
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data,
                                       DWORD* cbData);
