// The configuration store on a fresh device per test.

#include "configlib/config_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "configlib/secret_scrambler.h"
#include "configlib/store_values.h"
#include "platform/text.h"
#include "test_support/store_fixture.h"

namespace {

using zep::testing::FakeDriver;
using zep::testing::makeProfile;
using zep::testing::TempDevice;

// Reads a DWORD value and records a test failure, tagged with the value name, when ReadConfigDword
// returns nonzero. The variable starts at an odd nonzero pattern, so a failed read that leaves it
// alone does not look like a stored 0.
uint32_t readDword(int keyIndex, const char* name) {
  uint32_t v = 0xDEADBEEF;
  EXPECT_EQ(ReadConfigDword(keyIndex, name, &v), 0) << name;
  return v;
}

// True when the value can be read either as a DWORD or as a string. The 8-byte text buffer is only
// a probe: a longer string is cut to fit and still returns 0, as the raw-access test shows.
bool hasValue(int keyIndex, const char* name) {
  uint32_t v;
  char text[8];
  return ReadConfigDword(keyIndex, name, &v) == 0 || ReadConfigString(keyIndex, name, text, 8) == 0;
}

// Opens the key that keyPathOf gives for the index under HKEY_LOCAL_MACHINE and closes it at once.
// Tests use it to prove that a refusal or a delete left no key behind.
bool keyExists(int keyIndex) {
  HKEY key;
  const std::u16string path = zep::config::keyPathOf(keyIndex);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Raw size and type of a stored value.
std::pair<DWORD, DWORD> rawValue(int keyIndex, const char* name,
                                 std::vector<uint8_t>* data = nullptr) {
  // Returns the pair as {type, size}, so `.second` is the byte count. It returns {0, 0} when the
  // key cannot be opened. The first query asks only for the size; the second runs only when a
  // buffer is given, after resizing it to that size.
  HKEY key;
  const std::u16string path = zep::config::keyPathOf(keyIndex);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return {0, 0};
  DWORD type = 0, size = 0;
  const std::u16string wname = zep::platform::widen8(name);
  RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size);
  if (data) {
    data->resize(size);
    RegQueryValueExW(key, wname.c_str(), nullptr, &type, data->data(), &size);
  }
  RegCloseKey(key);
  return {type, size};
}

// Creates the key if needed and writes any type and bytes directly, without going through the
// library. Tests use it to plant values of the wrong size or type and then watch how the readers
// cope.
void setRaw(int keyIndex, const char* name, DWORD type, const std::vector<uint8_t>& data) {
  HKEY key;
  const std::u16string path = zep::config::keyPathOf(keyIndex);
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const std::u16string wname = zep::platform::widen8(name);
  ASSERT_EQ(
      RegSetValueExW(key, wname.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

// Lists names by profile number from 1 up to NumConfigs, so the order is the stored order. The
// list is empty when the count cannot be read, and GetConfigName's result is not checked. The
// 33-byte buffer holds a 32-character name plus its NUL.
std::vector<std::string> storedNames() {
  std::vector<std::string> names;
  uint32_t count = 0;
  if (GetNumConfigs(&count) != ZEPERR_SUCCESS) return names;
  for (uint32_t i = 1; i <= count; ++i) {
    char name[33];
    GetConfigName(static_cast<int>(i), name);
    names.emplace_back(name);
  }
  return names;
}

// gtest builds a new fixture for every test, so each test starts with its own device_ and an
// untouched registry.
class StoreTest : public ::testing::Test {
 protected:
  // A store with the given profiles (names) and the active number.
  void makeStore(std::initializer_list<const char*> names, uint32_t active) {
    // Init runs first so the root, global and default keys exist before profiles are written.
    ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
    std::vector<ConfigRecord> recs;
    // Each profile's name is also used as its SSID, which lets later tests see which record ended
    // up under which number after a delete moves records down.
    for (const char* n : names) recs.push_back(makeProfile(n, n));
    // An empty list skips SetAllConfigs, because a count of 0 is refused with ZEPERR_FAIL.
    if (!recs.empty()) {
      ASSERT_EQ(SetAllConfigs(static_cast<uint32_t>(recs.size()), recs.data()), ZEPERR_SUCCESS);
    }
    // ActiveConfig is written after SetAllConfigs, because SetAllConfigs itself resets an active
    // number that lies beyond the new list.
    ASSERT_EQ(WriteRegDword(kStoreRootKey, "ActiveConfig", active), 0);
  }

  TempDevice device_;
};

// ---- Start-up pass ----------------------------------------------------------------------------

TEST_F(StoreTest, InitOnEmptyRegistryCreatesDefaultProfileAndRepairsSettings) {
  // A first pass on an empty registry writes defaults everywhere. It ends with one profile named
  // "Default" as number 1, which is also active, and InstallKey at 0.
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  EXPECT_EQ(readDword(kKeyGlobalConfig, "Frag"), 2346u);
  // Passing no output pointer makes the read return 1 rather than 0.
  EXPECT_EQ(ReadRegDword(kStoreRootKey, "ActiveConfig", nullptr), 1);  // null out is a failure
  uint32_t v = 0;
  ASSERT_EQ(ReadRegDword(kStoreRootKey, "ActiveConfig", &v), 0);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(ReadRegDword(kStoreRootKey, "NumConfigs", &v), 0);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(ReadRegDword(kParmsKey, "InstallKey", &v), 0);
  EXPECT_EQ(v, 0u);

  ConfigRecord rec;
  ASSERT_EQ(GetConfig("Default", &rec), ZEPERR_SUCCESS);
  EXPECT_STREQ(rec.SSID, "");
  EXPECT_EQ(+rec.PowerSave, 2u);
  EXPECT_EQ(+rec.RadioMode, 10u);
  EXPECT_EQ(+rec.WEPType, 0u);

  // Global and outside-supplicant keys are written with their defaults.
  EXPECT_EQ(readDword(kKeyGlobalConfig, "RoamPeriodms"), 5000u);
  // adminPWD is always stored as a 128-byte binary block.
  EXPECT_EQ(rawValue(kKeyGlobalConfig, "adminPWD").second, 128u);
  EXPECT_EQ(readDword(kKeyThirdParty, "RadioMode"), 10u);
  EXPECT_FALSE(hasValue(kKeyGlobalConfig, "polledIRQ"));  // read, never written
}

TEST_F(StoreTest, InitBoundsCountersAndRepairsStoredRecords) {
  // The store is first built normally and then damaged value by value, so the second Init has
  // something to repair.
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  std::vector<ConfigRecord> recs = {makeProfile("a"), makeProfile("b"), makeProfile("c")};
  ASSERT_EQ(SetAllConfigs(3, recs.data()), ZEPERR_SUCCESS);
  // Damage: counters out of range, profile numbers out of range, bad global and outside values.
  WriteRegDword(kStoreRootKey, "ActiveConfig", 7);
  WriteConfigDword(1, "EAPType", 1);  // LEAP with static WEP → WPA TKIP
  WriteConfigDword(1, "WEPType", 1);
  WriteConfigDword(1, "TxPower", 40);   // survives the repair
  WriteConfigDword(2, "WEPType", 6);    // EAP-requiring type without EAP → none
  WriteConfigDword(2, "BitRate", 13);   // in the repair set
  WriteConfigDword(3, "BitRate", 14);   // not in it → automatic
  WriteConfigDword(3, "PowerSave", 9);  // → 2
  WriteConfigDword(kKeyGlobalConfig, "Frag", 100);
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 1);
  WriteConfigDword(kKeyThirdParty, "RadioMode", 13);
  WriteConfigDword(kKeyThirdParty, "BitRate", 114);
  // InstallKey is set to 1 before the second pass. The early-stop test shows that InstallKey 0
  // with zero profiles skips repair entirely.
  WriteRegDword(kParmsKey, "InstallKey", 1);

  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  EXPECT_EQ(readDword(kKeyGlobalConfig, "Frag"), 2346u);
  uint32_t active = 0;
  ReadRegDword(kStoreRootKey, "ActiveConfig", &active);
  EXPECT_EQ(active, 1u);

  ConfigRecord rec;
  ASSERT_EQ(GetConfig("a", &rec), ZEPERR_SUCCESS);
  // Profile "a" had LEAP with static WEP, so its WEPType is rewritten to 4. The repair does not
  // touch TxPower.
  EXPECT_EQ(+rec.WEPType, 4u);
  EXPECT_EQ(+rec.TxPower, 40u);
  // The repair pass and ValidateConfig are not the same check: TxPower 40 survives the repair but
  // still fails validation.
  EXPECT_FALSE(ValidateConfig(&rec));  // kept, but the check refuses it
  ASSERT_EQ(GetConfig("b", &rec), ZEPERR_SUCCESS);
  EXPECT_EQ(+rec.WEPType, 0u);
  // BitRate 13 is in the repair set and is kept; profile "c"'s 14 is not in it and becomes 0.
  EXPECT_EQ(+rec.BitRate, 13u);
  ASSERT_EQ(GetConfig("c", &rec), ZEPERR_SUCCESS);
  EXPECT_EQ(+rec.BitRate, 0u);
  EXPECT_EQ(+rec.PowerSave, 2u);

  // In the outside-supplicant key, RadioMode 13 is repaired back to 10, while BitRate 114 is left
  // as written.
  EXPECT_EQ(readDword(kKeyGlobalConfig, "suppRunning"), 1u);  // not the library's value: survives
  EXPECT_EQ(readDword(kKeyThirdParty, "RadioMode"), 10u);
  EXPECT_EQ(readDword(kKeyThirdParty, "BitRate"), 114u);
}

TEST_F(StoreTest, InitCapsProfileCountAt20) {
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  // A count of 25 is cut to the limit of 20 on the next pass.
  WriteRegDword(kStoreRootKey, "NumConfigs", 25);
  WriteRegDword(kParmsKey, "InstallKey", 1);
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  uint32_t count = 0;
  ASSERT_EQ(GetNumConfigs(&count), ZEPERR_SUCCESS);
  EXPECT_EQ(count, 20u);
}

TEST_F(StoreTest, InitStopsEarlyForAnInstalledEmptyStore) {
  // The values are written directly with no Init before them. This models an installed store with
  // zero profiles and InstallKey 0, which makes Init return before repairing or creating anything.
  WriteRegDword(kStoreRootKey, "ActiveConfig", 0);
  WriteRegDword(kStoreRootKey, "NumConfigs", 0);
  WriteRegDword(kParmsKey, "InstallKey", 0);
  WriteConfigDword(kKeyGlobalConfig, "Frag", 100);
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  EXPECT_EQ(readDword(kKeyGlobalConfig, "Frag"), 100u);  // no repair ran
  EXPECT_FALSE(keyExists(1));
}

// ---- Names and lookup -------------------------------------------------------------------------

TEST_F(StoreTest, FindConfigIndexResults) {
  // -1 here means no NumConfigs exists yet, which is the same result as an unknown name.
  EXPECT_EQ(FindConfigIndex("Default"), -1);  // no NumConfigs yet
  makeStore({"one", "two", "three"}, 1);
  const std::string long33(33, 'x');
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {nullptr, -2},        {"", -2},   {long33.c_str(), -2}, {"ThirdPartyConfig", 0},
      {"GlobalConfig", -1}, {"one", 1}, {"three", 3},         {"THREE", -1},
      {"four", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindConfigIndex(c.name), c.expected) << (c.name ? c.name : "null");
}

TEST_F(StoreTest, GetConfigNameAndCount) {
  makeStore({"one", "two"}, 1);
  char name[33] = "garbage";
  // Valid numbers run from 1 to 20, whatever the stored count is. Number 5 with only two profiles
  // still succeeds and returns an empty name.
  EXPECT_EQ(GetConfigName(0, name), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(GetConfigName(21, name), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(GetConfigName(1, nullptr), ZEPERR_INVALID_PARAMETER);
  ASSERT_EQ(GetConfigName(2, name), ZEPERR_SUCCESS);
  EXPECT_STREQ(name, "two");
  ASSERT_EQ(GetConfigName(5, name), ZEPERR_SUCCESS);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(GetNumConfigs(nullptr), ZEPERR_FAIL);
}

TEST_F(StoreTest, CountsMissingOnAFreshRegistry) {
  // When NumConfigs is missing, GetNumConfigs fails and leaves the count untouched. GetAllConfigs
  // instead reports success with 0.
  uint32_t count = 77;
  EXPECT_EQ(GetNumConfigs(&count), ZEPERR_FAIL);
  EXPECT_EQ(count, 77u);
  ConfigRecord all[20];
  ASSERT_EQ(GetAllConfigs(all, &count), ZEPERR_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(GetAllConfigs(nullptr, &count), ZEPERR_FAIL);
  EXPECT_EQ(GetAllConfigs(all, nullptr), ZEPERR_FAIL);
}

TEST_F(StoreTest, GetAllConfigsNeverFillsMoreThan20) {
  makeStore({"one"}, 1);
  // The stored count of 300 is far past the limit. The 0xAB fill in element 20, the 21st, proves
  // that GetAllConfigs writes at most 20 records.
  WriteRegDword(kStoreRootKey, "NumConfigs", 300);
  std::vector<ConfigRecord> all(21);
  std::memset(&all[20], 0xAB, sizeof(ConfigRecord));
  uint32_t count = 0;
  ASSERT_EQ(GetAllConfigs(all.data(), &count), ZEPERR_SUCCESS);
  EXPECT_EQ(count, 20u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&all[20])[0], 0xAB);
}

// ---- Adding, changing, deleting ---------------------------------------------------------------

TEST_F(StoreTest, ProfileRoundTripKeepsEveryByteAndScramblesSecrets) {
  // Init leaves "Default" as profile 1, so the profile added here is stored under key 2.
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  ConfigRecord rec = makeProfile("Warehouse", "WH-5G");
  std::strcpy(rec.ClientName, "scanner-17");
  rec.TxPower = 20;
  rec.AuthType = 0;
  rec.EAPType = 3;
  rec.WEPType = 6;
  rec.BitRate = 108;
  // A fixed seed makes the 512 random secret bytes the same on every run.
  std::mt19937 rng(7);
  for (size_t i = 0; i < 512; ++i) SecretArea(&rec)[i] = static_cast<uint8_t>(rng());
  // Terminated credentials, so the record passes the check whatever the random bytes are.
  SetSecretWord(&rec, secret::save1Mark, secret::kMarkNotSet);
  SetSecretWord(&rec, secret::save2Mark, secret::kMarkNotSet);
  SetSecretWord(&rec, secret::save3Mark, secret::kMarkNotSet);
  ASSERT_TRUE(ValidateConfig(&rec));
  ASSERT_EQ(AddConfig(&rec), ZEPERR_SUCCESS);

  ConfigRecord back;
  // The 0x5A fill means any byte that GetConfig failed to write would show up in the comparison.
  // firstDifference returns -1 only when the two records match byte for byte.
  std::memset(&back, 0x5A, sizeof back);
  ASSERT_EQ(GetConfig("Warehouse", &back), ZEPERR_SUCCESS);
  EXPECT_EQ(zep::testing::firstDifference(back, rec), -1);

  // Stored forms: the name as UTF-16 with its NUL, the blocks as scrambled 128-byte binaries.
  EXPECT_EQ(rawValue(2, "ConfigName"), std::make_pair(REG_SZ, DWORD{20}));
  std::vector<uint8_t> save3;
  EXPECT_EQ(rawValue(2, "Save3", &save3), std::make_pair(REG_BINARY, DWORD{128}));
  // The expected stored bytes are made by scrambling a copy of Save3 with its own key, so the test
  // proves the block is stored scrambled rather than as plain bytes.
  uint8_t expected[128];
  std::memcpy(expected, rec.Save3, 128);
  ScrambleBlock(expected, kScrambleKeySave3);
  EXPECT_EQ(std::memcmp(save3.data(), expected, 128), 0);
}

TEST_F(StoreTest, AddConfigRefusals) {
  makeStore({"one"}, 1);
  ConfigRecord bad = makeProfile("bad");
  bad.TxPower = 40;
  ConfigRecord unterminated = makeProfile("x");
  // All 33 bytes of the name are filled with no NUL, so the name has no end within its field.
  std::memset(unterminated.ConfigName, 'n', sizeof unterminated.ConfigName);
  struct Case {
    const char* what;
    ConfigRecord rec;
    int expected;
  } cases[] = {
      {"fails the check", bad, ZEPERR_INVALID_CONFIG},
      {"name of 33 bytes without NUL", unterminated, ZEPERR_INVALID_CONFIG},
      {"blank name", makeProfile("   "), ZEPERR_INVALID_NAME},
      {"reserved for the global key", makeProfile("GlobalConfig"), ZEPERR_INVALID_NAME},
      {"reserved for the outside supplicant", makeProfile("ThirdPartyConfig"),
       ZEPERR_INVALID_CONFIG},
      {"existing name", makeProfile("one"), ZEPERR_INVALID_NAME},
  };
  // Each case must be refused without storing anything. The two reserved names get different
  // codes: the global one gets INVALID_NAME and the outside-supplicant one gets INVALID_CONFIG.
  for (const auto& c : cases) EXPECT_EQ(AddConfig(&c.rec), c.expected) << c.what;
  EXPECT_EQ(AddConfig(nullptr), ZEPERR_INVALID_CONFIG);
  // After every refusal and the null record, the list still holds only the original profile.
  EXPECT_THAT(storedNames(), ::testing::ElementsAre("one"));
}

TEST_F(StoreTest, TwentyFirstProfileIsRefused) {
  makeStore({"p1"}, 1);
  // Profiles 2 to 20 fill the store up to the limit.
  for (int i = 2; i <= 20; ++i) {
    const std::string name = "p" + std::to_string(i);
    ConfigRecord rec = makeProfile(name.c_str());
    ASSERT_EQ(AddConfig(&rec), ZEPERR_SUCCESS) << i;
  }
  ConfigRecord extra = makeProfile("p21");
  // The 21st add fails with ZEPERR_FAIL. The count stays at 20 and no key 21 is created.
  EXPECT_EQ(AddConfig(&extra), ZEPERR_FAIL);
  uint32_t count = 0;
  GetNumConfigs(&count);
  EXPECT_EQ(count, 20u);
  EXPECT_FALSE(keyExists(21));
}

TEST_F(StoreTest, ModifyConfigRenamesAndRefuses) {
  makeStore({"one", "two"}, 1);
  ConfigRecord rec = makeProfile("renamed", "newnet");
  // Modifying "two" with a record named "renamed" renames it in place at number 2.
  ASSERT_EQ(ModifyConfig("two", &rec), ZEPERR_SUCCESS);
  EXPECT_THAT(storedNames(), ::testing::ElementsAre("one", "renamed"));

  ConfigRecord clash = makeProfile("one");
  // Renaming onto another profile's name, modifying an unknown name, and modifying the
  // outside-supplicant entry are all name errors.
  EXPECT_EQ(ModifyConfig("renamed", &clash), ZEPERR_INVALID_NAME);
  EXPECT_EQ(ModifyConfig("nobody", &rec), ZEPERR_INVALID_NAME);
  EXPECT_EQ(ModifyConfig("ThirdPartyConfig", &rec), ZEPERR_INVALID_NAME);
  ConfigRecord bad = makeProfile("renamed");
  // Radio mode 7 with WEP type 3 is ad hoc with WPA, which the check refuses.
  bad.RadioMode = 7;
  bad.WEPType = 3;  // ad hoc with WPA
  EXPECT_EQ(ModifyConfig("renamed", &bad), ZEPERR_INVALID_CONFIG);
  EXPECT_EQ(ModifyConfig("renamed", nullptr), ZEPERR_INVALID_CONFIG);
  ConfigRecord same = makeProfile("renamed", "again");
  EXPECT_EQ(ModifyConfig("renamed", &same), ZEPERR_SUCCESS);  // its own name is no clash
  ConfigRecord got;
  GetConfig("renamed", &got);
  EXPECT_STREQ(got.SSID, "again");
}

TEST_F(StoreTest, ModifyConfigReappliesOnlyTheActiveProfile) {
  // Profile 2 is active, so only changes to "two" should reach the driver.
  makeStore({"one", "two"}, 2);
  FakeDriver driver;
  ConfigRecord rec = makeProfile("one", "x");
  ASSERT_EQ(ModifyConfig("one", &rec), ZEPERR_SUCCESS);
  EXPECT_TRUE(driver.requests(kIoctlActivate).empty());

  rec = makeProfile("two", "x");
  ASSERT_EQ(ModifyConfig("two", &rec), ZEPERR_SUCCESS);
  auto activations = driver.requests(kIoctlActivate);
  ASSERT_EQ(activations.size(), 1u);
  // The activation body is two words, 8 bytes in all: the signature first, then the active profile
  // number.
  EXPECT_EQ(activations[0].word(0), kIoctlSignature);
  EXPECT_EQ(activations[0].word(1), 2u);
  EXPECT_EQ(activations[0].body.size(), 8u);

  // With the radio off nothing is re-applied.
  driver.clear();
  // A status reply with the radio disabled stops the change from being re-applied, but the change
  // is still stored.
  StatusRecord off{};
  off.cardState = CARD_RADIO_DISABLED;
  driver.answerStatus(off);
  ASSERT_EQ(ModifyConfig("two", &rec), ZEPERR_SUCCESS);
  EXPECT_TRUE(driver.requests(kIoctlActivate).empty());
}

TEST_F(StoreTest, ModifyConfigWithCredStateTwoStoresWithoutReapplying) {
  makeStore({"one"}, 1);
  FakeDriver driver;
  ConfigRecord rec = makeProfile("one", "x");
  *SecretBytes(&rec, secret::credState) = 2;
  ASSERT_EQ(ModifyConfig("one", &rec), ZEPERR_SUCCESS);
  EXPECT_TRUE(driver.requests(kIoctlActivate).empty());
  EXPECT_EQ(*SecretBytes(&rec, secret::credState), 0);
  ConfigRecord got;
  GetConfig("one", &got);
  EXPECT_EQ(*SecretBytes(&got, secret::credState), 0);
  EXPECT_STREQ(got.SSID, "x");
}

TEST_F(StoreTest, DeleteRefusals) {
  makeStore({"only"}, 1);
  // Null, unknown and outside-supplicant names are name errors. Deleting the only profile is
  // refused, whether auto-profile is off or on.
  EXPECT_EQ(DeleteConfig(nullptr), ZEPERR_INVALID_NAME);
  EXPECT_EQ(DeleteConfig("nobody"), ZEPERR_INVALID_NAME);
  EXPECT_EQ(DeleteConfig("ThirdPartyConfig"), ZEPERR_INVALID_NAME);
  EXPECT_EQ(DeleteConfig("only"), ZEPERR_INVALID_DELETE);
  ASSERT_EQ(SetAutoProfile(1), ZEPERR_SUCCESS);
  EXPECT_EQ(DeleteConfig("only"), ZEPERR_INVALID_DELETE);  // auto-profile needs another profile

  ConfigRecord second = makeProfile("second");
  ASSERT_EQ(AddConfig(&second), ZEPERR_SUCCESS);
  ASSERT_EQ(SetAutoProfile(0), ZEPERR_SUCCESS);
  // With two profiles and auto-profile off, deleting the active profile 1 is still refused.
  EXPECT_EQ(DeleteConfig("only"), ZEPERR_INVALID_DELETE);
  EXPECT_THAT(storedNames(), ::testing::ElementsAre("only", "second"));
}

TEST_F(StoreTest, DeleteMovesLaterProfilesDown) {
  makeStore({"p1", "p2", "p3", "p4"}, 4);
  // Deleting number 2 moves numbers 3 and 4 down by one and removes key 4. The active number
  // follows its profile, so active 4 becomes 3 and still names "p4".
  ASSERT_EQ(DeleteConfig("p2"), ZEPERR_SUCCESS);
  EXPECT_THAT(storedNames(), ::testing::ElementsAre("p1", "p3", "p4"));
  int active = 0;
  char name[33];
  GetCurrentConfig(&active, name);
  EXPECT_EQ(active, 3);
  EXPECT_STREQ(name, "p4");
  EXPECT_FALSE(keyExists(4));
  ConfigRecord moved;
  ASSERT_EQ(GetConfig("p3", &moved), ZEPERR_SUCCESS);
  // The record now stored as number 2 keeps the SSID "p3", showing that its whole content moved
  // down, not just its name.
  EXPECT_STREQ(moved.SSID, "p3");
}

TEST_F(StoreTest, DeletingTheActiveLastProfileUnderAutoProfileKeepsAValidActiveNumber) {
  // With auto-profile on, the active last profile can be deleted, and the active number falls back
  // to 1.
  makeStore({"p1", "p2", "p3"}, 3);
  ASSERT_EQ(SetAutoProfile(1), ZEPERR_SUCCESS);
  ASSERT_EQ(DeleteConfig("p3"), ZEPERR_SUCCESS);
  int active = 0;
  char name[33];
  GetCurrentConfig(&active, name);
  EXPECT_EQ(active, 1);
  EXPECT_STREQ(name, "p1");
}

TEST_F(StoreTest, DeleteShiftsAutoProfileBitsOnNewerRadios) {
  for (const bool newRadio : {false, true}) {
    SCOPED_TRACE(newRadio ? "generation 4" : "generation 1");
    // This local device shadows device_, so each pass of the loop starts on a fresh store.
    TempDevice device;
    if (newRadio) device.describe(R"({"os": {"major": 7, "minor": 0}})");
    makeStore({"p1", "p2", "p3", "p4"}, 1);
    FakeDriver driver;
    driver.answer(kIoctlNdisDriverVersion, {20, 6});
    // Auto-profile on, members p1, p2 and p4.
    WriteConfigDword(kKeyGlobalConfig, "autoProfile", 0b10111);
    ASSERT_EQ(DeleteConfig("p2"), ZEPERR_SUCCESS);
    // On the newer radio, deleting p2 drops bit 2 and shifts the higher bits down: p4's bit 4
    // becomes bit 3, giving 0b1011. The older radio keeps the mask unchanged.
    EXPECT_EQ(readDword(kKeyGlobalConfig, "autoProfile"), newRadio ? 0b1011u : 0b10111u);
  }
}

TEST_F(StoreTest, SetAllConfigsChecksEverythingBeforeWriting) {
  makeStore({"a", "b"}, 2);
  ConfigRecord bad = makeProfile("y");
  bad.WEPType = 16;
  bad.EAPType = 8;
  struct Case {
    const char* what;
    std::vector<ConfigRecord> recs;
    uint32_t count;
    int expected;
  } cases[] = {
      {"no records", {makeProfile("x")}, 0, ZEPERR_FAIL},
      {"21 records", std::vector<ConfigRecord>(21, makeProfile("x")), 21, ZEPERR_FAIL},
      {"a bad record last", {makeProfile("x"), bad}, 2, ZEPERR_INVALID_CONFIG},
      {"a repeated name",
       {makeProfile("x"), makeProfile("z"), makeProfile("x")},
       3,
       ZEPERR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetAllConfigs(c.count, c.recs.data()), c.expected) << c.what;
    EXPECT_THAT(storedNames(), ::testing::ElementsAre("a", "b")) << c.what;
  }
  EXPECT_EQ(SetAllConfigs(1, nullptr), ZEPERR_FAIL);
}

TEST_F(StoreTest, SetAllConfigsReplacesTheListAndReactivates) {
  makeStore({"a", "b", "c"}, 2);
  FakeDriver driver;
  std::vector<ConfigRecord> recs = {makeProfile("x"), makeProfile("y")};
  ASSERT_EQ(SetAllConfigs(2, recs.data()), ZEPERR_SUCCESS);
  EXPECT_THAT(storedNames(), ::testing::ElementsAre("x", "y"));
  // Key 3 is left in place, but beyond the new count of 2 it is never listed.
  EXPECT_TRUE(keyExists(3));  // left in place, ignored
  auto activations = driver.requests(kIoctlActivate);
  ASSERT_EQ(activations.size(), 1u);
  // Active number 2 is still inside the new list, so it is re-applied once.
  EXPECT_EQ(activations[0].word(1), 2u);

  // An active number beyond the new list falls back to the first profile.
  driver.clear();
  // Active number 2 is beyond a one-entry list, so SetAllConfigs resets it to 1.
  WriteRegDword(kStoreRootKey, "ActiveConfig", 2);
  recs = {makeProfile("only")};
  ASSERT_EQ(SetAllConfigs(1, recs.data()), ZEPERR_SUCCESS);
  int active = 0;
  char name[33];
  GetCurrentConfig(&active, name);
  EXPECT_EQ(active, 1);
  EXPECT_STREQ(name, "only");
}

// ---- Activation -------------------------------------------------------------------------------

TEST_F(StoreTest, ActivationAcrossTheOutsideSupplicantNeedsAPowerCycle) {
  makeStore({"p1", "p2", "p3"}, 2);
  FakeDriver driver;
  // Moving between two numbered profiles needs no power cycle, so no PowerCycled value is written
  // and its read fails.
  EXPECT_EQ(ActivateConfig("p3"), ZEPERR_SUCCESS);
  uint32_t v = 0;
  EXPECT_NE(ReadRegDword(kStoreRootKey, "PowerCycled", &v), 0);

  // Switching to the outside supplicant returns POWERCYCLE_REQUIRED. Even so, it stores
  // PowerCycled 1, makes 0 the active number, and sends an activation with 0.
  EXPECT_EQ(ActivateConfig("ThirdPartyConfig"), ZEPERR_POWERCYCLE_REQUIRED);
  ASSERT_EQ(ReadRegDword(kStoreRootKey, "PowerCycled", &v), 0);
  EXPECT_EQ(v, 1u);
  int active = -1;
  char name[33];
  GetCurrentConfig(&active, name);
  EXPECT_EQ(active, 0);
  EXPECT_STREQ(name, "ThirdPartyConfig");
  auto activations = driver.requests(kIoctlActivate);
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[1].word(1), 0u);

  // Switching back from the outside supplicant to a numbered profile also needs a power cycle.
  EXPECT_EQ(ActivateConfig("p1"), ZEPERR_POWERCYCLE_REQUIRED);
  EXPECT_EQ(ActivateConfig("nobody"), ZEPERR_INVALID_NAME);
  EXPECT_EQ(ActivateConfig(nullptr), ZEPERR_INVALID_NAME);
}

TEST_F(StoreTest, ActivationWithoutDriverIsStoredAndSucceeds) {
  makeStore({"p1", "p2"}, 1);
  // With no driver present, the switch to the outside supplicant is only stored. It succeeds and
  // writes no PowerCycled value.
  EXPECT_EQ(ActivateConfig("ThirdPartyConfig"), ZEPERR_SUCCESS);
  int active = -1;
  // The name pointer may be null when only the number is wanted.
  GetCurrentConfig(&active, nullptr);
  EXPECT_EQ(active, 0);
  uint32_t v;
  EXPECT_NE(ReadRegDword(kStoreRootKey, "PowerCycled", &v), 0);
}

TEST_F(StoreTest, CurrentConfigWithoutActiveValue) {
  int active = 5;
  char name[33] = "junk";
  // With no ActiveConfig stored, the current profile reads as 0, "ThirdPartyConfig".
  EXPECT_EQ(GetCurrentConfig(&active, name), ZEPERR_SUCCESS);
  EXPECT_EQ(active, 0);
  EXPECT_STREQ(name, "ThirdPartyConfig");
}

// ---- Defaults for new profiles ---------------------------------------------------------------

TEST_F(StoreTest, DefaultConfigRadioModeFollowsChipSetAndRadio) {
  struct Case {
    int chipSet;  // -1: not stored
    bool driver;
    uint32_t radioType;
    uint32_t expected;
  } cases[] = {
      {-1, false, 0, 1},  // no answer reads as radio type 0
      {3, true, 1, 5},    {4, true, 1, 12}, {5, true, 1, 10}, {9, true, 1, 5},    {4, true, 256, 1},
      {3, true, 258, 12}, {3, true, 2, 12}, {3, true, 3, 10}, {4, true, 259, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "chip " << c.chipSet << " radio " << c.radioType);
    // Each case gets its own device and an optional driver, so no chip set or status value carries
    // over into the next case.
    TempDevice device;
    if (c.chipSet >= 0)
      WriteConfigDword(kKeyGlobalConfig, "RadioChipSet", static_cast<uint32_t>(c.chipSet));
    std::optional<FakeDriver> driver;
    if (c.driver) {
      driver.emplace();
      StatusRecord status{};
      status.radioType = c.radioType;
      driver->answerStatus(status);
    }
    ConfigRecord rec;
    ASSERT_EQ(GetDefaultConfig(&rec), ZEPERR_SUCCESS);
    EXPECT_EQ(+rec.RadioMode, c.expected);
    EXPECT_EQ(+rec.PowerSave, 2u);
  }
  EXPECT_EQ(GetDefaultConfig(nullptr), ZEPERR_INVALID_CONFIG);
}

TEST_F(StoreTest, StoredDefaultsOverlayAndAreCheckedWithoutTheName) {
  // The stored defaults have an empty name, so checking them skips the name rules.
  ConfigRecord defaults = makeProfile("", "corp");
  defaults.RadioMode = 3;
  defaults.WEPType = 5;
  ASSERT_EQ(SetDefaultConfig(&defaults), ZEPERR_SUCCESS);
  ConfigRecord rec;
  ASSERT_EQ(GetDefaultConfig(&rec), ZEPERR_SUCCESS);
  EXPECT_STREQ(rec.SSID, "corp");
  EXPECT_EQ(+rec.RadioMode, 3u);
  EXPECT_EQ(+rec.WEPType, 5u);

  ConfigRecord bad = defaults;
  // WEP type 4 without an EAP type fails the profile check, so the defaults are not replaced.
  bad.WEPType = 4;  // needs an EAP type
  EXPECT_EQ(SetDefaultConfig(&bad), ZEPERR_INVALID_CONFIG);
  EXPECT_EQ(SetDefaultConfig(nullptr), ZEPERR_INVALID_CONFIG);
}

// ---- Global and outside-supplicant settings ---------------------------------------------------

TEST_F(StoreTest, GlobalSettingsRoundTripAndDriverNotice) {
  FakeDriver driver;
  GlobalSettings gs;
  ASSERT_EQ(GetGlobalSettings(&gs), ZEPERR_SUCCESS);
  EXPECT_EQ(+gs.Frag, 2346u);
  EXPECT_STREQ(gs.certPath, "\\Windows\\Programs\\Vantor\\Certs");
  // adminPWD starts with a native-endian length word, 6 here, and the password text begins at byte
  // 4.
  EXPECT_EQ(+gs.adminPWD[0], 6);
  EXPECT_EQ(std::memcmp(gs.adminPWD + 4, "KOLMAR", 6), 0);

  gs.RoamTrigger = 80;
  gs.RoamPeriodms = 60000;
  gs.aLRS = 0x00F00F;
  // Clearing the whole path first makes the bytes after the NUL zero on both sides. Only the text
  // up to its NUL is stored.
  std::memset(gs.certPath, 0, sizeof gs.certPath);  // bytes after the NUL are not stored
  std::strcpy(gs.certPath, "\\Storage Card\\certs");
  gs.polledIRQ = 1;
  ASSERT_EQ(SetGlobalSettings(&gs), ZEPERR_SUCCESS);
  auto notices = driver.requests(kIoctlActivate);
  ASSERT_EQ(notices.size(), 1u);
  // Storing global settings sends one activation whose profile word is all ones.
  EXPECT_EQ(notices[0].word(1), 0xFFFFFFFFu);

  GlobalSettings back;
  ASSERT_EQ(GetGlobalSettings(&back), ZEPERR_SUCCESS);
  // polledIRQ is cleared before comparing, because the library reads it but never writes it.
  gs.polledIRQ = 0;  // never written by the library
  EXPECT_EQ(zep::testing::firstDifference(back, gs), -1);
  // RoamPeriodms is stored as a plain 4-byte DWORD.
  EXPECT_EQ(rawValue(kKeyGlobalConfig, "RoamPeriodms").second, 4u);
}

TEST_F(StoreTest, GlobalSettingsRefusedWhenOutOfRangeAndNothingStored) {
  GlobalSettings gs;
  GetGlobalSettings(&gs);
  gs.Frag = 100;
  gs.RTS = 5;
  // Out-of-range Frag and RTS values are refused before any write, so the global key is never
  // created.
  EXPECT_EQ(SetGlobalSettings(&gs), ZEPERR_INVALID_CONFIG);
  EXPECT_FALSE(keyExists(kKeyGlobalConfig));
  EXPECT_EQ(SetGlobalSettings(nullptr), ZEPERR_INVALID_CONFIG);
  EXPECT_EQ(GetGlobalSettings(nullptr), ZEPERR_INVALID_CONFIG);

  GetGlobalSettings(&gs);
  const uint32_t tooLong = 121;
  // A length word of 121 is refused, again without creating the key.
  std::memcpy(gs.adminPWD, &tooLong, 4);
  EXPECT_EQ(SetGlobalSettings(&gs), ZEPERR_INVALID_CONFIG);
  EXPECT_FALSE(keyExists(kKeyGlobalConfig));
}

TEST_F(StoreTest, AdministratorPasswordIsClearedAfterItsLength) {
  GlobalSettings gs;
  GetGlobalSettings(&gs);
  const uint32_t length = 3;
  std::memcpy(gs.adminPWD, &length, 4);
  std::memcpy(gs.adminPWD + 4, "abcdefgh", 8);
  // Bytes 124 to 127 form a trailing word that is outside the password text and is stored as
  // given.
  gs.adminPWD[124] = 0x77;  // the trailing word is kept
  const GlobalSettings original = gs;
  ASSERT_EQ(SetGlobalSettings(&gs), ZEPERR_SUCCESS);
  // The caller's record comes back unchanged; only the stored copy has the bytes after the length
  // cleared.
  EXPECT_EQ(std::memcmp(&gs, &original, sizeof gs), 0);  // the caller's record is untouched
  GlobalSettings back;
  GetGlobalSettings(&back);
  // With length 3, only "abc" is kept and the next five bytes read back as zero.
  EXPECT_EQ(std::memcmp(back.adminPWD + 4, "abc\0\0\0\0\0", 8), 0);
  EXPECT_EQ(+back.adminPWD[124], 0x77);
}

TEST_F(StoreTest, ReloadMarkerAsksTheDriverAndStoresNothing) {
  GlobalSettings gs;
  GetGlobalSettings(&gs);
  // This marker in Frag turns SetGlobalSettings into a driver reload request instead of a store.
  gs.Frag = kReloadDriverMarker;
  // Without a driver the reload cannot be sent, and the call fails.
  EXPECT_EQ(SetGlobalSettings(&gs), ZEPERR_FAIL);  // no driver
  {
    FakeDriver driver;
    EXPECT_EQ(SetGlobalSettings(&gs), ZEPERR_SUCCESS);
    auto reloads = driver.requests(kIoctlReload);
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0].word(0), kIoctlSignature);
    // The reload request carries the signature and a zero word, and no activation is sent with it.
    EXPECT_EQ(reloads[0].word(1), 0u);
    EXPECT_TRUE(driver.requests(kIoctlActivate).empty());
  }
  // The global key was never created, by either call.
  EXPECT_FALSE(keyExists(kKeyGlobalConfig));
}

TEST_F(StoreTest, RadioStateComesFromTheDriverOnNewerRadios) {
  // OS major 7, together with driver version {30, 6}, makes radioGeneration report 5. On that
  // generation RadioState is read from the driver rather than from the stored 1.
  device_.describe(R"({"os": {"major": 7}})");
  WriteConfigDword(kKeyGlobalConfig, "RadioState", 1);
  WriteConfigDword(kKeyGlobalConfig, "RoamDelta", 20);
  FakeDriver driver;
  driver.answer(kIoctlNdisDriverVersion, {30, 6});
  driver.answerWord(kIoctlRadioState, 0);
  GlobalSettings gs;
  EXPECT_EQ(GetGlobalSettings(&gs), ZEPERR_SUCCESS);
  EXPECT_EQ(+gs.RadioState, 0u);
  EXPECT_EQ(zep::config::radioGeneration(), 5);

  driver.refuse(kIoctlRadioState);
  // RadioState is set to 9 before the refused request, and reads back 0. Every other field, such
  // as RoamDelta, is still filled even though the call returns ZEPERR_FAIL.
  gs.RadioState = 9;
  EXPECT_EQ(GetGlobalSettings(&gs), ZEPERR_FAIL);
  EXPECT_EQ(+gs.RadioState, 0u);
  EXPECT_EQ(+gs.RoamDelta, 20u);  // everything else is filled
}

TEST_F(StoreTest, StoredAdminBlockOfWrongSizeIsIgnored) {
  // A 127-byte adminPWD is not the expected 128 bytes, so it is ignored and the default password
  // stays.
  setRaw(kKeyGlobalConfig, "adminPWD", REG_BINARY, std::vector<uint8_t>(127, 0x11));
  // A stored path that is only a NUL counts as empty, so the default path is kept.
  setRaw(kKeyGlobalConfig, "certPath", REG_SZ, {0, 0});  // empty: the default stands
  GlobalSettings gs;
  ASSERT_EQ(GetGlobalSettings(&gs), ZEPERR_SUCCESS);
  EXPECT_EQ(std::memcmp(gs.adminPWD + 4, "KOLMAR", 6), 0);
  EXPECT_STREQ(gs.certPath, "\\Windows\\Programs\\Vantor\\Certs");
}

TEST_F(StoreTest, SecretBlockOfWrongSizeLeavesTheFieldZero) {
  makeStore({"p1"}, 1);
  setRaw(1, "Save2", REG_BINARY, std::vector<uint8_t>(129, 0x11));
  setRaw(1, "Save3", REG_BINARY, {});
  ConfigRecord rec;
  // The 0xEE fill shows that a Save block with the wrong size, 129 bytes here or 0 bytes, is
  // zeroed rather than left with whatever bytes were there.
  std::memset(&rec, 0xEE, sizeof rec);
  ASSERT_EQ(GetConfig("p1", &rec), ZEPERR_SUCCESS);
  const uint8_t zeros[128] = {};
  EXPECT_EQ(std::memcmp(rec.Save2, zeros, 128), 0);
  EXPECT_EQ(std::memcmp(rec.Save3, zeros, 128), 0);
}

TEST_F(StoreTest, OverlongStoredTextIsCutToItsField) {
  makeStore({"p1"}, 1);
  const std::u16string longName(40, u'n');
  // The bytes include the UTF-16 terminator: 40 units plus 1, which is 82 bytes.
  std::vector<uint8_t> bytes(
      reinterpret_cast<const uint8_t*>(longName.c_str()),
      reinterpret_cast<const uint8_t*>(longName.c_str()) + 2 * longName.size() + 2);
  setRaw(1, "SSID", REG_SZ, bytes);
  ConfigRecord rec;
  ASSERT_EQ(GetConfig("p1", &rec), ZEPERR_SUCCESS);
  // The 40-character SSID is cut to the 32 characters that fit its field.
  EXPECT_EQ(std::string(rec.SSID), std::string(32, 'n'));
  EXPECT_STREQ(rec.ClientName, "");
}

TEST_F(StoreTest, ThirdPartySettings) {
  ThirdPartySettings tp;
  ASSERT_EQ(GetThirdPartySettings(&tp), ZEPERR_SUCCESS);
  // The outside-supplicant defaults have no client name, PowerSave 2 and RadioMode 10.
  EXPECT_STREQ(tp.ClientName, "");
  EXPECT_EQ(+tp.PowerSave, 2u);
  EXPECT_EQ(+tp.RadioMode, 10u);

  std::strcpy(tp.ClientName, "handheld");
  tp.TxPower = 30;
  // Radio mode 7 is refused for the outside supplicant, while 8 is accepted.
  tp.RadioMode = 7;  // ad hoc is not allowed here
  EXPECT_EQ(SetThirdPartySettings(&tp), ZEPERR_INVALID_CONFIG);
  EXPECT_EQ(SetThirdPartySettings(nullptr), ZEPERR_INVALID_CONFIG);
  tp.RadioMode = 8;
  ASSERT_EQ(SetThirdPartySettings(&tp), ZEPERR_SUCCESS);
  ThirdPartySettings back;
  ASSERT_EQ(GetThirdPartySettings(&back), ZEPERR_SUCCESS);
  EXPECT_EQ(zep::testing::firstDifference(back, tp), -1);

  // A 26-letter client name written directly is cut to 16 characters when read back.
  WriteConfigString(kKeyThirdParty, "ClientName", "abcdefghijklmnopqrstuvwxyz");
  ASSERT_EQ(GetThirdPartySettings(&back), ZEPERR_SUCCESS);
  EXPECT_STREQ(back.ClientName, "abcdefghijklmnop");
  EXPECT_EQ(GetThirdPartySettings(nullptr), ZEPERR_INVALID_CONFIG);
}

TEST_F(StoreTest, AutoProfileAndMembers) {
  makeStore({"p1", "p2", "p3"}, 1);
  // The odd start value of 9 proves that GetAutoProfile writes the output.
  uint32_t on = 9;
  ASSERT_EQ(GetAutoProfile(&on), ZEPERR_SUCCESS);
  EXPECT_EQ(on, 0u);
  ASSERT_EQ(SetAutoProfile(1), ZEPERR_SUCCESS);
  ASSERT_EQ(SetAutoProfileMember("p3", 1), ZEPERR_SUCCESS);
  ASSERT_EQ(SetAutoProfileMember("p1", 1), ZEPERR_SUCCESS);
  ASSERT_EQ(SetAutoProfileMember("p1", 0), ZEPERR_SUCCESS);
  // The on flag is bit 0 and p3 is bit 3; p1's bit was set and then cleared, giving 0b1001.
  EXPECT_EQ(readDword(kKeyGlobalConfig, "autoProfile"), 0b1001u);
  ASSERT_EQ(GetAutoProfileMember("p3", &on), ZEPERR_SUCCESS);
  EXPECT_EQ(on, 1u);
  ASSERT_EQ(GetAutoProfileMember("p2", &on), ZEPERR_SUCCESS);
  EXPECT_EQ(on, 0u);

  EXPECT_EQ(SetAutoProfileMember(nullptr, 1), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(GetAutoProfileMember("p1", nullptr), ZEPERR_INVALID_PARAMETER);
  // An unknown name and the outside-supplicant entry give ZEPERR_FAIL, not a parameter error.
  EXPECT_EQ(SetAutoProfileMember("nobody", 1), ZEPERR_FAIL);
  EXPECT_EQ(GetAutoProfileMember("ThirdPartyConfig", &on), ZEPERR_FAIL);
  EXPECT_EQ(GetAutoProfile(nullptr), ZEPERR_INVALID_PARAMETER);
}

// ---- Single values ----------------------------------------------------------------------------

TEST_F(StoreTest, DriverSideGlobalValues) {
  // A chip set that is not stored reads as 0.
  EXPECT_EQ(GetRadioChipSet(), 0u);
  uint32_t first = 7, second = 7;
  // Only index 0 is accepted, and at least one output pointer is needed.
  EXPECT_EQ(GetTxPowerMax(1, &first, &second), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(GetTxPowerMax(0, nullptr, nullptr), ZEPERR_INVALID_PARAMETER);
  // With no stored maximum the call fails and leaves first untouched.
  EXPECT_EQ(GetTxPowerMax(0, &first, &second), ZEPERR_FAIL);
  EXPECT_EQ(first, 7u);
  uint32_t ignore = 7;
  EXPECT_EQ(GetIgnoreNullSsid(&ignore), ZEPERR_FAIL);
  // GetIgnoreNullSsid writes 0 even when it fails.
  EXPECT_EQ(ignore, 0u);
  EXPECT_EQ(GetIgnoreNullSsid(nullptr), ZEPERR_INVALID_PARAMETER);

  WriteConfigDword(kKeyGlobalConfig, "RadioChipSet", 4);
  WriteConfigDword(kKeyGlobalConfig, "TXPOWER_MAX_VALUE", 63);
  ASSERT_EQ(SetIgnoreNullSsid(1), ZEPERR_SUCCESS);
  EXPECT_EQ(GetRadioChipSet(), 4u);
  EXPECT_EQ(GetTxPowerMax(0, &first, &second), ZEPERR_SUCCESS);
  // With the maximum stored as 63, first reads 0 and second reads 63. A null first pointer is
  // allowed as long as second is given.
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 63u);
  EXPECT_EQ(GetTxPowerMax(0, nullptr, &second), ZEPERR_SUCCESS);
  EXPECT_EQ(GetIgnoreNullSsid(&ignore), ZEPERR_SUCCESS);
  EXPECT_EQ(ignore, 1u);
}

TEST_F(StoreTest, FlushRules) {
  // Flushing fails while no NumConfigs exists.
  EXPECT_NE(FlushConfig(1), ZEPERR_SUCCESS);  // no NumConfigs
  makeStore({"p1", "p2"}, 1);
  struct Case {
    int index;
    int expected;
  } cases[] = {{-2, ZEPERR_INVALID_PARAMETER},
               {3, ZEPERR_INVALID_PARAMETER},
               {-1, ZEPERR_SUCCESS},
               {0, ZEPERR_SUCCESS},
               {2, ZEPERR_SUCCESS}};
  for (const auto& c : cases) EXPECT_EQ(FlushConfig(c.index), c.expected) << c.index;
  EXPECT_EQ(FlushAllConfigs(), ZEPERR_SUCCESS);
  EXPECT_EQ(GetDontDoFlush(), 0u);
  // DontDoFlush is read from the global key and is 0 when not stored.
  WriteConfigDword(kKeyGlobalConfig, "DontDoFlush", 1);
  EXPECT_EQ(GetDontDoFlush(), 1u);
  EXPECT_EQ(FlushAllConfigs(), ZEPERR_SUCCESS);
}

TEST_F(StoreTest, RawValueAccess) {
  char text[8] = "keep";
  // Reading a missing string returns 1 and leaves the buffer alone.
  EXPECT_EQ(ReadConfigString(kKeyGlobalConfig, "AppLocation", text, sizeof text), 1);
  EXPECT_STREQ(text, "keep");
  ASSERT_EQ(WriteConfigString(kKeyGlobalConfig, "AppLocation", "\\Windows\\Apps"), 0);
  ASSERT_EQ(ReadConfigString(kKeyGlobalConfig, "AppLocation", text, sizeof text), 0);
  // The 8-byte buffer holds 7 characters plus NUL.
  EXPECT_STREQ(text, "\\Window");  // cut within the caller's buffer

  uint8_t block[128], back[128];
  for (int i = 0; i < 128; ++i) block[i] = static_cast<uint8_t>(i * 3);
  // Key 7 is simply an index here; the write and read only need the same scramble key to
  // round-trip.
  ASSERT_EQ(WriteConfigSecret(7, "Save1", block, kScrambleKeySave1), 0);
  ASSERT_EQ(ReadConfigSecret(7, "Save1", back, kScrambleKeySave1), 0);
  EXPECT_EQ(std::memcmp(block, back, 128), 0);
  std::memset(back, 0x42, sizeof back);
  // A 64-byte block in place of 128 makes the read return 1 and leaves the buffer untouched.
  setRaw(7, "Save1", REG_BINARY, std::vector<uint8_t>(64, 1));
  EXPECT_EQ(ReadConfigSecret(7, "Save1", back, kScrambleKeySave1), 1);
  EXPECT_EQ(back[0], 0x42);

  uint32_t v = 5;
  // A missing path returns 1 and keeps the caller's value.
  EXPECT_EQ(ReadRegDword("SOFTWARE\\Nowhere", "x", &v), 1);
  EXPECT_EQ(v, 5u);
  ASSERT_EQ(WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "ZEPMX20R1"), 0);
  char driver[33];
  // Registry path and value names are case-insensitive, so differently cased names find the same
  // value.
  ASSERT_EQ(ReadRegString("software\\zep\\SUPPLICANT", "driver", driver, sizeof driver), 0);
  EXPECT_STREQ(driver, "ZEPMX20R1");
  EXPECT_EQ(ReadRegDword(nullptr, "x", &v), 1);
}

TEST_F(StoreTest, DefaultCertPath) {
  char path[65];
  EXPECT_EQ(GetDefaultCertPath(nullptr), ZEPERR_INVALID_PARAMETER);
  // With no InstallDir stored, the built-in path is returned.
  ASSERT_EQ(GetDefaultCertPath(path), ZEPERR_SUCCESS);
  EXPECT_STREQ(path, "\\Windows\\Programs\\Vantor\\Certs");

  WriteRegString(kParmsKey, "InstallDir", "\\Program Files\\Vantor\\");
  ASSERT_EQ(GetDefaultCertPath(path), ZEPERR_SUCCESS);
  // "Certs" is appended directly to InstallDir, which here already ends with a backslash.
  EXPECT_STREQ(path, "\\Program Files\\Vantor\\Certs");

  const std::string longDir(62, 'd');
  WriteRegString(kParmsKey, "InstallDir", longDir.c_str());
  ASSERT_EQ(GetDefaultCertPath(path), ZEPERR_SUCCESS);
  // 62 characters plus "Certs" would be 67, so the result is cut to 64: the 62 characters and then
  // "Ce".
  EXPECT_EQ(std::string(path), longDir + "Ce");  // cut at 64 characters
}

TEST(ErrorTextTest, PrintsTheDocumentedTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, "ZEPERR_SUCCESS\n"},
               {5, "ZEPERR_POWERCYCLE_REQUIRED\n"},
               {10, "ZEPERR_INSUFFICIENT_MEMORY\n"},
               {11, "unknown 11\n"},
               {-1, "unknown -1\n"}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    PrintErrorText(c.code);
    // stdout is flushed before the capture is taken, so the whole printed line is included.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
  }
}

// ---- Status without a driver ------------------------------------------------------------------

TEST_F(StoreTest, StatusWithoutDriverComesFromTheStore) {
  makeStore({"p1", "p2"}, 2);
  ConfigRecord rec = makeProfile("p2");
  std::strcpy(rec.ClientName, "dock-4");
  rec.EAPType = 1;
  rec.WEPType = 4;
  ASSERT_EQ(ModifyConfig("p2", &rec), ZEPERR_SUCCESS);
  // With no driver, the driver version comes from DriverVersion in the Parms key.
  WriteRegDword(kParmsKey, "DriverVersion", 0x0301);
  StatusRecord status;
  // The 0xCC fill shows that every checked field is written from the store, including cardState
  // and rssi, which read 0.
  std::memset(&status, 0xCC, sizeof status);
  ASSERT_EQ(GetCurrentStatus(&status), ZEPERR_SUCCESS);
  EXPECT_EQ(+status.cardState, 0u);
  EXPECT_EQ(+status.driverVersion, 0x0301u);
  // The profile name, client name and EAP type come from the active profile p2.
  EXPECT_STREQ(status.profileName, "p2");
  EXPECT_STREQ(status.clientName, "dock-4");
  EXPECT_EQ(+status.eapType, 1u);
  EXPECT_EQ(+status.rssi, 0);
  EXPECT_EQ(GetCurrentStatus(nullptr), ZEPERR_FAIL);
}

}  // namespace

namespace {

// A change that refuses stores nothing; one that accepts is stored and, for the active profile,
// re-applied once the transaction has ended.
TEST_F(StoreTest, UpdatesStoreOnlyWhatTheChangeAccepts) {
  makeStore({"one", "two"}, 2);
  FakeDriver driver;
  // The change function's nonzero return is passed back as the result, and nothing is stored or
  // activated.
  EXPECT_EQ(UpdateConfig("two",
                         [](ConfigRecord& r) {
                           std::strcpy(r.SSID, "changed");
                           return static_cast<int>(ZEPERR_INVALID_PARAMETER);
                         }),
            ZEPERR_INVALID_PARAMETER);
  ConfigRecord got;
  ASSERT_EQ(GetConfig("two", &got), ZEPERR_SUCCESS);
  EXPECT_STRNE(got.SSID, "changed");
  EXPECT_TRUE(driver.requests(kIoctlActivate).empty());
  EXPECT_EQ(UpdateConfig("three", [](ConfigRecord&) { return 0; }), ZEPERR_INVALID_NAME);
  // A change that the function accepts but the profile check refuses is reported as
  // INVALID_CONFIG.
  EXPECT_EQ(UpdateConfig("two",
                         [](ConfigRecord& r) {
                           r.TxPower = 40;  // fails the profile check
                           return 0;
                         }),
            ZEPERR_INVALID_CONFIG);

  ASSERT_EQ(UpdateConfig("two",
                         [](ConfigRecord& r) {
                           std::strcpy(r.SSID, "changed");
                           return 0;
                         }),
            ZEPERR_SUCCESS);
  ASSERT_EQ(GetConfig("two", &got), ZEPERR_SUCCESS);
  EXPECT_STREQ(got.SSID, "changed");
  // Profile 2 is active, so the stored change is re-applied with one activation.
  EXPECT_EQ(driver.requests(kIoctlActivate).size(), 1u);

  driver.clear();
  EXPECT_EQ(UpdateGlobalSettings([](GlobalSettings& g) {
              g.RoamTrigger = 60;
              return static_cast<int>(ZEPERR_FAIL);
            }),
            ZEPERR_FAIL);
  // An out-of-range Frag is refused after the change function returns 0.
  EXPECT_EQ(UpdateGlobalSettings([](GlobalSettings& g) {
              g.Frag = 100;  // out of the checked range
              return 0;
            }),
            ZEPERR_INVALID_CONFIG);
  GlobalSettings g;
  ASSERT_EQ(GetStoredGlobalSettings(&g), ZEPERR_SUCCESS);
  // After both refused updates, the stored globals keep their defaults, RoamTrigger 70 and Frag
  // 2346, and no activation was sent.
  EXPECT_EQ(+g.RoamTrigger, 70u);
  EXPECT_EQ(+g.Frag, 2346u);
  EXPECT_TRUE(driver.requests(kIoctlActivate).empty());
}

}  // namespace
