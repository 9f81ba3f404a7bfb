// The certificate stores: certificates made here with OpenSSL and written as PEM, DER, bundles and
// trusted PEM with an alias beside files that are not certificates; display names, hashes, find by
// hash and the lifetime of contexts.
#include "platform/cert_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/handle.h"
#include "platform/registry.h"
#include "test_support/test_certs.h"

namespace zep::platform::testing {
namespace {

namespace fs = std::filesystem;

using Hash = std::array<uint8_t, 20>;

using Names = zep::testing::CertNames;
using zep::testing::MadeCert;
using zep::testing::makeCert;

// Gives each test a fresh device directory under /tmp, laid out by makeDeviceLayout and made
// current with setDeviceDir. Certificate files written under certs/<store> then become the store
// opened by that name.
class CertStores : public ::testing::Test {
 protected:
  CertStores() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/zep-certs-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::string error;
    makeDeviceLayout(dir_, error);
    setDeviceDir(dir_);
  }
  // Closes the registry first, then removes the directory. The error_code overload of remove_all
  // keeps a failed removal from throwing out of a destructor.
  ~CertStores() override {
    closeRegistry();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Writes the bytes as one file in the store's folder, creating the folder when it is missing.
  // Binary mode keeps DER bytes and PEM line endings unchanged, and the temporary stream is
  // flushed and closed at the end of the statement.
  void write(const std::string& store, const std::string& file, const std::string& bytes) {
    fs::create_directories(dir_ / "certs" / store);
    std::ofstream(dir_ / "certs" / store / file, std::ios::binary) << bytes;
  }
  // DER overload: copies the bytes into a string and forwards to the string overload.
  void write(const std::string& store, const std::string& file, const std::vector<uint8_t>& der) {
    write(store, file, std::string(der.begin(), der.end()));
  }

  // What a test compares for one certificate: its four display names, its 20-byte hash property
  // and its encoded bytes.
  struct Listed {
    std::u16string subject, issuer, friendly, friendlyIssuer;
    Hash hash{};
    std::vector<uint8_t> der;
  };

  // Reads one name into a 128-character buffer and takes it as NUL-terminated. A longer name is
  // cut to fit by CertGetNameStringW, as NameAndPropertySizes checks.
  static std::u16string name(PCCERT_CONTEXT c, DWORD type, DWORD flags) {
    char16_t buf[128];
    CertGetNameStringW(c, type, flags, nullptr, buf, 128);
    return buf;
  }

  // Fills every field of Listed from one context. A missing hash, or one that is not 20 bytes, is
  // reported as a test failure, but the record is still returned.
  static Listed describe(PCCERT_CONTEXT c) {
    Listed l;
    l.subject = name(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0);
    l.issuer = name(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG);
    l.friendly = name(c, CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0);
    l.friendlyIssuer = name(c, CERT_NAME_FRIENDLY_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG);
    // Offers the array's full 20 bytes, and the call replaces size with the number of bytes it
    // wrote.
    DWORD size = sizeof l.hash;
    EXPECT_TRUE(CertGetCertificateContextProperty(c, CERT_HASH_PROP_ID, l.hash.data(), &size));
    EXPECT_EQ(size, 20u);
    // Copies the encoded bytes so that the record does not point into the context.
    l.der.assign(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    return l;
  }

  // Every certificate of a store, in enumeration order.
  static std::vector<Listed> list(HCERTSTORE store) {
    std::vector<Listed> out;
    PCCERT_CONTEXT c = nullptr;
    // Passing the previous context back continues the walk, and a null return ends it.
    while ((c = CertEnumCertificatesInStore(store, c))) {
      // Each context must record the store it came from.
      EXPECT_EQ(c->hCertStore, store);
      EXPECT_EQ(c->dwCertEncodingType, X509_ASN_ENCODING);
      out.push_back(describe(c));
    }
    // The walk must end with CRYPT_E_NOT_FOUND, so an early stop on some other error is not taken
    // for the end of the store.
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
    return out;
  }

  // Host directory made by mkdtemp for this test.
  fs::path dir_;
};

// The a_ to h_ prefixes set the expected order: want assumes that files are enumerated by name and
// that a bundle's certificates come in file order. Files that hold no valid certificate are
// missing from want.
TEST_F(CertStores, PemDerBundlesAndAliasesAreListedAndOtherFilesSkipped) {
  // A self-signed root: its subject and its issuer carry the same names, so every display name of
  // this certificate is its first field.
  const Names root{"Vantor Root", "", "Vantor", ""};
  const MadeCert pem = makeCert(root, root, 1);
  const MadeCert der = makeCert({"Der Server", "", "", ""}, root, 2);
  const MadeCert first = makeCert({"", "Bundle Unit", "Bundle Org", ""}, root, 3);
  // The subject has only the last name field and the issuer only the third, and each of these
  // becomes its display name, as the fourth row of want shows.
  const MadeCert second = makeCert({"", "", "", "ops@example.org"}, {"", "", "Only Org", ""}, 4);
  // The extra argument gives the PEM a trusted alias, which becomes the friendly name of this
  // certificate.
  const MadeCert trusted = makeCert({"Aliased", "", "", ""}, root, 5, "My Friendly Cert");
  write("Root", "a_root.pem", pem.pem);
  write("Root", "b_server.cer", der.der);
  // Text before the first PEM block is skipped, and both certificates of the bundle are listed.
  write("Root", "c_bundle.pem", "leading text\n" + first.pem + second.pem);
  // A PEM block whose body is not a certificate is skipped without failing the rest of the store.
  write("Root", "d_garbage.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  write("Root", "e_empty.der", std::string());
  // A file whose bytes do not parse as a certificate is skipped, whatever its extension.
  write("Root", "f_noise.bin", std::string("\x30\x82\x01\x00garbage", 12));
  std::vector<uint8_t> trailing = der.der;
  trailing.push_back(0);  // a DER certificate with a byte too many is not taken
  write("Root", "g_trailing.der", trailing);
  write("Root", "h_trusted.pem", trusted.pem);
  // A directory named like a certificate file must be ignored and not read.
  fs::create_directories(dir_ / "certs" / "Root" / "sub.pem");

  HCERTSTORE store = CertOpenSystemStoreW(0, u"Root");
  ASSERT_NE(store, nullptr);
  const auto listed = list(store);
  struct Want {
    const MadeCert* cert;
    std::u16string subject, issuer, friendly;
  };
  const Want want[] = {
      {&pem, u"Vantor Root", u"Vantor Root", u"Vantor Root"},
      {&der, u"Der Server", u"Vantor Root", u"Der Server"},
      {&first, u"Bundle Unit", u"Vantor Root", u"Bundle Unit"},  // no CN: the unit
      {&second, u"ops@example.org", u"Only Org", u"ops@example.org"},
      {&trusted, u"Aliased", u"Vantor Root", u"My Friendly Cert"},
  };
  // The count is asserted first so that the indexed loop below never reads past either array.
  ASSERT_EQ(listed.size(), std::size(want));
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(listed[i].subject, want[i].subject);
    EXPECT_EQ(listed[i].issuer, want[i].issuer);
    EXPECT_EQ(listed[i].friendly, want[i].friendly);
    EXPECT_EQ(listed[i].friendlyIssuer, want[i].issuer);  // the alias names the subject only
    EXPECT_EQ(listed[i].hash, want[i].cert->sha1);
    EXPECT_EQ(listed[i].der, want[i].cert->der);
  }
  EXPECT_TRUE(CertCloseStore(store, 0));
}

// Each case opens a store through CertOpenStore. An error of 0 means the open must succeed and
// list what the store holds.
TEST_F(CertStores, OpeningNamesAndFailures) {
  write("CA", "one.pem", makeCert({"Mid", "", "", ""}, {"Top", "", "", ""}, 9).pem);
  struct Case {
    LPCSTR provider;
    DWORD flags;
    const char16_t* name;
    DWORD error;  // 0: opens
  };
  // Current-user, read-only open of an existing store: the flags that most cases share.
  const DWORD usual =
      CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG;
  // In turn, the rows check an exact name and a name in another case, the local-machine location,
  // and the empty MY store made with the device. They also check a missing store with and without
  // the open-existing flag, names that climb out of or nest inside the certs folder, an empty or
  // null name, one extra flag bit, and another provider.
  const Case cases[] = {
      {CERT_STORE_PROV_SYSTEM_W, usual, u"CA", 0},
      {CERT_STORE_PROV_SYSTEM_W, usual, u"ca", 0},  // names are not case-sensitive
      {CERT_STORE_PROV_SYSTEM_W, CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA", 0},
      {CERT_STORE_PROV_SYSTEM_W, usual, u"MY", 0},  // made with the device, empty
      {CERT_STORE_PROV_SYSTEM_W, usual, u"Missing", ERROR_FILE_NOT_FOUND},
      {CERT_STORE_PROV_SYSTEM_W, 0, u"Missing", ERROR_FILE_NOT_FOUND},  // never created
      {CERT_STORE_PROV_SYSTEM_W, usual, u"..", ERROR_INVALID_PARAMETER},
      {CERT_STORE_PROV_SYSTEM_W, usual, u"CA/../Root", ERROR_INVALID_PARAMETER},
      {CERT_STORE_PROV_SYSTEM_W, usual, u"", ERROR_INVALID_PARAMETER},
      {CERT_STORE_PROV_SYSTEM_W, usual, nullptr, ERROR_INVALID_PARAMETER},
      {CERT_STORE_PROV_SYSTEM_W, usual | 0x1, u"CA", ERROR_INVALID_PARAMETER},
      {reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(2)), usual, u"CA", ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))
                        : "null");
    // Seeds the last error with an unrelated value so that a failure which leaves the error unset
    // cannot match the expected code.
    SetLastError(12345);
    HCERTSTORE s = CertOpenStore(c.provider, X509_ASN_ENCODING, 0, c.flags, c.name);
    if (c.error) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      ASSERT_NE(s, nullptr);
      // MY starts empty. Every other name that opens reaches the CA folder, which holds the one
      // certificate written above.
      EXPECT_EQ(list(s).size(), std::u16string(c.name) == u"MY" ? 0u : 1u);
      EXPECT_TRUE(CertCloseStore(s, 0));
    }
  }
  // A store removed from the device fails the next opening.
  fs::remove_all(dir_ / "certs" / "CA");
  // The store's folder is looked up again on each open, so deleting it makes the next open fail.
  EXPECT_EQ(CertOpenSystemStoreW(0, u"CA"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CertCloseStore(nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// MY holds a once and b twice, once as DER and once as PEM.
TEST_F(CertStores, FindByHashWalksMatchesAndMissesOtherHashes) {
  const MadeCert a = makeCert({"A", "", "", ""}, {"A", "", "", ""}, 1);
  const MadeCert b = makeCert({"B", "", "", ""}, {"A", "", "", ""}, 2);
  const MadeCert absent = makeCert({"C", "", "", ""}, {"A", "", "", ""}, 3);
  write("MY", "1.pem", a.pem);
  write("MY", "2.der", b.der);
  write("MY", "3.pem", b.pem);  // the same certificate twice
  HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
  ASSERT_NE(store, nullptr);

  // Returns the subject of every match for a hash blob of the given size, in store order. Each
  // search resumes after the previous match.
  auto findAll = [&](Hash h, DWORD size) {
    // The blob points into the lambda's own copy of the hash, which lives for the whole walk.
    CRYPT_HASH_BLOB blob{size, h.data()};
    std::vector<std::u16string> found;
    PCCERT_CONTEXT c = nullptr;
    while ((
        c = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, c)))
      found.push_back(describe(c).subject);
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
    return found;
  };
  EXPECT_EQ(findAll(a.sha1, 20), std::vector<std::u16string>{u"A"});
  // Both copies of b are returned, so duplicate certificates in a store are not merged.
  EXPECT_EQ(findAll(b.sha1, 20), (std::vector<std::u16string>{u"B", u"B"}));
  EXPECT_TRUE(findAll(absent.sha1, 20).empty());
  // A 19-byte blob matches nothing even though its bytes are a prefix of a's hash, so the size
  // must be exactly 20.
  EXPECT_TRUE(findAll(a.sha1, 19).empty());
  EXPECT_TRUE(findAll(Hash{}, 20).empty());

  // Bad arguments.
  EXPECT_EQ(CertFindCertificateInStore(store, 0, 0, CERT_FIND_SHA1_HASH, nullptr, nullptr),
            nullptr);
  // A null blob for a hash search is refused with E_INVALIDARG.
  EXPECT_EQ(GetLastError(), E_INVALIDARG);
  // An unknown find type also fails with E_INVALIDARG.
  EXPECT_EQ(CertFindCertificateInStore(store, 0, 0, 0x77, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), E_INVALIDARG);
  // A value that no open returned is refused as a store handle with ERROR_INVALID_HANDLE.
  EXPECT_EQ(CertEnumCertificatesInStore(reinterpret_cast<HCERTSTORE>(0x1234), nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CertCloseStore(store, 0));
}

// A context keeps its certificate readable after its store is closed. Each duplicate adds one
// reference and each free drops one, and after the last free every call on the pointer fails.
TEST_F(CertStores, ContextsOutliveTheirStoreAndAreCounted) {
  const MadeCert a = makeCert({"Kept", "", "", ""}, {"Issuer", "", "", ""}, 1);
  write("MY", "a.pem", a.pem);
  HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(c, nullptr);
  // Duplicating returns the same pointer with one more reference, so two frees are needed below.
  EXPECT_EQ(CertDuplicateCertificateContext(c), c);
  EXPECT_TRUE(CertCloseStore(store, 0));
  // Closing the same handle a second time fails.
  EXPECT_FALSE(CertCloseStore(store, 0));  // closed twice

  EXPECT_EQ(describe(c).subject, u"Kept");
  EXPECT_TRUE(CertFreeCertificateContext(c));
  EXPECT_EQ(describe(c).hash, a.sha1);  // the duplicate still holds it
  EXPECT_TRUE(CertFreeCertificateContext(c));
  // Now dead: calls refuse it instead of reading freed memory.
  EXPECT_FALSE(CertFreeCertificateContext(c));
  EXPECT_EQ(GetLastError(), E_INVALIDARG);
  // buf starts non-empty so the test can see the refused call write an empty string.
  char16_t buf[8] = u"x";
  // On a dead context the name call returns 1, the length of an empty result with its NUL, and
  // clears buf[0].
  EXPECT_EQ(CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buf, 8), 1u);
  EXPECT_EQ(buf[0], 0);
  DWORD size = 20;
  Hash h{};
  EXPECT_FALSE(CertGetCertificateContextProperty(c, CERT_HASH_PROP_ID, h.data(), &size));
  EXPECT_EQ(CertDuplicateCertificateContext(c), nullptr);
  // Freeing null is accepted.
  EXPECT_TRUE(CertFreeCertificateContext(nullptr));
}

// Checks the size rules of the name and property calls. A null or zero-length buffer asks for the
// size needed, a short name buffer gets a cut name, and a short property buffer is refused.
TEST_F(CertStores, NameAndPropertySizes) {
  // The issuer's names are all empty, and the issuer-name check below depends on that.
  const MadeCert a = makeCert({"A rather long common name", "", "", ""}, {}, 1, "Alias");
  const MadeCert bare = makeCert({}, {}, 2);
  write("MY", "a.pem", a.pem);
  write("MY", "b.pem", bare.pem);
  HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(c, nullptr);

  // With no buffer the call returns the size needed: the 25 characters of the common name plus the
  // NUL, 26.
  EXPECT_EQ(CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0), 26u);
  char16_t small[7];
  // A 7-character buffer gets the first 6 characters and a NUL. The return counts the characters
  // written, including the NUL, which makes 7.
  EXPECT_EQ(CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, small, 7), 7u);
  EXPECT_EQ(std::u16string(small), u"A rath");
  // An issuer without any display field, and a name kind that is not offered.
  EXPECT_EQ(CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr,
                               small, 7),
            1u);
  EXPECT_EQ(small[0], 0);
  // A name type that this code does not offer gives an empty string, length 1.
  EXPECT_EQ(CertGetNameStringW(c, 2, 0, nullptr, small, 7), 1u);

  struct Case {
    DWORD prop;
    DWORD given;  // size offered
    int ok;
    DWORD size;  // size reported
    DWORD error;
  };
  // Exact and larger buffers both succeed and report the 20 bytes written. 19 bytes is refused
  // with ERROR_MORE_DATA and the needed 20. The alias property is 6 UTF-16 units of 2 bytes each,
  // 12 bytes. An unknown property leaves size as given.
  const Case cases[] = {
      {CERT_HASH_PROP_ID, 20, 1, 20, 0},
      {CERT_HASH_PROP_ID, 64, 1, 20, 0},
      {CERT_HASH_PROP_ID, 19, 0, 20, ERROR_MORE_DATA},
      {CERT_FRIENDLY_NAME_PROP_ID, 64, 1, 12, 0},  // u"Alias" and NUL
      {99, 64, 0, 64, CRYPT_E_NOT_FOUND},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.prop);
    // Filled with 0xEE so that a refused call which wrote anything would change data[0].
    std::vector<uint8_t> data(64, 0xEE);
    DWORD size = k.given;
    // A null buffer first asks for the size, which must equal the size reported by the real read.
    DWORD probe = 0;
    if (k.ok) {
      EXPECT_TRUE(CertGetCertificateContextProperty(c, k.prop, nullptr, &probe));
      EXPECT_EQ(probe, k.size);
    }
    EXPECT_EQ(CertGetCertificateContextProperty(c, k.prop, data.data(), &size), k.ok);
    EXPECT_EQ(size, k.size);
    if (!k.ok) {
      EXPECT_EQ(GetLastError(), k.error);
      EXPECT_EQ(data[0], 0xEE);  // nothing written on refusal
    }
  }
  Hash h{};
  DWORD size = 20;
  ASSERT_TRUE(CertGetCertificateContextProperty(c, CERT_HASH_PROP_ID, h.data(), &size));
  EXPECT_EQ(h, a.sha1);

  // The certificate without any name and without alias.
  c = CertEnumCertificatesInStore(store, c);
  ASSERT_NE(c, nullptr);
  // The bare certificate has no names at all, so its friendly name is empty and only the NUL is
  // counted.
  EXPECT_EQ(CertGetNameStringW(c, CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, nullptr, 0), 1u);
  size = 64;
  // Without an alias the friendly-name property is absent, even for a size query with a null
  // buffer.
  EXPECT_FALSE(CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size));
  EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
  // Frees the context returned by the last enumeration step, since the walk did not run to its
  // end.
  EXPECT_TRUE(CertFreeCertificateContext(c));
  EXPECT_TRUE(CertCloseStore(store, 0));
}

}  // namespace
}  // namespace zep::platform::testing
