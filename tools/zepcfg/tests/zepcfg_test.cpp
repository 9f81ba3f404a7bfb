#include "tools/zepcfg/zepcfg_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/credentials.h"
#include "test_support/store_fixture.h"

namespace {

struct Result {
  int status;
  std::string out, err;
};

class Zepcfg : public ::testing::Test {
 protected:
  zep::testing::TempDevice device;
  zep::testing::FakeDriver driver;
  void SetUp() override { ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS); }

  Result run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "zepcfg");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    std::istringstream in(input);
    int status = zep::zepcfg::run(static_cast<int>(argv.size()), argv.data(), out, err, in);
    all_ += out.str() + err.str();
    return {status, out.str(), err.str()};
  }
  std::string all_;  // everything printed, to check that no secret ever shows
};

TEST_F(Zepcfg, ProfilesLifecycle) {
  EXPECT_EQ(run({"add", "office", "--ssid", "corp", "--encryption", "wpa2-psk", "--psk", "-"}, "Sup3rSecretKey\n").status, 0);
  EXPECT_EQ(run({"add", "lab", "--ssid", "lab", "--eap", "peap-mschap", "--encryption", "wpa2-aes", "--user", "alice",
                 "--password", "-", "--ca-store"}, "Pa55word!\n").status, 0);
  ConfigRecord r;
  ASSERT_EQ(GetConfig("lab", &r), ZEPERR_SUCCESS);
  char user[65], pass[65];
  int kind = -1;
  uint8_t ca[kCaValueSize];
  ASSERT_EQ(GetMsPeapCred(&r, user, pass, &kind, ca), ZEPERR_SUCCESS);
  EXPECT_STREQ(pass, "Pa55word!");
  EXPECT_EQ(kind, 2);
  // Changing only the user keeps the password and the CA.
  EXPECT_EQ(run({"modify", "lab", "--user", "bob"}).status, 0);
  ASSERT_EQ(GetConfig("lab", &r), ZEPERR_SUCCESS);
  ASSERT_EQ(GetMsPeapCred(&r, user, pass, &kind, ca), ZEPERR_SUCCESS);
  EXPECT_STREQ(user, "bob");
  EXPECT_STREQ(pass, "Pa55word!");
  EXPECT_EQ(kind, 2);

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

  EXPECT_EQ(run({"rename", "office", "hq"}).status, 0);
  EXPECT_EQ(run({"activate", "hq"}).status, 0);
  EXPECT_EQ(FindConfigIndex("hq"), 2);
  Result del = run({"delete", "hq"});
  EXPECT_EQ(del.status, 1);
  EXPECT_NE(del.err.find("ZEPERR_INVALID_DELETE"), std::string::npos);
  EXPECT_EQ(run({"activate", "Default"}).status, 0);
  EXPECT_EQ(run({"delete", "hq"}).status, 0);
  EXPECT_EQ(FindConfigIndex("hq"), -1);

  EXPECT_EQ(all_.find("Sup3rSecretKey"), std::string::npos);
  EXPECT_EQ(all_.find("Pa55word!"), std::string::npos);
}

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
      {{"add", "x", "--encryption", "wep", "--wep-key", "1:0102030405:tx", "--eap", "leap"}, 1, "ZEPERR_INVALID_EAP_TYPE"},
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
  uint32_t count = 0;
  GetNumConfigs(&count);
  EXPECT_EQ(count, 1u);  // nothing was added by the refused commands
}

TEST_F(Zepcfg, SettingsAndFiles) {
  EXPECT_EQ(run({"global", "set", "RoamTrigger=60", "adminPWD=-"}, "n3wAdmin\n").status, 0);
  GlobalSettings g;
  GetGlobalSettings(&g);
  EXPECT_EQ(+g.RoamTrigger, 60u);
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
  EXPECT_EQ(run({"add", "second", "--encryption", "wep", "--wep-key", "2:0102030405060708090a0b0c0d:tx"}).status, 0);

  ASSERT_EQ(run({"export", "\\Temp\\all.zep"}).status, 0);
  auto info = nlohmann::json::parse(run({"--json", "info", "\\Temp\\all.zep"}).out);
  EXPECT_EQ(info["profiles"], 2);
  EXPECT_EQ(info["global"], true);
  EXPECT_EQ(info["libraryVersion"], 50659348);

  // Replace the list with the file's, after changing things here.
  EXPECT_EQ(run({"delete", "second"}).status, 0);
  EXPECT_EQ(run({"global", "set", "RoamTrigger=80"}).status, 0);
  ASSERT_EQ(run({"import", "\\Temp\\all.zep", "--replace"}).status, 0);
  EXPECT_EQ(FindConfigIndex("second"), 2);
  GetGlobalSettings(&g);
  EXPECT_EQ(+g.RoamTrigger, 60u);
  ConfigRecord r;
  ASSERT_EQ(GetConfig("second", &r), ZEPERR_SUCCESS);
  uint32_t tx = 0;
  ASSERT_EQ(GetMultipleWEPKeys(&r, &tx, nullptr, nullptr), ZEPERR_SUCCESS);
  EXPECT_EQ(tx, 2u);
  // Adding the same profiles again collides on the names.
  Result again = run({"import", "\\Temp\\all.zep", "--add", "--profiles"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("ZEPERR_INVALID_NAME"), std::string::npos);
  EXPECT_EQ(run({"status"}).status, 0);
  EXPECT_EQ(all_.find("n3wAdmin"), std::string::npos);
}

}  // namespace
