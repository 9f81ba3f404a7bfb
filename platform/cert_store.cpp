/*
 * Provides the CryptoAPI certificate-store calls over folders of certificate files under the
 * device directory's "certs" folder. Opening a store reads every regular file in it, parses each
 * PEM or DER certificate with OpenSSL, hashes its DER bytes with SHA-1 and registers the result
 * under a new handle. Certificates are handed out as addresses of contexts with a reference count
 * in one shared table. Each live context shares ownership of its store, so a store closed while
 * contexts remain stays in memory until the last one is freed. Every table access happens under
 * the table's single mutex.
 */
#include "platform/cert_store.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// Files larger than this are not certificates worth reading.
constexpr uintmax_t kMaxCertFileSize = 1 << 20;

// Lets unique_ptr release a certificate with X509_free.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// One certificate of an opened store. The context is handed out by address.
struct CertEntry {
  // pbCertEncoded points into der, so der must not be resized after makeEntry fills it in.
  CERT_CONTEXT context{};
  std::vector<uint8_t> der;
  std::unique_ptr<X509, X509Free> x509;
  // SHA-1 of der, matched by CERT_FIND_SHA1_HASH and returned as CERT_SHA1_HASH_PROP_ID.
  std::array<uint8_t, kCertSha1Size> sha1{};
  std::u16string friendlyName;  // empty: none
};

struct StoreData {
  HCERTSTORE handle = nullptr;
  // Each entry is held through unique_ptr so its context keeps a fixed address, which the contexts
  // map uses as its key.
  std::vector<std::unique_ptr<CertEntry>> certs;
};

// A handed-out context: its store (kept alive while references remain) and the count.
struct LiveContext {
  // Shared ownership keeps the store's entries alive after CertCloseStore has dropped it from the
  // stores map.
  std::shared_ptr<StoreData> store;
  CertEntry* entry = nullptr;
  int refs = 0;
};

struct Table {
  std::mutex mutex;
  // Each open takes this value and adds 4, so handles are never taken from a closed store.
  uintptr_t nextHandle = 0x5000;
  std::map<HCERTSTORE, std::shared_ptr<StoreData>> stores;
  std::map<PCCERT_CONTEXT, LiveContext> contexts;
};

Table& table() {
  static Table t;
  return t;
}

// Empty when OpenSSL cannot produce UTF-8. The OpenSSL buffer is freed after conversion.
std::u16string fromUtf8Asn1(const ASN1_STRING* s) {
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, s);
  if (n < 0 || !utf8) return {};
  std::u16string out = zep::platform::toUtf16(std::string_view(reinterpret_cast<char*>(utf8), n));
  OPENSSL_free(utf8);
  return out;
}

// The first entry of `nid` in `name`, empty when there is none.
std::u16string nameEntry(const X509_NAME* name, int nid) {
  if (!name) return {};
  const int at = X509_NAME_get_index_by_NID(name, nid, -1);
  if (at < 0) return {};
  const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, at);
  return e ? fromUtf8Asn1(X509_NAME_ENTRY_get_data(e)) : std::u16string();
}

// Takes the first non-empty entry among common name, organizational unit, organization and email,
// in that order. For example, a subject with no common name but an organization gives the
// organization.
std::u16string simpleDisplayName(const X509_NAME* name) {
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    std::u16string v = nameEntry(name, nid);
    if (!v.empty()) return v;
  }
  return {};
}

// Takes ownership of raw at once, so each early return frees it. The first i2d_X509 call only
// measures; the second writes into der and must produce the same length.
std::unique_ptr<CertEntry> makeEntry(X509* raw) {
  std::unique_ptr<X509, X509Free> x(raw);
  const int len = i2d_X509(x.get(), nullptr);
  if (len <= 0) return nullptr;
  auto e = std::make_unique<CertEntry>();
  e->der.resize(static_cast<size_t>(len));
  unsigned char* p = e->der.data();
  if (i2d_X509(x.get(), &p) != len) return nullptr;
  unsigned int mdLen = 0;
  if (!EVP_Digest(e->der.data(), e->der.size(), e->sha1.data(), &mdLen, EVP_sha1(), nullptr) ||
      mdLen != kCertSha1Size)
    return nullptr;
  int aliasLen = 0;
  // Certificates read with the AUX reader may carry an alias, which becomes the friendly name.
  if (const unsigned char* alias = X509_alias_get0(x.get(), &aliasLen); alias && aliasLen > 0)
    e->friendlyName = zep::platform::toUtf16(
        std::string_view(reinterpret_cast<const char*>(alias), static_cast<size_t>(aliasLen)));
  e->x509 = std::move(x);
  e->context.dwCertEncodingType = X509_ASN_ENCODING;
  e->context.pbCertEncoded = e->der.data();
  e->context.cbCertEncoded = static_cast<DWORD>(e->der.size());
  return e;
}

// The certificates of one file: every PEM certificate in it, else the whole file as DER.
// Anything else gives none.
void readCertFile(const fs::path& file, std::vector<std::unique_ptr<CertEntry>>& out) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  // Empty files, unreadable sizes and files over 1 MiB give no certificates.
  if (ec || size == 0 || size > kMaxCertFileSize) return;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes(static_cast<size_t>(size));
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return;

  // Lets the DER fallback run only when PEM reading added nothing.
  const size_t before = out.size();
  if (BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()))) {
    for (;;) {
      // Trusted certificates carry their alias (our friendly name); plain ones are read too.
      X509* x = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr);
      if (!x) break;
      if (auto e = makeEntry(x)) out.push_back(std::move(e));
    }
    BIO_free(bio);
  }
  if (out.size() == before) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    // DER is accepted only when the parse uses the whole file. For example, a 1000-byte file
    // holding a 900-byte certificate is rejected.
    if (x && p == reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()) {
      if (auto e = makeEntry(x)) out.push_back(std::move(e));
    } else if (x) {
      X509_free(x);  // trailing bytes: not a certificate file
    }
  }
}

// The folder of store `name` (matched without regard to case), or empty when there is none.
fs::path storeFolder(const std::u16string& name) {
  // Scans the subfolders in directory order and returns the first whose name folds to the same
  // case as the requested one.
  const fs::path certs = zep::platform::deviceDir() / "certs";
  const std::u16string wanted = zep::platform::foldCase(name);
  std::error_code ec;
  for (fs::directory_iterator it(certs, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::u16string have = zep::platform::toUtf16(it->path().filename().string());
    if (zep::platform::foldCase(have) == wanted) return it->path();
  }
  return {};
}

// Rejects empty names, "." and "..", and names containing a slash, backslash, colon or NUL.
bool plainName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"/\\:") == std::u16string::npos &&
         name.find(u'\0') == std::u16string::npos;
}

std::shared_ptr<StoreData> findStore(Table& t, HCERTSTORE store) {
  auto it = t.stores.find(store);
  return it == t.stores.end() ? nullptr : it->second;
}

// Takes one reference to `e` of `store`; the table's mutex is held.
PCCERT_CONTEXT addRef(Table& t, const std::shared_ptr<StoreData>& store, CertEntry& e) {
  // operator[] creates the record on the first reference; the owning store is set only then.
  auto& live = t.contexts[&e.context];
  if (!live.store) live.store = store;
  live.entry = &e;
  ++live.refs;
  return &e.context;
}

// Drops one reference; the table's mutex is held. False for a context that is not live.
bool release(Table& t, PCCERT_CONTEXT context) {
  auto it = t.contexts.find(context);
  if (it == t.contexts.end()) return false;
  // At zero references the record goes, and with it this context's share of the store.
  if (--it->second.refs <= 0) t.contexts.erase(it);
  return true;
}

// The entry behind a live context; the table's mutex is held.
const CertEntry* liveEntry(Table& t, PCCERT_CONTEXT context) {
  auto it = t.contexts.find(context);
  return it == t.contexts.end() ? nullptr : it->second.entry;
}

// Index of `previous` in `store` (-1 for null); -2 when it is not a live context of that store.
long indexOf(Table& t, const StoreData& store, PCCERT_CONTEXT previous) {
  // A context that is live but belongs to another store also gives -2.
  if (!previous) return -1;
  auto it = t.contexts.find(previous);
  if (it == t.contexts.end() || it->second.store.get() != &store) return -2;
  for (size_t i = 0; i < store.certs.size(); ++i)
    if (&store.certs[i]->context == previous) return static_cast<long>(i);
  return -2;
}

}  // namespace

// Only the system-store provider is accepted, compared by pointer. Any flag outside the known set
// fails. para is read as a UTF-16 store name.
HCERTSTORE CertOpenStore(LPCSTR provider, DWORD, HCRYPTPROV, DWORD flags, const void* para) {
  if (provider != CERT_STORE_PROV_SYSTEM_W) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  constexpr DWORD known = CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG |
                          CERT_SYSTEM_STORE_CURRENT_USER | CERT_SYSTEM_STORE_LOCAL_MACHINE;
  const auto* wide = static_cast<LPCWSTR>(para);
  const std::u16string name = wide ? std::u16string(wide) : std::u16string();
  if ((flags & ~known) || !plainName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const fs::path folder = storeFolder(name);
  if (folder.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Sorting by path gives the enumeration order of the store.
  std::sort(files.begin(), files.end());

  auto store = std::make_shared<StoreData>();
  // Files are read before the mutex is taken, so parsing does not block other calls.
  for (const auto& f : files) readCertFile(f, store->certs);

  Table& t = table();
  std::lock_guard lock(t.mutex);
  store->handle = reinterpret_cast<HCERTSTORE>(t.nextHandle);
  t.nextHandle += 4;
  // Each context's hCertStore names the new handle.
  for (auto& e : store->certs) e->context.hCertStore = store->handle;
  t.stores[store->handle] = store;
  SetLastError(ERROR_SUCCESS);
  return store->handle;
}

HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV cryptProv, LPCWSTR name) {
  // Opens an existing current-user store, read-only.
  return CertOpenStore(
      CERT_STORE_PROV_SYSTEM_W, 0, cryptProv,
      CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG,
      name);
}

BOOL CertCloseStore(HCERTSTORE store, DWORD) {
  Table& t = table();
  // Declared before the lock guard, so it is destroyed after the mutex is released; freeing the
  // entries and certificates happens outside the lock. Contexts still live keep the store's data
  // alive.
  std::shared_ptr<StoreData> keep;  // freed after the lock is dropped
  std::lock_guard lock(t.mutex);
  auto it = t.stores.find(store);
  if (!store || it == t.stores.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  keep = std::move(it->second);
  t.stores.erase(it);
  return 1;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
  // Enumeration is a find with CERT_FIND_ANY.
  return CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr, previous);
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD, DWORD, DWORD findType,
                                          const void* para, PCCERT_CONTEXT previous) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto data = findStore(t, store);
  // The index is taken before release, because release may erase previous's record. The search
  // starts after it: null gives -1 and starts at entry 0; previous at index 2 starts at 3.
  const long at = data ? indexOf(t, *data, previous) : -1;
  release(t, previous);  // the caller's reference goes in every case
  if (!data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const auto* blob = static_cast<const CRYPT_HASH_BLOB*>(para);
  // A previous context that is not live in this store, an unsupported find type, or a hash search
  // without a blob all fail. The caller's reference has already been dropped by then.
  if (at == -2 || (findType != CERT_FIND_ANY && findType != CERT_FIND_SHA1_HASH) ||
      (findType == CERT_FIND_SHA1_HASH && !blob)) {
    SetLastError(E_INVALIDARG);
    return nullptr;
  }
  for (size_t i = static_cast<size_t>(at + 1); i < data->certs.size(); ++i) {
    CertEntry& e = *data->certs[i];
    if (findType == CERT_FIND_SHA1_HASH &&
        (blob->cbData != kCertSha1Size || !blob->pbData ||
         std::memcmp(blob->pbData, e.sha1.data(), kCertSha1Size) != 0))
      continue;
    SetLastError(ERROR_SUCCESS);
    // The returned context carries one new reference, which the next call or
    // CertFreeCertificateContext drops.
    return addRef(t, data, e);
  }
  SetLastError(CRYPT_E_NOT_FOUND);
  return nullptr;
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.contexts.find(context);
  // Returns the same pointer with one more reference, or null when it is not live.
  if (!context || it == t.contexts.end()) return nullptr;
  ++it->second.refs;
  return context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  // A null context counts as success.
  if (!context) return 1;
  Table& t = table();
  std::shared_ptr<StoreData> keep;  // a last reference may free the store after the lock
  std::lock_guard lock(t.mutex);
  auto it = t.contexts.find(context);
  if (it == t.contexts.end()) {
    SetLastError(E_INVALIDARG);
    return 0;
  }
  // Copying the store here means a last reference frees the store only after the mutex is
  // released.
  keep = it->second.store;
  release(t, context);
  return 1;
}

// Only simple and friendly display types give text. Other types, and contexts that are not live,
// give an empty name. Friendly display prefers the alias, but only for the subject. The text is
// taken under the lock and copied out after it.
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, void*, LPWSTR name,
                         DWORD cchName) {
  std::u16string text;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (const CertEntry* e = liveEntry(t, context)) {
      const bool issuer = flags & CERT_NAME_ISSUER_FLAG;
      const X509_NAME* n =
          issuer ? X509_get_issuer_name(e->x509.get()) : X509_get_subject_name(e->x509.get());
      if (type == CERT_NAME_FRIENDLY_DISPLAY_TYPE && !issuer && !e->friendlyName.empty())
        text = e->friendlyName;
      else if (type == CERT_NAME_SIMPLE_DISPLAY_TYPE || type == CERT_NAME_FRIENDLY_DISPLAY_TYPE)
        text = simpleDisplayName(n);
    }
  }
  // Names never hold a NUL of their own as far as callers can tell.
  if (auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  // A size query returns the characters needed, counting the terminating NUL.
  if (!name || cchName == 0) return static_cast<DWORD>(text.size() + 1);
  // Truncates to fit. For example, a 10-character name with cchName 5 copies 4 characters plus NUL
  // and returns 5.
  const size_t n = std::min<size_t>(text.size(), cchName - 1);
  std::copy_n(text.begin(), n, name);
  name[n] = 0;
  return static_cast<DWORD>(n + 1);
}

// Supports the SHA-1 hash and, when an alias exists, the friendly name. A null data pointer only
// reports the size, so callers can query first and then fetch.
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data,
                                       DWORD* cbData) {
  std::vector<uint8_t> value;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const CertEntry* e = liveEntry(t, context);
    if (!e || !cbData) {
      SetLastError(E_INVALIDARG);
      return 0;
    }
    if (propId == CERT_SHA1_HASH_PROP_ID) {
      value.assign(e->sha1.begin(), e->sha1.end());
    } else if (propId == CERT_FRIENDLY_NAME_PROP_ID && !e->friendlyName.empty()) {
      // The name goes out as UTF-16 with its NUL. For example, "Root" takes 5 × 2 = 10 bytes.
      const size_t bytes = (e->friendlyName.size() + 1) * sizeof(char16_t);
      value.resize(bytes);
      std::memcpy(value.data(), e->friendlyName.c_str(), bytes);
    } else {
      SetLastError(CRYPT_E_NOT_FOUND);
      return 0;
    }
  }
  const DWORD need = static_cast<DWORD>(value.size());
  if (!data) {
    *cbData = need;
    return 1;
  }
  // A short buffer gets the needed size and ERROR_MORE_DATA, and nothing is copied.
  if (*cbData < need) {
    *cbData = need;
    SetLastError(ERROR_MORE_DATA);
    return 0;
  }
  std::memcpy(data, value.data(), need);
  *cbData = need;
  return 1;
}
