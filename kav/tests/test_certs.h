// Certificates made on the spot with OpenSSL and put into a test device's stores.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "kav/dialog_buffers.h"
#include "test_support/test_certs.h"

namespace kav::testing {

struct TestCert {
  std::string pem;
  CertHash sha1{};
};

// A certificate for `subject` (common name) issued by `issuer`.
inline TestCert makeTestCert(const std::string& subject, const std::string& issuer, long serial) {
  zep::testing::CertNames subjectNames, issuerNames;
  subjectNames.cn = subject;
  issuerNames.cn = issuer;
  const zep::testing::MadeCert made = zep::testing::makeCert(subjectNames, issuerNames, serial);
  return {made.pem, made.sha1};
}

// Writes `cert` as certs/<store>/<file> of the device folder `device`.
inline void putCert(const std::filesystem::path& device, const std::string& store,
                    const std::string& file, const TestCert& cert) {
  std::filesystem::create_directories(device / "certs" / store);
  std::ofstream(device / "certs" / store / file) << cert.pem;
}

}  // namespace kav::testing
