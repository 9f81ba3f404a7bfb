// The certificate chooser on stores filled with certificates made here: rows, columns and the
// row selected by hash, choosing a certificate, "No cert. selected", the full trusted store, a
// missing store, a certificate that left its store before Select, and Cancel.
#include <filesystem>
#include <functional>

#include "kav/about_dialog.h"
#include "kav/admin_password_dialog.h"
#include "kav/cert_chooser_dialog.h"
#include "kav/credentials_dialog.h"
#include "kav/profile_name_dialog.h"
#include "kav/psk_dialog.h"
#include "kav/tests/dialog_test_support.h"
#include "kav/tests/test_certs.h"
#include "kav/wep_key_dialog.h"

namespace kav::testing {
namespace {

using namespace dlg;
using zep::ui::userClick;
using zep::ui::userSelectRow;
using zep::ui::userSelectTab;

// Texts of the chooser's error boxes: the first is expected when a certificate store cannot be
// opened, at open or at Select; the second when the selected row's certificate has left its store
// by the time Select is clicked.
constexpr char16_t kStoreError[] = u"Error opening certificate store";
constexpr char16_t kNotFound[] = u"Selected certificate not found";

// Reads one list-view cell into a zeroed 128-character buffer with LVM_GETITEMTEXTW, so a failed
// read or an empty cell comes back as an empty string and a longer text is cut at 127 characters.
std::u16string cell(HWND list, int row, int column) {
  char16_t buf[128] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buf;
  item.cchTextMax = 128;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return buf;
}

// Asks only for the caption (TCIF_TEXT) of tab `index`; the zeroed 64-character buffer gives an
// empty string if the tab does not exist.
std::u16string tabCaption(HWND tabs, int index) {
  char16_t buf[64] = {};
  TCITEMW tab{.mask = TCIF_TEXT,
              .dwState = 0,
              .dwStateMask = 0,
              .pszText = buf,
              .cchTextMax = 64,
              .iImage = 0,
              .lParam = 0};
  SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&tab));
  return buf;
}

// LVM_GETNEXTITEM from -1 with LVNI_SELECTED returns the first selected row, or -1 when no row is
// selected, which the tests below use for "nothing selected".
int selectedRow(HWND list) {
  return static_cast<int>(
      SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int rowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// Fixture whose stores hold two user certificates in MY, a self-issued root in Root and an
// intermediate signed by that root in CA; the user certificates' issuer "Issuing CA" has no
// certificate in any store.
class Chooser : public KavTest {
 protected:
  void SetUp() override {
    // The base setup runs first; the certificates are then written under device_.dir().
    KavTest::SetUp();
    putCert(device_.dir(), "MY", "a.pem", userA_);
    putCert(device_.dir(), "MY", "b.pem", userB_);
    putCert(device_.dir(), "Root", "root.pem", root_);
    putCert(device_.dir(), "CA", "mid.pem", mid_);
  }

  // Buffers with an installed user certificate and a specific CA certificate.
  DialogBuffers chosen(const CertHash& user, const CertHash& ca) {
    // Starts from a recognisable earlier choice ("earlier", "earlier CA") so a test can tell
    // whether Select or Cancel changed it.
    DialogBuffers b;
    b.installedUserCert = true;
    b.userCertHash = user;
    b.userCertName = u"earlier";
    b.validateServer = b.useMsStore = b.specificCaCert = true;
    b.caHash = ca;
    b.caDisplayName = u"earlier CA";
    return b;
  }

  // Compares only the certificate fields the chooser may write; validateServer is left out.
  static bool sameChoice(const DialogBuffers& a, const DialogBuffers& b) {
    return a.installedUserCert == b.installedUserCert && a.userCertHash == b.userCertHash &&
           a.userCertName == b.userCertName && a.useMsStore == b.useMsStore &&
           a.fullTrustedStore == b.fullTrustedStore && a.specificCaCert == b.specificCaCert &&
           a.caHash == b.caHash && a.caDisplayName == b.caDisplayName;
  }

  // Member initializers run when the fixture is constructed, before SetUp, so these certificates
  // exist when SetUp stores them.
  const TestCert userA_ = makeTestCert("User A", "Issuing CA", 1);
  const TestCert userB_ = makeTestCert("User B", "Issuing CA", 2);
  const TestCert root_ = makeTestCert("Vantor Root", "Vantor Root", 3);
  const TestCert mid_ = makeTestCert("Vantor Issuing CA", "Vantor Root", 4);
};

TEST_F(Chooser, UserCertificatesAreListedWithTheCurrentOneSelected) {
  struct Case {
    const char* what;
    CertHash current;
    int selected;
  };
  // The current hash decides the selected row: User B is row 2; an all-default hash matches row 0;
  // the root's hash is not in MY, so no row is selected (-1).
  const Case cases[] = {
      {"user B", userB_.sha1, 2}, {"none", CertHash{}, 0}, {"unknown", root_.sha1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DialogBuffers b = chosen(c.current, {});
    // In user mode there is a single list, with neither tabs nor the full trusted store box.
    CertChooserDialog chooser(kChooseUserCert, b);
    ui_.onDialog(kCertChooserTemplate, [&](HWND d) {
      HWND list = GetDlgItem(d, kCertList);
      EXPECT_EQ(chooser.listOf(0), list);
      EXPECT_FALSE(shown(d, kCertTabs));
      EXPECT_FALSE(shown(d, kFullTrustedStore));
      RECT r{};
      GetClientRect(list, &r);
      // Each of the two columns is 21/44 of the client width, e.g. a 440-pixel list gives 210
      // pixels per column.
      EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), r.right * 21 / 44);
      EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), r.right * 21 / 44);
      // Row 0 is the "No cert. selected" entry, then one row per file of MY; column 0 holds the
      // issuer and column 1 the subject.
      ASSERT_EQ(rowCount(list), 3);
      EXPECT_EQ(cell(list, 0, 0), u"No cert. selected");
      EXPECT_EQ(cell(list, 1, 0), u"Issuing CA");
      EXPECT_EQ(cell(list, 1, 1), u"User A");
      EXPECT_EQ(cell(list, 2, 1), u"User B");
      EXPECT_EQ(selectedRow(list), c.selected);
      userClick(d, IDCANCEL);
    });
    EXPECT_EQ(chooser.doModal(nullptr), IDCANCEL);
    EXPECT_TRUE(ui_.messageBoxes().empty());
  }
}

TEST_F(Chooser, SelectTakesTheRowsCertificateOrClearsIt) {
  struct Case {
    int row;  // -1: none selected
    bool ends;
    bool installed;
    CertHash hash;
    std::u16string name;
  };
  // The current hash is the root's, which MY lacks, so no row is selected unless the case selects
  // one; Select with nothing selected leaves the dialog open and the buffers as they were.
  const Case cases[] = {
      {1, true, true, userA_.sha1, u"User A"},
      {0, true, false, CertHash{}, u""},
      {-1, false, true, root_.sha1, u"earlier"},  // nothing selected: nothing happens
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    DialogBuffers b = chosen(root_.sha1, mid_.sha1);
    const DialogBuffers before = b;
    CertChooserDialog chooser(kChooseUserCert, b);
    ui_.onDialog(kCertChooserTemplate, [&](HWND d) {
      if (c.row >= 0) {
        EXPECT_TRUE(userSelectRow(chooser.listOf(0), c.row));
      }
      userClick(d, kSelect);
      // Select ends the dialog only when a row was taken; otherwise the test cancels the dialog
      // itself.
      EXPECT_EQ(open(d), !c.ends);
      if (open(d)) userClick(d, IDCANCEL);
    });
    EXPECT_EQ(chooser.doModal(nullptr), c.ends ? IDOK : IDCANCEL);
    EXPECT_EQ(b.installedUserCert, c.installed);
    EXPECT_EQ(b.userCertHash, c.hash);
    EXPECT_EQ(b.userCertName, c.name);
    // The CA side is not the user chooser's business.
    EXPECT_EQ(b.caHash, before.caHash);
    EXPECT_TRUE(b.specificCaCert);
  }
}

TEST_F(Chooser, StoreFailuresAndAVanishedCertificateLeaveTheChoice) {
  struct Case {
    const char* what;
    bool storeMissingAtOpen;
    bool removeFile;   // a.pem goes after listing
    bool removeStore;  // MY goes after listing
    const char16_t* message;
  };
  const Case cases[] = {
      {"store missing", true, false, false, kStoreError},
      {"certificate removed before Select", false, true, false, kNotFound},
      {"store removed before Select", false, false, true, kStoreError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case counts only its own message boxes.
    ui_.clearRecords();
    // MY is removed and refilled per case, so every case starts from the same store whether or not
    // an earlier case deleted it.
    std::filesystem::remove_all(device_.dir() / "certs" / "MY");
    if (!c.storeMissingAtOpen) {
      putCert(device_.dir(), "MY", "a.pem", userA_);
      putCert(device_.dir(), "MY", "b.pem", userB_);
    }
    DialogBuffers b = chosen(userB_.sha1, {});
    const DialogBuffers before = b;
    CertChooserDialog chooser(kChooseUserCert, b);
    ui_.onDialog(kCertChooserTemplate, [&](HWND d) {
      HWND list = chooser.listOf(0);
      if (c.storeMissingAtOpen) {
        EXPECT_EQ(rowCount(list), 1);  // only "No cert. selected"
        userClick(d, IDCANCEL);
        return;
      }
      // Row 1 is User A; its file or the whole store is removed after listing so the failure
      // surfaces only at Select.
      EXPECT_TRUE(userSelectRow(list, 1));
      if (c.removeFile) std::filesystem::remove(device_.dir() / "certs" / "MY" / "a.pem");
      if (c.removeStore) std::filesystem::remove_all(device_.dir() / "certs" / "MY");
      userClick(d, kSelect);
      EXPECT_TRUE(open(d));
      userClick(d, IDCANCEL);
    });
    EXPECT_EQ(chooser.doModal(nullptr), IDCANCEL);
    // In every case the dialog stays open after the error, is cancelled, and the earlier choice
    // survives unchanged.
    EXPECT_TRUE(sameChoice(b, before));
    ASSERT_EQ(ui_.messageBoxes().size(), 1u);
    EXPECT_EQ(ui_.messageBoxes()[0].text, c.message);
    EXPECT_EQ(ui_.messageBoxes()[0].icon, MB_ICONERROR);
  }
}

TEST_F(Chooser, CaModeShowsTheTabHoldingTheCurrentCertificate) {
  // The current CA hash is the intermediate's, held in the CA store, so the chooser opens on its
  // second tab with that list visible and the Root list hidden.
  DialogBuffers b = chosen({}, mid_.sha1);
  CertChooserDialog chooser(kChooseCaCert, b);
  ui_.onDialog(kCertChooserTemplate, [&](HWND d) {
    HWND tabs = GetDlgItem(d, kCertTabs);
    EXPECT_FALSE(shown(d, kCertList));
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    HWND root = chooser.listOf(0), middle = chooser.listOf(1);
    EXPECT_FALSE(IsWindowVisible(root));
    EXPECT_TRUE(IsWindowVisible(middle));
    // Row 1 of the intermediate list: subject "Vantor Issuing CA" in column 1, its issuer "Vantor
    // Root" in column 0.
    EXPECT_EQ(cell(middle, 1, 1), u"Vantor Issuing CA");
    EXPECT_EQ(cell(middle, 1, 0), u"Vantor Root");
    EXPECT_EQ(selectedRow(middle), 1);
    EXPECT_EQ(selectedRow(root), -1);
    EXPECT_TRUE(shown(d, kFullTrustedStore));
    EXPECT_FALSE(checked(d, kFullTrustedStore));
    // The other tab: its certificate becomes the choice.
    EXPECT_TRUE(userSelectTab(tabs, 0));
    EXPECT_TRUE(IsWindowVisible(root));
    EXPECT_FALSE(IsWindowVisible(middle));
    EXPECT_TRUE(userSelectRow(root, 1));
    userClick(d, kSelect);
  });
  EXPECT_EQ(chooser.doModal(nullptr), IDOK);
  EXPECT_TRUE(b.specificCaCert && b.useMsStore && !b.fullTrustedStore);
  EXPECT_EQ(b.caHash, root_.sha1);
  EXPECT_EQ(b.caDisplayName, u"Vantor Root");  // the issuer's name
  EXPECT_TRUE(ui_.messageBoxes().empty());
}

TEST_F(Chooser, TheFullTrustedStoreBoxDisablesTheLists) {
  struct Case {
    bool fullAtOpen;
    int closeWith;  // kSelect or IDCANCEL after ticking the box
  };
  // Cases: tick the box then Select, tick it then Cancel, and open with it already ticked, where
  // it is not clicked.
  const Case cases[] = {{false, kSelect}, {false, IDCANCEL}, {true, kSelect}};
  for (const auto& c : cases) {
    // A full-store choice carries no specific hash, so the all-default hash is used for it.
    DialogBuffers b = chosen({}, c.fullAtOpen ? CertHash{} : mid_.sha1);
    b.fullTrustedStore = c.fullAtOpen;
    b.specificCaCert = !c.fullAtOpen;
    const DialogBuffers before = b;
    CertChooserDialog chooser(kChooseCaCert, b);
    ui_.onDialog(kCertChooserTemplate, [&](HWND d) {
      EXPECT_EQ(checked(d, kFullTrustedStore), c.fullAtOpen);
      // With the box ticked the lists are disabled; they are enabled only when it was not ticked
      // at open.
      EXPECT_EQ(IsWindowEnabled(chooser.listOf(0)) != 0, !c.fullAtOpen);
      if (!c.fullAtOpen) userClick(d, kFullTrustedStore);
      EXPECT_FALSE(IsWindowEnabled(chooser.listOf(0)));
      EXPECT_FALSE(IsWindowEnabled(chooser.listOf(1)));
      userClick(d, c.closeWith);
    });
    chooser.doModal(nullptr);
    if (c.closeWith == IDCANCEL) {
      // Cancel after ticking must leave every certificate field as it was.
      EXPECT_TRUE(sameChoice(b, before));
    } else {
      EXPECT_TRUE(b.fullTrustedStore && b.useMsStore && !b.specificCaCert);
    }
  }
  // Unticked again, the lists come back and a row is needed.
  DialogBuffers b = chosen({}, {});
  // Full store with no CA hash: unticking must re-enable the lists and select row 0.
  b.fullTrustedStore = true;
  CertChooserDialog chooser(kChooseCaCert, b);
  ui_.onDialog(kCertChooserTemplate, [&](HWND d) {
    userClick(d, kFullTrustedStore);
    EXPECT_TRUE(IsWindowEnabled(chooser.listOf(0)));
    EXPECT_EQ(selectedRow(chooser.listOf(0)), 0);  // no hash: the row without one
    userSelectRow(chooser.listOf(0), 1);
    userClick(d, kSelect);
  });
  EXPECT_EQ(chooser.doModal(nullptr), IDOK);
  EXPECT_TRUE(b.specificCaCert && !b.fullTrustedStore);
  EXPECT_EQ(b.caHash, root_.sha1);
}

TEST_F(Chooser, ACaCertificateChosenFromTheCredentialsDialogIsStoredByHash) {
  // A TTLS profile whose CA reference is the store without a specific certificate, so the
  // Credentials dialog opens showing the full trusted store text.
  ConfigRecord rec = profileWith(WPA2_AES, EAP_TTLS);
  ASSERT_EQ(SetEapTtlsCred(&rec, "user", "pw", CERTREF_STORE, nullptr), ZEPERR_SUCCESS);
  ui_.onDialog(kCredentialsTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kCaEdit), u"[Full trusted store]");
    // Browse opens the chooser; the certificate chooser handler registered below runs inside this
    // click and must finish before the edit is checked.
    EXPECT_TRUE(userClick(d, kCaBrowse));
    // The edit shows the chosen certificate's issuer name, here the root's name for the
    // intermediate, and becomes read-only.
    EXPECT_EQ(text(d, kCaEdit), u"Vantor Root");
    EXPECT_FALSE(enabled(d, kCaEdit));
    zep::ui::userType(d, kEdit2, u"pw2");
    userClick(d, IDOK);
  });
  ui_.onDialog(kCertChooserTemplate, [](HWND d) {
    EXPECT_TRUE(checked(d, kFullTrustedStore));
    userClick(d, kFullTrustedStore);
    HWND tabs = GetDlgItem(d, kCertTabs);
    userSelectTab(tabs, 1);
    // The pane of the "Middle" tab is the visible list inside the dialog.
    HWND middle = nullptr;
    // In CA mode the dialog's own kCertList item is not shown, so the visible pane is found by
    // searching every window for a visible one with that id.
    for (HWND w : zep::ui::allWindows())
      if (GetDlgCtrlID(w) == kCertList && IsWindowVisible(w)) middle = w;
    ASSERT_NE(middle, nullptr);
    userSelectRow(middle, 1);
    userClick(d, kSelect);
  });
  EXPECT_TRUE(editCredentials(nullptr, rec, false));
  EXPECT_EQ(stored(rec, secret::caCert), "hash://" + toHex(mid_.sha1.data(), 20));
}

// With the Spanish module every dialog speaks Spanish: its caption, its OK and Cancel buttons,
// the chooser's tabs, first row and buttons, and the Credentials dialog's certificate texts.
TEST_F(Chooser, WithTheSpanishModuleEveryDialogSpeaksSpanish) {
  // The device asks for Spanish and the Spanish module is installed before the app starts, so
  // startApp must come back with a loaded language.
  device_.describe(R"({"language": "es"})");
  installSpanish();
  ASSERT_NE(startApp().language, nullptr);
  struct Case {
    const char* what;
    int templateId;
    std::function<void()> run;
    const char16_t* caption;
    std::vector<std::pair<int, const char16_t*>> texts;  // control, text
  };
  DialogBuffers b;
  // With the full trusted store set, the Credentials dialog's CA edit shows the localized
  // full-store text and the chooser opens with its box ticked.
  b.validateServer = b.useMsStore = b.fullTrustedStore = true;
  const Case cases[] = {
      {"WEP keys",
       kWepKeyTemplate,
       [&] { WepKeyDialog(b, false).doModal(nullptr); },
       u"Claves WEP",
       {{IDOK, u"Aceptar"}, {IDCANCEL, u"Cancelar"}}},
      {"PSK",
       kPskTemplate,
       [&] { PskDialog(b, false).doModal(nullptr); },
       u"Clave precompartida",
       {{IDOK, u"Aceptar"}, {IDCANCEL, u"Cancelar"}}},
      {"credentials",
       kCredentialsTemplate,
       [&] { CredentialsDialog(EAP_PEAP_MSCHAP, b, false).doModal(nullptr); },
       u"Credenciales",
       {{IDOK, u"Aceptar"},
        {IDCANCEL, u"Cancelar"},
        {kCaEdit, u"[Todo el almac\u00e9n de confianza]"}}},
      {"profile name",
       kProfileNameTemplate,
       [&] { ProfileNameDialog(b).doModal(nullptr); },
       u"Nombre del perfil",
       {{IDOK, u"Aceptar"}, {IDCANCEL, u"Cancelar"}}},
      {"admin password",
       kAdminPasswordTemplate,
       [&] { AdminPasswordDialog(b).doModal(nullptr); },
       u"Acceso de administrador",
       {{IDOK, u"Aceptar"}, {IDCANCEL, u"Cancelar"}}},
      {"about",
       kAboutTemplate,
       [&] { AboutDialog().doModal(nullptr); },
       u"Acerca de",
       {{IDOK, u"Aceptar"}}},
      {"certificate chooser",
       kCertChooserTemplate,
       [&] { CertChooserDialog(kChooseCaCert, b).doModal(nullptr); },
       u"Certificados",
       {{kSelect, u"Seleccionar"},
        {IDCANCEL, u"Cancelar"},
        {kFullTrustedStore, u"Usar todo el almac\u00e9n de confianza"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each handler checks its dialog's caption and control texts, the chooser also its two tab
    // captions, then cancels; c.run opens the dialog that triggers it.
    ui_.onDialog(c.templateId, [&](HWND d) {
      EXPECT_EQ(zep::ui::windowText(d), c.caption);
      for (const auto& [id, want] : c.texts) EXPECT_EQ(text(d, id), want) << id;
      if (c.templateId == kCertChooserTemplate) {
        HWND tabs = GetDlgItem(d, kCertTabs);
        const char16_t* captions[] = {u"Ra\u00edz", u"Intermedios"};
        for (int i = 0; i < 2; ++i) EXPECT_EQ(tabCaption(tabs, i), captions[i]);
      }
      userClick(d, IDCANCEL);
    });
    c.run();
  }
  // The chooser's first row.
  DialogBuffers user;
  // Only user mode shows the single list whose row 0 carries the localized "No cert. selected"
  // text.
  ui_.onDialog(kCertChooserTemplate, [&](HWND d) {
    HWND list = GetDlgItem(d, kCertList);
    EXPECT_EQ(cell(list, 0, 0), u"Ning\u00fan cert. elegido");
    userClick(d, IDCANCEL);
  });
  CertChooserDialog(kChooseUserCert, user).doModal(nullptr);
  // Every registered handler was used, so each dialog above actually opened.
  EXPECT_EQ(ui_.scriptsLeft(), 0u);
}

}  // namespace
}  // namespace kav::testing
