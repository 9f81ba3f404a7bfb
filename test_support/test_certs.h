// Certificates made on the spot with OpenSSL, signed with a throwaway key, for tests of the
// certificate stores and of the dialogs that show them.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zep::testing {

// The parts of a distinguished name a test sets; empty parts are left out. Every name also
// carries C=DE, which is never a display name.
struct CertNames {
  std::string cn, ou, o, email;
};

// A made certificate: its DER bytes, its PEM text and the SHA-1 hash of the DER bytes.
struct MadeCert {
  std::vector<uint8_t> der;
  std::string pem;
  std::array<uint8_t, 20> sha1{};
};

// A certificate of `subject` issued by `issuer`, valid for a year; with `alias`, the PEM text is
// a trusted certificate carrying that friendly name.
inline MadeCert makeCert(const CertNames& subject, const CertNames& issuer, long serial,
                         const char* alias = nullptr) {
  static EVP_PKEY* key = EVP_EC_gen("P-256");
  auto addNames = [](X509_NAME* n, const CertNames& names) {
    auto add = [n](const char* field, const std::string& v) {
      if (!v.empty())
        X509_NAME_add_entry_by_txt(n, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(v.c_str()), -1, -1, 0);
    };
    add("C", "DE");
    add("O", names.o);
    add("OU", names.ou);
    add("emailAddress", names.email);
    add("CN", names.cn);
  };
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
  addNames(X509_get_subject_name(x), subject);
  addNames(X509_get_issuer_name(x), issuer);
  X509_set_pubkey(x, key);
  X509_sign(x, key, EVP_sha256());
  if (alias) X509_alias_set1(x, reinterpret_cast<const unsigned char*>(alias), -1);
  MadeCert c;
  const int len = i2d_X509(x, nullptr);
  c.der.resize(static_cast<size_t>(len));
  unsigned char* p = c.der.data();
  i2d_X509(x, &p);
  unsigned int n = 0;
  EVP_Digest(c.der.data(), c.der.size(), c.sha1.data(), &n, EVP_sha1(), nullptr);
  BIO* bio = BIO_new(BIO_s_mem());
  if (alias)
    PEM_write_bio_X509_AUX(bio, x);
  else
    PEM_write_bio_X509(bio, x);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  c.pem.assign(data, static_cast<size_t>(size));
  BIO_free(bio);
  X509_free(x);
  return c;
}

}  // namespace zep::testing
