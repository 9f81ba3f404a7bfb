// The Credentials dialog through the Profile page's call: fields by EAP type, OK held until a new
// password, the CA section from each kind of stored reference and back, the question before
// validating without a CA certificate, the active profile's refresh, certificates chosen from the
// store, WAPI mode, EAP-FAST and stored texts without terminator.
#include <array>

#include "configlib/config_store.h"
#include "kav/cert_chooser_dialog.h"
#include "kav/credentials_dialog.h"
#include "kav/kav_ui.h"
#include "kav/tests/dialog_test_support.h"
#include "kav/tests/test_certs.h"

namespace kav::testing {
namespace {

using namespace dlg;
using zep::ui::userClick;
using zep::ui::userKey;
using zep::ui::userSelectRow;
using zep::ui::userType;

using Credentials = KavTest;

// Compared whole with the warning box's text, so the doubled single quotes, the period after Cert
// and the CR-LF pair must match the dialog's own string exactly.
constexpr char16_t kNoCaQuestion[] =
    u"''Validate to server'' selected, but no CA Cert. specified.\r\nContinue anyway?";

// Builds the reference form the dialog stores for a certificate picked by hash: the prefix
// followed by the hex of every byte of the hash, so tests can compare a stored reference with a
// certificate they made.
std::string hashRef(const CertHash& h) { return "hash://" + toHex(h.data(), h.size()); }

// A PEAP-MSCHAP profile whose CA reference is `ca` as stored.
ConfigRecord peapProfile(const std::string& ca) {
  ConfigRecord rec = profileWith(WPA2_AES, EAP_PEAP_MSCHAP);
  // User and password go through the library's accessor with no CA reference; the CA text is
  // written directly afterwards so any stored form can be tried, including ones the dialog itself
  // would not write.
  EXPECT_EQ(SetMsPeapCred(&rec, "alice", "secret", CERTREF_NONE, nullptr), ZEPERR_SUCCESS);
  // 47 is the bound given for the CA text, the same count the dialog keeps when it writes a CA
  // reference back, as the unterminated-texts test shows.
  setSecretText(rec, secret::caCert, ca, 47);
  return rec;
}

// LEAP shows only the user and password rows. The stored password appears as a six-star
// placeholder, and OK stays disabled until the password field holds something typed; changing the
// user name alone is not enough.
TEST_F(Credentials, LeapOkWaitsForANewPassword) {
  ConfigRecord rec = profileWith(WEP_8021X, EAP_LEAP);
  ASSERT_EQ(SetLeapCred(&rec, "alice", "secret"), ZEPERR_SUCCESS);
  const ConfigRecord before = rec;
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kEdit1), u"alice");
    // The edit limits of 64 characters for the user and 32 for the password are part of what is
    // checked.
    EXPECT_EQ(limit(d, kEdit1), 64u);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kEdit1));
    EXPECT_EQ(text(d, kEdit2), u"******");
    EXPECT_EQ(echo(d, kEdit2), u'*');
    EXPECT_EQ(limit(d, kEdit2), 32u);
    EXPECT_EQ(text(d, kPasswordLabel), u"Password:");
    for (int id : {kValidateServer, kUseMsStore, kCaEdit, kCaBrowse, kUserCertBrowse, kEdit3})
      EXPECT_FALSE(shown(d, id)) << id;
    EXPECT_FALSE(enabled(d, IDOK));
    userType(d, kEdit1, u"bob");
    EXPECT_FALSE(enabled(d, IDOK));
    EXPECT_TRUE(userKey(VK_RETURN));  // Enter does not pass the held OK
    // userKey reports the key as handled, and the dialog still being open afterwards shows Enter
    // did not end it through the disabled OK.
    EXPECT_TRUE(open(d));
    userType(d, kEdit2, u"n3w");
    EXPECT_TRUE(enabled(d, IDOK));
    // Cancel after edits must leave the record untouched, even though both fields were changed.
    userClick(d, IDCANCEL);
  });
  EXPECT_FALSE(editCredentials(nullptr, rec, false));
  // firstDifference returning -1 means no byte of the record differs from the copy taken before
  // the dialog ran.
  EXPECT_EQ(zep::testing::firstDifference(rec, before), -1);

  // Second run: with a new user and a typed password, OK is enabled and both values reach the
  // record through the dialog.
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    userType(d, kEdit1, u"bob");
    userType(d, kEdit2, u"n3w");
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editCredentials(nullptr, rec, false));
  // The buffers are zero-filled and one larger than 64, the user field's limit.
  char user[65] = {}, password[65] = {};
  ASSERT_EQ(GetLeapCred(&rec, user, password), ZEPERR_SUCCESS);
  EXPECT_STREQ(user, "bob");
  EXPECT_STREQ(password, "n3w");
  // LEAP has no server validation, so no question box may appear.
  EXPECT_TRUE(ui_.messageBoxes().empty());
}

// Each row is a stored CA text and what the CA section must show for it. Every case then types a
// new password so that OK can be pressed, and checks what is stored back.
TEST_F(Credentials, EachStoredCaReferenceIsShownAndStoredBackUnchanged) {
  CertHash hash{};
  // A distinctive, nonzero hash, so that the installed-certificate reference cannot be taken for a
  // blank value.
  for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<uint8_t>(0xF0 + i);
  struct Case {
    std::string ca;
    bool validate, msStore, msEnabled, browseEnabled, editEnabled;
    const char16_t* shown;
  };
  // Empty text means validation is off and the whole section is disabled. A store reference, even
  // one with extra text after the store word, shows the store entry. A hash reference shows the
  // installed entry with Browse usable. A plain file name leaves the edit itself writable and the
  // store unchecked.
  const Case cases[] = {
      {"", false, false, false, false, false, u""},
      {"hash://microsoft", true, true, true, true, false, u"[Full trusted store]"},
      {"hash://microsoft-ish", true, true, true, true, false, u"[Full trusted store]"},
      {hashRef(hash), true, true, true, true, false, u"[Installed cert]"},
      {"ca.pem", true, false, true, false, true, u"ca.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ca);
    ConfigRecord rec = peapProfile(c.ca);
    ui_.onDialog(kCredentialsTemplate, [&](HWND d) {
      EXPECT_EQ(checked(d, kValidateServer), c.validate);
      EXPECT_EQ(checked(d, kUseMsStore), c.msStore);
      EXPECT_EQ(enabled(d, kUseMsStore), c.msEnabled);
      EXPECT_EQ(enabled(d, kCaBrowse), c.browseEnabled);
      EXPECT_EQ(enabled(d, kCaEdit), c.editEnabled);
      // The CA label is enabled exactly when validation is on.
      EXPECT_EQ(enabled(d, kCaLabel), c.validate);
      EXPECT_EQ(text(d, kCaEdit), c.shown);
      EXPECT_EQ(text(d, kCaLabel), u"CA cert:");
      EXPECT_FALSE(shown(d, kUserCertBrowse));
      EXPECT_FALSE(shown(d, kEdit3));
      userType(d, kEdit2, u"again");
      userClick(d, IDOK);
    });
    EXPECT_TRUE(editCredentials(nullptr, rec, false));
    EXPECT_TRUE(ui_.messageBoxes().empty());
    // Every reference comes back byte for byte except the one with trailing text, which is saved
    // in its plain store form. The user name is never touched by the CA section.
    EXPECT_EQ(stored(rec, secret::caCert),
              c.ca == "hash://microsoft-ish" ? "hash://microsoft" : c.ca);
    EXPECT_EQ(stored(rec, secret::password), "again");
    EXPECT_EQ(stored(rec, secret::userName), "alice");
  }
}

// With validation switched on but no CA given, OK first asks a yes/no/cancel warning. No and
// Cancel leave the dialog open for correction; only Yes lets it close with success.
TEST_F(Credentials, ValidatingWithoutAnyCaCertificateAsksFirst) {
  struct Case {
    int answer;
    bool staysOpen;
  };
  const Case cases[] = {{IDNO, true}, {IDCANCEL, true}, {IDYES, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Clears the recorded boxes so that each case counts only its own question.
    ui_.clearRecords();
    ConfigRecord rec = peapProfile("");
    bool stayed = false;
    ui_.onDialog(kCredentialsTemplate, [&](HWND d) {
      // The stored CA is empty, so this click turns validation on and makes the empty CA edit
      // writable.
      userClick(d, kValidateServer);
      EXPECT_TRUE(enabled(d, kCaEdit));
      userType(d, kEdit2, u"pw");
      // The answer is queued before OK is clicked, because the box is shown from inside that
      // click.
      ui_.answerMessageBox(c.answer);
      userClick(d, IDOK);
      // Recorded inside the callback, since the window is gone either way by the time
      // editCredentials returns.
      stayed = open(d);
      // A dialog that stayed open must still be closed for the modal run to end. Cancel makes
      // editCredentials return false, matching the expectation for the two kept-open cases.
      if (stayed) userClick(d, IDCANCEL);
    });
    EXPECT_EQ(editCredentials(nullptr, rec, false), !c.staysOpen);
    EXPECT_EQ(stayed, c.staysOpen);
    // Exactly one box per case, so the question is not asked twice.
    ASSERT_EQ(ui_.messageBoxes().size(), 1u);
    const auto& box = ui_.messageBoxes()[0];
    EXPECT_EQ(box.text, kNoCaQuestion);
    EXPECT_EQ(box.buttons, MB_YESNOCANCEL);
    EXPECT_EQ(box.icon, MB_ICONWARNING);
  }
  // A CA file name, or the store, needs no question.
  for (const char* ca : {"ca.pem", "hash://microsoft"}) {
    // A file name or the store counts as a CA, so OK closes at once with no box.
    ui_.clearRecords();
    ConfigRecord rec = peapProfile(ca);
    ui_.onDialog(kCredentialsTemplate, [](HWND d) {
      userType(d, kEdit2, u"pw");
      userClick(d, IDOK);
    });
    EXPECT_TRUE(editCredentials(nullptr, rec, false));
    EXPECT_TRUE(ui_.messageBoxes().empty()) << ca;
  }
}

// Clicks on the store and validation boxes decide which reference is saved, starting from the
// stored state. For example, a hash reference starts with the store box checked, so two store
// clicks uncheck and recheck it, and the specific certificate is replaced by the whole store.
TEST_F(Credentials, StoreAndValidationClicksDecideTheStoredReference) {
  CertHash hash{};
  hash.fill(0x3C);
  struct Case {
    const char* what;
    std::string ca;
    std::vector<int> clicks;
    const char16_t* shown;  // the CA edit after the clicks
    std::string stored;
  };
  // Turning validation off saves an empty reference whatever was there before. Turning it back on
  // within the same run restores the file name or installed certificate it had.
  const Case cases[] = {
      {"MS store without a specific certificate",
       "ca.pem",
       {kUseMsStore},
       u"[Full trusted store]",
       "hash://microsoft"},
      {"MS store off forgets the specific certificate",
       hashRef(hash),
       {kUseMsStore, kUseMsStore},
       u"[Full trusted store]",
       "hash://microsoft"},
      {"validation off stores no reference", "hash://microsoft", {kValidateServer}, u"", ""},
      {"validation off forgets the file name", "ca.pem", {kValidateServer}, u"", ""},
      {"validation off and on again keeps the file name",
       "ca.pem",
       {kValidateServer, kValidateServer},
       u"ca.pem",
       "ca.pem"},
      {"validation off and on again keeps the certificate",
       hashRef(hash),
       {kValidateServer, kValidateServer},
       u"[Installed cert]",
       hashRef(hash)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigRecord rec = peapProfile(c.ca);
    ui_.onDialog(kCredentialsTemplate, [&](HWND d) {
      // Each click must be accepted, which fails if the box is disabled or hidden at that point.
      for (int id : c.clicks) EXPECT_TRUE(userClick(d, id));
      EXPECT_EQ(text(d, kCaEdit), c.shown);
      userType(d, kEdit2, u"pw");
      userClick(d, IDOK);
    });
    EXPECT_TRUE(editCredentials(nullptr, rec, false));
    EXPECT_EQ(stored(rec, secret::caCert), c.stored);
  }
}

// For the active profile the dialog starts from the stored copy, not from the edit copy it is
// handed; for any other profile it shows the edit copy.
TEST_F(Credentials, TheActiveProfileStartsFromWhatIsStored) {
  ConfigRecord saved = profileWith(WPA2_AES, EAP_PEAP_GTC, "Active");
  ASSERT_EQ(SetPeapGtcCred(&saved, "prompted-user", "prompted-pw", CERTREF_STORE, nullptr),
            ZEPERR_SUCCESS);
  ASSERT_EQ(AddConfig(&saved), ZEPERR_SUCCESS);
  // Either result means the profile is now active.
  const int activated = ActivateConfig("Active");  // leaving the outside supplicant: power cycle
  ASSERT_TRUE(activated == ZEPERR_SUCCESS || activated == ZEPERR_POWERCYCLE_REQUIRED) << activated;
  ConfigRecord edit = saved;
  // The edit copy differs from storage in user, password and CA reference, so the shown values
  // tell which of the two the dialog read.
  ASSERT_EQ(SetPeapGtcCred(&edit, "stale-user", "stale-pw", CERTREF_NONE, nullptr), ZEPERR_SUCCESS);

  struct Case {
    bool active;
    const char16_t* user;
    bool validate;
  };
  // Not active: the stale user and no validation come from the copy. Active: the stored user and
  // the store reference come from storage. In both cases the typed password replaces the stored
  // one.
  for (const Case& c : {Case{false, u"stale-user", false}, Case{true, u"prompted-user", true}}) {
    ConfigRecord copy = edit;
    ui_.onDialog(kCredentialsTemplate, [&](HWND d) {
      EXPECT_EQ(text(d, kEdit1), c.user);
      EXPECT_EQ(checked(d, kValidateServer), c.validate);
      userType(d, kEdit2, u"typed-pw");
      userClick(d, IDOK);
    });
    EXPECT_TRUE(editCredentials(nullptr, copy, c.active));
    EXPECT_EQ(kav::widen(stored(copy, secret::userName)), c.user);
    EXPECT_EQ(stored(copy, secret::password), "typed-pw");
    EXPECT_EQ(stored(copy, secret::caCert), c.validate ? "hash://microsoft" : "");
  }
  // Cancel leaves the edit copy as it was, refreshed blocks included.
  ConfigRecord copy = edit;
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kEdit1), u"prompted-user");
    userClick(d, IDCANCEL);
  });
  EXPECT_FALSE(editCredentials(nullptr, copy, true));
  EXPECT_EQ(zep::testing::firstDifference(copy, edit), -1);
}

// A TLS profile gets its user certificate from the certificate chooser rather than by typing, and
// the chooser's pick is saved as a hash reference.
TEST_F(Credentials, TlsUserCertificateComesFromTheChooser) {
  const TestCert mine = makeTestCert("Device User", "Vantor Issuing CA", 1);
  const TestCert other = makeTestCert("Someone Else", "Vantor Issuing CA", 2);
  // Two certificates sharing an issuer are written to the MY store, the other one first.
  putCert(device_.dir(), "MY", "a.pem", other);
  putCert(device_.dir(), "MY", "b.pem", mine);
  ConfigRecord rec = profileWith(WPA2_AES, EAP_TLS);
  ASSERT_EQ(SetEapTlsCred(&rec, "device", nullptr, CERTREF_STORE, nullptr), ZEPERR_SUCCESS);
  // A password is planted directly. TLS has no password field, so the planted value must survive
  // the dialog unchanged.
  setSecretText(rec, secret::password, "kept", 65);

  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_TRUE(enabled(d, IDOK));  // nothing to type for a certificate
    EXPECT_EQ(text(d, kPasswordLabel), u"User Cert:");
    EXPECT_EQ(text(d, kEdit2), u"");
    // userType reports false because the field is read-only here.
    EXPECT_FALSE(userType(d, kEdit2, u"typed"));  // read-only outside WAPI mode
    EXPECT_TRUE(shown(d, kUserCertBrowse));
    // The chooser opens inside this click, and its callback below runs before the click returns,
    // so the next check already sees the chosen name.
    EXPECT_TRUE(userClick(d, kUserCertBrowse));
    EXPECT_EQ(text(d, kEdit2), u"Device User");
    userClick(d, IDOK);
  });
  ui_.onDialog(kCertChooserTemplate, [](HWND d) {
    HWND list = GetDlgItem(d, kCertList);
    // The chooser lists three rows for the two stored files; row 2 is the one whose name then
    // shows as Device User.
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_TRUE(userSelectRow(list, 2));
    userClick(d, kSelect);
  });
  EXPECT_TRUE(editCredentials(nullptr, rec, false));
  EXPECT_EQ(stored(rec, secret::userCert), hashRef(mine.sha1));
  // The CA reference follows the store choice made when the profile was built.
  EXPECT_EQ(stored(rec, secret::caCert), "hash://microsoft");
  EXPECT_EQ(stored(rec, secret::password), "kept");

  // Opened again: the certificate chosen in this run is named; one stored elsewhere is not.
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kEdit2), u"Device User");
    userClick(d, IDCANCEL);
  });
  EXPECT_FALSE(editCredentials(nullptr, rec, false));
  // A reference to a certificate not chosen during this run shows only the generic
  // installed-certificate text, not the subject name.
  setSecretText(rec, secret::userCert, hashRef(other.sha1), 47);
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kEdit2), u"[Installed cert.]");
    userClick(d, IDCANCEL);
  });
  EXPECT_FALSE(editCredentials(nullptr, rec, false));
}

// In WAPI mode the user certificate is typed as plain text, the store box and both Browse buttons
// are hidden, and a longer name is cut to what the field holds.
TEST_F(Credentials, WapiModeTypesTheUserCertificateAndHidesTheStore) {
  // The mode is set on the fixture's running app, which the dialog reads.
  startApp().wapiMode = true;
  ConfigRecord rec = profileWith(WAPI_CERT, EAP_WAPI_CERT);
  setSecretText(rec, secret::userCert, "old.cer", 47);
  const std::u16string longName(60, u'n');
  ui_.onDialog(kCredentialsTemplate, [&](HWND d) {
    EXPECT_EQ(text(d, kEdit2), u"old.cer");
    // An echo character of 0 means the certificate name is shown in clear.
    EXPECT_EQ(echo(d, kEdit2), 0);
    EXPECT_FALSE(shown(d, kUseMsStore));
    EXPECT_FALSE(shown(d, kCaBrowse));
    EXPECT_FALSE(shown(d, kUserCertBrowse));
    EXPECT_TRUE(shown(d, kValidateServer));
    // The stored name is not enough; OK waits until something is typed.
    EXPECT_FALSE(enabled(d, IDOK));
    EXPECT_TRUE(userType(d, kEdit2, longName));
    EXPECT_TRUE(enabled(d, IDOK));
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editCredentials(nullptr, rec, false));
  // 60 characters are typed and 47 are kept.
  EXPECT_EQ(stored(rec, secret::userCert), std::string(47, 'n'));  // the field's room
}

// EAP-FAST reuses the CA row for the PAC file name and adds a third, starred PAC password field.
// An untouched PAC placeholder keeps the stored PAC password.
TEST_F(Credentials, EapFastKeepsAnUntouchedPacPassword) {
  ConfigRecord rec = profileWith(WPA2_AES, EAP_FAST);
  ASSERT_EQ(SetEapFastCred(&rec, "fast", "pw", "pac.dat", "pacpw"), ZEPERR_SUCCESS);
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kCaLabel), u"PAC Filename:");
    EXPECT_EQ(text(d, kCaEdit), u"pac.dat");
    EXPECT_TRUE(enabled(d, kCaEdit));
    EXPECT_EQ(text(d, kEdit3), u"******");
    EXPECT_EQ(echo(d, kEdit3), u'*');
    for (int id : {kValidateServer, kUseMsStore, kCaBrowse, kUserCertBrowse})
      EXPECT_FALSE(shown(d, id));
    userType(d, kEdit2, u"newpw");
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editCredentials(nullptr, rec, false));
  // The PAC buffers are zero-filled and sized 33.
  char user[65], password[65], pacFile[33] = {}, pacPassword[33] = {};
  ASSERT_EQ(GetEapFastCred(&rec, user, password, pacFile, pacPassword), ZEPERR_SUCCESS);
  EXPECT_STREQ(password, "newpw");
  EXPECT_STREQ(pacFile, "pac.dat");
  EXPECT_STREQ(pacPassword, "pacpw");

  // Second run: a new file name and a new PAC password both replace the stored ones.
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    userType(d, kCaEdit, u"other.dat");
    userType(d, kEdit3, u"newpac");
    userType(d, kEdit2, u"newpw");
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editCredentials(nullptr, rec, false));
  ASSERT_EQ(GetEapFastCred(&rec, user, password, pacFile, pacPassword), ZEPERR_SUCCESS);
  EXPECT_STREQ(pacFile, "other.dat");
  EXPECT_STREQ(pacPassword, "newpac");
  EXPECT_STREQ(password, "newpw");
}

// The password and PAC password placeholders (or what is left of them) keep the stored secrets;
// once cleared, a new one may hold '*'. OK waits for a password that is the user's own.
TEST_F(Credentials, StarsKeepASecretOnlyWhileThePlaceholderIsLeft) {
  // Each case types the given texts into the password and PAC password fields in order, then
  // checks OK and what is stored. For example, typing three stars over the six-star password
  // placeholder still counts as the placeholder, so OK stays off and the stored password is kept.
  // Clearing the field first and then typing pa*ss is taken as the user's own password.
  struct Case {
    const char* what;
    std::vector<std::u16string> password, pacPassword;  // changes to each field, in order
    bool ok;
    const char* storedPassword;
    const char* storedPac;
  };
  const Case cases[] = {
      {"placeholders untouched", {}, {}, false, "pw", "pacpw"},
      {"password placeholder partly deleted", {u"***"}, {}, false, "pw", "pacpw"},
      {"password cleared, then typed with a star", {u"", u"pa*ss"}, {}, true, "pa*ss", "pacpw"},
      {"PAC password partly deleted", {u"new"}, {u"**"}, true, "new", "pacpw"},
      {"PAC password cleared, then typed with stars",
       {u"new"},
       {u"", u"*pac*"},
       true,
       "new",
       "*pac*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigRecord rec = profileWith(WPA2_AES, EAP_FAST);
    ASSERT_EQ(SetEapFastCred(&rec, "fast", "pw", "pac.dat", "pacpw"), ZEPERR_SUCCESS);
    ui_.onDialog(kCredentialsTemplate, [&](HWND d) {
      for (const auto& t : c.password) userType(d, kEdit2, t);
      for (const auto& t : c.pacPassword) userType(d, kEdit3, t);
      EXPECT_EQ(enabled(d, IDOK), c.ok);
      // With OK disabled the run ends through Cancel, so editCredentials must return false and
      // storage stays as it was set.
      userClick(d, c.ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(editCredentials(nullptr, rec, false), c.ok);
    char user[65], password[65] = {}, pacFile[33] = {}, pacPassword[33] = {};
    ASSERT_EQ(GetEapFastCred(&rec, user, password, pacFile, pacPassword), ZEPERR_SUCCESS);
    EXPECT_STREQ(password, c.storedPassword);
    EXPECT_STREQ(pacPassword, c.storedPac);
  }
}

// The fields are filled to the brim with no NUL. The dialog shows each in full, leaves the user
// name bytes as they were, and writes the CA and user certificate back cut to 47 characters plus a
// terminator.
TEST_F(Credentials, StoredTextsWithoutTerminatorAreShownAndKept) {
  ConfigRecord rec = peapProfile("");
  std::memset(SecretBytes(&rec, secret::userName), 'u', 65);
  std::memset(SecretBytes(&rec, secret::password), 'p', 65);
  std::memset(SecretBytes(&rec, secret::caCert), 'c', 48);
  std::memset(SecretBytes(&rec, secret::userCert), 'h', 48);
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kEdit1), std::u16string(65, u'u'));
    // The edit shows all 48 characters even though only 47 are stored back.
    EXPECT_EQ(text(d, kCaEdit), std::u16string(48, u'c'));
    EXPECT_EQ(text(d, kEdit2), u"******");
    userType(d, kEdit2, u"pw");
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editCredentials(nullptr, rec, false));
  // Compared as 65 raw bytes, since the user name has no terminator to stop at.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SecretBytes(&rec, secret::userName)), 65),
            std::string(65, 'u'));
  EXPECT_EQ(stored(rec, secret::caCert), std::string(47, 'c'));  // now terminated
  EXPECT_EQ(stored(rec, secret::userCert), std::string(47, 'h'));
  EXPECT_EQ(stored(rec, secret::password), "pw");
}

// Builds the dialog directly for every EAP type from LEAP through the WAPI certificate type, with
// and without WAPI mode, and checks the layout of the visible controls.
TEST_F(Credentials, ShownFieldsNeitherOverlapNorLeaveTheDialog) {
  for (bool wapi : {false, true}) {
    for (uint32_t eap = EAP_LEAP; eap <= EAP_WAPI_CERT; ++eap) {
      SCOPED_TRACE(::testing::Message() << "EAP " << eap << (wapi ? " WAPI" : ""));
      DialogBuffers b;
      // Constructed with empty buffers and no profile, so only the type and the mode shape the
      // layout.
      CredentialsDialog dialog(eap, b, wapi);
      ui_.onDialog(kCredentialsTemplate, [&](HWND d) {
        RECT box{};
        GetWindowRect(d, &box);
        std::vector<std::pair<int, RECT>> shownRects;
        for (HWND w : zep::ui::allWindows()) {
          // Only visible direct children of the dialog are measured.
          if (GetParent(w) != d || !IsWindowVisible(w)) continue;
          RECT r{};
          GetWindowRect(w, &r);
          // Each child's rectangle is checked against the dialog's size measured from zero, so
          // nothing starts left of or above the dialog or runs past its right or bottom edge.
          EXPECT_GE(r.left, 0);
          EXPECT_GE(r.top, 0);
          EXPECT_LE(r.right, box.right - box.left) << GetDlgCtrlID(w);
          EXPECT_LE(r.bottom, box.bottom - box.top) << GetDlgCtrlID(w);
          for (const auto& [id, o] : shownRects) {
            // Two rectangles are apart when one lies wholly to one side of the other; shared edges
            // count as apart.
            const bool apart =
                r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top;
            EXPECT_TRUE(apart) << GetDlgCtrlID(w) << " overlaps " << id;
          }
          shownRects.push_back({GetDlgCtrlID(w), r});
        }
        EXPECT_GE(shownRects.size(), 6u);  // user and password rows, OK, Cancel at least
        RECT ok{};
        GetWindowRect(GetDlgItem(d, IDOK), &ok);
        // Apart from OK and Cancel, every visible control must end at or above OK's top.
        for (const auto& [id, r] : shownRects) {
          if (id != IDOK && id != IDCANCEL) {
            EXPECT_LE(r.bottom, ok.top) << id;
          }
        }
        userClick(d, IDCANCEL);
      });
      // doModal runs the callback above; its result is not checked.
      dialog.doModal(nullptr);
    }
  }
}

// EAP types with no credential form, including 0 and the all-ones value, make editCredentials
// return false without ever running a dialog.
TEST_F(Credentials, AnEapTypeWithoutCredentialsOpensNothing) {
  for (uint32_t eap : {0u, 9u, 0xFFFFFFFFu}) {
    ConfigRecord rec = profileWith(WEP_NONE, eap);
    EXPECT_FALSE(editCredentials(nullptr, rec, false));
  }
  EXPECT_TRUE(ui_.modalRuns().empty());
}

}  // namespace
}  // namespace kav::testing
