/*
 * Tests that run the zepcfg command line in-process against a temporary device and check two
 * things: the exit status and messages the command prints, and what the configuration library then
 * holds. The Zepcfg fixture sets up the store before each test. Its run helper builds an argv,
 * captures the output and error streams separately, and feeds the given text as standard input for
 * secrets given as "-". Every byte printed during a test is also collected in all_, so a test can
 * check at its end that no secret it supplied was ever echoed.
 */
#include "tools/zepcfg/zepcfg_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/credentials.h"
#include "test_support/store_fixture.h"

namespace {

// Output and errors are kept apart so a test can require a message on the error stream only, or
// parse the output as JSON without error text mixed in.
struct Result {
  int status;
  std::string out, err;
};

class Zepcfg : public ::testing::Test {
 protected:
  zep::testing::TempDevice device;
  zep::testing::FakeDriver driver;
  // Each test starts from an initialized store holding only the "Default" profile, which the
  // profile counts and indexes below rely on.
  void SetUp() override { ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS); }

  // Args are taken by value so argv can point into their own buffers for the length of the call.
  // "zepcfg" is put first because zep::zepcfg::run skips argv[0].
  Result run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "zepcfg");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    std::istringstream in(input);
    int status = zep::zepcfg::run(static_cast<int>(argv.size()), argv.data(), out, err, in);
    // Output and error text of every call in the test are appended here, not just those of the
    // last call.
    all_ += out.str() + err.str();
    return {status, out.str(), err.str()};
  }
  std::string all_;  // everything printed, to check that no secret ever shows
};

// Secrets go in through standard input ("-"), one line per secret, so none of them appears among
// the arguments.
TEST_F(Zepcfg, ProfilesLifecycle) {
  EXPECT_EQ(run({"add", "office", "--ssid", "corp", "--encryption", "wpa2-psk", "--psk", "-"},
                "Sup3rSecretKey\n")
                .status,
            0);
  EXPECT_EQ(run({"add", "lab", "--ssid", "lab", "--eap", "peap-mschap", "--encryption", "wpa2-aes",
                 "--user", "alice", "--password", "-", "--ca-store"},
                "Pa55word!\n")
                .status,
            0);
  // The stored secrets are checked through the library, because the command line only ever reports
  // them as "set" or "not set".
  ConfigRecord r;
  ASSERT_EQ(GetConfig("lab", &r), ZEPERR_SUCCESS);
  char user[65], pass[65];
  int kind = -1;
  uint8_t ca[kCaValueSize];
  ASSERT_EQ(GetMsPeapCred(&r, user, pass, &kind, ca), ZEPERR_SUCCESS);
  EXPECT_STREQ(pass, "Pa55word!");
  // Kind 2 is the "store" entry of the CLI's CA kind table, which is what --ca-store asks for.
  EXPECT_EQ(kind, 2);
  // Changing only the user keeps the password and the CA.
  EXPECT_EQ(run({"modify", "lab", "--user", "bob"}).status, 0);
  ASSERT_EQ(GetConfig("lab", &r), ZEPERR_SUCCESS);
  ASSERT_EQ(GetMsPeapCred(&r, user, pass, &kind, ca), ZEPERR_SUCCESS);
  EXPECT_STREQ(user, "bob");
  EXPECT_STREQ(pass, "Pa55word!");
  EXPECT_EQ(kind, 2);

  // Three profiles means Default plus the two added. The active one (Default) comes first, and the
  // added ones follow in the order they were added.
  Result list = run({"--json", "list"});
  ASSERT_EQ(list.status, 0);
  auto j = nlohmann::json::parse(list.out);
  ASSERT_EQ(j["profiles"].size(), 3u);
  EXPECT_EQ(j["profiles"][1]["name"], "office");
  EXPECT_EQ(j["profiles"][0]["active"], true);

  Result show = run({"--json", "show", "office"});
  ASSERT_EQ(show.status, 0);
  auto s = nlohmann::json::parse(show.out);
  EXPECT_EQ(s["encryption"], "wpa2-psk");
  EXPECT_EQ(s["credentials"]["psk"], "set");
  EXPECT_EQ(run({"show", "lab"}).status, 0);

  // After the rename, "hq" keeps office's position 2. Once active it cannot be deleted (status 1,
  // code named on stderr) until another profile is activated.
  EXPECT_EQ(run({"rename", "office", "hq"}).status, 0);
  EXPECT_EQ(run({"activate", "hq"}).status, 0);
  EXPECT_EQ(FindConfigIndex("hq"), 2);
  Result del = run({"delete", "hq"});
  EXPECT_EQ(del.status, 1);
  EXPECT_NE(del.err.find("ZEPERR_INVALID_DELETE"), std::string::npos);
  EXPECT_EQ(run({"activate", "Default"}).status, 0);
  EXPECT_EQ(run({"delete", "hq"}).status, 0);
  EXPECT_EQ(FindConfigIndex("hq"), -1);

  // The fixture collected every printed byte, so any echo of either secret would be found here.
  EXPECT_EQ(all_.find("Sup3rSecretKey"), std::string::npos);
  EXPECT_EQ(all_.find("Pa55word!"), std::string::npos);
}

// Library refusals exit with 1 and name the ZEPERR code. Argument errors exit with 2 before the
// store is touched. For example, "--txpower 40" is a valid number that the library's range refuses
// (1), while "--txpower many" fails parsing (2), and WEP key index 5 lies outside 1..4 (2).
TEST_F(Zepcfg, LibraryErrorsAreNamedAndUsageIsSeparate) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"add", "x", "--encryption", "wpa-psk", "--psk", "short"}, 1, "ZEPERR_INVALID_PARAMETER"},
      {{"add", "Default"}, 1, "ZEPERR_INVALID_NAME"},
      {{"add", "x", "--txpower", "40"}, 1, "ZEPERR_INVALID_CONFIG"},
      {{"add", "x", "--user", "u"}, 1, "ZEPERR_INVALID_EAP_TYPE"},
      {{"add", "x", "--encryption", "wep", "--wep-key", "1:0102030405:tx", "--eap", "leap"},
       1,
       "ZEPERR_INVALID_EAP_TYPE"},
      {{"show", "missing"}, 1, "ZEPERR_INVALID_NAME"},
      {{"activate", "missing"}, 1, "ZEPERR_INVALID_NAME"},
      {{"global", "set", "Frag=100"}, 1, "ZEPERR_INVALID_CONFIG"},
      {{"thirdparty", "set", "RadioMode=7"}, 1, "ZEPERR_INVALID_CONFIG"},
      {{"autoprofile", "member", "missing", "on"}, 1, "ZEPERR_FAIL"},
      {{"info", "\\Temp\\none.zep"}, 1, "ZEPERR_INVALID_FILE"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"add", "x", "--txpower", "many"}, 2, "bad value"},
      {{"add", "x", "--wep-key", "5:0102030405"}, 2, "bad value"},
      {{"global", "set", "NoSuchField=1"}, 2, "unknown global field"},
      {{}, 2, "no command"},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // One profile means only Default is left, so no refused add slipped through.
  uint32_t count = 0;
  GetNumConfigs(&count);
  EXPECT_EQ(count, 1u);  // nothing was added by the refused commands
}

// The admin password comes from standard input as "adminPWD=-". Both fields are set in one
// command, inside one store update.
TEST_F(Zepcfg, SettingsAndFiles) {
  EXPECT_EQ(run({"global", "set", "RoamTrigger=60", "adminPWD=-"}, "n3wAdmin\n").status, 0);
  GlobalSettings g;
  GetGlobalSettings(&g);
  EXPECT_EQ(+g.RoamTrigger, 60u);
  // The test reads the stored password text starting 4 bytes into the adminPWD field.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g.adminPWD + 4)), "n3wAdmin");
  auto gj = nlohmann::json::parse(run({"--json", "global", "show"}).out);
  EXPECT_EQ(gj["RoamTrigger"], 60);
  EXPECT_EQ(gj["adminPWD"], "set");
  EXPECT_EQ(run({"thirdparty", "set", "ClientName=handheld", "TxPower=20"}).status, 0);
  EXPECT_EQ(run({"autoprofile", "on"}).status, 0);
  EXPECT_EQ(run({"autoprofile", "member", "Default", "on"}).status, 0);
  auto aj = nlohmann::json::parse(run({"--json", "autoprofile", "show"}).out);
  EXPECT_EQ(aj["autoProfile"], true);
  EXPECT_EQ(aj["members"][0], "Default");
  EXPECT_EQ(
      run({"add", "second", "--encryption", "wep", "--wep-key", "2:0102030405060708090a0b0c0d:tx"})
          .status,
      0);

  // Without group options, export writes profiles, global and outside-supplicant settings. Info
  // reports two profiles: Default and "second".
  ASSERT_EQ(run({"export", "\\Temp\\all.zep"}).status, 0);
  auto info = nlohmann::json::parse(run({"--json", "info", "\\Temp\\all.zep"}).out);
  EXPECT_EQ(info["profiles"], 2);
  EXPECT_EQ(info["global"], true);
  EXPECT_EQ(info["libraryVersion"], 50659348);

  // Replace the list with the file's, after changing things here.
  EXPECT_EQ(run({"delete", "second"}).status, 0);
  // The device now differs from the file (no "second", RoamTrigger 80), so the assertions after
  // import --replace show the file's values coming back.
  EXPECT_EQ(run({"global", "set", "RoamTrigger=80"}).status, 0);
  ASSERT_EQ(run({"import", "\\Temp\\all.zep", "--replace"}).status, 0);
  EXPECT_EQ(FindConfigIndex("second"), 2);
  GetGlobalSettings(&g);
  EXPECT_EQ(+g.RoamTrigger, 60u);
  ConfigRecord r;
  ASSERT_EQ(GetConfig("second", &r), ZEPERR_SUCCESS);
  uint32_t tx = 0;
  // The transmit key index 2 set by ":tx" survives the export/import round trip.
  ASSERT_EQ(GetMultipleWEPKeys(&r, &tx, nullptr, nullptr), ZEPERR_SUCCESS);
  EXPECT_EQ(tx, 2u);
  // Adding the same profiles again collides on the names.
  Result again = run({"import", "\\Temp\\all.zep", "--add", "--profiles"});
  // Add mode refuses because "Default" from the file already exists on the device.
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("ZEPERR_INVALID_NAME"), std::string::npos);
  EXPECT_EQ(run({"status"}).status, 0);
  // Checked over every command of the test, including global show, which reports the password only
  // as "set".
  EXPECT_EQ(all_.find("n3wAdmin"), std::string::npos);
}

}  // namespace

namespace {

// A value a field cannot hold is refused with the library's code, the field and its range, and
// nothing is stored.
TEST_F(Zepcfg, FieldsOutOfTheirRangeAreRefusedByName) {
  // Each case must exit with 1 and carry "ZEPERR_INVALID_CONFIG (3): " followed by the field's
  // rule. "TxMax=-1" takes the path for values that cannot become 32-bit numbers. "RoamTrigger=60
  // Frag=100" shows that a valid field set earlier in the same command is not stored either.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"global", "set", "FCCtest=-1"}, "FCCtest -1 is out of range: 0..3"},
      {{"global", "set", "RegDomain=5"}, "RegDomain 5 is out of range: 0..4"},
      {{"global", "set", "TxMax=-1"}, "TxMax -1 is out of range: 0..4294967295"},
      {{"global", "set", "RadioState=2"}, "RadioState 2 is out of range: 0..1"},
      {{"global", "set", "trayIcon=7"}, "trayIcon 7 is out of range: 0..1"},
      {{"global", "set", "autoProfile=0x200000"},
       "autoProfile 0x200000 is out of range: 0..2097151"},
      {{"global", "set", "RoamPeriodms=70000"}, "RoamPeriodms 70000 is out of range: 10..60000"},
      {{"global", "set", "TxDiversity=2"}, "TxDiversity 2 is out of range: 0..3 except 2"},
      {{"global", "set", "PingPayload=33"},
       "PingPayload 33 is out of range: one of 32, 64, 128, 256, 512, 1024"},
      {{"global", "set", "RoamTrigger=60", "Frag=100"}, "Frag 100 is out of range: 256..2346"},
      {{"thirdparty", "set", "RadioMode=7"}, "RadioMode 7 is out of range: 0..12 except 7"},
      {{"thirdparty", "set", "TxPower=40"},
       "TxPower 40 is out of range: one of 0, 1, 5, 10, 20, 30, 50"},
      {{"add", "x", "--bitrate", "3"}, "BitRate 3 is out of range: one of 0, 2, 4, 11,"},
      {{"modify", "Default", "--radiomode", "13"}, "RadioMode 13 is out of range: 0..12"},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find("ZEPERR_INVALID_CONFIG (3): "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The stored settings still hold the values from before the cases, including RoamTrigger, so the
  // partial "RoamTrigger=60" change was dropped with the refused Frag.
  GlobalSettings g;
  ASSERT_EQ(GetStoredGlobalSettings(&g), ZEPERR_SUCCESS);
  EXPECT_EQ(+g.FCCtest, 0u);
  EXPECT_EQ(+g.TxMax, 100u);
  EXPECT_EQ(+g.RoamTrigger, 70u);
  ConfigRecord r;
  ASSERT_EQ(GetConfig("Default", &r), ZEPERR_SUCCESS);
  EXPECT_EQ(+r.RadioMode, 10u);
  // The upper ends of the ranges given in the messages are accepted.
  EXPECT_EQ(run({"global", "set", "FCCtest=3", "RegDomain=4", "TxMax=4294967295"}).status, 0);
}

// Each refusal names the rule that was broken and how to mend it, and keeps the library's code.
TEST_F(Zepcfg, RefusalsSayWhichRuleWasBroken) {
  // Default plus p2..p20 makes 20 profiles, the device limit, so the next add fails.
  for (int i = 2; i <= 20; ++i) ASSERT_EQ(run({"add", "p" + std::to_string(i)}).status, 0);
  // A file that exists but is not a settings document, so only the last check of fileRule can
  // explain the refusal.
  std::ofstream(device.dir() / "fs" / "Temp" / "plain.zep") << "<VantorSettings/>";
  // A host symlink inside the device's file system. Device path resolution reports it as a link
  // for both export and import.
  std::filesystem::create_symlink(device.dir() / "device.json",
                                  device.dir() / "fs" / "Temp" / "link.zep");
  struct Case {
    std::vector<std::string> args;
    const char* code;
    const char* rule;
  };
  const Case cases[] = {
      {{"add", "p21"}, "ZEPERR_FAIL (1)", "at most 20 profiles"},
      {{"modify", "p2", "--ssid", "x"}, nullptr, nullptr},  // below the limit a change is fine
      {{"rename", "p3", "p4"}, "ZEPERR_INVALID_NAME (2)", "a profile named \"p4\" already exists"},
      {{"delete", "Default"},
       "ZEPERR_INVALID_DELETE (4)",
       "is the active profile; activate another one first"},
      {{"delete", "nobody"}, "ZEPERR_INVALID_NAME (2)", "there is no profile named \"nobody\""},
      {{"modify", "p2", "--encryption", "wpa-psk", "--psk", "short"},
       "ZEPERR_INVALID_PARAMETER (6)",
       "8 to 63 characters, or exactly 64 hexadecimal digits"},
      {{"modify", "p2", "--encryption", "wpa2-aes"},
       "ZEPERR_INVALID_CONFIG (3)",
       "needs an EAP type"},
      {{"info", "\\Temp\\plain.zep"}, "ZEPERR_INVALID_FILE (9)", "is not a settings file"},
      {{"import", "\\Temp\\missing.zep"},
       "ZEPERR_INVALID_FILE (9)",
       "there is no file \"\\Temp\\missing.zep\" on the device; files are device paths"},
      {{"export", "\\No\\Such\\Folder\\x.zep"},
       "ZEPERR_FAIL (1)",
       "its folder must exist on the device"},
      {{"export", "\\Temp\\link.zep"}, "ZEPERR_FAIL (1)", "is a link"},
      {{"import", "\\Temp\\link.zep"}, "ZEPERR_INVALID_FILE (9)", "is a link"},
      {{"export", "\\Temp"}, "ZEPERR_FAIL (1)", "\"\\Temp\" is a folder; name a file in it"},
  };
  // A case without a code is one that must succeed.
  for (const auto& c : cases) {
    Result r = run(c.args);
    if (!c.code) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.rule;
    EXPECT_NE(r.err.find(c.code), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.rule), std::string::npos) << r.err;
  }
  // With --json the refusal is an object on the output as well.
  Result r = run({"--json", "delete", "Default"});
  EXPECT_EQ(r.status, 1);
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["error"]["code"], ZEPERR_INVALID_DELETE);
  EXPECT_EQ(j["error"]["name"], "ZEPERR_INVALID_DELETE");
  EXPECT_NE(j["error"]["rule"].get<std::string>().find("active profile"), std::string::npos);
}

// 8-bit names come out of --json as U+00nn and go back in the same way.
TEST_F(Zepcfg, JsonCarriesEightBitTextsBothWays) {
  // Without --json, arguments are raw bytes: 0xE9, 0xA9 and 0xFF are stored as single 8-bit
  // characters.
  ASSERT_EQ(run({"add", "Caf\xE9", "--ssid", "\xA9net\xFF"}).status, 0);
  auto list = nlohmann::json::parse(run({"--json", "list"}).out);
  ASSERT_EQ(list["profiles"].size(), 2u);
  const std::string name = list["profiles"][1]["name"];
  EXPECT_EQ(name, "Caf\u00e9");
  EXPECT_EQ(list["profiles"][1]["ssid"], "\u00a9net\u00ff");
  // The name taken from the JSON output is UTF-8. With --json, the arguments are narrowed back to
  // bytes, so "show" finds the stored 8-bit name.
  Result show = run({"--json", "show", name});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(nlohmann::json::parse(show.out)["name"], name);
  ASSERT_EQ(run({"--json", "rename", name, "\u00dcber"}).status, 0);
  // The literal is split because a hex escape takes every following hex digit: "\xDCber" would
  // read as the escape \xDCbe, not \xDC followed by "ber".
  EXPECT_EQ(FindConfigIndex("\xDC"
                            "ber"),
            2);
  // U+0100 has no single-byte form, so it is a usage error (2) before any command runs.
  Result wide = run({"--json", "show", "\u0100"});
  EXPECT_EQ(wide.status, 2);
  EXPECT_NE(wide.err.find("characters up to U+00FF"), std::string::npos);
}

// An import is checked whole first: a refused profile leaves the global settings and the list as
// they were; an accepted one says what it imported.
TEST_F(Zepcfg, ImportIsAllOrNothing) {
  // The export holds Default, office, lab and RoamTrigger 60. The device then drops lab and moves
  // to 80, so a refused import can be told from an accepted one.
  ASSERT_EQ(run({"add", "office"}).status, 0);
  ASSERT_EQ(run({"add", "lab"}).status, 0);
  ASSERT_EQ(run({"global", "set", "RoamTrigger=60"}).status, 0);
  ASSERT_EQ(run({"export", "\\Temp\\two.zep"}).status, 0);
  ASSERT_EQ(run({"delete", "lab"}).status, 0);
  ASSERT_EQ(run({"global", "set", "RoamTrigger=80"}).status, 0);

  struct Case {
    std::vector<std::string> args;
    const char* rule;
  };
  // Import adds by default, so the file's "Default" collides even though lab is missing on the
  // device.
  const Case cases[] = {
      // "Default" and "office" are here already.
      {{"import", "\\Temp\\two.zep"},
       "the file's profile \"Default\": a profile of that name already exists"},
      {{"import", "\\Temp\\two.zep", "--add", "--profiles"},
       "a profile of that name already exists"},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.rule), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was imported"), std::string::npos) << r.err;
  }
  // Default, office and p3..p19 make 19. Adding the file's 3 would give 22, more than 20.
  for (int i = 3; i <= 19; ++i) ASSERT_EQ(run({"add", "p" + std::to_string(i)}).status, 0);
  // 19 profiles here and 3 in the file: over the limit.
  Result over = run({"import", "\\Temp\\two.zep", "--add"});
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("exceed the limit of 20 profiles"), std::string::npos) << over.err;
  // After all three refusals, the global settings and the profile count are unchanged.
  GlobalSettings g;
  ASSERT_EQ(GetStoredGlobalSettings(&g), ZEPERR_SUCCESS);
  EXPECT_EQ(+g.RoamTrigger, 80u);
  uint32_t count = 0;
  ASSERT_EQ(GetNumConfigs(&count), ZEPERR_SUCCESS);
  EXPECT_EQ(count, 19u);

  // Replace mode stores all three groups and makes the profile list exactly the file's three
  // profiles.
  Result ok = run({"--json", "import", "\\Temp\\two.zep", "--replace"});
  ASSERT_EQ(ok.status, 0) << ok.err;
  auto j = nlohmann::json::parse(ok.out);
  EXPECT_EQ(j["imported"], nlohmann::json({"global", "thirdparty", "profiles"}));
  EXPECT_EQ(j["profiles"], nlohmann::json({"Default", "office", "lab"}));
  ASSERT_EQ(GetStoredGlobalSettings(&g), ZEPERR_SUCCESS);
  EXPECT_EQ(+g.RoamTrigger, 60u);
  ASSERT_EQ(GetNumConfigs(&count), ZEPERR_SUCCESS);
  EXPECT_EQ(count, 3u);
}

}  // namespace
