// The WEP key and PSK dialogs through the Profile page's calls: what each field shows, what a
// typed key becomes in the profile, every refusal with its reopening, and Cancel.
#include <array>
#include <vector>

#include "kav/psk_dialog.h"
#include "kav/tests/dialog_test_support.h"
#include "kav/wep_key_dialog.h"

namespace kav::testing {
namespace {

using namespace dlg;
using zep::ui::userClick;
using zep::ui::userKey;
using zep::ui::userType;

// Edit fields and transmit buttons, indexed by key number minus one.
constexpr int kFields[4] = {kEdit1, kEdit2, kEdit3, kEdit4};
constexpr int kTx[4] = {kTx1, kTx2, kTx3, kTx4};
constexpr char16_t kHexOnly[] = u"Hex digits are '0123456789abcdef' only";
constexpr char16_t kLengths[] =
    u"Hex keys are 10 or 26 digits.\nASCII keys are 5 or 13 characters.";
constexpr char16_t kBadTx[] = u"Invalid Tx Key";

// Five bytes make the 40-bit key 1, and thirteen bytes make the 104-bit key 2.
const std::vector<uint8_t> kKey1{0x11, 0x22, 0x33, 0x44, 0x55};
const std::vector<uint8_t> kKey2{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
                                 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC};

using WepDialogs = KavTest;

// Key 1 (40-bit, transmit key, typed as characters) and key 2 (104-bit); 3 and 4 never stored.
ConfigRecord wepProfile() {
  ConfigRecord rec = profileWith(WEP_STATIC, EAP_NONE);
  const int kinds[4] = {kWepKey40, kWepKey104, kWepKeyNone, kWepKeyNone};
  const uint8_t* keys[4] = {kKey1.data(), kKey2.data(), nullptr, nullptr};
  EXPECT_EQ(SetMultipleWEPKeys(&rec, 1, kinds, keys), ZEPERR_SUCCESS);
  *SecretBytes(&rec, secret::wepTyped) = 0b0001;
  // save4Mark starts at kMarkNotSet so that tests can see a successful edit reset it to 0.
  SetSecretWord(&rec, secret::save4Mark, secret::kMarkNotSet);
  return rec;
}

// code is the length code in an entry's first byte; the rows use 1 for 5-byte and 2 for 13-byte
// material, and 0 for no key. bytes is the material before padding.
struct Key {
  uint8_t code;
  std::vector<uint8_t> bytes;
};

// Each key entry takes 20 bytes of the wepKeys secret: byte 0 is the length code, byte 1 the
// transmit flag, and bytes 4 to 19 the material zero-padded to 16. Key 3 (i = 2) starts at offset
// 40.
const uint8_t* entry(const ConfigRecord& rec, int i) {
  return SecretBytes(&rec, secret::wepKeys) + 20 * i;
}

// Copies the characters without the terminator.
std::vector<uint8_t> bytesOf(const char* s) { return {s, s + std::strlen(s)}; }

// A refused entry: the page is not dirty, the profile is untouched, and the one message box says
// why with the error icon.
void expectRefused(const zep::ui::HeadlessUi& ui, bool dirty, const ConfigRecord& rec,
                   const ConfigRecord& before, const char16_t* why) {
  EXPECT_FALSE(dirty);
  // -1 means the record equals its copy from before the dialog.
  EXPECT_EQ(zep::testing::firstDifference(rec, before), -1);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].text, why);
  EXPECT_EQ(ui.messageBoxes()[0].icon, MB_ICONERROR);
}

// A typed key becomes 5 or 13 characters or 10 or 26 hex digits, read in pairs ("0a1b2c3d4e" gives
// 0x0A to 0x4E). mask is the expected wepTyped value: bit n is set while key n + 1 holds
// characters. Typing characters sets a bit, and hex or emptying clears it. Wrong lengths are
// refused first; a 10- or 26-character text with a non-hex character is refused next; then a
// transmit key without a stored key is refused.
TEST_F(WepDialogs, TypedKeysBecomeStoredKeysOrAreRefused) {
  struct Case {
    const char* what;
    std::array<const char16_t*, 4> typed;  // null: left at its placeholder
    int tx;                                // transmit button clicked (0: none)
    const char16_t* refusal;               // null: accepted
    std::array<Key, 4> keys;               // when accepted
    int transmit;
    uint8_t mask;
  };
  const Key k1{1, kKey1}, k2{2, kKey2}, none{0, {}};
  const Case cases[] = {
      {"five characters for key 2",
       {nullptr, u"abcde", nullptr, nullptr},
       0,
       nullptr,
       {k1, Key{1, bytesOf("abcde")}, none, none},
       1,
       0b0011},
      {"thirteen characters for key 4, made the transmit key",
       {nullptr, nullptr, nullptr, u"ABCDEFGHIJKLM"},
       4,
       nullptr,
       {k1, k2, none, Key{2, bytesOf("ABCDEFGHIJKLM")}},
       4,
       0b1001},
      {"characters above 0x7F keep their low byte",
       {nullptr, nullptr, u"\u00ff\u00e9\u0141zz", nullptr},
       0,
       nullptr,
       {k1, k2, Key{1, {0xFF, 0xE9, 0x41, 'z', 'z'}}, none},
       1,
       0b0101},
      {"26 hex digits replace a key typed as characters",
       {u"0123456789ABCDEFabcdef0123", nullptr, nullptr, nullptr},
       0,
       nullptr,
       {Key{2, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 0x01, 0x23}}, k2,
        none, none},
       1,
       0b0000},
      {"10 hex digits for key 3, made the transmit key",
       {nullptr, nullptr, u"0a1b2c3d4e", nullptr},
       3,
       nullptr,
       {k1, k2, Key{1, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E}}, none},
       3,
       0b0001},
      {"placeholders keep both keys, only the transmit key moves",
       {},
       2,
       nullptr,
       {k1, k2, none, none},
       2,
       0b0001},
      {"an emptied key is removed",
       {nullptr, u"", nullptr, nullptr},
       0,
       nullptr,
       {k1, none, none, none},
       1,
       0b0001},
      {"12 characters", {nullptr, u"abcdefghijkl", nullptr, nullptr}, 0, kLengths, {}, 0, 0},
      {"11 hex digits", {nullptr, nullptr, u"0123456789a", nullptr}, 0, kLengths, {}, 0, 0},
      {"26 characters with a g",
       {u"0123456789abcdef012345678g", nullptr, nullptr, nullptr},
       0,
       kHexOnly,
       {},
       0,
       0},
      {"10 characters with a space",
       {nullptr, u"01234 6789", nullptr, nullptr},
       0,
       kHexOnly,
       {},
       0,
       0},
      {"transmit key 3 never stored", {}, 3, kBadTx, {}, 0, 0},
      {"transmit key 1 emptied", {u"", nullptr, nullptr, nullptr}, 0, kBadTx, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.clearRecords();
    ConfigRecord rec = wepProfile();
    const ConfigRecord before = rec;
    ui_.onDialog(kWepKeyTemplate, [&](HWND d) {
      for (int i = 0; i < 4; ++i) {
        if (c.typed[i]) {
          EXPECT_TRUE(userType(d, kFields[i], c.typed[i]));
        }
      }
      if (c.tx) {
        EXPECT_TRUE(userClick(d, kTx[c.tx - 1]));
      }
      EXPECT_TRUE(userClick(d, IDOK));
    });
    if (c.refusal) {
      // Reopened: the typed text is shown again (masked), untouched fields keep the placeholder.
      ui_.onDialog(kWepKeyTemplate, [&](HWND d) {
        for (int i = 0; i < 4; ++i)
          EXPECT_EQ(text(d, kFields[i]), c.typed[i] ? c.typed[i] : u"*******") << i;
        EXPECT_TRUE(checked(d, kTx[(c.tx ? c.tx : 1) - 1]));
        EXPECT_TRUE(userClick(d, IDCANCEL));
      });
    }
    // editWepKeys returns true only when the record was changed.
    const bool dirty = editWepKeys(nullptr, rec, false);
    EXPECT_EQ(ui_.scriptsLeft(), 0u);
    if (c.refusal) {
      expectRefused(ui_, dirty, rec, before, c.refusal);
      EXPECT_EQ(ui_.modalRuns().size(), 2u);
      continue;
    }
    EXPECT_TRUE(dirty);
    EXPECT_TRUE(ui_.messageBoxes().empty());
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i + 1);
      const uint8_t* e = entry(rec, i);
      EXPECT_EQ(e[0], c.keys[i].code);
      // Only the chosen transmit key carries flag 1.
      EXPECT_EQ(e[1], i + 1 == c.transmit ? 1 : 0);
      std::vector<uint8_t> material(e + 4, e + 20);
      std::vector<uint8_t> want = c.keys[i].bytes;
      // The material is compared in full, zero padding included.
      want.resize(16, 0);
      EXPECT_EQ(material, want);
    }
    EXPECT_EQ(*SecretBytes(&rec, secret::wepTyped), c.mask);
    EXPECT_EQ(GetSecretWord(&rec, secret::save4Mark), 0u);  // the table now counts
    uint32_t tx = 0;
    EXPECT_EQ(GetMultipleWEPKeys(&rec, &tx, nullptr, nullptr), ZEPERR_SUCCESS);
    // The library reads the same transmit key from the table.
    EXPECT_EQ(tx, static_cast<uint32_t>(c.transmit));
    EXPECT_TRUE(ValidateConfig(&rec));
  }
}

// A key field that still holds a star of its placeholder keeps the stored key; one the user
// cleared takes what is typed, '*' included (here as five characters for key 2).
TEST_F(WepDialogs, StarsKeepTheKeyOnlyWhileThePlaceholderIsLeft) {
  struct Case {
    const char* what;
    std::vector<std::u16string> typed;  // changes to key 2, in order
    Key key2;
  };
  const Key k2{2, kKey2};
  // "****" is what is left of the placeholder, so key 2 is kept. Once the field is cleared or
  // typed over, a '*' is stored like any other character.
  const Case cases[] = {
      {"placeholder untouched", {}, k2},
      {"placeholder partly deleted", {u"****"}, k2},
      {"cleared, then typed with stars", {u"", u"a*b*c"}, Key{1, bytesOf("a*b*c")}},
      {"typed over, then a star added", {u"abcd", u"abcd*"}, Key{1, bytesOf("abcd*")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigRecord rec = wepProfile();
    ui_.onDialog(kWepKeyTemplate, [&](HWND d) {
      for (const auto& t : c.typed) userType(d, kEdit2, t);
      userClick(d, IDOK);
    });
    EXPECT_TRUE(editWepKeys(nullptr, rec, false));
    EXPECT_TRUE(ui_.messageBoxes().empty());
    const uint8_t* e = entry(rec, 1);
    EXPECT_EQ(e[0], c.key2.code);
    std::vector<uint8_t> want = c.key2.bytes;
    want.resize(16, 0);
    EXPECT_EQ(std::vector<uint8_t>(e + 4, e + 20), want);
  }
}

TEST_F(WepDialogs, FieldsStartMaskedOrEmptyAndTheTransmitKeyIsChecked) {
  struct Case {
    bool fresh;
    int storedTransmit;  // 0: no key flagged
    const char16_t* shown;
    char16_t echoChar;
    int checkedKey;
  };
  const Case cases[] = {
      {false, 2, u"*******", u'*', 2}, {true, 2, u"", 0, 2}, {false, 0, u"*******", u'*', 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedTransmit);
    ConfigRecord rec = wepProfile();
    for (int i = 0; i < 4; ++i)
      SecretBytes(&rec, secret::wepKeys)[20 * i + 1] = i + 1 == c.storedTransmit;
    ui_.onDialog(kWepKeyTemplate, [&](HWND d) {
      for (int f : kFields) {
        EXPECT_EQ(text(d, f), c.shown);
        EXPECT_EQ(echo(d, f), c.echoChar);
        EXPECT_EQ(limit(d, f), 26u);
      }
      for (int i = 0; i < 4; ++i) EXPECT_EQ(checked(d, kTx[i]), i + 1 == c.checkedKey) << i;
      // A transmit button unchecks the others.
      userClick(d, kTx[3]);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(checked(d, kTx[i]), i == 3);
      userClick(d, IDCANCEL);
    });
    const ConfigRecord before = rec;
    // Cancel returns false and leaves the record identical.
    EXPECT_FALSE(editWepKeys(nullptr, rec, c.fresh));
    EXPECT_EQ(zep::testing::firstDifference(rec, before), -1);
  }
}

// Key 1 gets length code 7. The placeholder is still shown, and OK keeps the 20 bytes as they are,
// with key 2 still transmitting.
TEST_F(WepDialogs, AStoredKeyOfAnUnknownLengthIsKeptAsItIs) {
  ConfigRecord rec = wepProfile();
  uint8_t* e = SecretBytes(&rec, secret::wepKeys);
  e[0] = 7;  // key 1: a length code nobody writes
  std::memset(e + 4, 0x5A, 16);
  e[1] = 0;
  e[20 + 1] = 1;  // key 2 transmits
  const std::vector<uint8_t> odd(e, e + 20);
  ui_.onDialog(kWepKeyTemplate, [](HWND d) {
    EXPECT_EQ(text(d, kEdit1), u"*******");
    EXPECT_TRUE(checked(d, kTx2));
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editWepKeys(nullptr, rec, false));
  EXPECT_EQ(std::vector<uint8_t>(e, e + 20), odd);
  // Byte 21 is key 2's transmit flag.
  EXPECT_EQ(e[21], 1);

  // Made the transmit key, it holds nothing usable.
  ui_.onDialog(kWepKeyTemplate, [](HWND d) {
    // Making key 1 the transmit key is refused with "Invalid Tx Key". The reopened dialog is
    // cancelled, so the call returns false.
    userClick(d, kTx1);
    userClick(d, IDOK);
  });
  ui_.onDialog(kWepKeyTemplate, [](HWND d) { userClick(d, IDCANCEL); });
  EXPECT_FALSE(editWepKeys(nullptr, rec, false));
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(ui_.messageBoxes()[0].text, kBadTx);
}

using PskDialogs = KavTest;

// Stores "old passphrase" under WPA2_PSK, then sets WEPType to the requested type, so a WAPI
// profile keeps that key.
ConfigRecord pskProfile(uint32_t wepType = WPA2_PSK) {
  ConfigRecord rec = profileWith(WPA2_PSK, EAP_NONE);
  EXPECT_EQ(SetPSK(&rec, "old passphrase"), ZEPERR_SUCCESS);
  rec.WEPType = wepType;
  return rec;
}

// 8 to 63 characters form a passphrase, with any printable characters including spaces. Exactly 64
// characters must all be hex digits in either case, so 32 'a' plus 32 'B' pass. Fewer than 8,
// including empty, gives the length message; 63 zeros plus 'g', or 64 spaces, gives the hex
// message.
TEST_F(PskDialogs, PassphrasesAndHexKeysAreCheckedAndStored) {
  const std::u16string any63 = u"~ !\"#$%&'()+,-./:;<=>?@[\\]^_`{|}0123456789 ABCDEFGHIJKLMNOPQRST";
  ASSERT_EQ(any63.size(), 63u);
  const std::u16string hex64(64, u'F');
  std::u16string badHex64 = std::u16string(63, u'0') + u"g";
  struct Case {
    std::u16string typed;
    const char16_t* refusal;
  };
  const Case cases[] = {
      {u"1234567", u"Passphrase must be 8-63 chars"},
      {u"", u"Passphrase must be 8-63 chars"},
      {u"12345678", nullptr},
      {any63, nullptr},
      {hex64, nullptr},
      {std::u16string(32, u'a') + std::u16string(32, u'B'), nullptr},
      {badHex64, u"PSK must be hexadecimal chars only (0-9,a-f)"},
      {std::u16string(64, u' '), u"PSK must be hexadecimal chars only (0-9,a-f)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    ui_.clearRecords();
    ConfigRecord rec = pskProfile();
    const ConfigRecord before = rec;
    ui_.onDialog(kPskTemplate, [&](HWND d) {
      EXPECT_TRUE(userType(d, kEdit1, c.typed));
      EXPECT_TRUE(userClick(d, IDOK));
    });
    if (c.refusal) {
      ui_.onDialog(kPskTemplate, [&](HWND d) {
        // The reopened dialog shows the refused text, with OK disabled at first.
        EXPECT_EQ(text(d, kEdit1), c.typed);  // shown again (masked) to be corrected
        EXPECT_FALSE(enabled(d, IDOK));
        userClick(d, IDCANCEL);
      });
    }
    const bool dirty = editPsk(nullptr, rec, false);
    EXPECT_EQ(ui_.scriptsLeft(), 0u);
    if (c.refusal) {
      expectRefused(ui_, dirty, rec, before, c.refusal);
    } else {
      EXPECT_TRUE(dirty);
      EXPECT_TRUE(ui_.messageBoxes().empty());
      char psk[65] = {};
      ASSERT_EQ(GetPSK(&rec, psk), ZEPERR_SUCCESS);
      EXPECT_EQ(std::string(psk), std::string(c.typed.begin(), c.typed.end()));
    }
  }
}

TEST_F(PskDialogs, OkWaitsForATextWithoutStars) {
  ConfigRecord rec = pskProfile();
  ui_.onDialog(kPskTemplate, [](HWND d) {
    // The seven-star placeholder is focused and fully selected (0 to 7), so typing replaces it. OK
    // stays disabled while any placeholder star remains, even with a character typed after it.
    EXPECT_EQ(text(d, kEdit1), u"*******");
    EXPECT_EQ(echo(d, kEdit1), u'*');
    EXPECT_EQ(limit(d, kEdit1), 64u);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kEdit1));
    DWORD start = 1, end = 0;
    SendDlgItemMessageW(d, kEdit1, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 7u);
    EXPECT_FALSE(enabled(d, IDOK));
    EXPECT_FALSE(userClick(d, IDOK));
    userType(d, kEdit1, u"*******x");
    EXPECT_FALSE(enabled(d, IDOK));
    EXPECT_TRUE(userKey(VK_RETURN));  // Enter does not get past the disabled OK
    EXPECT_TRUE(open(d));
    userType(d, kEdit1, u"new passphrase");
    EXPECT_TRUE(enabled(d, IDOK));
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editPsk(nullptr, rec, false));
  EXPECT_EQ(stored(rec, secret::psk), "new passphrase");
}

// The placeholder and what is left of it never pass for a key; once its stars are all gone, a
// key the user types may hold '*' like any other character.
TEST_F(PskDialogs, StarsAreRefusedOnlyWhileThePlaceholderIsLeft) {
  struct Case {
    const char* what;
    bool fresh;
    std::vector<std::u16string> typed;  // one change each, in order
    bool ok;                            // OK enabled at the end (then clicked)
  };
  // A fresh entry has no placeholder, so a star is allowed at once. After typing over the
  // placeholder ("new"), adding a star is no longer treated as the placeholder.
  const Case cases[] = {
      {"placeholder untouched", false, {}, false},
      {"placeholder partly deleted", false, {u"****"}, false},
      {"typed beside the placeholder", false, {u"*******x*"}, false},
      {"cleared, then typed with a star", false, {u"", u"new*passphrase"}, true},
      {"typed over, then a star added", false, {u"new", u"new*", u"new*passphrase"}, true},
      {"stars only, typed after clearing", false, {u"", u"********"}, true},
      {"fresh entry with a star", true, {u"pass*word"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigRecord rec = pskProfile();
    ui_.onDialog(kPskTemplate, [&](HWND d) {
      for (const auto& t : c.typed) userType(d, kEdit1, t);
      EXPECT_EQ(enabled(d, IDOK), c.ok);
      userClick(d, c.ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(editPsk(nullptr, rec, c.fresh), c.ok);
    // Cancelled rows keep "old passphrase"; accepted rows store the last text typed.
    const std::u16string last = c.typed.empty() ? u"" : c.typed.back();
    EXPECT_EQ(stored(rec, secret::psk),
              c.ok ? std::string(last.begin(), last.end()) : "old passphrase");
  }
}

TEST_F(PskDialogs, FreshEntryStartsEmptyAndCancelKeepsTheKey) {
  ConfigRecord rec = pskProfile();
  const ConfigRecord before = rec;
  ui_.onDialog(kPskTemplate, [](HWND d) {
    // A fresh entry is shown unmasked and empty, with OK disabled. Cancel returns false and leaves
    // the record identical.
    EXPECT_EQ(text(d, kEdit1), u"");
    EXPECT_EQ(echo(d, kEdit1), 0);
    EXPECT_FALSE(enabled(d, IDOK));
    userType(d, kEdit1, u"typed but cancelled");
    userClick(d, IDCANCEL);
  });
  EXPECT_FALSE(editPsk(nullptr, rec, true));
  EXPECT_EQ(zep::testing::firstDifference(rec, before), -1);
}

TEST_F(PskDialogs, TheWapiKeyIsStoredLikeTheOthers) {
  ConfigRecord rec = pskProfile(WAPI_PSK);
  // The WAPI key goes into the same psk secret, and a successful edit resets save3Mark to 0.
  SetSecretWord(&rec, secret::save3Mark, secret::kMarkNotSet);
  ui_.onDialog(kPskTemplate, [](HWND d) {
    userType(d, kEdit1, u"wapi passphrase");
    userClick(d, IDOK);
  });
  EXPECT_TRUE(editPsk(nullptr, rec, false));
  EXPECT_EQ(stored(rec, secret::psk), "wapi passphrase");
  EXPECT_EQ(GetSecretWord(&rec, secret::save3Mark), 0u);
}

}  // namespace
}  // namespace kav::testing
