#include "configlib/credentials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "test_support/store_fixture.h"

namespace {

using zep::testing::firstDifference;
using zep::testing::makeProfile;

ConfigRecord withTypes(uint32_t eap, uint32_t wep) {
  ConfigRecord r = makeProfile("p");
  r.EAPType = eap;
  r.WEPType = wep;
  std::memset(r.Save1, 0xEE, 512);  // so that every change shows
  return r;
}

std::string secretText(const ConfigRecord& r, SecretField f) {
  const char* p = reinterpret_cast<const char*>(SecretBytes(&r, f));
  return std::string(p, strnlen(p, f.width));
}

const uint8_t kHash[20] = {0x00, 0x01, 0xab, 0xcd, 0xef, 0x10, 0x20, 0x30, 0x40, 0x50,
                           0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xff};

struct RefusalCase {
  const char* what;
  uint32_t eap, wep;
  std::function<int(ConfigRecord*)> call;
  int expected;
};

TEST(Credentials, ChecksInOrderLeaveTheRecordUnchanged) {
  const uint8_t key[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const int kinds[4] = {1, 0, 0, 0};
  const uint8_t* keys[4] = {key, nullptr, nullptr, nullptr};
  const RefusalCase cases[] = {
      {"LEAP on PEAP", 3, 6, [](ConfigRecord* r) { return SetLeapCred(r, "u", "p"); },
       ZEPERR_INVALID_EAP_TYPE},
      {"LEAP with PSK", 1, 5, [](ConfigRecord* r) { return SetLeapCred(r, "u", "p"); },
       ZEPERR_INVALID_WEP_TYPE},
      {"LEAP with no encryption", 1, 0, [](ConfigRecord* r) { return SetLeapCred(r, "u", "p"); },
       ZEPERR_INVALID_WEP_TYPE},
      {"null record", 0, 0, [](ConfigRecord*) { return SetLeapCred(nullptr, "u", "p"); },
       ZEPERR_INVALID_CONFIG},
      {"WAPI CA file first", 0, 0,
       [](ConfigRecord*) { return SetWapiCertCred(nullptr, "u", kHash, 1, "f"); },
       ZEPERR_INVALID_PARAMETER},
      {"CA kind 4", 3, 6, [](ConfigRecord* r) { return SetMsPeapCred(r, "u", "p", 4, nullptr); },
       ZEPERR_INVALID_PARAMETER},
      {"get on wrong EAP", 2, 6,
       [](ConfigRecord* r) {
         char u[65];
         return GetLeapCred(r, u, nullptr);
       },
       ZEPERR_INVALID_EAP_TYPE},
      {"PSK on WEP", 0, 1, [](ConfigRecord* r) { return SetPSK(r, "12345678"); },
       ZEPERR_INVALID_WEP_TYPE},
      {"PSK with EAP", 1, 5, [](ConfigRecord* r) { return SetPSK(r, "12345678"); },
       ZEPERR_INVALID_EAP_TYPE},
      {"PSK 7 characters", 0, 5, [](ConfigRecord* r) { return SetPSK(r, "1234567"); },
       ZEPERR_INVALID_PARAMETER},
      {"PSK 65 characters", 0, 5,
       [](ConfigRecord* r) { return SetPSK(r, std::string(65, 'a').c_str()); },
       ZEPERR_INVALID_PARAMETER},
      {"PSK 64 with x", 0, 3,
       [](ConfigRecord* r) { return SetPSK(r, (std::string(63, 'a') + "x").c_str()); },
       ZEPERR_INVALID_PARAMETER},
      {"WEP index 0", 5, 5, [&](ConfigRecord* r) { return SetWEPKey(r, 0, 1, key, true); },
       ZEPERR_INVALID_PARAMETER},
      {"WEP kind 3", 5, 5, [&](ConfigRecord* r) { return SetWEPKey(r, 1, 3, key, true); },
       ZEPERR_INVALID_PARAMETER},
      {"WEP no key", 5, 5, [&](ConfigRecord* r) { return SetWEPKey(r, 1, 2, nullptr, true); },
       ZEPERR_INVALID_PARAMETER},
      {"WEP on PSK", 5, 5, [&](ConfigRecord* r) { return SetWEPKey(r, 1, 1, key, true); },
       ZEPERR_INVALID_WEP_TYPE},
      {"WEP with EAP", 5, 8, [&](ConfigRecord* r) { return SetWEPKey(r, 1, 1, key, true); },
       ZEPERR_INVALID_EAP_TYPE},
      {"keys on PSK", 0, 3, [&](ConfigRecord* r) { return SetMultipleWEPKeys(r, 9, kinds, keys); },
       ZEPERR_INVALID_WEP_TYPE},
      {"keys transmit 5", 0, 1,
       [&](ConfigRecord* r) { return SetMultipleWEPKeys(r, 5, kinds, keys); },
       ZEPERR_INVALID_PARAMETER},
      {"keys without key", 0, 8,
       [&](ConfigRecord* r) { return SetMultipleWEPKeys(r, 1, kinds, nullptr); },
       ZEPERR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    ConfigRecord r = withTypes(c.eap, c.wep);
    const ConfigRecord before = r;
    EXPECT_EQ(c.call(&r), c.expected) << c.what;
    EXPECT_EQ(firstDifference(r, before), -1) << c.what;
  }
}

TEST(Credentials, CaReferencesRoundTrip) {
  ConfigRecord r = withTypes(EAP_PEAP_MSCHAP, WPA2_AES);
  ASSERT_EQ(SetMsPeapCred(&r, "alice", "secret", 2, nullptr), ZEPERR_SUCCESS);
  EXPECT_EQ(std::memcmp(SecretBytes(&r, secret::caCert), "hash://microsoft", 17), 0);
  char user[65], pass[65];
  int kind = -1;
  uint8_t value[kCaValueSize];
  std::memset(value, 0x55, sizeof value);
  ASSERT_EQ(GetMsPeapCred(&r, user, pass, &kind, value), ZEPERR_SUCCESS);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(value[0], 0);
  EXPECT_STREQ(user, "alice");
  EXPECT_STREQ(pass, "secret");
  // Save1/Save2 were cleared: nothing of the old bytes survives.
  EXPECT_EQ(GetSecretWord(&r, secret::save1Mark), 0u);

  ASSERT_EQ(SetEapTtlsCred(&(r = withTypes(EAP_TTLS, WPA_TKIP)), "u", nullptr, 3, kHash),
            ZEPERR_SUCCESS);
  EXPECT_EQ(secretText(r, secret::caCert), "hash://0001abcdef102030405060708090a0b0c0d0e0ff");
  ASSERT_EQ(GetEapTtlsCred(&r, nullptr, pass, &kind, value), ZEPERR_SUCCESS);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(std::memcmp(value, kHash, 20), 0);
  EXPECT_EQ(pass[0], 0);  // null password left the field cleared

  const std::string longName(40, 'n');
  ASSERT_EQ(SetPeapGtcCred(&(r = withTypes(EAP_PEAP_GTC, WPA_CCKM)), "u", "p", 1, longName.c_str()),
            ZEPERR_SUCCESS);
  EXPECT_EQ(secretText(r, secret::caCert), std::string(32, 'n'));
  ASSERT_EQ(GetPeapGtcCred(&r, nullptr, nullptr, &kind, value), ZEPERR_SUCCESS);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value), sizeof value), std::string(32, 'n'));
}

// Every getter that reports a CA file name writes no more than the 32 bytes it promises.
TEST(Credentials, CaFileNameFitsA32ByteBuffer) {
  struct Guarded {
    uint8_t value[32];
    uint8_t guard[16];
  };
  using PasswordGet = int (*)(const ConfigRecord*, char*, char*, int*, void*);
  using CertGet = int (*)(const ConfigRecord*, char*, uint8_t*, int*, void*);
  struct Case {
    uint32_t eap;
    PasswordGet passwordGet;
    CertGet certGet;
  };
  const Case cases[] = {
      {EAP_PEAP_MSCHAP, GetMsPeapCred, nullptr}, {EAP_PEAP_GTC, GetPeapGtcCred, nullptr},
      {EAP_TTLS, GetEapTtlsCred, nullptr},       {EAP_TLS, nullptr, GetEapTlsCred},
      {EAP_PEAP_TLS, nullptr, GetPeapTlsCred},
  };
  const std::string name(32, 'c');
  for (const auto& c : cases) {
    ConfigRecord r = withTypes(c.eap, WPA2_AES);
    std::memcpy(SecretBytes(&r, secret::caCert), name.c_str(), name.size() + 1);
    Guarded out;
    std::memset(&out, 0xA5, sizeof out);
    int kind = -1;
    const int rc = c.passwordGet ? c.passwordGet(&r, nullptr, nullptr, &kind, out.value)
                                 : c.certGet(&r, nullptr, nullptr, &kind, out.value);
    ASSERT_EQ(rc, ZEPERR_SUCCESS) << c.eap;
    EXPECT_EQ(kind, CERTREF_FILE) << c.eap;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.value), sizeof out.value), name) << c.eap;
    for (uint8_t b : out.guard) ASSERT_EQ(b, 0xA5) << "overrun, EAP type " << c.eap;
  }
}

TEST(Credentials, CertificateCredentials) {
  using SetFn = int (*)(ConfigRecord*, const char*, const uint8_t*, int, const void*);
  using GetFn = int (*)(const ConfigRecord*, char*, uint8_t*, int*, void*);
  struct Pair {
    SetFn set;
    GetFn get;
    uint32_t eap;
  };
  for (auto [set, get, eap] : {Pair{SetEapTlsCred, GetEapTlsCred, EAP_TLS},
                               Pair{SetPeapTlsCred, GetPeapTlsCred, EAP_PEAP_TLS},
                               Pair{SetWapiCertCred, GetWapiCertCred, EAP_WAPI_CERT}}) {
    ConfigRecord r = withTypes(eap, WAPI_CERT);
    ASSERT_EQ(set(&r, "dev", kHash, 2, nullptr), ZEPERR_SUCCESS) << eap;
    EXPECT_EQ(secretText(r, secret::userCert).substr(0, 9), "hash://00");
    char user[65];
    uint8_t cert[20] = {};
    int kind = -1;
    uint8_t value[kCaValueSize];
    ASSERT_EQ(get(&r, user, cert, &kind, value), ZEPERR_SUCCESS);
    EXPECT_STREQ(user, "dev");
    EXPECT_EQ(std::memcmp(cert, kHash, 20), 0);
    EXPECT_EQ(kind, 2);
    // Without a user certificate the caller's buffer stays as given.
    ASSERT_EQ(set(&r, "dev", nullptr, 0, nullptr), ZEPERR_SUCCESS);
    std::memset(cert, 0x42, sizeof cert);
    ASSERT_EQ(get(&r, user, cert, &kind, value), ZEPERR_SUCCESS);
    EXPECT_EQ(cert[0], 0x42);
    EXPECT_EQ(kind, 0);
  }
}

TEST(Credentials, UserNameWidthAndEapFastOverlay) {
  ConfigRecord r = withTypes(EAP_LEAP, CKIP_8021X);
  const std::string longUser(70, 'u');
  ASSERT_EQ(SetLeapCred(&r, longUser.c_str(), "pw"), ZEPERR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SecretBytes(&r, secret::userName)), 65),
            std::string(65, 'u'));
  EXPECT_EQ(SecretBytes(&r, secret::userName)[65], 0);  // nothing beyond the field

  r = withTypes(EAP_FAST, WPA2_CCKM);
  const std::string password = "0123456789012345678901234567890123456789";  // 40 characters
  ASSERT_EQ(SetEapFastCred(&r, "u", password.c_str(), "pac.file", "pacpw"), ZEPERR_SUCCESS);
  char pass[65], pacFile[32], pacPw[32];
  ASSERT_EQ(GetEapFastCred(&r, nullptr, pass, pacFile, pacPw), ZEPERR_SUCCESS);
  EXPECT_EQ(std::string(pass), password.substr(0, 34) + "pacpw");
  EXPECT_STREQ(pacFile, "pac.file");
  EXPECT_STREQ(pacPw, "pacpw");
}

TEST(Credentials, PreSharedKey) {
  struct Case {
    std::string psk;
    int expected;
  };
  const Case cases[] = {
      {std::string(8, 'a'), ZEPERR_SUCCESS},
      {std::string(63, '~'), ZEPERR_SUCCESS},
      {std::string(64, 'F'), ZEPERR_SUCCESS},
      {std::string(62, '0') + "aB", ZEPERR_SUCCESS},
      {std::string(63, '0') + "g", ZEPERR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    ConfigRecord r = withTypes(EAP_NONE, WPA_PSK_AES);
    ASSERT_EQ(SetPSK(&r, c.psk.c_str()), c.expected) << c.psk;
    if (c.expected) continue;
    char out[65];
    ASSERT_EQ(GetPSK(&r, out), ZEPERR_SUCCESS);
    EXPECT_EQ(std::string(out, strnlen(out, 65)), c.psk);
    EXPECT_EQ(GetSecretWord(&r, secret::save3Mark), 0u);  // Save3 was cleared
  }
  ConfigRecord r = withTypes(EAP_NONE, WPA2_PSK_TKIP);
  ASSERT_EQ(SetPSK(&r, nullptr), ZEPERR_SUCCESS);
  for (uint8_t b : r.Save3) ASSERT_EQ(b, 0);
  EXPECT_EQ(r.Save4[0], 0xEE);
}

TEST(Credentials, WepKeys) {
  const uint8_t k5[5] = {1, 2, 3, 4, 5};
  uint8_t k13[13];
  for (int i = 0; i < 13; ++i) k13[i] = static_cast<uint8_t>(0xA0 + i);
  ConfigRecord r = withTypes(EAP_NONE, WEP_STATIC);
  ASSERT_EQ(SetWEPKey(&r, 2, 2, k13, true), ZEPERR_SUCCESS);
  ASSERT_EQ(SetWEPKey(&r, 4, 1, k5, false), ZEPERR_SUCCESS);
  EXPECT_EQ(GetSecretWord(&r, secret::save4Flag), 0u);
  EXPECT_EQ(GetSecretWord(&r, secret::save4Mark), 0u);
  int kind = -1;
  uint8_t key[13];
  ASSERT_EQ(GetWEPKey(&r, 2, &kind, key), ZEPERR_SUCCESS);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(std::memcmp(key, k13, 13), 0);
  ASSERT_EQ(GetWEPKey(&r, 4, &kind, key), ZEPERR_SUCCESS);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(std::memcmp(key, k5, 5), 0);
  EXPECT_EQ(GetWEPKey(&r, 5, &kind, key), ZEPERR_INVALID_PARAMETER);
  uint32_t tx = 9;
  ASSERT_EQ(GetMultipleWEPKeys(&r, &tx, nullptr, nullptr), ZEPERR_SUCCESS);
  EXPECT_EQ(tx, 2u);

  ConfigRecord m = withTypes(EAP_NONE, CKIP_STATIC);
  const int kinds[4] = {1, 2, 1, 0};
  const uint8_t* keys[4] = {k5, k13, k5, nullptr};
  ASSERT_EQ(SetMultipleWEPKeys(&m, 2, kinds, keys), ZEPERR_SUCCESS);
  int gotKinds[4];
  uint8_t gotKeys[4][13];
  ASSERT_EQ(GetMultipleWEPKeys(&m, &tx, gotKinds, gotKeys), ZEPERR_SUCCESS);
  EXPECT_EQ(tx, 2u);
  EXPECT_EQ(gotKinds[0], 1);
  EXPECT_EQ(gotKinds[1], 2);
  EXPECT_EQ(gotKinds[2], 1);
  EXPECT_EQ(gotKinds[3], 0);
  EXPECT_EQ(std::memcmp(gotKeys[1], k13, 13), 0);
  EXPECT_EQ(m.Save4[sizeof m.Save4 - 1], 0);  // Save4 cleared, mark 0
  // A transmit index on an empty entry marks nothing.
  ASSERT_EQ(SetMultipleWEPKeys(&m, 4, kinds, keys), ZEPERR_SUCCESS);
  ASSERT_EQ(GetMultipleWEPKeys(&m, &tx, nullptr, nullptr), ZEPERR_SUCCESS);
  EXPECT_EQ(tx, 0u);
}

}  // namespace
