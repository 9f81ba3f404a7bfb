// The admin password, About and profile name dialogs: the password check against freshly read
// settings, the version texts with and without a language module, and the typed profile name.
#include <memory>

#include "configlib/config_store.h"
#include "kav/about_dialog.h"
#include "kav/admin_password_dialog.h"
#include "kav/profile_name_dialog.h"
#include "kav/tests/dialog_test_support.h"
#include "platform/registry.h"
#include "platform/ui/resources.h"

namespace kav::testing {
namespace {

using namespace dlg;
using zep::ui::userClick;
using zep::ui::userType;

class SmallDialogs : public KavTest {
 protected:
  // Stores `password` as adminPWD (length word, then the text).
  static void storeAdminPassword(const std::string& password) {
    // Reads the current settings so that only adminPWD changes. The buffer is zeroed first so a
    // short password leaves no bytes of a longer one. For a six-letter password, the first four
    // bytes hold 6 in native byte order, followed by the six characters.
    GlobalSettings gs{};
    GetGlobalSettings(&gs);
    std::memset(gs.adminPWD, 0, sizeof gs.adminPWD);
    const uint32_t n = static_cast<uint32_t>(password.size());
    std::memcpy(gs.adminPWD, &n, 4);
    std::memcpy(gs.adminPWD + 4, password.data(), password.size());
    ASSERT_EQ(SetGlobalSettings(&gs), ZEPERR_SUCCESS);
  }

  // A language module holding `strings`, made the application's.
  void loadLanguage(std::map<UINT, std::u16string> strings) {
    auto m = std::make_shared<zep::ui::ResourceModule>();
    m->name = u"kav_xx.dll";
    m->strings = std::move(strings);
    // Uses the fixture's running app if there is one, otherwise starts one, then makes the
    // registered module its language.
    KavApp& app = app_ ? *app_ : startApp();
    app.language = zep::ui::registerResourceModule(m);
  }

  static void setBuildVersion(const std::u16string& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantor", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A text value is written with its terminator, so its byte size is (length + 1) * 2. Any other
    // type stores the DWORD 7, giving a value that is not text.
    if (type == REG_SZ) {
      RegSetValueExW(key, u"BuildVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * 2));
    } else {
      const DWORD v = 7;
      RegSetValueExW(key, u"BuildVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    RegCloseKey(key);
  }
};

TEST_F(SmallDialogs, AdminPasswordMustMatchExactly) {
  // 40 characters: 32 'A' followed by 8 'B'.
  const std::string long40 = std::string(32, 'A') + "BBBBBBBB";
  struct Case {
    std::string stored;
    std::u16string entry;
    bool accepted;
  };
  // Only the exact, case-sensitive text passes; a trailing space, a missing letter or an empty
  // entry is refused. The last row stores 40 characters and types 32. Both are cut at 32, so the
  // 'B's are never compared.
  const Case cases[] = {
      {"KOLMAR", u"KOLMAR", true},
      {"KOLMAR", u"kolmar", false},
      {"KOLMAR", u"Kolmar", false},
      {"KOLMAR", u"KOLMA", false},
      {"KOLMAR", u"KOLMAR ", false},
      {"KOLMAR", u"", false},
      {long40, std::u16string(32, u'A'), true},  // both cut at 32 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry.begin(), c.entry.end()));
    ui_.clearRecords();
    storeAdminPassword(c.stored);
    bool stayed = false;
    // The script checks for an empty, masked field limited to 32, enters the text and clicks OK. A
    // refused entry leaves the dialog open, and the script cancels it, so doModal returns
    // IDCANCEL.
    ui_.onDialog(kAdminPasswordTemplate, [&](HWND d) {
      EXPECT_EQ(text(d, kAdminPassword), u"");
      EXPECT_EQ(echo(d, kAdminPassword), u'*');
      EXPECT_EQ(limit(d, kAdminPassword), 32u);
      userType(d, kAdminPassword, c.entry);
      userClick(d, IDOK);
      stayed = open(d);
      if (stayed) userClick(d, IDCANCEL);
    });
    EXPECT_EQ(AdminPasswordDialog().doModal(nullptr), c.accepted ? IDOK : IDCANCEL);
    EXPECT_EQ(stayed, !c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(ui_.messageBoxes().empty());
    } else {
      ASSERT_EQ(ui_.messageBoxes().size(), 1u);
      EXPECT_EQ(ui_.messageBoxes()[0].text, u"Incorrect Entry!");
      EXPECT_EQ(ui_.messageBoxes()[0].icon, MB_ICONERROR);
    }
  }
}

TEST_F(SmallDialogs, AdminPasswordIsReadFreshWhenTheDialogOpens) {
  KavApp& app = startApp();  // its settings copy holds the factory password
  // The password is stored after the app copied the settings, so the dialog must read it again.
  // The old password is refused with one box, and the new one is accepted and ends in
  // app.buffers.adminEntry.
  storeAdminPassword("N3wPass");
  ui_.onDialog(kAdminPasswordTemplate, [](HWND d) {
    userType(d, kAdminPassword, u"KOLMAR");
    userClick(d, IDOK);
    EXPECT_TRUE(open(d));
    userType(d, kAdminPassword, u"N3wPass");
    userClick(d, IDOK);
  });
  EXPECT_EQ(AdminPasswordDialog().doModal(nullptr), IDOK);
  EXPECT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(app.buffers.adminEntry, "N3wPass");
}

TEST_F(SmallDialogs, LibraryVersionReadsAsFourPairs) {
  struct Case {
    uint32_t version;
    const char16_t* shown;
  };
  const Case cases[] = {
      {0x03050014, u"03.05.00.14"}, {0, u"00.00.00.00"}, {0xABCDEF01, u"ab.cd.ef.01"}};
  for (const auto& c : cases) EXPECT_EQ(formatLibraryVersion(c.version), c.shown);
}

TEST_F(SmallDialogs, AboutShowsVersionsAndNotices) {
  struct Case {
    const char* what;
    const char16_t* buildVersion;  // null: none stored
    DWORD type;
    bool language;
    const char16_t* top;
    const char16_t* notice;
  };
  // The top line appears only for a text BuildVersion, prefixed "Build Version: " and not cut when
  // long; a DWORD or no value leaves it empty. With a language module, the top line is the
  // module's version string plus the utility version, and the notice comes from the module.
  const Case cases[] = {
      {"no build version", nullptr, REG_SZ, false, u"", nullptr},
      {"build version", u"4.2.1 (build 77)", REG_SZ, false, u"Build Version: 4.2.1 (build 77)",
       nullptr},
      {"build version not a text", u"", REG_DWORD, false, u"", nullptr},
      {"long build version",
       u"3.5.09.59 built on the release machine from the tagged sources of "
       u"the handheld's Wi-Fi management software, image 2026-12",
       REG_SZ, false,
       u"Build Version: 3.5.09.59 built on the release machine from the tagged sources of "
       u"the handheld's Wi-Fi management software, image 2026-12",
       nullptr},
      {"language module", u"4.2.1", REG_SZ, true, u"Versi\u00f3n 3.5.09.59", u"Aviso legal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows share one registry, so a value stored by one row stays for the next unless it is
    // replaced.
    if (c.buildVersion) setBuildVersion(c.buildVersion, c.type);
    if (c.language)
      loadLanguage({{kStrVersion, u"Versi\u00f3n "}, {kStrNoticeText, u"Aviso legal"}});
    ui_.onDialog(kAboutTemplate, [&](HWND d) {
      EXPECT_EQ(text(d, kBuildVersion), c.top);
      EXPECT_EQ(text(d, kSdkVersion), u"SDK Version: 03.05.00.14");
      if (c.notice) {
        EXPECT_EQ(text(d, kNotice), c.notice);
      } else {
        EXPECT_EQ(text(d, kNotice).rfind(u"Vantor Client Utility\r\n", 0), 0u);
      }
      EXPECT_EQ(text(d, kCopyright), u"Copyright (C) Vantor. All rights reserved.");
      // userType returning false means the read-only notice field refused the typing.
      EXPECT_FALSE(userType(d, kNotice, u"x"));  // read-only
      userClick(d, IDOK);
    });
    EXPECT_EQ(AboutDialog().doModal(nullptr), IDOK);
  }
}

// Opening the dialog clears the shared profileName buffer. The typed text is cut to 32 characters,
// and each character is narrowed to its low byte: é stays 0xE9 and U+0142 becomes 'B' (0x42). So 6
// characters plus 40 'x' end as 6 plus 26 'x'.
TEST_F(SmallDialogs, ProfileNameIsTypedNarrowedAndStartsEmpty) {
  KavApp& app = startApp();
  app.buffers.profileName = "earlier name";
  ui_.onDialog(kProfileNameTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kEdit1), u"");
    EXPECT_EQ(limit(d, kEdit1), 32u);
    EXPECT_EQ(text(d, kProfileNameLabel), u"Profile Name:");
    EXPECT_EQ(sharedBuffers().profileName, "");
    userType(d, kEdit1, u"Caf\u00e9 \u0142" + std::u16string(40, u'x'));
    userClick(d, IDOK);
  });
  ProfileNameDialog dialog;
  EXPECT_EQ(dialog.doModal(nullptr), IDOK);
  EXPECT_EQ(dialog.name(), std::string("Caf\xe9 B") + std::string(26, 'x'));
  EXPECT_EQ(app.buffers.profileName, dialog.name());

  // The label comes from the language module. Cancel returns IDCANCEL.
  loadLanguage({{kStrProfileNameLabel, u"Nombre:"}});
  ui_.onDialog(kProfileNameTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kProfileNameLabel), u"Nombre:");
    userType(d, kEdit1, u"other");
    userClick(d, IDCANCEL);
  });
  EXPECT_EQ(ProfileNameDialog().doModal(nullptr), IDCANCEL);
}

}  // namespace
}  // namespace kav::testing
