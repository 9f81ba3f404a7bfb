/*
 * Tests the settings-file writer and readers. ExportSettings writes a SettingsBundle (a profile
 * array plus optional third-party and global records) as XML text with every byte XORed with
 * kSettingsFileKey, and ImportSettings, GetSettingsFileInfo and readSettingsBytes read it back.
 * Each test runs on a TempDevice, whose device paths map to host files through resolveDevicePath,
 * and the helpers read or write those host files directly to inspect or hand-edit the plain text.
 * The cases cover full round trips, exact text for small bundles, refusals that must leave outputs
 * unchanged, lenient parsing of edited files, and the active profile number carried between the
 * store and the file.
 */
#include "configlib/settings_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>

#include "configlib/config_store.h"
#include "platform/device_path.h"
#include "test_support/store_fixture.h"

namespace {

using zep::testing::makeProfile;
using zep::testing::TempDevice;

constexpr char kFile[] = "\\Temp\\test.zep";

std::string hostPath(const char* devicePath) {
  // The resolved path is dereferenced directly, so callers pass only paths that lie on the device.
  return zep::platform::resolveDevicePath(std::string_view(devicePath))->string();
}

// The XML text of a settings file (the XOR undone).
std::string readPlain(const char* devicePath) {
  std::ifstream in(hostPath(devicePath), std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // XOR with a single key byte is its own inverse, so this one loop undoes the scrambling here and
  // applies it in writeScrambled.
  for (char& c : s) c = static_cast<char>(c ^ kSettingsFileKey);
  return s;
}

// With scramble false the text is stored as plain bytes, which the readers are expected to refuse.
void writeScrambled(const char* devicePath, std::string text, bool scramble = true) {
  if (scramble)
    for (char& c : text) c = static_cast<char>(c ^ kSettingsFileKey);
  // The temporary stream truncates the file, and it is flushed and closed at the end of the
  // statement.
  std::ofstream(hostPath(devicePath), std::ios::binary) << text;
}

void fillRandom(void* p, size_t n, std::mt19937& rng) {
  auto* b = static_cast<uint8_t*>(p);
  // Keeps only the low 8 bits of each 32-bit generator output.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(rng());
}

void randomText(char* field, size_t width, std::mt19937& rng) {
  std::memset(field, 0, width);
  // For example, with width 33, n is 0 to 32, so at least the last byte stays zero and the field
  // is always terminated.
  size_t n = rng() % width;  // up to width - 1 characters
  // Characters '!' through 'z', a range that includes '<', '>' and '&', so the round trip must
  // give them back unchanged.
  for (size_t i = 0; i < n; ++i) field[i] = static_cast<char>('!' + rng() % 90);
}

// A global record that passes the check, with every unchecked field random.
GlobalSettings randomGlobal(std::mt19937& rng) {
  GlobalSettings g;
  // Starts from random bytes, then sets the checked fields to accepted values; every field left
  // random tests that the rest passes through the file unchanged.
  fillRandom(&g, sizeof g, rng);
  GlobalSettings d;
  DefaultGlobalSettings(&d);
  g.Frag = d.Frag;
  g.RTS = d.RTS;
  g.RxDiversity = d.RxDiversity;
  g.TxDiversity = d.TxDiversity;
  g.RoamTrigger = 55;
  g.RoamDelta = d.RoamDelta;
  g.RoamPeriod = 30;
  g.RoamPeriodms = 60000;
  g.Preamble = 2;
  g.GShortSlot = 1;
  g.BTCoexist = 1;
  g.PingPayload = 1024;
  g.PingTimeout = 30000;
  g.PingDelay = 7200000;
  g.authTimeout = 60;
  g.scanDFSTime = 500;
  g.interferenceMode = 3;
  g.TxMax = 0xFFFFFFFFu;  // written as 4294967295
  randomText(g.certPath, sizeof g.certPath, rng);
  EXPECT_TRUE(ValidateGlobalSettings(&g, false));
  return g;
}

ConfigRecord randomProfile(int i, std::mt19937& rng) {
  // makeProfile supplies a base record; only the fields below are changed to other values that
  // still pass the check.
  ConfigRecord r = makeProfile(("profile " + std::to_string(i)).c_str());
  randomText(r.SSID, sizeof r.SSID, rng);
  randomText(r.ClientName, sizeof r.ClientName, rng);
  r.TxPower = 50;
  r.AuthType = 2;
  r.EAPType = EAP_PEAP_MSCHAP;
  r.WEPType = WPA2_AES;
  r.BitRate = 108;
  r.RadioMode = 12;
  r.PowerSave = 1;
  // Writes 512 random bytes from Save1 onward.
  fillRandom(r.Save1, 512, rng);
  // The random fill may have set these flag words; each is reset to 0 before validation.
  SetSecretWord(&r, secret::save1Flag, 0);
  SetSecretWord(&r, secret::save2Flag, 0);
  SetSecretWord(&r, secret::save3Flag, 0);
  SetSecretWord(&r, secret::save4Flag, 0);
  EXPECT_TRUE(ValidateConfig(&r));
  return r;
}

TEST(SettingsFile, RoundTripGivesBackEveryCarriedField) {
  TempDevice device;
  // Export writes this store value into the file, and import puts it back under
  // ImportActiveConfig, not ActiveConfig.
  WriteRegDword(kStoreRootKey, "ActiveConfig", 7);
  std::mt19937 rng(5);
  GlobalSettings global = randomGlobal(rng);
  ThirdPartySettings tp{};
  std::strcpy(tp.ClientName, "sixteen-chars-ok");
  tp.PowerSave = 1;
  tp.TxPower = 30;
  tp.BitRate = 22;
  tp.RadioMode = 12;
  // Twenty profiles, the largest count export accepts; ExportRefusals shows that 21 fails.
  ConfigRecord profiles[20];
  for (int i = 0; i < 20; ++i) profiles[i] = randomProfile(i, rng);
  SettingsBundle out{20, profiles, &tp, &global};
  ASSERT_EQ(ExportSettings(kFile, &out), ZEPERR_SUCCESS);

  GlobalSettings global2;
  ThirdPartySettings tp2;
  ConfigRecord profiles2[20];
  // Output records are pre-filled with 0xAA, so any field that import does not write shows up as a
  // difference.
  std::memset(&global2, 0xAA, sizeof global2);
  std::memset(profiles2, 0xAA, sizeof profiles2);
  // profileCount starts at 0; import sets it to the count read from the file.
  SettingsBundle in{0, profiles2, &tp2, &global2};
  ASSERT_EQ(ImportSettings(kFile, &in), ZEPERR_SUCCESS);
  EXPECT_EQ(in.profileCount, 20u);
  EXPECT_EQ(zep::testing::firstDifference(tp, tp2), -1);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(zep::testing::firstDifference(profiles[i], profiles2[i]), -1) << i;
  // The fields the file does not carry come back as zero.
  GlobalSettings expected = global;
  expected.polledIRQ = 0;
  expected.uAPSD = 0;
  std::memset(expected.reserved, 0, sizeof expected.reserved);
  EXPECT_EQ(zep::testing::firstDifference(expected, global2), -1);
  uint32_t active = 0;
  ASSERT_EQ(ReadRegDword(kStoreRootKey, "ImportActiveConfig", &active), 0);
  EXPECT_EQ(active, 7u);

  SettingsFileInfo info;
  ASSERT_EQ(GetSettingsFileInfo(kFile, &info), ZEPERR_SUCCESS);
  // Unary plus promotes the field so EXPECT_EQ compares it and prints it as a number rather than
  // as a character.
  EXPECT_EQ(+info.profileCount, 20u);
  EXPECT_EQ(+info.globalPresent, 1);
  EXPECT_EQ(+info.thirdPartyPresent, 1);
  // The same value appears as the SDKVERSION attribute in the exact texts checked below.
  EXPECT_EQ(+info.libraryVersion, 50659348);

  // The text itself: numbers unsigned, secrets as 256 lower-case digits.
  std::string text = readPlain(kFile);
  EXPECT_NE(text.find("<TxMax>4294967295</TxMax>"), std::string::npos);
  size_t save = text.find("<Save1>");
  ASSERT_NE(save, std::string::npos);
  // Seven is the length of "<Save1>"; the substring runs from there up to the closing tag.
  std::string digits = text.substr(save + 7, text.find("</Save1>", save) - save - 7);
  EXPECT_EQ(digits.size(), 256u);
  // Two digits per byte, so 256 digits hold a 128-byte secret.
  EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(SettingsFile, ExactTextOfSmallFiles) {
  TempDevice device;
  // With no profiles and no optional groups, the file holds only the empty VantorConfigs element.
  SettingsBundle none{0, nullptr, nullptr, nullptr};
  ASSERT_EQ(ExportSettings(kFile, &none), ZEPERR_SUCCESS);
  EXPECT_EQ(
      readPlain(kFile),
      "<VantorSettings SDKVERSION=\"50659348\"><VantorConfigs></VantorConfigs></VantorSettings>");

  ConfigRecord profiles[20] = {makeProfile("a", "")};
  SettingsBundle zero{0, profiles, nullptr, nullptr};
  ASSERT_EQ(ExportSettings(kFile, &zero), ZEPERR_SUCCESS);
  // A count of 0 writes no Profiles element, even with a non-null array.
  EXPECT_EQ(readPlain(kFile).find("Profiles"), std::string::npos);
  zero.profileCount = 7;
  // Importing a file without Profiles resets profileCount, here from 7 to 0.
  ASSERT_EQ(ImportSettings(kFile, &zero), ZEPERR_SUCCESS);
  EXPECT_EQ(zero.profileCount, 0u);

  SettingsBundle one{1, profiles, nullptr, nullptr};
  ASSERT_EQ(ExportSettings(kFile, &one), ZEPERR_SUCCESS);
  std::string text = readPlain(kFile);
  // rfind at position 0 checks that the text starts with this prefix; the secret digits after
  // <Save1> are not compared. PowerSave 2 and RadioMode 10 come from makeProfile, not from zeroed
  // fields.
  EXPECT_EQ(text.rfind(
                "<VantorSettings SDKVERSION=\"50659348\"><VantorConfigs><Profiles numConfigs=\"1\">"
                "<ActiveConfig>0</ActiveConfig><Profile><ConfigName>a</ConfigName><SSID></SSID>"
                "<ClientName></ClientName><TxPower>0</TxPower><AuthType>0</AuthType>"
                "<PowerSave>2</PowerSave><BitRate>0</BitRate><RadioMode>10</RadioMode>"
                "<EAPType>0</EAPType><WEPType>0</WEPType><Save1>",
                0),
            0u);
}

TEST(SettingsFile, ExportRefusals) {
  TempDevice device;
  ConfigRecord profiles[21];
  for (int i = 0; i < 21; ++i) profiles[i] = makeProfile(("p" + std::to_string(i)).c_str());
  SettingsBundle many{21, profiles, nullptr, nullptr};
  // One more profile than export allows.
  EXPECT_EQ(ExportSettings(kFile, &many), ZEPERR_FAIL);
  // The file name is checked before the profile count, so a null name with 21 profiles gives
  // INVALID_FILE.
  EXPECT_EQ(ExportSettings(nullptr, &many), ZEPERR_INVALID_FILE);
  EXPECT_EQ(ExportSettings(kFile, nullptr), ZEPERR_INVALID_PARAMETER);

  GlobalSettings g;
  DefaultGlobalSettings(&g);
  // Frag 100 is refused by the global check, so export gives INVALID_CONFIG.
  g.Frag = 100;
  SettingsBundle badGlobal{0, nullptr, nullptr, &g};
  EXPECT_EQ(ExportSettings(kFile, &badGlobal), ZEPERR_INVALID_CONFIG);
  ThirdPartySettings tp{};
  tp.RadioMode = 7;
  SettingsBundle badTp{0, nullptr, &tp, nullptr};
  EXPECT_EQ(ExportSettings(kFile, &badTp), ZEPERR_INVALID_CONFIG);
  // Only the second of two profiles is invalid, yet export refuses the whole bundle.
  profiles[1].TxPower = 40;
  SettingsBundle badProfile{2, profiles, nullptr, nullptr};
  EXPECT_EQ(ExportSettings(kFile, &badProfile), ZEPERR_INVALID_CONFIG);
  // None of the refused exports left a file behind.
  EXPECT_FALSE(std::filesystem::exists(hostPath(kFile)));

  SettingsBundle none{0, nullptr, nullptr, nullptr};
  // A missing parent folder makes the write fail, which is reported as ZEPERR_FAIL.
  EXPECT_EQ(ExportSettings("\\No\\Such\\Folder\\x.zep", &none), ZEPERR_FAIL);
}

TEST(SettingsFile, ImportOfHandEditedFiles) {
  TempDevice device;
  ConfigRecord p = makeProfile("n");
  std::memset(p.Save1, 0x5C, 128);
  ConfigRecord profiles[20] = {p};
  GlobalSettings g;
  DefaultGlobalSettings(&g);
  SettingsBundle out{1, profiles, nullptr, &g};
  ASSERT_EQ(ExportSettings(kFile, &out), ZEPERR_SUCCESS);
  std::string text = readPlain(kFile);

  // Upper-case digits read the same.
  std::string upper = text;
  // Adding 7 skips the "<Save1>" tag to the first of its 256 digits.
  size_t s1 = upper.find("<Save1>") + 7;
  for (size_t i = s1; i < s1 + 256; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  writeScrambled(kFile, upper);
  ConfigRecord back[20];
  SettingsBundle in{0, back, nullptr, nullptr};
  ASSERT_EQ(ImportSettings(kFile, &in), ZEPERR_SUCCESS);
  EXPECT_EQ(std::memcmp(back[0].Save1, p.Save1, 128), 0);

  // Texts longer than their field are cut to it; short secrets are padded with zero digits.
  std::string longText = text;
  // Replaces the 14 characters "<ConfigName>n<" with a 40-character name; import keeps the first
  // 32.
  longText.replace(longText.find("<ConfigName>n<"), 14,
                   "<ConfigName>" + std::string(40, 'x') + "<");
  size_t s2 = longText.find("<Save2>") + 7;
  // Leaves 6 of Save2's 256 digits.
  longText.erase(s2, 250);
  writeScrambled(kFile, longText);
  ASSERT_EQ(ImportSettings(kFile, &in), ZEPERR_SUCCESS);
  EXPECT_EQ(std::string(back[0].ConfigName), std::string(32, 'x'));

  // numConfigs above 20 counts as 0; a missing ActiveConfig leaves 1.
  std::string many = "<VantorSettings><VantorConfigs><Profiles numConfigs=\"25\">";
  for (int i = 0; i < 25; ++i)
    many += "<Profile><ConfigName>p" + std::to_string(i) + "</ConfigName></Profile>";
  many += "</Profiles></VantorConfigs></VantorSettings>";
  // This hand-written file has no SDKVERSION attribute, so the info call reports libraryVersion 0.
  writeScrambled(kFile, many);
  SettingsFileInfo info;
  ASSERT_EQ(GetSettingsFileInfo(kFile, &info), ZEPERR_SUCCESS);
  // numConfigs is 25, above 20, so the count reads as 0.
  EXPECT_EQ(+info.profileCount, 0u);
  EXPECT_EQ(+info.libraryVersion, 0);
  // Preset to 9 so that reading back 1 shows import wrote the default.
  WriteRegDword(kStoreRootKey, "ImportActiveConfig", 9);
  ConfigRecord room[21];
  // All 21 records are filled with 0x11 to show which ones import writes.
  std::memset(room, 0x11, sizeof room);
  SettingsBundle in2{0, room, nullptr, nullptr};
  ASSERT_EQ(ImportSettings(kFile, &in2), ZEPERR_SUCCESS);
  EXPECT_EQ(in2.profileCount, 0u);
  // Profile elements are still parsed into the first 20 records, although the reported count is 0.
  EXPECT_STREQ(room[19].ConfigName, "p19");
  EXPECT_EQ(static_cast<uint8_t>(room[20].ConfigName[0]), 0x11);  // never past the 20 records
  uint32_t active = 0;
  ReadRegDword(kStoreRootKey, "ImportActiveConfig", &active);
  EXPECT_EQ(active, 1u);

  // Without numConfigs the count is the number of Profile elements; a syntax error keeps what
  // was built before it.
  writeScrambled(kFile,
                 "<VantorSettings><VantorConfigs><Profiles><ActiveConfig> 3x</ActiveConfig>"
                 "<Profile><TxPower>-1</TxPower></Profile><Profile><oops");
  ASSERT_EQ(ImportSettings(kFile, &in2), ZEPERR_SUCCESS);
  EXPECT_EQ(in2.profileCount, 2u);
  EXPECT_EQ(+room[0].TxPower, 0xFFFFFFFFu);
  ReadRegDword(kStoreRootKey, "ImportActiveConfig", &active);
  EXPECT_EQ(active, 3u);
}

TEST(SettingsFile, ImportRefusalsLeaveRecordsUntouched) {
  TempDevice device;
  GlobalSettings g;
  std::memset(&g, 0x77, sizeof g);
  // A count of 5 with a null profile array; every refusal below must leave that count and the
  // 0x77-filled global record as they are.
  SettingsBundle in{5, nullptr, nullptr, &g};
  struct Case {
    const char* name;
    std::string bytes;
    bool scramble;
  };
  // Unscrambled text, a root without VantorConfigs, and an empty file are each refused by both
  // import and the info call.
  const Case cases[] = {
      {"plain XML", "<VantorSettings><VantorConfigs></VantorConfigs></VantorSettings>", false},
      {"no VantorConfigs", "<VantorSettings><Other/></VantorSettings>", true},
      {"empty file", "", true},
  };
  for (const auto& c : cases) {
    writeScrambled(kFile, c.bytes, c.scramble);
    EXPECT_EQ(ImportSettings(kFile, &in), ZEPERR_INVALID_FILE) << c.name;
    SettingsFileInfo info;
    EXPECT_EQ(GetSettingsFileInfo(kFile, &info), ZEPERR_INVALID_FILE) << c.name;
  }
  EXPECT_EQ(ImportSettings("\\Temp\\missing.zep", &in), ZEPERR_INVALID_FILE);
  EXPECT_EQ(ImportSettings(nullptr, &in), ZEPERR_INVALID_FILE);
  EXPECT_EQ(ImportSettings(kFile, nullptr), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(GetSettingsFileInfo(kFile, nullptr), ZEPERR_INVALID_PARAMETER);
  // With both arguments null, the file check comes first and gives INVALID_FILE.
  EXPECT_EQ(GetSettingsFileInfo(nullptr, nullptr), ZEPERR_INVALID_FILE);
  EXPECT_EQ(static_cast<uint8_t>(reinterpret_cast<uint8_t*>(&g)[0]), 0x77);
  EXPECT_EQ(in.profileCount, 5u);

  // A file without the groups zeroes the records asked for.
  writeScrambled(kFile, "<X><VantorConfigs/></X>");
  ThirdPartySettings tp;
  std::memset(&tp, 0x33, sizeof tp);
  SettingsBundle groups{5, nullptr, &tp, &g};
  ASSERT_EQ(ImportSettings(kFile, &groups), ZEPERR_SUCCESS);
  EXPECT_EQ(zep::testing::firstDifference(g, GlobalSettings{}), -1);
  EXPECT_EQ(zep::testing::firstDifference(tp, ThirdPartySettings{}), -1);
}

// The reader of file bytes reads what ImportSettings reads, without writing the store.
TEST(SettingsFile, BytesReadAsTheFileWithoutTheStore) {
  TempDevice device;
  WriteRegDword(kStoreRootKey, "ActiveConfig", 2);
  ConfigRecord profiles[20] = {makeProfile("a"), makeProfile("b")};
  GlobalSettings g;
  DefaultGlobalSettings(&g);
  SettingsBundle out{2, profiles, nullptr, &g};
  ASSERT_EQ(ExportSettings(kFile, &out), ZEPERR_SUCCESS);
  std::ifstream in(hostPath(kFile), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A view of the same scrambled bytes as the file, made without copying.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());

  ConfigRecord fromFile[20], fromBytes[20];
  GlobalSettings g1, g2;
  SettingsBundle b1{0, fromFile, nullptr, &g1};
  SettingsBundle b2{0, fromBytes, nullptr, &g2};
  ASSERT_EQ(ImportSettings(kFile, &b1), ZEPERR_SUCCESS);
  // Preset so that the unchanged 9 read later shows readSettingsBytes did not write the store.
  WriteRegDword(kStoreRootKey, "ImportActiveConfig", 9);
  uint32_t active = 0;
  // The active number read from the file comes back through the third argument instead of going to
  // the store.
  ASSERT_EQ(zep::config::readSettingsBytes(bytes, &b2, &active), ZEPERR_SUCCESS);
  EXPECT_EQ(active, 2u);
  ASSERT_EQ(b2.profileCount, 2u);
  EXPECT_EQ(zep::testing::firstDifference(fromFile[1], fromBytes[1]), -1);
  EXPECT_EQ(zep::testing::firstDifference(g1, g2), -1);
  uint32_t stored = 0;
  ReadRegDword(kStoreRootKey, "ImportActiveConfig", &stored);
  EXPECT_EQ(stored, 9u) << "the store is not written";

  // Refused bytes leave records and the active number alone.
  std::memset(&g2, 0x77, sizeof g2);
  active = 5;
  // Unscrambled bytes, refused like a plain-text file.
  const uint8_t plain[] = {'<', 'a', '/', '>'};
  EXPECT_EQ(zep::config::readSettingsBytes(plain, &b2, &active), ZEPERR_INVALID_FILE);
  EXPECT_EQ(zep::config::readSettingsBytes({}, &b2, &active), ZEPERR_INVALID_FILE);
  EXPECT_EQ(zep::config::readSettingsBytes(bytes, nullptr, &active), ZEPERR_INVALID_PARAMETER);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g2)[0], 0x77);
  EXPECT_EQ(active, 5u);
}

}  // namespace
