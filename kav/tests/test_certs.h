// Certificates made on the spot with OpenSSL and put into a test device's stores.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kav/dialog_buffers.h"

namespace kav::testing {

struct TestCert {
  std::string pem;
  CertHash sha1{};
};

// A certificate for `subject` (common name) issued by `issuer`, signed with a throwaway key.
inline TestCert makeTestCert(const std::string& subject, const std::string& issuer, long serial) {
  static EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400L);
  auto name = [](X509_NAME* n, const std::string& cn) {
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  };
  name(X509_get_subject_name(x), subject);
  name(X509_get_issuer_name(x), issuer);
  X509_set_pubkey(x, key);
  X509_sign(x, key, EVP_sha256());
  TestCert c;
  unsigned int n = 0;
  X509_digest(x, EVP_sha1(), c.sha1.data(), &n);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  c.pem.assign(data, static_cast<size_t>(size));
  BIO_free(bio);
  X509_free(x);
  return c;
}

// Writes `cert` as certs/<store>/<file> of the device folder `device`.
inline void putCert(const std::filesystem::path& device, const std::string& store,
                    const std::string& file, const TestCert& cert) {
  std::filesystem::create_directories(device / "certs" / store);
  std::ofstream(device / "certs" / store / file) << cert.pem;
}

}  // namespace kav::testing
