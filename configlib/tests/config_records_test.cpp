/*
 * Tests the profile record helpers: the secret-area layout, the value sets, the encryption/EAP
 * pair check, checking and repairing profiles, the settings used outside the supplicant and the
 * global settings, the channel conversions and certificate references. Most tests are tables. Each
 * profile case starts from validProfile() and makes one change. The same profile case list feeds
 * both ValidateConfig and ValidateDefaultConfig, and one range list feeds all three
 * global-settings tests. GlobalSettings fields are reached by offset and size through memcpy,
 * because its layout is packed.
 */
#include "configlib/config_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- Helpers ----------------------------------------------------------------------------------

void setText(char* field, size_t width, const std::string& text) {
  // Zeroes the whole field, then copies at most its width. Text shorter than the width ends with
  // NUL; text of exactly the width leaves no terminator.
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width));
}

// Writes WEP key entry k (0..3): length code, transmit flag, key material.
void setWepKey(ConfigRecord& rec, size_t k, uint8_t lengthCode, bool transmit) {
  // Key entry k starts k × kWepKeyEntrySize bytes into the WEP key field. Byte 0 holds the length
  // code, byte 1 the transmit flag, and key material starts at byte 4.
  uint8_t* entry = SecretBytes(&rec, secret::wepKeys) + k * secret::kWepKeyEntrySize;
  std::memset(entry, 0, secret::kWepKeyEntrySize);
  entry[0] = lengthCode;
  entry[1] = transmit ? 1 : 0;
  // Length code 2 gets 13 bytes of material and code 1 gets 5. Any other code gets none, which is
  // how code 3 is set up as an invalid entry.
  std::memset(entry + 4, 0xA5, lengthCode == 2 ? 13 : lengthCode == 1 ? 5 : 0);
}

// A profile that passes the check: open, no encryption, secret blocks marked "not set".
ConfigRecord validProfile() {
  // Starts from all zeros, then sets PowerSave 2 and RadioMode 10, the same two values
  // InitRepairBase sets. The marks say "not set", so no secret block is judged in the baseline.
  ConfigRecord rec{};
  setText(rec.ConfigName, sizeof rec.ConfigName, "Office");
  setText(rec.SSID, sizeof rec.SSID, "warehouse-net");
  setText(rec.ClientName, sizeof rec.ClientName, "HH-0042");
  rec.PowerSave = 2;
  rec.RadioMode = 10;
  for (SecretField mark : {secret::save1Mark, secret::save2Mark, secret::save3Mark})
    SetSecretWord(&rec, mark, secret::kMarkNotSet);
  return rec;
}

// A field of the secret area filled with non-NUL bytes over its whole width.
void fillUnterminated(ConfigRecord& rec, SecretField field) {
  // Fills the field to its full width with no NUL. The profile check refuses this only when the
  // block holding it is in use.
  std::memset(SecretBytes(&rec, field), 'x', field.width);
}

// Sets flag 1 and the mark (0 by default). The profile cases show a block is judged only when its
// flag is nonzero and its mark is not kMarkNotSet; the PSK block also needs the right encryption
// type or mark.
void markInUse(ConfigRecord& rec, SecretField flag, SecretField mark, uint32_t markValue = 0) {
  SetSecretWord(&rec, flag, 1);
  SetSecretWord(&rec, mark, markValue);
}

// Static WEP with a checked key table: keys 1 and 2 present, key 1 transmits.
void useStaticWep(ConfigRecord& rec) {
  // Also marks the key block in use, so the key table is checked. With length codes 1 and 2, key 0
  // as the only transmit key, and keys 2 and 3 left zero, the table passes.
  rec.WEPType = WEP_STATIC;
  setWepKey(rec, 0, 1, true);
  setWepKey(rec, 1, 2, false);
  markInUse(rec, secret::save4Flag, secret::save4Mark);
}

// ---- Secret area ------------------------------------------------------------------------------

TEST(SecretArea, WordsAreLittleEndianInsideTheBlocks) {
  ConfigRecord rec{};
  // kMarkHoldsPsk lands as {5, 0, 0, 0} in the last four bytes (124..127) of its block, and the
  // flag word sits at bytes 0..3. Both are stored least significant byte first.
  SetSecretWord(&rec, secret::save3Mark, secret::kMarkHoldsPsk);
  SetSecretWord(&rec, secret::save4Flag, 0x11223344u);
  EXPECT_EQ(
      (std::array<uint8_t, 4>{rec.Save3[124], rec.Save3[125], rec.Save3[126], rec.Save3[127]}),
      (std::array<uint8_t, 4>{5, 0, 0, 0}));
  EXPECT_EQ((std::array<uint8_t, 4>{rec.Save4[0], rec.Save4[1], rec.Save4[2], rec.Save4[3]}),
            (std::array<uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(GetSecretWord(&rec, secret::save4Flag), 0x11223344u);

  // Sets only bytes 124 and 127 of the mark, which reads back as 0x12000078 and confirms the byte
  // order.
  rec.Save2[124] = 0x78;
  rec.Save2[127] = 0x12;
  EXPECT_EQ(GetSecretWord(&rec, secret::save2Mark), 0x12000078u);
}

TEST(SecretArea, FieldsSitAtTheirStorageOffsets) {
  ConfigRecord rec{};
  EXPECT_EQ(SecretBytes(&rec, secret::userName), rec.Save1 + 4);
  EXPECT_EQ(SecretBytes(&rec, secret::password), rec.Save2 + 4);
  // The PAC password sits 34 bytes after the start of the password field in the same block.
  EXPECT_EQ(SecretBytes(&rec, secret::pacPassword), SecretBytes(&rec, secret::password) + 34);
  EXPECT_EQ(SecretBytes(&rec, secret::psk), rec.Save3 + 4);
  EXPECT_EQ(SecretBytes(&rec, secret::wepKeys), rec.Save4 + 4);
  // The secret area runs 512 contiguous bytes from its start to the last byte of Save4.
  EXPECT_EQ(SecretArea(&rec) + 511, rec.Save4 + 127);
}

// ---- Value sets -------------------------------------------------------------------------------

TEST(ValueSets, TxPower) {
  // Valid transmit powers form a fixed set, not a range: 40 is refused although it lies between 30
  // and 50.
  for (uint32_t mw : {0u, 1u, 5u, 10u, 20u, 30u, 50u}) EXPECT_TRUE(IsValidTxPower(mw)) << mw;
  for (uint32_t mw : {2u, 15u, 40u, 100u, 0xFFFFFFFFu}) EXPECT_FALSE(IsValidTxPower(mw)) << mw;
}

TEST(ValueSets, BitRateSets) {
  struct Case {
    uint32_t rate;
    bool legacy, profileRepair, thirdPartyRepair;
  };
  // The three rate sets nest as the rows show. Legacy rates {0, 2, 11, 22, 108} are in all three.
  // 13, 78 and 144 are added by the profile repair set, and 14, 86 and 114 only by the third-party
  // repair set. Values such as 1, 6 and 54 are in none.
  const Case cases[] = {
      {0, true, true, true},    {2, true, true, true},     {11, true, true, true},
      {22, true, true, true},   {108, true, true, true},   {13, false, true, true},
      {78, false, true, true},  {144, false, true, true},  {14, false, false, true},
      {86, false, false, true}, {114, false, false, true}, {1, false, false, false},
      {6, false, false, false}, {54, false, false, false}, {145, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLegacyBitRate(c.rate), c.legacy) << c.rate;
    EXPECT_EQ(IsProfileRepairBitRate(c.rate), c.profileRepair) << c.rate;
    EXPECT_EQ(IsThirdPartyRepairBitRate(c.rate), c.thirdPartyRepair) << c.rate;
  }
}

TEST(ValueSets, EncryptionTypeClasses) {
  struct Case {
    uint32_t wep;
    bool noEap, eap, psk, staticKeys;
  };
  // Every type from 0 to 16 is valid and falls in exactly one of the no-EAP and EAP classes. The
  // PSK types {3, 5, 11, 13} and the static-key types {1, 8} are subsets of no-EAP. From 17 up, no
  // class applies.
  const Case cases[] = {
      {0, true, false, false, false},
      {1, true, false, false, true},
      {2, false, true, false, false},
      {3, true, false, true, false},
      {4, false, true, false, false},
      {5, true, false, true, false},
      {6, false, true, false, false},
      {7, false, true, false, false},
      {8, true, false, false, true},
      {9, false, true, false, false},
      {10, false, true, false, false},
      {11, true, false, true, false},
      {12, false, true, false, false},
      {13, true, false, true, false},
      {14, false, true, false, false},
      {15, true, false, false, false},
      {16, false, true, false, false},
      {17, false, false, false, false},
      {0xFFFFFFFF, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidWepType(c.wep), c.wep <= 16) << c.wep;
    EXPECT_EQ(IsNoEapWepType(c.wep), c.noEap) << c.wep;
    EXPECT_EQ(IsEapWepType(c.wep), c.eap) << c.wep;
    EXPECT_EQ(IsPskWepType(c.wep), c.psk) << c.wep;
    EXPECT_EQ(IsStaticKeyWepType(c.wep), c.staticKeys) << c.wep;
  }
  EXPECT_TRUE(IsValidEapType(8));
  EXPECT_FALSE(IsValidEapType(9));
}

TEST(ValueSets, EapTypeNames) {
  const char* expected[] = {"None",     "LEAP",    "EAP-FAST", "PEAP-MSCHAP",
                            "PEAP-GTC", "EAP-TLS", "EAP-TTLS", "PEAP-TLS"};
  for (uint32_t t = 0; t < 8; ++t) EXPECT_STREQ(EapTypeName(t), expected[t]) << t;
  EXPECT_STREQ(EapTypeName(8), "");
  EXPECT_STREQ(EapTypeName(1000), "");
}

// ---- Encryption / EAP pair --------------------------------------------------------------------

TEST(CheckEncryptionPair, Table) {
  struct Case {
    uint32_t wep, eap;
    int expected;
  };
  // The EAP type is checked first, then the WEP type. After that, a no-EAP WEP type needs EAP_NONE
  // and an EAP WEP type needs some other EAP type. The last row, where both are out of range,
  // shows this order.
  const Case cases[] = {
      {WEP_NONE, EAP_NONE, ZEPERR_SUCCESS},
      {WPA2_PSK, EAP_NONE, ZEPERR_SUCCESS},
      {WAPI_PSK, EAP_NONE, ZEPERR_SUCCESS},
      {WPA2_AES, EAP_PEAP_MSCHAP, ZEPERR_SUCCESS},
      {WEP_8021X, EAP_LEAP, ZEPERR_SUCCESS},
      {WPA2_TKIP, EAP_WAPI_CERT, ZEPERR_SUCCESS},
      {WEP_STATIC, EAP_LEAP, ZEPERR_INVALID_PARAMETER},  // no-EAP type with EAP
      {WPA_PSK, EAP_TLS, ZEPERR_INVALID_PARAMETER},
      {WPA_TKIP, EAP_NONE, ZEPERR_INVALID_PARAMETER},  // EAP type missing
      {WPA2_TKIP, EAP_NONE, ZEPERR_INVALID_PARAMETER},
      {17, EAP_NONE, ZEPERR_INVALID_WEP_TYPE},
      {WEP_NONE, 9, ZEPERR_INVALID_EAP_TYPE},
      {17, 9, ZEPERR_INVALID_EAP_TYPE},  // EAP type is judged first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckEncryptionPair(c.wep, c.eap), c.expected) << c.wep << "/" << c.eap;
  }
}

TEST(CheckEncryptionPair, WapiCertificateIsNeverAccepted) {
  // WAPI_CERT is refused with every EAP type from 0 to 8. Paired with EAP_WAPI_CERT it gets the
  // WEP-type error, and with any other EAP type it gets the pair error.
  for (uint32_t eap = 0; eap <= 8; ++eap) {
    EXPECT_EQ(CheckEncryptionPair(WAPI_CERT, eap),
              eap == EAP_WAPI_CERT ? ZEPERR_INVALID_WEP_TYPE : ZEPERR_INVALID_PARAMETER)
        << "EAP type " << eap;
  }
}

// ---- Profile check ----------------------------------------------------------------------------

struct ProfileCase {
  const char* what;
  std::function<void(ConfigRecord&)> change;
  bool valid;
  // Marks cases that only the name rules refuse. ValidateDefaultConfig skips those rules, so it
  // must accept them.
  bool nameRule = false;  // refused only by the name rules
};

const std::vector<ProfileCase>& profileCases() {
  // Built once as a function-local static and shared by both validation tests. Each test applies
  // each change to a fresh validProfile().
  static const std::vector<ProfileCase> cases = {
      {"baseline", [](ConfigRecord&) {}, true},
      // Names.
      {"reserved name", [](ConfigRecord& r) { setText(r.ConfigName, 33, "ThirdPartyConfig"); },
       false, true},
      {"empty name", [](ConfigRecord& r) { setText(r.ConfigName, 33, ""); }, false, true},
      {"33-char name", [](ConfigRecord& r) { std::memset(r.ConfigName, 'n', 33); }, false, true},
      {"32-char name", [](ConfigRecord& r) { setText(r.ConfigName, 33, std::string(32, 'n')); },
       true},
      {"name with prefix of reserved",
       [](ConfigRecord& r) { setText(r.ConfigName, 33, "ThirdPartyConfig2"); }, true},
      {"unterminated SSID", [](ConfigRecord& r) { std::memset(r.SSID, 's', 33); }, false},
      {"empty SSID", [](ConfigRecord& r) { setText(r.SSID, 33, ""); }, true},
      {"unterminated client name", [](ConfigRecord& r) { std::memset(r.ClientName, 'c', 17); },
       false},
      // Numbers.
      {"TxPower 50", [](ConfigRecord& r) { r.TxPower = 50; }, true},
      {"TxPower 40", [](ConfigRecord& r) { r.TxPower = 40; }, false},
      {"AuthType 2", [](ConfigRecord& r) { r.AuthType = 2; }, true},
      {"AuthType 3", [](ConfigRecord& r) { r.AuthType = 3; }, false},
      {"PowerSave 0", [](ConfigRecord& r) { r.PowerSave = 0; }, true},
      {"PowerSave 3", [](ConfigRecord& r) { r.PowerSave = 3; }, false},
      {"BitRate 108", [](ConfigRecord& r) { r.BitRate = 108; }, true},
      {"BitRate 13 (repair set only)", [](ConfigRecord& r) { r.BitRate = 13; }, false},
      {"RadioMode 12", [](ConfigRecord& r) { r.RadioMode = 12; }, true},
      {"RadioMode 13", [](ConfigRecord& r) { r.RadioMode = 13; }, false},
      {"EAPType 9",
       [](ConfigRecord& r) {
         // The WEP type alone would be a valid EAP type, so only the EAP value 9 makes this case
         // fail.
         r.EAPType = 9;
         r.WEPType = WPA2_AES;
       },
       false},
      {"WEPType 17", [](ConfigRecord& r) { r.WEPType = 17; }, false},
      {"WPA2 AES with PEAP",
       [](ConfigRecord& r) {
         // A valid pair, so the same WEP type without an EAP type (the next case) fails only on
         // the pair rule.
         r.WEPType = WPA2_AES;
         r.EAPType = EAP_PEAP_MSCHAP;
       },
       true},
      {"WPA2 AES without EAP", [](ConfigRecord& r) { r.WEPType = WPA2_AES; }, false},
      {"WPA2 PSK with LEAP",
       [](ConfigRecord& r) {
         r.WEPType = WPA2_PSK;
         r.EAPType = EAP_LEAP;
       },
       false},
      {"WAPI certificate",
       [](ConfigRecord& r) {
         r.WEPType = WAPI_CERT;
         r.EAPType = EAP_WAPI_CERT;
       },
       false},
      // Ad hoc.
      {"ad hoc open", [](ConfigRecord& r) { r.RadioMode = kRadioModeAdHoc; }, true},
      {"ad hoc static WEP",
       [](ConfigRecord& r) {
         // In ad hoc mode only open and static WEP pass. A PSK type, CKIP static and any EAP
         // pairing are refused, even when the pair would be valid in another mode.
         r.RadioMode = kRadioModeAdHoc;
         useStaticWep(r);
       },
       true},
      {"ad hoc WPA PSK",
       [](ConfigRecord& r) {
         r.RadioMode = kRadioModeAdHoc;
         r.WEPType = WPA_PSK;
       },
       false},
      {"ad hoc CKIP static",
       [](ConfigRecord& r) {
         r.RadioMode = kRadioModeAdHoc;
         r.WEPType = CKIP_STATIC;
       },
       false},
      {"ad hoc with EAP",
       [](ConfigRecord& r) {
         r.RadioMode = kRadioModeAdHoc;
         r.WEPType = WEP_8021X;
         r.EAPType = EAP_LEAP;
       },
       false},
      // Credentials: judged only with an EAP type and in a block that is set and in use.
      {"EAP, user name unterminated in use",
       [](ConfigRecord& r) {
         // A valid EAP pair, so the only reason to refuse is the user name left unterminated in a
         // block in use.
         r.WEPType = WPA2_AES;
         r.EAPType = EAP_LEAP;
         fillUnterminated(r, secret::userName);
         markInUse(r, secret::save1Flag, secret::save1Mark);
       },
       false},
      {"EAP, user name unterminated, block not set",
       [](ConfigRecord& r) {
         r.WEPType = WPA2_AES;
         r.EAPType = EAP_LEAP;
         fillUnterminated(r, secret::userName);
         // Flag 1, but the mark is still kMarkNotSet from the baseline, so the user name is not
         // judged.
         SetSecretWord(&r, secret::save1Flag, 1);
       },
       true},
      {"EAP, user name unterminated, flag 0",
       [](ConfigRecord& r) {
         r.WEPType = WPA2_AES;
         r.EAPType = EAP_LEAP;
         fillUnterminated(r, secret::userName);
         // Mark 0, but the flag is still 0, so the user name is not judged.
         SetSecretWord(&r, secret::save1Mark, 0);
       },
       true},
      {"EAP, password unterminated in use",
       [](ConfigRecord& r) {
         r.WEPType = WPA2_AES;
         r.EAPType = EAP_PEAP_GTC;
         fillUnterminated(r, secret::password);
         markInUse(r, secret::save2Flag, secret::save2Mark);
       },
       false},
      {"no EAP, user name unterminated in use",
       [](ConfigRecord& r) {
         // With no EAP type, credentials are not judged even when their block is in use.
         fillUnterminated(r, secret::userName);
         markInUse(r, secret::save1Flag, secret::save1Mark);
       },
       true},
      // Pre-shared key: judged for WPA PSK or a block marked as holding a PSK.
      {"WPA PSK unterminated in use",
       [](ConfigRecord& r) {
         // For WPA_PSK, the key is judged with mark 0. Compare WPA2 PSK below, where mark 0 is not
         // enough.
         r.WEPType = WPA_PSK;
         fillUnterminated(r, secret::psk);
         markInUse(r, secret::save3Flag, secret::save3Mark);
       },
       false},
      {"WPA PSK unterminated, block not set",
       [](ConfigRecord& r) {
         r.WEPType = WPA_PSK;
         fillUnterminated(r, secret::psk);
         SetSecretWord(&r, secret::save3Flag, 1);
       },
       true},
      {"WPA2 PSK unterminated, mark 5",
       [](ConfigRecord& r) {
         // For WPA2_PSK, only the kMarkHoldsPsk mark (5) makes the key be judged. The next case,
         // with mark 0, passes.
         r.WEPType = WPA2_PSK;
         fillUnterminated(r, secret::psk);
         markInUse(r, secret::save3Flag, secret::save3Mark, secret::kMarkHoldsPsk);
       },
       false},
      {"WPA2 PSK unterminated, mark 0",
       [](ConfigRecord& r) {
         r.WEPType = WPA2_PSK;
         fillUnterminated(r, secret::psk);
         markInUse(r, secret::save3Flag, secret::save3Mark);
       },
       true},
      {"mark 5 unterminated, flag 0",
       [](ConfigRecord& r) {
         // Mark 5 with flag 0 does not count as in use, so the key is not judged.
         fillUnterminated(r, secret::psk);
         SetSecretWord(&r, secret::save3Mark, secret::kMarkHoldsPsk);
       },
       true},
      // Static WEP key table.
      {"static WEP, one transmit key", [](ConfigRecord& r) { useStaticWep(r); }, true},
      {"static WEP, two transmit keys",
       [](ConfigRecord& r) {
         // Key 1 also transmits now, and two transmit keys are refused.
         useStaticWep(r);
         setWepKey(r, 1, 2, true);
       },
       false},
      {"static WEP, no transmit key",
       [](ConfigRecord& r) {
         // Key 0 stops transmitting, leaving no transmit key, which is also refused.
         useStaticWep(r);
         setWepKey(r, 0, 1, false);
       },
       false},
      {"static WEP, length code 3",
       [](ConfigRecord& r) {
         // Length code 3 on key 2 is refused although the transmit keys are correct.
         useStaticWep(r);
         setWepKey(r, 2, 3, false);
       },
       false},
      {"static WEP, two transmit keys, flag 0",
       [](ConfigRecord& r) {
         useStaticWep(r);
         setWepKey(r, 1, 2, true);
         // A flag of 0 takes the key block out of use, so a table that is otherwise refused
         // passes.
         SetSecretWord(&r, secret::save4Flag, 0);
       },
       true},
      {"static WEP, no transmit key, flag 0",
       [](ConfigRecord& r) {
         useStaticWep(r);
         setWepKey(r, 0, 1, false);
         SetSecretWord(&r, secret::save4Flag, 0);
       },
       true},
      {"static WEP, two transmit keys, mark -1",
       [](ConfigRecord& r) {
         useStaticWep(r);
         setWepKey(r, 1, 2, true);
         // A mark of kMarkNotSet turns the check off in the same way.
         SetSecretWord(&r, secret::save4Mark, secret::kMarkNotSet);
       },
       true},
      {"CKIP static, two transmit keys",
       [](ConfigRecord& r) {
         useStaticWep(r);
         setWepKey(r, 1, 2, true);
         // Changing the type after useStaticWep shows that CKIP static is exempt: a key table with
         // two transmit keys is not checked for it.
         r.WEPType = CKIP_STATIC;
       },
       true},
  };
  return cases;
}

TEST(ValidateConfig, Table) {
  for (const ProfileCase& c : profileCases()) {
    ConfigRecord rec = validProfile();
    c.change(rec);
    // Each case changes a fresh copy of the baseline, so no change leaks into the next case.
    EXPECT_EQ(ValidateConfig(&rec), c.valid) << c.what;
  }
  EXPECT_FALSE(ValidateConfig(nullptr));
}

TEST(ValidateDefaultConfig, SkipsOnlyTheNameRules) {
  for (const ProfileCase& c : profileCases()) {
    ConfigRecord rec = validProfile();
    c.change(rec);
    // A case counts as valid here when it is valid in full or was refused only by a name rule.
    EXPECT_EQ(ValidateDefaultConfig(&rec), c.valid || c.nameRule) << c.what;
  }
  EXPECT_FALSE(ValidateDefaultConfig(nullptr));
}

// ---- Profile repair ---------------------------------------------------------------------------

struct Numbers {
  // The seven numeric profile fields, grouped so one EXPECT_EQ compares them all and << prints
  // them on failure.
  uint32_t TxPower, AuthType, EAPType, PowerSave, WEPType, BitRate, RadioMode;
  bool operator==(const Numbers&) const = default;
};

Numbers numbersOf(const ConfigRecord& r) {
  return {r.TxPower, r.AuthType, r.EAPType, r.PowerSave, r.WEPType, r.BitRate, r.RadioMode};
}

std::ostream& operator<<(std::ostream& os, const Numbers& n) {
  return os << "{" << n.TxPower << "," << n.AuthType << "," << n.EAPType << "," << n.PowerSave
            << "," << n.WEPType << "," << n.BitRate << "," << n.RadioMode << "}";
}

TEST(RepairConfig, NumbersAndEncryptionPair) {
  struct Case {
    const char* what;
    Numbers stored, repaired;
  };
  // Values seen being reset: TxPower 51 to 0 (40 is kept), AuthType 3 to 0, PowerSave 3 to 2,
  // WEPType 17 to 0, rates outside the profile repair set to 0 (144 kept, 114 reset) and RadioMode
  // 13 to 10. For the pair, an EAP type with a no-EAP WEP type gives WEP type 4, and no EAP type
  // with an EAP WEP type gives WEP type 0.
  const Case cases[] = {
      {"all good", {20, 1, 0, 0, 3, 108, 12}, {20, 1, 0, 0, 3, 108, 12}},
      {"TxPower 40 survives", {40, 0, 0, 2, 0, 0, 10}, {40, 0, 0, 2, 0, 0, 10}},
      {"TxPower 51", {51, 0, 0, 2, 0, 0, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"AuthType 3", {0, 3, 0, 2, 0, 0, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"PowerSave 3", {0, 0, 0, 3, 0, 0, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"WEPType 17", {0, 0, 0, 2, 17, 0, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"HT rate kept", {0, 0, 0, 2, 0, 144, 10}, {0, 0, 0, 2, 0, 144, 10}},
      {"HT40 rate", {0, 0, 0, 2, 0, 114, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"RadioMode 13", {0, 0, 0, 2, 0, 0, 13}, {0, 0, 0, 2, 0, 0, 10}},
      {"LEAP with static WEP", {0, 2, 1, 2, 1, 0, 10}, {0, 2, 1, 2, 4, 0, 10}},
      {"PEAP with WAPI PSK", {0, 0, 3, 2, 15, 0, 10}, {0, 0, 3, 2, 4, 0, 10}},
      {"no EAP with WPA2 AES", {0, 0, 0, 2, 6, 0, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"no EAP with WAPI cert", {0, 0, 0, 2, 16, 0, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"EAP 9 drops, then pair", {0, 0, 9, 2, 6, 0, 10}, {0, 0, 0, 2, 0, 0, 10}},
      {"WAPI cert pair kept", {0, 0, 8, 2, 16, 0, 10}, {0, 0, 8, 2, 16, 0, 10}},
  };
  for (const Case& c : cases) {
    ConfigRecord rec;
    // InitRepairBase gives a zeroed record with PowerSave 2 and RadioMode 10, so the other numeric
    // fields start from known values.
    InitRepairBase(&rec);
    rec.TxPower = c.stored.TxPower;
    rec.AuthType = c.stored.AuthType;
    rec.EAPType = c.stored.EAPType;
    rec.PowerSave = c.stored.PowerSave;
    rec.WEPType = c.stored.WEPType;
    rec.BitRate = c.stored.BitRate;
    rec.RadioMode = c.stored.RadioMode;
    RepairConfig(&rec);
    EXPECT_EQ(numbersOf(rec), c.repaired) << c.what;
  }
}

// A repaired record can still fail the check: repair keeps TxPower 40, which IsValidTxPower
// refuses.
TEST(RepairConfig, StoredTxPower40PassesRepairButFailsCheck) {
  ConfigRecord rec = validProfile();
  rec.TxPower = 40;
  RepairConfig(&rec);
  EXPECT_EQ(uint32_t{rec.TxPower}, 40u);
  EXPECT_FALSE(ValidateConfig(&rec));
}

TEST(RepairConfig, BaseAndUntouchedTextsAndSecrets) {
  ConfigRecord base;
  // Fills the record with 0xCC first, so the whole-record memcmp proves InitRepairBase writes
  // every byte. Only PowerSave and RadioMode end up nonzero.
  std::memset(&base, 0xCC, sizeof base);
  InitRepairBase(&base);
  ConfigRecord expectedBase{};
  expectedBase.PowerSave = 2;
  expectedBase.RadioMode = 10;
  EXPECT_EQ(std::memcmp(&base, &expectedBase, sizeof base), 0);

  ConfigRecord rec = validProfile();
  std::memset(rec.ClientName, 'c', sizeof rec.ClientName);  // stays unterminated
  // i × 13, kept to its low byte, gives a varied pattern across all of the secret area.
  for (size_t i = 0; i < kSecretAreaSize; ++i) SecretArea(&rec)[i] = static_cast<uint8_t>(i * 13);
  rec.EAPType = EAP_LEAP;
  rec.WEPType = WEP_STATIC;
  ConfigRecord before = rec;
  RepairConfig(&rec);
  // ConfigName, SSID and ClientName lie back to back in 33 + 33 + 17 bytes. Repair leaves them
  // unchanged, including the unterminated ClientName, and leaves the secret area unchanged even
  // while it changes the WEP type of the LEAP/WEP_STATIC pair.
  EXPECT_EQ(std::memcmp(rec.ConfigName, before.ConfigName, 33 + 33 + 17), 0);
  EXPECT_EQ(std::memcmp(SecretArea(&rec), SecretArea(&before), kSecretAreaSize), 0);
}

// ---- Outside-supplicant settings --------------------------------------------------------------

TEST(ThirdPartySettings, Check) {
  struct Case {
    const char* what;
    std::function<void(ThirdPartySettings&)> change;
    bool valid;
  };
  // Here RadioMode 7 is refused while 0 to 6 and 8 to 12 pass. TxPower uses the same value set as
  // profiles, and BitRate must be legacy (13 is refused).
  const Case cases[] = {
      {"defaults", [](ThirdPartySettings&) {}, true},
      {"16-char name",
       [](ThirdPartySettings& t) { setText(t.ClientName, 17, std::string(16, 'c')); }, true},
      {"unterminated name", [](ThirdPartySettings& t) { std::memset(t.ClientName, 'c', 17); },
       false},
      {"TxPower 30", [](ThirdPartySettings& t) { t.TxPower = 30; }, true},
      {"TxPower 40", [](ThirdPartySettings& t) { t.TxPower = 40; }, false},
      {"PowerSave 3", [](ThirdPartySettings& t) { t.PowerSave = 3; }, false},
      {"BitRate 108", [](ThirdPartySettings& t) { t.BitRate = 108; }, true},
      {"BitRate 13", [](ThirdPartySettings& t) { t.BitRate = 13; }, false},
      {"RadioMode 0", [](ThirdPartySettings& t) { t.RadioMode = 0; }, true},
      {"RadioMode 6", [](ThirdPartySettings& t) { t.RadioMode = 6; }, true},
      {"RadioMode 7 (ad hoc)", [](ThirdPartySettings& t) { t.RadioMode = 7; }, false},
      {"RadioMode 8", [](ThirdPartySettings& t) { t.RadioMode = 8; }, true},
      {"RadioMode 12", [](ThirdPartySettings& t) { t.RadioMode = 12; }, true},
      {"RadioMode 13", [](ThirdPartySettings& t) { t.RadioMode = 13; }, false},
  };
  for (const Case& c : cases) {
    ThirdPartySettings tp;
    DefaultThirdPartySettings(&tp);
    c.change(tp);
    EXPECT_EQ(ValidateThirdPartySettings(&tp), c.valid) << c.what;
  }
  EXPECT_FALSE(ValidateThirdPartySettings(nullptr));
}

TEST(ThirdPartySettings, Defaults) {
  ThirdPartySettings tp;
  // Fills with 0xEE so any field the defaults skip would show. The checks cover the name and the
  // four numbers.
  std::memset(&tp, 0xEE, sizeof tp);
  DefaultThirdPartySettings(&tp);
  EXPECT_STREQ(tp.ClientName, "");
  EXPECT_EQ(uint32_t{tp.PowerSave}, 2u);
  EXPECT_EQ(uint32_t{tp.TxPower}, 0u);
  EXPECT_EQ(uint32_t{tp.BitRate}, 0u);
  EXPECT_EQ(uint32_t{tp.RadioMode}, 10u);
}

TEST(ThirdPartySettings, Repair) {
  struct Values {
    uint32_t PowerSave, TxPower, BitRate, RadioMode;
    bool operator==(const Values&) const = default;
  };
  struct Case {
    const char* what;
    Values stored, repaired;
  };
  // Unlike profile repair, TxPower 40 is reset to 0 here. Rates are judged against the wider
  // third-party repair set, so 114 and 13 are kept and 15 is reset. RadioMode 7 is kept although
  // the check refuses it.
  const Case cases[] = {
      {"all good", {1, 50, 108, 12}, {1, 50, 108, 12}},
      {"TxPower 40", {2, 40, 0, 10}, {2, 0, 0, 10}},
      {"PowerSave 3", {3, 0, 0, 10}, {2, 0, 0, 10}},
      {"HT40 rate kept", {2, 0, 114, 10}, {2, 0, 114, 10}},
      {"HT rate kept", {2, 0, 13, 10}, {2, 0, 13, 10}},
      {"rate 15", {2, 0, 15, 10}, {2, 0, 0, 10}},
      {"RadioMode 13", {2, 0, 0, 13}, {2, 0, 0, 10}},
      {"RadioMode 7 is in the repair range", {2, 0, 0, 7}, {2, 0, 0, 7}},
  };
  for (const Case& c : cases) {
    ThirdPartySettings tp;
    DefaultThirdPartySettings(&tp);
    setText(tp.ClientName, 17, "scanner");
    tp.PowerSave = c.stored.PowerSave;
    tp.TxPower = c.stored.TxPower;
    tp.BitRate = c.stored.BitRate;
    tp.RadioMode = c.stored.RadioMode;
    RepairThirdPartySettings(&tp);
    EXPECT_EQ((Values{tp.PowerSave, tp.TxPower, tp.BitRate, tp.RadioMode}), c.repaired) << c.what;
    EXPECT_STREQ(tp.ClientName, "scanner") << c.what;
  }
}

TEST(ThirdPartySettings, RepairCutsUnterminatedNameAt16) {
  ThirdPartySettings tp;
  DefaultThirdPartySettings(&tp);
  // Copies 17 bytes with no NUL. Repair ends the name at 16 characters, and the check then passes.
  std::memcpy(tp.ClientName, "ABCDEFGHIJKLMNOPQ", 17);
  RepairThirdPartySettings(&tp);
  EXPECT_STREQ(tp.ClientName, "ABCDEFGHIJKLMNOP");
  EXPECT_TRUE(ValidateThirdPartySettings(&tp));
}

// ---- Global settings --------------------------------------------------------------------------

// A numeric field of GlobalSettings by position, read and written through memcpy (packed layout).
struct GlobalField {
  const char* name;
  size_t offset;
  size_t size;
};

// Stringizes the field name for failure messages and takes its offset and size from the real
// struct.
#define GLOBAL_FIELD(f) \
  GlobalField { #f, offsetof(GlobalSettings, f), sizeof(GlobalSettings::f) }

uint32_t getField(const GlobalSettings& gs, const GlobalField& f) {
  const auto* p = reinterpret_cast<const uint8_t*>(&gs) + f.offset;
  // Handles only 2-byte fields specially; every other size is read as 4 bytes.
  if (f.size == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void setField(GlobalSettings& gs, const GlobalField& f, uint32_t value) {
  auto* p = reinterpret_cast<uint8_t*>(&gs) + f.offset;
  if (f.size == 2) {
    // A 2-byte field keeps only the low 16 bits of the value written.
    uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &value, 4);
  }
}

GlobalSettings defaults() {
  GlobalSettings gs;
  // Fills with 0xEE so the later whole-record checks catch any byte DefaultGlobalSettings leaves
  // unwritten.
  std::memset(&gs, 0xEE, sizeof gs);
  DefaultGlobalSettings(&gs);
  return gs;
}

TEST(GlobalSettings, Defaults) {
  const std::pair<GlobalField, uint32_t> expected[] = {
      {GLOBAL_FIELD(Frag), 2346},
      {GLOBAL_FIELD(RTS), 2347},
      {GLOBAL_FIELD(RxDiversity), 3},
      {GLOBAL_FIELD(TxDiversity), 3},
      {GLOBAL_FIELD(RoamTrigger), 70},
      {GLOBAL_FIELD(RoamDelta), 10},
      {GLOBAL_FIELD(RoamPeriod), 10},
      {GLOBAL_FIELD(Preamble), 0},
      {GLOBAL_FIELD(GShortSlot), 0},
      {GLOBAL_FIELD(BTCoexist), 0},
      {GLOBAL_FIELD(PingPayload), 32},
      {GLOBAL_FIELD(PingTimeout), 5000},
      {GLOBAL_FIELD(PingDelay), 1000},
      {GLOBAL_FIELD(RadioState), 1},
      {GLOBAL_FIELD(displayPWDS), 2},
      {GLOBAL_FIELD(AdminOverride), 0},
      {GLOBAL_FIELD(TxMax), 100},
      {GLOBAL_FIELD(FCCtest), 0},
      {GLOBAL_FIELD(TestChan), 1},
      {GLOBAL_FIELD(TestRate), 2},
      {GLOBAL_FIELD(TestPwr), 0},
      {GLOBAL_FIELD(RegDomain), 3},
      {GLOBAL_FIELD(LEDused), 0},
      {GLOBAL_FIELD(txTestTime), 60000},
      {GLOBAL_FIELD(WME), 1},
      {GLOBAL_FIELD(CCXfeatures), 2},
      {GLOBAL_FIELD(bLRS), 0xFFFF},
      {GLOBAL_FIELD(avgWindow), 8},
      {GLOBAL_FIELD(probeDelay), 10},
      {GLOBAL_FIELD(polledIRQ), 0},
      {GLOBAL_FIELD(keepAlive), 9},
      {GLOBAL_FIELD(trayIcon), 1},
      {GLOBAL_FIELD(aggScanTimer), 1},
      {GLOBAL_FIELD(authTimeout), 8},
      {GLOBAL_FIELD(autoProfile), 0},
      {GLOBAL_FIELD(OPMK), 0},
      {GLOBAL_FIELD(defAdhocChannel), 1},
      {GLOBAL_FIELD(silentRunning), 0},
      {GLOBAL_FIELD(scanDFSTime), 120},
      {GLOBAL_FIELD(suppInfo), 0},
      {GLOBAL_FIELD(uAPSD), 0},
      {GLOBAL_FIELD(TxMaxA), 100},
      {GLOBAL_FIELD(adminFiles), 0},
      {GLOBAL_FIELD(DFSchannels), 0},
      {GLOBAL_FIELD(interferenceMode), 1},
      {GLOBAL_FIELD(AuthServerType), 0},
      {GLOBAL_FIELD(TTLSInnerMethod), 0},
      {GLOBAL_FIELD(aLRS), 0xFFFFFF},
      {GLOBAL_FIELD(RoamPeriodms), 5000},
  };
  const GlobalSettings gs = defaults();
  for (const auto& [field, value] : expected) EXPECT_EQ(getField(gs, field), value) << field.name;

  // Beyond the listed fields, certPath is all NUL, adminPWD has a fixed 10-byte head followed by
  // 118 NULs, and reserved is zeroed.
  EXPECT_EQ(std::memcmp(gs.certPath, std::string(65, '\0').data(), 65), 0);
  const uint8_t adminHead[10] = {6, 0, 0, 0, 'K', 'O', 'L', 'M', 'A', 'R'};
  EXPECT_EQ(std::memcmp(gs.adminPWD, adminHead, 10), 0);
  EXPECT_EQ(std::memcmp(gs.adminPWD + 10, std::string(118, '\0').data(), 118), 0);
  EXPECT_EQ(std::memcmp(gs.reserved, "\0\0\0\0\0\0", 6), 0);

  GlobalSettings copy = gs;
  // The defaults pass in both modes, and repair mode then leaves every byte as it was.
  EXPECT_TRUE(ValidateGlobalSettings(&copy, false));
  EXPECT_TRUE(ValidateGlobalSettings(&copy, true));
  EXPECT_EQ(std::memcmp(&copy, &gs, sizeof gs), 0);
}

struct RangeCase {
  GlobalField field;
  std::vector<uint32_t> good;
  std::vector<uint32_t> bad;
  // The value that repair mode writes over a bad value. In every row it equals the field's default
  // from the Defaults test.
  uint32_t repairValue;
};

// In the order the ranges are tested.
const std::vector<RangeCase>& rangeCases() {
  static const std::vector<RangeCase> cases = {
      {GLOBAL_FIELD(Frag), {256, 2346}, {0, 255, 2347}, 2346},
      {GLOBAL_FIELD(RTS), {0, 2347}, {2348, 0xFFFFFFFF}, 2347},
      {GLOBAL_FIELD(PingTimeout), {0, 30000}, {30001}, 5000},
      {GLOBAL_FIELD(PingDelay), {0, 7200000}, {7200001}, 1000},
      {GLOBAL_FIELD(authTimeout), {3, 60}, {2, 61}, 8},
      {GLOBAL_FIELD(scanDFSTime), {20, 500}, {19, 501}, 120},
      {GLOBAL_FIELD(RxDiversity), {0, 3}, {4}, 3},
      {GLOBAL_FIELD(TxDiversity), {0, 1, 3}, {2, 4}, 3},
      {GLOBAL_FIELD(RoamTrigger), {50, 90}, {49, 91}, 70},
      {GLOBAL_FIELD(RoamDelta), {0, 55}, {56}, 10},
      {GLOBAL_FIELD(RoamPeriod), {2, 60}, {1, 61}, 10},
      {GLOBAL_FIELD(RoamPeriodms), {10, 60000}, {9, 60001}, 5000},
      {GLOBAL_FIELD(Preamble), {0, 2}, {3}, 0},
      {GLOBAL_FIELD(GShortSlot), {0, 2}, {3}, 0},
      {GLOBAL_FIELD(BTCoexist), {0, 1}, {2}, 0},
      {GLOBAL_FIELD(PingPayload), {32, 64, 128, 256, 512, 1024}, {0, 33, 96, 2048}, 32},
      {GLOBAL_FIELD(interferenceMode), {0, 3}, {4}, 1},
  };
  return cases;
}

TEST(ValidateGlobalSettings, EachRange) {
  for (const RangeCase& c : rangeCases()) {
    for (uint32_t v : c.good) {
      GlobalSettings gs = defaults();
      setField(gs, c.field, v);
      EXPECT_TRUE(ValidateGlobalSettings(&gs, false)) << c.field.name << "=" << v;
    }
    for (uint32_t v : c.bad) {
      GlobalSettings gs = defaults();
      setField(gs, c.field, v);
      const GlobalSettings before = gs;
      EXPECT_FALSE(ValidateGlobalSettings(&gs, false)) << c.field.name << "=" << v;
      // Check mode leaves the record byte for byte unchanged even when it refuses.
      EXPECT_EQ(std::memcmp(&gs, &before, sizeof gs), 0)
          << c.field.name << " changed in check mode";

      // Repair mode still returns false for a bad value, but writes the repair value into only
      // that field: the whole-record compare shows no other byte moved.
      EXPECT_FALSE(ValidateGlobalSettings(&gs, true)) << c.field.name << "=" << v;
      GlobalSettings expected = before;
      setField(expected, c.field, c.repairValue);
      EXPECT_EQ(std::memcmp(&gs, &expected, sizeof gs), 0) << c.field.name << "=" << v;
    }
  }
  EXPECT_FALSE(ValidateGlobalSettings(nullptr, false));
  EXPECT_FALSE(ValidateGlobalSettings(nullptr, true));
}

TEST(ValidateGlobalSettings, AllBadFields) {
  GlobalSettings gs = defaults();
  // Gives every checked field its last bad value at once.
  for (const RangeCase& c : rangeCases()) setField(gs, c.field, c.bad.back());
  // Unchecked fields keep whatever they hold.
  gs.FCCtest = 99;
  gs.TxMax = 0xFFFFFFFF;
  gs.autoProfile = 0x1FFFFF;
  const GlobalSettings before = gs;

  // Check mode: stops at the first bad field and changes nothing.
  EXPECT_FALSE(ValidateGlobalSettings(&gs, false));
  EXPECT_EQ(std::memcmp(&gs, &before, sizeof gs), 0);

  // Repair mode: every bad field is reset, not only the first.
  EXPECT_FALSE(ValidateGlobalSettings(&gs, true));
  for (const RangeCase& c : rangeCases())
    EXPECT_EQ(getField(gs, c.field), c.repairValue) << c.field.name;
  EXPECT_EQ(uint32_t{gs.FCCtest}, 99u);
  EXPECT_EQ(uint32_t{gs.TxMax}, 0xFFFFFFFFu);
  EXPECT_EQ(uint32_t{gs.autoProfile}, 0x1FFFFFu);
  // After one repair pass, the record passes the check.
  EXPECT_TRUE(ValidateGlobalSettings(&gs, false));
}

TEST(ValidateGlobalSettings, UncheckedFieldsPass) {
  GlobalSettings gs = defaults();
  gs.RadioState = 7;
  gs.FCCtest = 50;
  gs.RegDomain = 77;
  gs.bLRS = 0;
  gs.aLRS = 0xFFFFFFFF;
  // certPath is not checked, so even a path with no terminator passes.
  std::memset(gs.certPath, 'p', sizeof gs.certPath);
  EXPECT_TRUE(ValidateGlobalSettings(&gs, false));
}

// ---- Channels ---------------------------------------------------------------------------------

TEST(Channels, FrequencyConversions) {
  // The pairs match 2407 + 5 × channel for channels 1 to 13, 2484 for channel 14, and 5000 + 5 ×
  // channel for the 5 GHz channels. For example, 6 gives 2437 and 36 gives 5180.
  const std::pair<uint32_t, uint32_t> channelFreq[] = {
      {1, 2412},  {6, 2437},   {13, 2472},  {14, 2484},  {36, 5180},
      {64, 5320}, {100, 5500}, {140, 5700}, {149, 5745}, {165, 5825}};
  for (const auto& [channel, mhz] : channelFreq) {
    EXPECT_EQ(ChannelToFrequency(channel), mhz) << channel;
    EXPECT_EQ(FrequencyToChannel(mhz), channel) << mhz;
  }
  // Frequencies below either band have no channel rather than a wrapped-around number.
  for (uint32_t mhz : {0u, 2400u, 2406u, 2485u, 4999u})
    EXPECT_EQ(FrequencyToChannel(mhz), 0u) << mhz;
}

const std::vector<uint32_t> kChannels24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
// The 24 channels map in this order to mask bits 0 to 23: 36..64 to bits 0..7, 100..140 to bits
// 8..18, and 149..165 to bits 19..23.
const std::vector<uint32_t> kChannels5 = {36,  40,  44,  48,  52,  56,  60,  64,
                                          100, 104, 108, 112, 116, 120, 124, 128,
                                          132, 136, 140, 149, 153, 157, 161, 165};

TEST(Channels, ChannelsToMask) {
  struct Case {
    const char* what;
    ChannelBand band;
    std::vector<uint32_t> channels;
    int result;
    uint32_t mask;  // expected when result is success
  };
  // On 2.4 GHz, channel n sets bit n − 1. For example, {6, 6, 11} sets bits 5 and 10, which gives
  // 0x420; a repeat adds nothing.
  const Case cases[] = {
      {"2.4 none", ChannelBand::Band24GHz, {}, ZEPERR_SUCCESS, 0},
      {"2.4 ends", ChannelBand::Band24GHz, {1, 14}, ZEPERR_SUCCESS, 0x2001},
      {"2.4 all", ChannelBand::Band24GHz, kChannels24, ZEPERR_SUCCESS, 0x3FFF},
      {"2.4 repeated", ChannelBand::Band24GHz, {6, 6, 11}, ZEPERR_SUCCESS, 0x420},
      {"5 ends of groups",
       ChannelBand::Band5GHz,
       {36, 64, 100, 140, 149, 165},
       ZEPERR_SUCCESS,
       (1u << 0) | (1u << 7) | (1u << 8) | (1u << 18) | (1u << 19) | (1u << 23)},
      {"5 all", ChannelBand::Band5GHz, kChannels5, ZEPERR_SUCCESS, 0xFFFFFF},
      {"2.4 with a 5 GHz channel", ChannelBand::Band24GHz, {1, 36}, ZEPERR_INVALID_PARAMETER, 0},
      {"2.4 channel 0", ChannelBand::Band24GHz, {0}, ZEPERR_INVALID_PARAMETER, 0},
      {"2.4 channel 15", ChannelBand::Band24GHz, {15}, ZEPERR_INVALID_PARAMETER, 0},
      {"5 with a 2.4 channel", ChannelBand::Band5GHz, {36, 1}, ZEPERR_INVALID_PARAMETER, 0},
      {"5 channel 38", ChannelBand::Band5GHz, {38}, ZEPERR_INVALID_PARAMETER, 0},
      {"5 channel 144", ChannelBand::Band5GHz, {144}, ZEPERR_INVALID_PARAMETER, 0},
      // 5000 + 5 * 2576979860 wraps to 2412 in 32 bits; it is no channel.
      {"2.4 huge channel", ChannelBand::Band24GHz, {2576979860u}, ZEPERR_INVALID_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    // A sentinel value: on failure the mask must stay 0xDEADBEEF, so no partial mask is ever
    // written.
    uint32_t mask = 0xDEADBEEF;
    EXPECT_EQ(
        ChannelsToMask(c.band, static_cast<uint32_t>(c.channels.size()), c.channels.data(), &mask),
        c.result)
        << c.what;
    EXPECT_EQ(mask, c.result == ZEPERR_SUCCESS ? c.mask : 0xDEADBEEF) << c.what;
  }

  uint32_t mask = 0xDEADBEEF;
  const uint32_t one = 1;
  // A null channel list or a null mask pointer is refused before anything is written.
  EXPECT_EQ(ChannelsToMask(ChannelBand::Band24GHz, 1, nullptr, &mask), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(ChannelsToMask(ChannelBand::Band24GHz, 1, &one, nullptr), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(mask, 0xDEADBEEF);
}

TEST(Channels, MaskToChannels) {
  struct Case {
    const char* what;
    ChannelBand band;
    uint32_t mask;
    std::vector<uint32_t> channels;
  };
  // Channels come out in ascending order. Bits above the band's channels are ignored: bits 14 and
  // up on 2.4 GHz, bits 24 and up on 5 GHz. The default 0xFFFF therefore gives all 14 channels.
  const Case cases[] = {
      {"2.4 empty", ChannelBand::Band24GHz, 0, {}},
      {"2.4 default mask", ChannelBand::Band24GHz, 0xFFFF, kChannels24},
      {"2.4 ends", ChannelBand::Band24GHz, 0x2001, {1, 14}},
      {"2.4 high bits ignored", ChannelBand::Band24GHz, 0xFFFFC000 | 0x20, {6}},
      {"5 default mask", ChannelBand::Band5GHz, 0xFFFFFF, kChannels5},
      {"5 all bits", ChannelBand::Band5GHz, 0xFFFFFFFF, kChannels5},
      {"5 group edges", ChannelBand::Band5GHz, (1u << 7) | (1u << 8) | (1u << 19), {64, 100, 149}},
  };
  for (const Case& c : cases) {
    // Sized to the band's channel count and filled with a sentinel, so a count larger than the
    // buffer is caught by the ASSERT_LE.
    std::vector<uint32_t> out(c.band == ChannelBand::Band24GHz ? 14 : 24, 0xDEADBEEF);
    uint32_t count = 0xDEADBEEF;
    ASSERT_EQ(MaskToChannels(c.band, &count, out.data(), c.mask), ZEPERR_SUCCESS) << c.what;
    ASSERT_LE(count, out.size()) << c.what;
    out.resize(count);
    EXPECT_EQ(out, c.channels) << c.what;
  }

  uint32_t count = 0;
  uint32_t channels[14];
  // A null count or a null output buffer is refused.
  EXPECT_EQ(MaskToChannels(ChannelBand::Band24GHz, nullptr, channels, 1), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(MaskToChannels(ChannelBand::Band24GHz, &count, nullptr, 1), ZEPERR_INVALID_PARAMETER);
}

// ---- Certificate references -------------------------------------------------------------------

TEST(ClassifyCertRef, Table) {
  const std::string hex40 = "00112233445566778899aabbccddeeff01234567";
  const std::array<uint8_t, 20> hashBytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                             0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd,
                                             0xee, 0xff, 0x01, 0x23, 0x45, 0x67};
  const std::array<uint8_t, 20> zero{};
  struct Case {
    const char* what;
    std::string field;  // exactly as stored; padded with NULs to 48 bytes when shorter
    CertRefKind kind;
    std::array<uint8_t, 20> hash;
  };
  const Case cases[] = {
      {"empty", "", CERTREF_NONE, zero},
      {"file name", "root-ca.cer", CERTREF_FILE, zero},
      {"store", "hash://microsoft", CERTREF_STORE, zero},
      {"store by first 10 chars", "hash://mic", CERTREF_STORE, zero},
      {"hash", "hash://" + hex40, CERTREF_HASH, hashBytes},
      {"hash in upper case", "hash://00112233445566778899AABBCCDDEEFF01234567", CERTREF_HASH,
       hashBytes},
      {"hash too short", "hash://" + hex40.substr(0, 39), CERTREF_HASH, zero},
      {"hash with a non-digit", "hash://" + hex40.substr(0, 20) + "g" + hex40.substr(21),
       CERTREF_HASH, zero},
      {"prefix only", "hash://", CERTREF_HASH, zero},
      {"near-store prefix", "hash://mi", CERTREF_HASH, zero},
      {"48 bytes, no NUL, file", std::string(48, 'f'), CERTREF_FILE, zero},
      {"48 bytes, no NUL, hash", "hash://" + hex40 + "9", CERTREF_HASH, hashBytes},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.field.size(), kCertRefSize) << c.what;
    // Heap buffer of exactly 48 bytes, so a read past the field is caught by the sanitizer.
    std::vector<char> field(kCertRefSize, '\0');
    std::memcpy(field.data(), c.field.data(), c.field.size());
    std::array<uint8_t, 20> hash;
    // Pre-fills with 0x5A, so a malformed hash must zero all 20 bytes rather than leave them as
    // they were. The hash is compared only for hash results.
    hash.fill(0x5A);
    EXPECT_EQ(ClassifyCertRef(field.data(), hash.data()), c.kind) << c.what;
    if (c.kind == CERTREF_HASH) {
      EXPECT_EQ(hash, c.hash) << c.what;
    }
    // A null hash pointer is accepted and gives the same kind.
    EXPECT_EQ(ClassifyCertRef(field.data(), nullptr), c.kind) << c.what;
  }
}

}  // namespace
