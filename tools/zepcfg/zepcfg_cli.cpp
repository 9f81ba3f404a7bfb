// zepcfg: profiles, global and outside-supplicant settings, auto-profile, settings files and the
// connection status of one device, for administrators and scripts. Secrets are never printed:
// they show as "set" or "not set".
#include "tools/zepcfg/zepcfg_cli.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/credentials.h"
#include "configlib/driver_channel.h"
#include "configlib/record_fields.h"
#include "configlib/settings_file.h"
#include "platform/device_path.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace zep::zepcfg {
namespace {

using nlohmann::ordered_json;

// Printed by "help" or "--help". The exit statuses it lists are kExitOk, kExitFailed and
// kExitUsage as returned throughout this file.
constexpr const char* kUsageText = R"(usage: zepcfg [--device DIR] [--json] COMMAND ARGS...

Manages the Wi-Fi settings of a device: the folder DIR, else $ZEP_DEVICE, else the default
device. --json prints results as JSON for scripts; its texts carry each 8-bit byte n of the
device as the character U+00nn, and with --json the arguments and the secrets read are taken the
same way (UTF-8 text of characters up to U+00FF). Secrets are never printed; give a secret as
"-" to read it from standard input (one line each).

profiles:
  list                          the profiles, with the active one marked
  show NAME                     one profile
  add NAME [OPTIONS]            a new profile from the device's defaults
  modify NAME [OPTIONS]         change fields of a profile
  rename NAME NEWNAME
  delete NAME
  activate NAME                 NAME may be ThirdPartyConfig (the outside supplicant)
profile options:
  --ssid TEXT  --client TEXT  --txpower MW  --auth N  --powersave N  --bitrate N  --radiomode N
  --eap TYPE       none leap eap-fast peap-mschap peap-gtc eap-tls eap-ttls peap-tls wapi-cert
  --encryption T   none wep wep-8021x wpa-psk wpa-tkip wpa2-psk wpa2-aes wpa-cckm ckip
                   ckip-8021x wpa2-cckm wpa-psk-aes wpa-aes wpa2-psk-tkip wpa2-tkip wapi-psk
                   wapi-cert (numbers work too)
  --psk TEXT       8..63 characters or 64 hexadecimal digits
  --wep-key I:HEX[:tx]   key I (1..4) of 10 or 26 hexadecimal digits; ":tx" makes it the
                   transmit key; HEX "none" removes the key
  --user TEXT  --password TEXT  --pac-file NAME  --pac-password TEXT
  --ca-file NAME | --ca-store | --ca-hash HEX40 | --no-ca  --user-cert HEX40
settings:
  global show | global set FIELD=VALUE...      (adminPWD=- reads the new password)
  thirdparty show | thirdparty set FIELD=VALUE...   (ClientName PowerSave TxPower BitRate RadioMode)
  autoprofile show | autoprofile on | autoprofile off | autoprofile member NAME on|off
settings files (device paths, e.g. \Windows\Programs\Vantor\VantorSettings.zep):
  export FILE [--profiles] [--global] [--thirdparty]     (all three when none is given)
  import FILE [--add|--replace] [--profiles] [--global] [--thirdparty]
                                profiles are added (default) or replace the list; the
                                whole file is checked first and then stored at once, or
                                nothing is stored
  info FILE                     what a settings file holds
status:
  status                        the connection status

exit status: 0 done, 1 the library refused or failed (the message names the library's code,
the rule that was broken and how to mend it; with --json an "error" object is printed too),
2 usage
)";

// A code that ErrorCodeName has no name for is printed as "error N", e.g. "error 1234".
std::string errorName(int code) {
  if (const char* name = ErrorCodeName(code)) return name;
  return "error " + std::to_string(code);
}

// A name's position in this table is the EAP type number: parseNamed returns the index and eapName
// maps back. The literal count 9 used with it must match the table.
const char* const kEapNames[] = {"none",    "leap",     "eap-fast", "peap-mschap", "peap-gtc",
                                 "eap-tls", "eap-ttls", "peap-tls", "wapi-cert"};
// Indexed by the record's WEPType, like kEapNames. Its 17 entries match the literal 17 in
// parseNamed and encryptionName.
const char* const kEncryptionNames[] = {
    "none",     "wep",           "wep-8021x", "wpa-psk",    "wpa-tkip",  "wpa2-psk",
    "wpa2-aes", "wpa-cckm",      "ckip",      "ckip-8021x", "wpa2-cckm", "wpa-psk-aes",
    "wpa-aes",  "wpa2-psk-tkip", "wpa2-tkip", "wapi-psk",   "wapi-cert"};

using zep::config::RecordField;

// 8-bit device text as JSON carries it: byte n is the character U+00nn.
std::string latin1ToUtf8(std::string_view bytes) {
  // Each byte is widened to one UTF-16 unit and then encoded. For example, byte 0xE9 becomes
  // U+00E9, which is the two UTF-8 bytes C3 A9.
  return zep::platform::toUtf8(zep::platform::widen8(bytes));
}

// The reverse: UTF-8 text of characters up to U+00FF back to bytes; nullopt for anything else.
std::optional<std::string> utf8ToLatin1(std::string_view text) {
  // A single character above U+00FF, such as U+0100, rejects the whole text rather than being
  // dropped.
  const std::u16string wide = zep::platform::toUtf16(text);
  for (char16_t c : wide)
    if (c > 0xFF) return std::nullopt;
  return zep::platform::narrow8(wide);
}

// Every text of a JSON value carried from 8-bit bytes to characters.
void widenTexts(ordered_json& j) {
  // Recurses through arrays and objects. Iterating an object yields its values, so keys are left
  // as they are and only string values are converted.
  if (j.is_string()) {
    j = latin1ToUtf8(j.get<std::string>());
  } else if (j.is_structured()) {
    for (auto& item : j) widenTexts(item);
  }
}

// A refusal found before or while changing a record: the library's code (or a usage error),
// what was being done and the rule that was broken.
struct Refusal {
  // A default Refusal (code ZEPERR_SUCCESS, usage false) means nothing was refused. Callers test
  // "usage || code != ZEPERR_SUCCESS" to find a real refusal.
  int code = ZEPERR_SUCCESS;
  bool usage = false;
  std::string what, rule;
};

// A number field out of what it can hold, as a rule text; "" when it fits.
std::string rangeRule(const RecordField& field, uint32_t value, const std::string& given) {
  // `given` is the value as typed, so the message repeats the user's text, as in "Frag 100 is out
  // of range: 256..2346".
  if (fieldAccepts(field, value)) return "";
  return std::string(field.name) + " " + given + " is out of range: " + describeRange(field);
}

// Parses VALUE for a number field and checks it against what the field can hold.
bool setNumberField(const RecordField& field, void* record, const std::string& value,
                    Refusal& refusal) {
  // Base 0 accepts decimal, 0x hex and leading-0 octal, so "0x200000" parses as 2097152. A parse
  // that throws or stops before the end of the text is a usage error, not a library refusal.
  long long parsed = 0;
  size_t used = 0;
  try {
    parsed = std::stoll(value, &used, 0);
  } catch (...) {
    used = 0;
  }
  if (value.empty() || used != value.size()) {
    refusal = {ZEPERR_SUCCESS, true, "",
               "bad value for " + std::string(field.name) + ": expected a number, " +
                   describeRange(field)};
    return false;
  }
  // Negative values and values above 32 bits cannot be cast without changing them. Their rule is
  // built from the text as given, e.g. "TxMax -1 is out of range: 0..4294967295".
  const bool fits = parsed >= 0 && parsed <= 0xFFFFFFFFLL;
  const std::string rule =
      fits ? rangeRule(field, static_cast<uint32_t>(parsed), value)
           : std::string(field.name) + " " + value + " is out of range: " + describeRange(field);
  if (!rule.empty()) {
    refusal = {ZEPERR_INVALID_CONFIG, false, "", rule};
    return false;
  }
  // Only reached after the range check, so a refused value never reaches the record. Fields stored
  // earlier in the same call stay changed in the record.
  storeNumber(field, record, static_cast<uint32_t>(parsed));
  return true;
}

// The first number field of `fields` whose value `record` cannot hold, as a rule text.
std::string firstRangeRule(std::span<const RecordField> fields, const void* record) {
  // Text and secret fields are skipped. Stored values are shown in decimal, because the record
  // holds no typed text to repeat.
  for (const RecordField& field : fields) {
    if (!field.isNumber()) continue;
    const uint32_t value = loadNumber(field, record);
    std::string rule = rangeRule(field, value, std::to_string(value));
    if (!rule.empty()) return rule;
  }
  return "";
}

// "there is no profile named ..." for a name that the store does not know.
std::string noProfileRule(const std::string& name) {
  return "there is no profile named \"" + name + "\" (zepcfg list shows the names)";
}

// One instance per run. main() strips --json, converts the arguments and dispatches to one command
// method. Every command reports through print, usage or failed, so text mode and JSON mode stay in
// step. Each command returns kExitOk, kExitFailed or kExitUsage.
class Cli {
 public:
  Cli(std::ostream& out, std::ostream& err, std::istream& in) : out_(out), err_(err), in_(in) {}
  int main(std::vector<std::string> args);

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::istream& in_;
  bool json_ = false;

  int usage(const std::string& problem) {
    err_ << "zepcfg: " << problem << "\n(zepcfg --help shows the usage)\n";
    // With --json the usage problem is also written to the output, so a script reading only the
    // output still sees an error object.
    if (json_) print({{"error", {{"usage", true}, {"message", problem}}}}, "");
    return kExitUsage;
  }
  // The library's code stays in the message for scripts; `rule` says what was wrong and how to
  // mend it.
  int failed(const std::string& what, int code, const std::string& rule = "") {
    // The message names the code both ways, e.g. "cannot delete profile \"hq\":
    // ZEPERR_INVALID_DELETE (4): " followed by the rule, so scripts can match the name while
    // people read the rule.
    std::string message = what + ": " + errorName(code) + " (" + std::to_string(code) + ")";
    if (!rule.empty()) message += ": " + rule;
    err_ << "zepcfg: " << message << "\n";
    if (json_)
      print({{"error",
              {{"code", code},
               {"name", errorName(code)},
               {"what", what},
               {"rule", rule},
               {"message", message}}}},
            "");
    return kExitFailed;
  }
  // Usage refusals carry their text in `rule` and take the exit status 2. All others go through
  // failed with the library's code.
  int refused(const Refusal& r) { return r.usage ? usage(r.rule) : failed(r.what, r.code, r.rule); }
  // Text mode ignores `j` and JSON mode ignores `text`. Strings are widened before dump because
  // nlohmann's dump throws on invalid UTF-8 by default, and stored 8-bit names need not be valid
  // UTF-8.
  void print(ordered_json j, const std::string& text) {
    if (!json_) {
      out_ << text;
      return;
    }
    widenTexts(j);
    out_ << j.dump(2) << "\n";
  }
  // A secret argument: "-" reads one line from the input (with --json as UTF-8 text, see
  // main). Empty optional: the line is no such text.
  std::optional<std::string> secretArg(const std::string& value) {
    // Each "-" takes the next line, so secrets are read in the order their options appear. A
    // trailing '\r' is removed so CRLF input gives the same secret.
    if (value != "-") return value;
    std::string line;
    std::getline(in_, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (json_) return utf8ToLatin1(line);
    return line;
  }
  // Why a file could not be read as a settings file.
  std::string fileRule(const std::string& file);

  int list();
  int show(const std::string& name);
  int addOrModify(bool add, const std::vector<std::string>& args);
  int rename(const std::string& from, const std::string& to);
  int global(const std::vector<std::string>& args);
  int thirdParty(const std::vector<std::string>& args);
  int autoProfile(const std::vector<std::string>& args);
  int exportFile(const std::vector<std::string>& args);
  int importFile(const std::vector<std::string>& args);
  int info(const std::string& file);
  int status();
};

// Syntax check that accepts -2^31..2^32-1 and wraps negatives, so "-1" gives 4294967295. Number
// options are stored later from their original text by setNumberField, so this wrap only decides
// whether the text is a number.
std::optional<uint32_t> parseNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  try {
    size_t used = 0;
    long long v = std::stoll(s, &used, 0);
    if (used != s.size() || v < -2147483648LL || v > 4294967295LL) return std::nullopt;
    return static_cast<uint32_t>(v);
  } catch (...) {
    return std::nullopt;
  }
}

// A name is tried first, then a number below the table size. For example, "wpa2-psk" and "5" both
// give 5, while "17" is refused for encryption.
std::optional<uint32_t> parseNamed(const std::string& s, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (s == names[i]) return static_cast<uint32_t>(i);
  auto n = parseNumber(s);
  if (n && *n < count) return n;
  return std::nullopt;
}

// An odd length or a non-hex digit refuses the whole text. An empty text gives an empty vector,
// which callers then refuse by its size.
std::optional<std::vector<uint8_t>> parseHex(const std::string& s) {
  if (s.size() % 2) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < s.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return bytes;
}

// Reads up to the first NUL but never past `width`, so a field filled to the end without a
// terminator still gives `width` characters.
std::string fieldText(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

// Requires room for a terminator: a 33-byte field takes at most 32 characters. The field is zeroed
// first so no bytes of a longer old value remain. Embedded NULs are refused, since they would cut
// the stored text.
bool copyField(char* field, size_t width, const std::string& value) {
  if (value.size() >= width || value.find('\0') != std::string::npos) return false;
  std::memset(field, 0, width);
  std::memcpy(field, value.data(), value.size());
  return true;
}

// Numbers outside the tables are printed as decimals instead of indexing past the end.
std::string eapName(uint32_t eap) { return eap < 9 ? kEapNames[eap] : std::to_string(eap); }
std::string encryptionName(uint32_t wep) {
  return wep < 17 ? kEncryptionNames[wep] : std::to_string(wep);
}

// Index 0 is how list shows the outside supplicant as active. The call's result is not checked,
// and `index` starts at 0.
int activeIndex() {
  int index = 0;
  char name[33] = {};
  GetCurrentConfig(&index, name);
  return index;
}

int Cli::list() {
  // The buffer holds at most 20 records, the device limit. The loop also stops at 20 even if a
  // larger count comes back. Shown indexes are 1-based, matching activeIndex.
  ConfigRecord recs[20];
  uint32_t count = 0;
  if (int rc = GetAllConfigs(recs, &count)) return failed("cannot read the profiles", rc);
  int active = activeIndex();
  ordered_json j = ordered_json::array();
  std::string text;
  for (uint32_t i = 0; i < count && i < 20; ++i) {
    std::string name = fieldText(recs[i].ConfigName, 33), ssid = fieldText(recs[i].SSID, 33);
    bool isActive = static_cast<int>(i + 1) == active;
    j.push_back({{"index", i + 1}, {"name", name}, {"ssid", ssid}, {"active", isActive}});
    text += (isActive ? "* " : "  ") + std::to_string(i + 1) + "  " + name + "  (SSID \"" + ssid +
            "\")\n";
  }
  if (active == 0) text += "* outside supplicant (ThirdPartyConfig) is active\n";
  // In text mode an empty JSON value is passed, since print uses only the text there.
  print(json_ ? ordered_json{{"profiles", j}, {"active", active}} : ordered_json{}, text);
  return kExitOk;
}

// What the secret area holds, without the secrets themselves.
ordered_json credentialsOf(const ConfigRecord& r) {
  ordered_json c;
  const uint32_t eap = r.EAPType;
  char user[65] = {}, pass[65] = {};
  int caKind = 0;
  uint8_t ca[kCaValueSize] = {};
  uint8_t cert[20] = {};
  auto has = [](const char* s, size_t n) { return strnlen(s, n) > 0 ? "set" : "not set"; };
  int rc = ZEPERR_FAIL;
  switch (eap) {
    case EAP_LEAP:
      rc = GetLeapCred(&r, user, pass);
      break;
    case EAP_FAST: {
      char pacFile[33] = {}, pacPw[32] = {};
      rc = GetEapFastCred(&r, user, pass, pacFile, pacPw);
      if (rc == ZEPERR_SUCCESS) {
        c["pacFile"] = fieldText(pacFile, 32);
        c["pacPassword"] = has(pacPw, 32);
      }
      break;
    }
    case EAP_PEAP_MSCHAP:
      rc = GetMsPeapCred(&r, user, pass, &caKind, ca);
      break;
    case EAP_PEAP_GTC:
      rc = GetPeapGtcCred(&r, user, pass, &caKind, ca);
      break;
    case EAP_TTLS:
      rc = GetEapTtlsCred(&r, user, pass, &caKind, ca);
      break;
    case EAP_TLS:
      rc = GetEapTlsCred(&r, user, cert, &caKind, ca);
      break;
    case EAP_PEAP_TLS:
      rc = GetPeapTlsCred(&r, user, cert, &caKind, ca);
      break;
    case EAP_WAPI_CERT:
      rc = GetWapiCertCred(&r, user, cert, &caKind, ca);
      break;
    default:
      break;
  }
  if (rc == ZEPERR_SUCCESS) {
    c["user"] = fieldText(user, 65);
    if (eap != EAP_TLS && eap != EAP_PEAP_TLS && eap != EAP_WAPI_CERT)
      c["password"] = has(pass, 65);
    if (eap >= EAP_PEAP_MSCHAP) {
      static const char* const kinds[] = {"none", "file", "store", "hash"};
      // Masking with 3 keeps the index inside the four-entry table whatever kind the getter
      // returned.
      c["ca"] = kinds[caKind & 3];
      if (caKind == CERTREF_FILE) c["caFile"] = fieldText(reinterpret_cast<char*>(ca), 32);
    }
  }
  char psk[65] = {};
  if (GetPSK(&r, psk) == ZEPERR_SUCCESS) c["psk"] = has(psk, 65);
  int kinds[4];
  uint32_t tx = 0;
  if (GetMultipleWEPKeys(&r, &tx, kinds, nullptr) == ZEPERR_SUCCESS) {
    ordered_json keys = ordered_json::array();
    // Kind 1 is shown as 40-bit and kind 2 as 104-bit. Any other kind counts as no key.
    for (int k : kinds) keys.push_back(k == 1 ? "40-bit" : k == 2 ? "104-bit" : "none");
    c["wepKeys"] = keys;
    c["transmitKey"] = tx;
  }
  return c;
}

int Cli::show(const std::string& name) {
  ConfigRecord r;
  if (int rc = GetConfig(name.c_str(), &r))
    return failed("cannot read profile \"" + name + "\"", rc,
                  rc == ZEPERR_INVALID_NAME ? noProfileRule(name) : "");
  // `member` starts at 0 and the lookup's result is ignored, so a failed lookup shows as not a
  // member.
  uint32_t member = 0;
  GetAutoProfileMember(name.c_str(), &member);
  ordered_json j{{"name", fieldText(r.ConfigName, 33)},
                 {"index", FindConfigIndex(name.c_str())},
                 {"active", FindConfigIndex(name.c_str()) == activeIndex()},
                 {"ssid", fieldText(r.SSID, 33)},
                 {"clientName", fieldText(r.ClientName, 17)},
                 {"txPower", +r.TxPower},
                 {"authType", +r.AuthType},
                 {"eap", eapName(r.EAPType)},
                 {"encryption", encryptionName(r.WEPType)},
                 {"powerSave", +r.PowerSave},
                 {"bitRate", +r.BitRate},
                 {"radioMode", +r.RadioMode},
                 {"autoProfileMember", member != 0},
                 {"credentials", credentialsOf(r)}};
  std::string text;
  // The text form walks the same JSON object, so both forms list the same fields in the same
  // order. Credential entries are indented beneath.
  for (auto& [k, v] : j.items()) {
    if (k == "credentials") {
      for (auto& [ck, cv] : v.items())
        text += "  " + ck + ": " + (cv.is_string() ? cv.get<std::string>() : cv.dump()) + "\n";
    } else {
      text += k + ": " + (v.is_string() ? v.get<std::string>() : v.dump()) + "\n";
    }
  }
  print(j, text);
  return kExitOk;
}

// Options of add and modify, applied to a record.
struct ProfileEdit {
  std::optional<std::string> ssid, client, psk, user, password, pacFile, pacPassword, caFile;
  std::vector<std::pair<const RecordField*, std::string>> numbers;  // field, value as given
  std::optional<uint32_t> eap, encryption;
  std::optional<int> caKind;
  std::vector<uint8_t> caHash, userCert;
  struct Wep {
    int index;
    int kind;
    std::vector<uint8_t> key;
    bool transmit;
  };
  std::vector<Wep> wepKeys;
  // SSID, numbers, types, PSK and WEP keys are not credentials. A CA choice alone (e.g.
  // --ca-store) still makes applyEdit rewrite the credentials.
  bool credentials() const {
    return user || password || pacFile || pacPassword || caKind || !userCert.empty();
  }
};

const char* const kSecretTextRule = "with --json a secret is UTF-8 text of characters up to U+00FF";

// The rule of the profile check that `r` breaks, for messages ("" when none is found).
std::string profileCheckRule(const ConfigRecord& r) {
  std::string rule = firstRangeRule(zep::config::profileFields(), &r);
  if (!rule.empty()) return rule;
  const int pair = CheckEncryptionPair(r.WEPType, r.EAPType);
  if (pair != ZEPERR_SUCCESS) {
    const std::string wep = encryptionName(r.WEPType);
    if (r.WEPType == WAPI_CERT) return "encryption wapi-cert cannot be stored";
    if (IsNoEapWepType(r.WEPType))
      return "encryption " + wep +
             " takes no EAP type: give --eap none, or an 802.1X encryption "
             "(wep-8021x, wpa-tkip, wpa2-aes, wpa-cckm, ckip-8021x, wpa2-cckm, wpa-aes, wpa2-tkip)";
    return "encryption " + wep +
           " needs an EAP type: give --eap (leap, eap-fast, peap-mschap, ...)";
  }
  // Relies on the encryption numbering, where every type above WEP_STATIC is a non-static one.
  if (r.RadioMode == kRadioModeAdHoc && (r.EAPType != EAP_NONE || r.WEPType > WEP_STATIC))
    return "ad hoc (RadioMode 7) allows only encryption none or wep, without an EAP type";
  return "";
}

// The rule behind a refused profile name (add: `oldName` empty).
std::string nameRule(const ConfigRecord& r, const std::string& oldName) {
  const std::string name = fieldText(r.ConfigName, sizeof r.ConfigName);
  if (!oldName.empty() && FindConfigIndex(oldName.c_str()) <= 0) return noProfileRule(oldName);
  const int owner = FindConfigIndex(name.c_str());
  if (owner > 0 && (oldName.empty() || owner != FindConfigIndex(oldName.c_str())))
    return "a profile named \"" + name + "\" already exists; names are unique, choose another one";
  return "a profile name must not be empty, only blanks, \"ThirdPartyConfig\" or \"GlobalConfig\"";
}

// The rule behind a code that AddConfig or ModifyConfig returned for `r`.
std::string storeRule(int code, const ConfigRecord& r, const std::string& oldName) {
  if (code == ZEPERR_INVALID_NAME) return nameRule(r, oldName);
  if (code == ZEPERR_INVALID_CONFIG) {
    const std::string rule = profileCheckRule(r);
    return rule.empty() ? "the profile's credentials or keys fail the profile check" : rule;
  }
  if (code == ZEPERR_FAIL && oldName.empty()) {
    uint32_t count = 0;
    GetNumConfigs(&count);
    // Only for add, since modify never raises the count.
    if (count >= static_cast<uint32_t>(kMaxConfigs))
      return "a device holds at most 20 profiles; delete one first (zepcfg delete NAME)";
  }
  return "";
}

// The PSK rules, by the code SetPSK returned.
std::string pskRule(int code) {
  switch (code) {
    case ZEPERR_INVALID_PARAMETER:
      return "a pre-shared key is 8 to 63 characters, or exactly 64 hexadecimal digits";
    case ZEPERR_INVALID_WEP_TYPE:
      return "a pre-shared key needs encryption wpa-psk, wpa2-psk, wpa-psk-aes or wpa2-psk-tkip";
    case ZEPERR_INVALID_EAP_TYPE:
      return "a pre-shared key needs --eap none";
    default:
      return "";
  }
}

// Applies the edits to `r`; false with `refusal` filled when one is refused.
bool applyEdit(const ProfileEdit& e, ConfigRecord& r, Refusal& refusal) {
  if (e.ssid && !copyField(r.SSID, sizeof r.SSID, *e.ssid)) {
    refusal = {0, true, "", "an SSID has at most 32 characters"};
    return false;
  }
  if (e.client && !copyField(r.ClientName, sizeof r.ClientName, *e.client)) {
    refusal = {0, true, "", "a client name has at most 16 characters"};
    return false;
  }
  for (const auto& [field, value] : e.numbers)
    if (!setNumberField(*field, &r, value, refusal)) return false;
  if (e.eap) r.EAPType = *e.eap;
  if (e.encryption) r.WEPType = *e.encryption;

  if (e.psk) {
    if (int rc = SetPSK(&r, e.psk->c_str())) {
      refusal = {rc, false, "cannot set the pre-shared key", pskRule(rc)};
      return false;
    }
  }
  for (const auto& w : e.wepKeys) {
    if (int rc =
            SetWEPKey(&r, w.index, w.kind, w.key.empty() ? nullptr : w.key.data(), w.transmit)) {
      refusal = {rc, false, "cannot set WEP key " + std::to_string(w.index),
                 rc == ZEPERR_INVALID_EAP_TYPE   ? "static WEP keys need --eap none"
                 : rc == ZEPERR_INVALID_WEP_TYPE ? "static WEP keys need encryption wep or ckip"
                                                 : ""};
      return false;
    }
  }
  // Without credential options, the credential area is left exactly as stored.
  if (!e.credentials()) return true;
  // Start from what the profile holds: a set call rewrites all credential fields.
  char user[66] = {}, pass[66] = {}, pacFile[33] = {}, pacPw[33] = {};
  int caKind = 0;
  uint8_t ca[kCaValueSize] = {};
  uint8_t cert[20] = {};
  bool hasCert = false;
  const uint32_t eap = r.EAPType;
  // Reads the credentials of the EAP type the record has now, after any --eap change. Only the
  // certificate types keep the getter's result, in hasCert.
  switch (eap) {
    case EAP_LEAP:
      GetLeapCred(&r, user, pass);
      break;
    case EAP_FAST:
      GetEapFastCred(&r, user, pass, pacFile, pacPw);
      break;
    case EAP_PEAP_MSCHAP:
      GetMsPeapCred(&r, user, pass, &caKind, ca);
      break;
    case EAP_PEAP_GTC:
      GetPeapGtcCred(&r, user, pass, &caKind, ca);
      break;
    case EAP_TTLS:
      GetEapTtlsCred(&r, user, pass, &caKind, ca);
      break;
    case EAP_TLS:
      hasCert = GetEapTlsCred(&r, user, cert, &caKind, ca) == 0;
      break;
    case EAP_PEAP_TLS:
      hasCert = GetPeapTlsCred(&r, user, cert, &caKind, ca) == 0;
      break;
    case EAP_WAPI_CERT:
      hasCert = GetWapiCertCred(&r, user, cert, &caKind, ca) == 0;
      break;
    // EAP none and unknown types cannot hold credentials, so credential options with them are
    // refused.
    default:
      refusal = {ZEPERR_INVALID_EAP_TYPE, false, "credentials need an EAP type",
                 "give --eap (leap, eap-fast, peap-mschap, ...) with the credentials"};
      return false;
  }
  hasCert =
      hasCert && std::strncmp(reinterpret_cast<const char*>(SecretBytes(&r, secret::userCert)),
                              "hash://", 7) == 0;
  // Options given replace values and the rest are taken from the profile. For example, "modify lab
  // --user bob" keeps the stored password.
  std::string u = e.user.value_or(std::string(user, strnlen(user, 65)));
  std::string p = e.password.value_or(std::string(pass, strnlen(pass, 65)));
  if (u.size() > 64 || p.size() > 64) {
    refusal = {0, true, "", "user names and passwords have at most 64 characters"};
    return false;
  }
  std::string pf = e.pacFile.value_or(std::string(pacFile, strnlen(pacFile, 32)));
  std::string pp = e.pacPassword.value_or(std::string(pacPw, strnlen(pacPw, 32)));
  if (pf.size() > 31 || pp.size() > 31) {
    refusal = {0, true, "", "PAC file names and passwords have at most 31 characters"};
    return false;
  }
  std::string caName;
  const void* caValue = nullptr;
  // An explicit CA option wins. Otherwise a stored file name or hash is carried over. Store and
  // none need no value.
  if (e.caKind) {
    caKind = *e.caKind;
    if (caKind == CERTREF_FILE) caName = *e.caFile;
    if (caKind == CERTREF_HASH) caValue = e.caHash.data();
  } else if (caKind == CERTREF_FILE) {
    caName = std::string(reinterpret_cast<char*>(ca),
                         strnlen(reinterpret_cast<char*>(ca), kCaValueSize));
  } else if (caKind == CERTREF_HASH) {
    caValue = ca;
  }
  if (caKind == CERTREF_FILE) {
    // A file name from --ca-file is not limited by the parser, so its length is checked here.
    if (caName.size() > 32) {
      refusal = {0, true, "", "a certificate file name has at most 32 characters"};
      return false;
    }
    caValue = caName.c_str();
  }
  // The certificate is taken from --user-cert first, then from the stored hash, and is otherwise
  // null.
  const uint8_t* userCert = !e.userCert.empty() ? e.userCert.data() : hasCert ? cert : nullptr;
  int rc = ZEPERR_FAIL;
  switch (eap) {
    case EAP_LEAP:
      rc = SetLeapCred(&r, u.c_str(), p.c_str());
      break;
    case EAP_FAST:
      rc = SetEapFastCred(&r, u.c_str(), p.c_str(), pf.c_str(), pp.c_str());
      break;
    case EAP_PEAP_MSCHAP:
      rc = SetMsPeapCred(&r, u.c_str(), p.c_str(), caKind, caValue);
      break;
    case EAP_PEAP_GTC:
      rc = SetPeapGtcCred(&r, u.c_str(), p.c_str(), caKind, caValue);
      break;
    case EAP_TTLS:
      rc = SetEapTtlsCred(&r, u.c_str(), p.c_str(), caKind, caValue);
      break;
    case EAP_TLS:
      rc = SetEapTlsCred(&r, u.c_str(), userCert, caKind, caValue);
      break;
    case EAP_PEAP_TLS:
      rc = SetPeapTlsCred(&r, u.c_str(), userCert, caKind, caValue);
      break;
    case EAP_WAPI_CERT:
      rc = SetWapiCertCred(&r, u.c_str(), userCert, caKind, caValue);
      break;
  }
  // Only two codes get a rule here. Others print with their code alone.
  if (rc) {
    refusal = {rc, false, "cannot set the credentials",
               rc == ZEPERR_INVALID_WEP_TYPE
                   ? "credentials need an 802.1X encryption (wep-8021x, wpa-tkip, wpa2-aes, ...)"
               : rc == ZEPERR_INVALID_PARAMETER && eap == EAP_WAPI_CERT
                   ? "wapi-cert takes a CA in the store or by hash, not a file"
                   : ""};
    return false;
  }
  return true;
}

// Works in two phases: the options are parsed into a ProfileEdit, then applied by applyEdit. Add
// applies them to the device defaults and stores the result with AddConfig. Modify applies them to
// the stored record inside UpdateConfig.
int Cli::addOrModify(bool add, const std::vector<std::string>& args) {
  if (args.empty()) return usage(add ? "add needs a NAME" : "modify needs a NAME");
  const std::string name = args[0];
  ProfileEdit e;
  // These options map to profile fields. Here they are checked only as numbers: "--txpower 40"
  // passes and is range-refused later (exit 1), while "--txpower many" is a usage error (exit 2).
  static const std::pair<const char*, const char*> kNumberOptions[] = {
      {"--txpower", "TxPower"},
      {"--auth", "AuthType"},
      {"--powersave", "PowerSave"},
      {"--bitrate", "BitRate"},
      {"--radiomode", "RadioMode"}};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& opt = args[i];
    // The two flag options take no value, so they are handled before the value is fetched.
    if (opt == "--ca-store") {
      e.caKind = CERTREF_STORE;
      continue;
    }
    if (opt == "--no-ca") {
      e.caKind = CERTREF_NONE;
      continue;
    }
    // Every other option consumes the next argument. An unknown option at the end of the line is
    // reported here, hence the wording.
    if (i + 1 >= args.size()) return usage("option " + opt + " needs a value (or is unknown)");
    const std::string v = args[++i];
    // Stores the secret (read from input if "-"). It fails when --json input is not narrow text.
    auto secret = [&](std::optional<std::string>& dst) {
      dst = secretArg(v);
      return dst.has_value();
    };
    bool ok = true;
    const RecordField* numberField = nullptr;
    for (const auto& [option, field] : kNumberOptions)
      if (opt == option) numberField = findField(zep::config::profileFields(), field);
    if (numberField) {
      if (!parseNumber(v))
        return usage("bad value for " + opt + ": expected a number, " +
                     describeRange(*numberField));
      e.numbers.emplace_back(numberField, v);
      continue;
    }
    if (opt == "--ssid")
      e.ssid = v;
    else if (opt == "--client")
      e.client = v;
    else if (opt == "--eap")
      ok = (e.eap = parseNamed(v, kEapNames, 9)).has_value();
    else if (opt == "--encryption")
      ok = (e.encryption = parseNamed(v, kEncryptionNames, 17)).has_value();
    else if (opt == "--psk" || opt == "--password" || opt == "--pac-password") {
      if (!secret(opt == "--psk" ? e.psk : opt == "--password" ? e.password : e.pacPassword))
        return usage(kSecretTextRule);
    } else if (opt == "--user")
      e.user = v;
    else if (opt == "--pac-file")
      e.pacFile = v;
    else if (opt == "--ca-file") {
      e.caKind = CERTREF_FILE;
      e.caFile = v;
    } else if (opt == "--ca-hash" || opt == "--user-cert") {
      auto bytes = parseHex(v);
      ok = bytes && bytes->size() == 20;
      if (ok) (opt == "--ca-hash" ? e.caHash : e.userCert) = *bytes;
      if (ok && opt == "--ca-hash") e.caKind = CERTREF_HASH;
    } else if (opt == "--wep-key") {
      // "2:0102030405060708090a0b0c0d:tx" is read as transmit true, index 2 and 13 bytes, i.e. a
      // 104-bit key. The hex part may be "-" to read it from input. "none" leaves kind 0 and an
      // empty key, so SetWEPKey gets a null key.
      std::string keyArg = v;
      bool transmit = false;
      if (keyArg.size() > 3 && keyArg.compare(keyArg.size() - 3, 3, ":tx") == 0) {
        transmit = true;
        keyArg.resize(keyArg.size() - 3);
      }
      size_t colon = keyArg.find(':');
      std::optional<uint32_t> index;
      if (colon != std::string::npos) index = parseNumber(keyArg.substr(0, colon));
      std::optional<std::string> hex =
          colon == std::string::npos ? std::string() : secretArg(keyArg.substr(colon + 1));
      if (!hex) return usage(kSecretTextRule);
      ProfileEdit::Wep w{index ? static_cast<int>(*index) : 0, 0, {}, transmit};
      if (*hex != "none") {
        auto bytes = parseHex(*hex);
        ok = bytes && (bytes->size() == 5 || bytes->size() == 13);
        if (ok) {
          w.kind = bytes->size() == 5 ? kWepKey40 : kWepKey104;
          w.key = *bytes;
        }
      }
      // The index is checked after the key text, so a "-" key still consumes its input line before
      // the option is refused.
      ok = ok && index && *index >= 1 && *index <= 4;
      e.wepKeys.push_back(w);
    } else {
      return usage("unknown option " + opt);
    }
    if (!ok) return usage("bad value for " + opt);
  }

  Refusal refusal;
  if (add) {
    ConfigRecord r;
    // The default record's fields apply wherever no option is given.
    GetDefaultConfig(&r);
    if (!copyField(r.ConfigName, sizeof r.ConfigName, name))
      return usage("a profile name has at most 32 characters");
    if (!applyEdit(e, r, refusal)) {
      if (refusal.what.empty()) refusal.what = "cannot add profile \"" + name + "\"";
      return refused(refusal);
    }
    // storeRule gets an empty old name, which marks this as an add.
    if (int rc = AddConfig(&r))
      return failed("cannot add profile \"" + name + "\"", rc, storeRule(rc, r, ""));
  } else {
    // `edited` keeps a copy of the edited record so storeRule can explain a refusal after the
    // transaction ends. A usage refusal is returned to the store as ZEPERR_FAIL only so the
    // transaction fails, and the refusal itself chooses the message.
    ConfigRecord edited{};
    // The profile is read and rewritten in one transaction of the store.
    const int rc = UpdateConfig(name.c_str(), [&](ConfigRecord& r) {
      if (!applyEdit(e, r, refusal)) return refusal.usage ? ZEPERR_FAIL : refusal.code;
      edited = r;
      return static_cast<int>(ZEPERR_SUCCESS);
    });
    if (rc != ZEPERR_SUCCESS) {
      // A refusal from applyEdit comes first. Otherwise the store itself refused, and its code is
      // explained from the edited copy.
      if (refusal.usage || refusal.code != ZEPERR_SUCCESS) {
        if (refusal.what.empty()) refusal.what = "cannot modify profile \"" + name + "\"";
        return refused(refusal);
      }
      return failed("cannot modify profile \"" + name + "\"", rc,
                    rc == ZEPERR_INVALID_NAME && FindConfigIndex(name.c_str()) <= 0
                        ? noProfileRule(name)
                        : storeRule(rc, edited, name));
    }
  }
  print({{"result", "ok"}, {"profile", name}}, (add ? "added " : "modified ") + name + "\n");
  return kExitOk;
}

// The name length is checked before the transaction, so the copy inside it cannot fail. `edited`
// carries the renamed record to storeRule, so "rename p3 p4" is explained as a duplicate.
int Cli::rename(const std::string& from, const std::string& to) {
  ConfigRecord edited{};
  if (!copyField(edited.ConfigName, sizeof edited.ConfigName, to))
    return usage("a profile name has at most 32 characters");
  const int rc = UpdateConfig(from.c_str(), [&](ConfigRecord& r) {
    copyField(r.ConfigName, sizeof r.ConfigName, to);
    edited = r;
    return static_cast<int>(ZEPERR_SUCCESS);
  });
  if (rc != ZEPERR_SUCCESS)
    return failed(
        "cannot rename profile \"" + from + "\"", rc,
        FindConfigIndex(from.c_str()) <= 0 ? noProfileRule(from) : storeRule(rc, edited, from));
  print({{"result", "ok"}, {"profile", to}}, "renamed " + from + " to " + to + "\n");
  return kExitOk;
}

// Applies FIELD=VALUE settings to a global or outside-supplicant record; false with `refusal`.
// Secrets are given as they are (read before, see Cli::global).
bool applySettings(std::span<const RecordField> fields, void* record,
                   const std::vector<std::string>& args, Refusal& refusal) {
  for (size_t i = 1; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos) {
      refusal = {0, true, "", "expected FIELD=VALUE, got " + args[i]};
      return false;
    }
    const std::string name = args[i].substr(0, eq), value = args[i].substr(eq + 1);
    const RecordField* field = findField(fields, name);
    if (!field || !field->carriedBy(zep::config::kInZepcfg)) {
      refusal = {0, true, "",
                 (fields.data() == zep::config::globalFields().data()
                      ? "unknown global field "
                      : "unknown outside-supplicant field ") +
                     name};
      return false;
    }
    auto* bytes = static_cast<uint8_t*>(record);
    switch (field->kind) {
      case zep::config::FieldKind::Text:
        if (!copyField(reinterpret_cast<char*>(bytes + field->offset), field->width, value)) {
          refusal = {0, true, "",
                     name + " has at most " + std::to_string(field->width - 1) + " characters"};
          return false;
        }
        break;
      case zep::config::FieldKind::Secret: {
        // The only secret of the settings is the administrator password.
        if (value.size() > kAdminPasswordMax) {
          refusal = {0, true, "", "the administrator password has at most 120 characters"};
          return false;
        }
        SetAdminPassword(static_cast<GlobalSettings*>(record), value);
        break;
      }
      default:
        // The remaining kinds are numbers, parsed and range-checked like profile numbers.
        if (!setNumberField(*field, record, value, refusal)) return false;
        break;
    }
  }
  return true;
}

int Cli::global(const std::vector<std::string>& args) {
  // A read returning ZEPERR_FAIL is still shown, with a note in text mode that RadioState is 0.
  // The JSON output carries no such note.
  if (args.empty() || args[0] == "show") {
    GlobalSettings g;
    int readRc = GetGlobalSettings(&g);
    if (readRc != ZEPERR_SUCCESS && readRc != ZEPERR_FAIL)
      return failed("cannot read the global settings", readRc);
    ordered_json j;
    std::string text;
    for (const RecordField& f : zep::config::globalFields()) {
      if (!f.carriedBy(zep::config::kInZepcfg)) continue;
      std::string shown;
      if (f.isNumber()) {
        const uint32_t v = loadNumber(f, &g);
        j[f.name] = v;
        shown = std::to_string(v);
      } else if (f.kind == zep::config::FieldKind::Text) {
        shown = fieldText(reinterpret_cast<const char*>(&g) + f.offset, f.width);
        j[f.name] = shown;
      } else {
        // The only other field kind here is the secret, shown only as set or not set.
        shown = GetAdminPassword(&g).empty() ? "not set" : "set";
        j[f.name] = shown;
      }
      text += std::string(f.name) + ": " + shown + "\n";
    }
    if (readRc == ZEPERR_FAIL) text += "(the radio did not report its state: RadioState is 0)\n";
    print(j, text);
    return kExitOk;
  }
  if (args[0] != "set" || args.size() < 2) return usage("global show | global set FIELD=VALUE...");
  // A password typed on the input is read before the store is locked for the change.
  std::vector<std::string> settings = args;
  // A password read from input replaces its "-" before the update starts, so the store is never
  // held while the command waits for input.
  for (auto& setting : settings) {
    if (setting != "adminPWD=-") continue;
    const std::optional<std::string> pwd = secretArg("-");
    if (!pwd) return usage(kSecretTextRule);
    setting = "adminPWD=" + *pwd;
  }
  Refusal refusal;
  // Read, changed and stored in one transaction of the store.
  const int rc = UpdateGlobalSettings([&](GlobalSettings& g) {
    const bool ok = applySettings(zep::config::globalFields(), &g, settings, refusal);
    return ok              ? static_cast<int>(ZEPERR_SUCCESS)
           : refusal.usage ? static_cast<int>(ZEPERR_FAIL)
                           : refusal.code;
  });
  // Checked before rc because a refusal made the lambda fail, and its own message is more precise
  // than the store's code.
  if (refusal.usage || refusal.code != ZEPERR_SUCCESS) {
    refusal.what = "cannot store the global settings";
    return refused(refusal);
  }
  if (rc != ZEPERR_SUCCESS)
    return failed(
        "cannot store the global settings", rc,
        rc == ZEPERR_FAIL ? "the radio did not report its state; is the device booted?" : "");
  print({{"result", "ok"}}, "global settings stored\n");
  return kExitOk;
}

int Cli::thirdParty(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "show") {
    ThirdPartySettings t;
    if (int rc = GetThirdPartySettings(&t))
      return failed("cannot read the outside-supplicant settings", rc);
    ordered_json j{{"ClientName", fieldText(t.ClientName, 17)},
                   {"PowerSave", +t.PowerSave},
                   {"TxPower", +t.TxPower},
                   {"BitRate", +t.BitRate},
                   {"RadioMode", +t.RadioMode}};
    std::string text;
    for (auto& [k, v] : j.items())
      text += k + ": " + (v.is_string() ? v.get<std::string>() : v.dump()) + "\n";
    print(j, text);
    return kExitOk;
  }
  if (args[0] != "set" || args.size() < 2)
    return usage("thirdparty show | thirdparty set FIELD=VALUE...");
  Refusal refusal;
  int rc;
  {
    // Read, changed and stored in one transaction of the store.
    zep::platform::RegistryTransaction tx(zep::platform::RegistryTransaction::Mode::Write);
    ThirdPartySettings t;
    rc = GetThirdPartySettings(&t);
    if (rc == ZEPERR_SUCCESS &&
        !applySettings(zep::config::thirdPartyFields(), &t, args, refusal)) {
      refusal.what = "cannot store the outside-supplicant settings";
      return refused(refusal);
    }
    if (rc == ZEPERR_SUCCESS) rc = SetThirdPartySettings(&t);
    // A failed commit is reported as ZEPERR_FAIL even though the store call succeeded.
    if (rc == ZEPERR_SUCCESS && tx.commit() != ERROR_SUCCESS) rc = ZEPERR_FAIL;
  }
  if (rc) return failed("cannot store the outside-supplicant settings", rc);
  print({{"result", "ok"}}, "outside-supplicant settings stored\n");
  return kExitOk;
}

int Cli::autoProfile(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "show") {
    uint32_t on = 0;
    if (int rc = GetAutoProfile(&on)) return failed("cannot read auto-profile", rc);
    ConfigRecord recs[20];
    uint32_t count = 0;
    // The result is not checked, and `count` starts at 0, so no members are listed if nothing is
    // returned. Members appear in store order.
    GetAllConfigs(recs, &count);
    ordered_json members = ordered_json::array();
    std::string text = std::string("auto-profile: ") + (on ? "on" : "off") + "\n";
    for (uint32_t i = 0; i < count && i < 20; ++i) {
      uint32_t member = 0;
      GetAutoProfileMember(recs[i].ConfigName, &member);
      if (!member) continue;
      members.push_back(fieldText(recs[i].ConfigName, 33));
      text += "  member: " + fieldText(recs[i].ConfigName, 33) + "\n";
    }
    print({{"autoProfile", on != 0}, {"members", members}}, text);
    return kExitOk;
  }
  if (args[0] == "on" || args[0] == "off") {
    if (int rc = SetAutoProfile(args[0] == "on" ? 1 : 0))
      return failed("cannot set auto-profile", rc);
    print({{"result", "ok"}}, "auto-profile " + args[0] + "\n");
    return kExitOk;
  }
  // Needs exactly NAME and on or off. Any other shape falls through to usage.
  if (args[0] == "member" && args.size() == 3 && (args[2] == "on" || args[2] == "off")) {
    if (int rc = SetAutoProfileMember(args[1].c_str(), args[2] == "on" ? 1 : 0))
      return failed("cannot change the auto-profile membership of \"" + args[1] + "\"", rc,
                    FindConfigIndex(args[1].c_str()) <= 0 ? noProfileRule(args[1]) : "");
    print({{"result", "ok"}},
          args[1] + (args[2] == "on" ? " is" : " is not") + " an auto-profile member\n");
    return kExitOk;
  }
  return usage("autoprofile show | on | off | member NAME on|off");
}

// `add` starts true, so import adds unless --replace is given. Export ignores it.
struct Groups {
  bool profiles = false, global = false, thirdParty = false;
  bool add = true;
};

// args[0] is the file, so options start at index 1. Without any group option all three groups are
// selected. Of --add and --replace the last one wins. For export both are unknown options.
std::optional<Groups> parseGroups(const std::vector<std::string>& args, bool import,
                                  std::string& problem) {
  Groups g;
  bool any = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--profiles")
      g.profiles = any = true;
    else if (args[i] == "--global")
      g.global = any = true;
    else if (args[i] == "--thirdparty")
      g.thirdParty = any = true;
    else if (import && args[i] == "--add")
      g.add = true;
    else if (import && args[i] == "--replace")
      g.add = false;
    else {
      problem = "unknown option " + args[i];
      return std::nullopt;
    }
  }
  if (!any) g.profiles = g.global = g.thirdParty = true;
  return g;
}

const char* const kDevicePathRule =
    "files are device paths inside the device's file system, such as "
    "\\Windows\\Programs\\Vantor\\VantorSettings.zep or \\Temp\\settings.zep";

// Why the device refuses `file` as a path at all, or "" when it names a place on the device.
std::string pathRule(const std::string& file, const std::optional<std::filesystem::path>& host,
                     DWORD error) {
  // A resolved host path means the file names a place on the device. A resolver failure with
  // ERROR_ACCESS_DENIED is treated as a link on the way.
  if (host) return "";
  if (error == ERROR_ACCESS_DENIED)
    return "\"" + file +
           "\" is a link (as the programs in \\Windows are); the device never reads or "
           "writes a file through a link, choose another file";
  return "\"" + file + "\" is no device path, or a folder on its way is missing; " +
         kDevicePathRule;
}

// Only called after the library failed to read the file. The checks run from path, to existence,
// to folder, so the last message is left for a real file whose content is refused.
std::string Cli::fileRule(const std::string& file) {
  DWORD error = ERROR_SUCCESS;
  const auto host = zep::platform::resolveDevicePath(std::string_view(file), &error);
  if (std::string rule = pathRule(file, host, error); !rule.empty()) return rule;
  std::error_code ec;
  if (!std::filesystem::exists(*host, ec))
    return "there is no file \"" + file + "\" on the device; " + kDevicePathRule;
  if (std::filesystem::is_directory(*host, ec))
    return "\"" + file + "\" is a folder, not a settings file";
  return "\"" + file + "\" is not a settings file (no VantorSettings document)";
}

// Why a settings file cannot be written to `file`.
std::string writeRule(const std::string& file) {
  DWORD error = ERROR_SUCCESS;
  const auto host = zep::platform::resolveDevicePath(std::string_view(file), &error);
  if (std::string rule = pathRule(file, host, error); !rule.empty()) return rule;
  std::error_code ec;
  if (std::filesystem::is_directory(*host, ec))
    return "\"" + file + "\" is a folder; name a file in it";
  if (!std::filesystem::is_directory(host->parent_path(), ec))
    return "cannot write \"" + file + "\": its folder must exist on the device; " + kDevicePathRule;
  return "the device could not write \"" + file + "\" (is its file system full?)";
}

// The static buffer keeps 20 records off the stack. A bundle pointer left null means that group is
// not exported. A global read returning ZEPERR_FAIL is still exported, as in global show.
int Cli::exportFile(const std::vector<std::string>& args) {
  if (args.empty()) return usage("export needs a FILE");
  std::string problem;
  auto groups = parseGroups(args, false, problem);
  if (!groups) return usage(problem);
  static ConfigRecord recs[20];
  GlobalSettings g;
  ThirdPartySettings t;
  SettingsBundle b{0, nullptr, nullptr, nullptr};
  if (groups->profiles) {
    if (int rc = GetAllConfigs(recs, &b.profileCount))
      return failed("cannot read the profiles", rc);
    b.profiles = recs;
  }
  if (groups->global) {
    int rc = GetGlobalSettings(&g);
    if (rc != ZEPERR_SUCCESS && rc != ZEPERR_FAIL)
      return failed("cannot read the global settings", rc);
    b.global = &g;
  }
  if (groups->thirdParty) {
    if (int rc = GetThirdPartySettings(&t))
      return failed("cannot read the outside-supplicant settings", rc);
    b.thirdParty = &t;
  }
  if (int rc = ExportSettings(args[0].c_str(), &b)) {
    std::string rule;
    if (rc == ZEPERR_FAIL)
      rule = writeRule(args[0]);
    else if (rc == ZEPERR_INVALID_CONFIG)
      rule =
          "a stored record fails its check; repair it first (zepcfg global show, zepcfg show NAME)";
    return failed("cannot export to " + args[0], rc, rule);
  }
  // The profile count is 0 when profiles were not exported.
  print({{"result", "ok"}, {"file", args[0]}, {"profiles", b.profiles ? b.profileCount : 0}},
        "exported to " + args[0] + "\n");
  return kExitOk;
}

// Works in three phases: the file is read and every group checked, then everything is stored in
// one transaction, then the driver is told and the active profile is set. Any refusal before the
// commit stores nothing and ends with "nothing was imported".
int Cli::importFile(const std::vector<std::string>& args) {
  if (args.empty()) return usage("import needs a FILE");
  std::string problem;
  auto groups = parseGroups(args, true, problem);
  if (!groups) return usage(problem);
  const std::string what = "cannot import " + args[0];
  const char* file = args[0].c_str();
  SettingsFileInfo info;
  // The info call supplies the presence flags that decide which requested groups the file can
  // actually provide.
  if (int rc = GetSettingsFileInfo(file, &info)) return failed(what, rc, fileRule(args[0]));
  static ConfigRecord recs[20];
  GlobalSettings g;
  ThirdPartySettings t;
  SettingsBundle b{0, recs, &t, &g};
  if (int rc = ImportSettings(file, &b)) return failed(what, rc, fileRule(args[0]));
  // A group is imported only if it was requested and the file holds it. A file without profiles
  // imports none even in replace mode.
  const bool doGlobal = groups->global && info.globalPresent;
  const bool doThirdParty = groups->thirdParty && info.thirdPartyPresent;
  const bool doProfiles = groups->profiles && b.profileCount > 0;
  const std::string nothing = "; nothing was imported";

  // Everything is checked before anything is stored.
  if (doGlobal) {
    // The check runs on a copy, so `g` is stored exactly as read from the file.
    GlobalSettings copy = g;
    const std::string rule = firstRangeRule(zep::config::globalFields(), &g);
    if (!rule.empty() || !ValidateGlobalSettings(&copy, false))
      return failed(
          what, ZEPERR_INVALID_CONFIG,
          "the file's global " + (rule.empty() ? "settings fail their check" : rule) + nothing);
  }
  if (doThirdParty && !ValidateThirdPartySettings(&t)) {
    const std::string rule = firstRangeRule(zep::config::thirdPartyFields(), &t);
    return failed(what, ZEPERR_INVALID_CONFIG,
                  "the file's outside-supplicant " +
                      (rule.empty() ? "settings fail their check" : rule) + nothing);
  }
  uint32_t stored = 0;
  GetNumConfigs(&stored);
  // Only add mode is limited by the device's profiles: 19 stored plus 3 in the file is 22, more
  // than 20. Replace mode needs no such check because the list is swapped.
  if (doProfiles && groups->add && stored + b.profileCount > static_cast<uint32_t>(kMaxConfigs))
    return failed(what, ZEPERR_FAIL,
                  "the file's " + std::to_string(b.profileCount) + " profiles and the device's " +
                      std::to_string(stored) +
                      " exceed the limit of 20 profiles; import with --replace, or "
                      "delete profiles first" +
                      nothing);
  // For each profile: it must pass the profile check, it must not repeat an earlier name in the
  // file, and in add mode it must not match a device profile. The first failure ends the import.
  for (uint32_t i = 0; doProfiles && i < b.profileCount; ++i) {
    const std::string name = fieldText(recs[i].ConfigName, sizeof recs[i].ConfigName);
    const std::string profile = "the file's profile \"" + name + "\": ";
    if (!ValidateConfig(&recs[i])) {
      const std::string rule = profileCheckRule(recs[i]);
      return failed(what, ZEPERR_INVALID_CONFIG,
                    profile + (rule.empty() ? "fails the profile check" : rule) + nothing);
    }
    for (uint32_t k = 0; k < i; ++k)
      if (std::strcmp(recs[k].ConfigName, recs[i].ConfigName) == 0)
        return failed(what, ZEPERR_INVALID_NAME, profile + "the file names it twice" + nothing);
    if (groups->add && FindConfigIndex(recs[i].ConfigName) > 0)
      return failed(
          what, ZEPERR_INVALID_NAME,
          profile +
              "a profile of that name already exists; import with --replace, or rename or "
              "delete the device's profile first" +
              nothing);
  }

  // One transaction: all of it is stored, or (on any failure) none of it.
  uint32_t active = 1;
  {
    zep::platform::RegistryTransaction tx(zep::platform::RegistryTransaction::Mode::Write);
    // `active` starts at 1, and the read's result is not checked. It is read only when profiles
    // are imported.
    if (doProfiles) ReadRegDword(kStoreRootKey, "ImportActiveConfig", &active);
    int rc = ZEPERR_SUCCESS;
    if (doGlobal) rc = StoreGlobalSettings(&g);
    if (rc == ZEPERR_SUCCESS && doThirdParty) rc = SetThirdPartySettings(&t);
    if (rc == ZEPERR_SUCCESS && doProfiles) {
      if (groups->add) {
        for (uint32_t i = 0; rc == ZEPERR_SUCCESS && i < b.profileCount; ++i)
          rc = AddConfig(&recs[i]);
      } else {
        rc = StoreAllConfigs(b.profileCount, recs);
      }
    }
    if (rc == ZEPERR_SUCCESS && tx.commit() != ERROR_SUCCESS) rc = ZEPERR_FAIL;
    // Returning here leaves the transaction scope without commit, so a partial store is not kept.
    if (rc != ZEPERR_SUCCESS) return failed(what, rc, "the store refused the settings" + nothing);
  }

  // The driver learns of the change once it is stored.
  ordered_json done = ordered_json::array();
  std::string text;
  if (doGlobal) {
    // Announced only after the commit, so the driver is told of settings that are really stored.
    AnnounceGlobalSettings();
    done.push_back("global");
    text += "global settings imported\n";
  }
  if (doThirdParty) {
    done.push_back("thirdparty");
    text += "outside-supplicant settings imported\n";
  }
  ordered_json names = ordered_json::array();
  if (doProfiles) {
    // Replace mode picks the active profile by the stored index: 1..count picks the file's record
    // at index-1 (active 2 gives recs[1]), 0 picks the outside supplicant, and any other value
    // keeps the current name.
    if (!groups->add) {
      char current[kConfigNameSize] = {};
      GetCurrentConfig(nullptr, current);
      const char* activeName = active >= 1 && active <= b.profileCount ? recs[active - 1].ConfigName
                               : active == 0                           ? kThirdPartyConfigName
                                                                       : current;
      if (ActivateConfig(activeName) == ZEPERR_POWERCYCLE_REQUIRED)
        text += "the radio needs a power cycle\n";
    }
    for (uint32_t i = 0; i < b.profileCount; ++i) {
      names.push_back(fieldText(recs[i].ConfigName, sizeof recs[i].ConfigName));
      text += "  profile " + fieldText(recs[i].ConfigName, sizeof recs[i].ConfigName) + "\n";
    }
    done.push_back("profiles");
    // The count line is appended after the names.
    text = text + std::to_string(b.profileCount) +
           (groups->add ? " profiles added\n" : " profiles replace the list\n");
  }
  print({{"result", "ok"}, {"file", args[0]}, {"imported", done}, {"profiles", names}},
        text.empty() ? "nothing to import\n" : text);
  return kExitOk;
}

// A library version as the client utility shows it: 0x03050014 reads 03.05.00.14.
static std::string versionText(int32_t version) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(version));
  std::string text;
  for (int i = 0; i < 8; i += 2) text += std::string(i ? "." : "") + hex[i] + hex[i + 1];
  return text;
}

int Cli::info(const std::string& file) {
  SettingsFileInfo info;
  if (int rc = GetSettingsFileInfo(file.c_str(), &info))
    return failed("cannot read " + file, rc, fileRule(file));
  // Only reads the file's summary and changes nothing on the device.
  const uint32_t count = info.profileCount;
  const int32_t version = info.libraryVersion;
  ordered_json j{{"profiles", count},
                 {"global", info.globalPresent != 0},
                 {"thirdParty", info.thirdPartyPresent != 0},
                 {"libraryVersion", version}};
  print(j, "profiles: " + std::to_string(count) +
               "\nglobal settings: " + (info.globalPresent ? "yes" : "no") +
               "\noutside-supplicant settings: " + (info.thirdPartyPresent ? "yes" : "no") +
               "\nlibrary version: " + versionText(version) + "\n");
  return kExitOk;
}

std::string macText(const uint8_t* m) {
  char s[18];
  // Lowercase, colon-separated bytes, e.g. "00:1a:2b:3c:4d:5e".
  std::snprintf(s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return s;
}
std::string ipText(const uint8_t* a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

int Cli::status() {
  StatusRecord s;
  if (int rc = GetCurrentStatus(&s)) return failed("cannot read the status", rc);
  // Indexed by cardState. States from 7 up are shown as "unknown".
  static const char* const states[] = {"not present",   "not associated", "associated",
                                       "authenticated", "FCC test",       "foreign supplicant",
                                       "radio disabled"};
  const uint32_t state = s.cardState;
  ordered_json j{{"cardState", state},
                 {"state", state < 7 ? states[state] : "unknown"},
                 {"profile", fieldText(s.profileName, 33)},
                 {"clientMac", macText(s.clientMac)},
                 {"clientIp", ipText(s.clientIp)},
                 {"clientName", fieldText(s.clientName, 17)},
                 {"apMac", macText(s.apMac)},
                 {"apIp", ipText(s.apIp)},
                 {"apName", fieldText(s.apName, 17)},
                 {"eap", eapName(s.eapType)},
                 {"channel", static_cast<uint32_t>(s.channel)},
                 {"rssi", static_cast<int32_t>(s.rssi)},
                 {"bitRate", static_cast<uint32_t>(s.bitRate)},
                 {"txPower", static_cast<uint32_t>(s.txPower)},
                 {"driverVersion", static_cast<uint32_t>(s.driverVersion)},
                 {"radioType", static_cast<uint32_t>(s.radioType)}};
  std::string text;
  for (auto& [k, v] : j.items())
    text += k + ": " + (v.is_string() ? v.get<std::string>() : v.dump()) + "\n";
  print(j, text);
  return kExitOk;
}

// Removes --json wherever it appears, so it may come before or after the command. It then checks
// the command and argument count, and a mismatch falls through to the final usage error. Help is
// answered before the store is checked, so it works on any device.
int Cli::main(std::vector<std::string> args) {
  std::vector<std::string> rest;
  for (auto& a : args) {
    if (a == "--json")
      json_ = true;
    else
      rest.push_back(a);
  }
  // With --json, texts are given back as JSON printed them: byte n as the character U+00nn.
  if (json_) {
    // Every argument, names and inline secrets alike, is narrowed to bytes, so 8-bit texts printed
    // by --json can be passed back unchanged.
    for (auto& a : rest) {
      std::optional<std::string> bytes = utf8ToLatin1(a);
      if (!bytes)
        return usage("with --json an argument is UTF-8 text of characters up to U+00FF: " + a);
      a = *bytes;
    }
  }
  if (rest.empty()) return usage("no command given");
  const std::string cmd = rest[0];
  std::vector<std::string> a(rest.begin() + 1, rest.end());
  if (cmd == "--help" || cmd == "help") {
    out_ << kUsageText;
    return kExitOk;
  }
  // A device whose store was never set up gets its first profile, as the client utility does.
  uint32_t count = 0;
  // If the count cannot be read, the store is set up before any command runs. The result of that
  // setup is not checked.
  if (GetNumConfigs(&count) != ZEPERR_SUCCESS) InitConfigStore();
  if (cmd == "list" && a.empty()) return list();
  if (cmd == "show" && a.size() == 1) return show(a[0]);
  if (cmd == "add") return addOrModify(true, a);
  if (cmd == "modify") return addOrModify(false, a);
  if (cmd == "rename" && a.size() == 2) return rename(a[0], a[1]);
  if (cmd == "delete" && a.size() == 1) {
    // The count read after the failure decides between two explanations: the only profile cannot
    // go, or the active one cannot.
    if (int rc = DeleteConfig(a[0].c_str())) {
      std::string rule;
      uint32_t count = 0;
      GetNumConfigs(&count);
      if (rc == ZEPERR_INVALID_NAME)
        rule = noProfileRule(a[0]);
      else if (rc == ZEPERR_INVALID_DELETE && count <= 1)
        rule = "the only profile cannot be deleted; add another profile first";
      else if (rc == ZEPERR_INVALID_DELETE)
        rule = "\"" + a[0] +
               "\" is the active profile; activate another one first (zepcfg activate NAME), "
               "or turn auto-profile on (zepcfg autoprofile on)";
      return failed("cannot delete profile \"" + a[0] + "\"", rc, rule);
    }
    print({{"result", "ok"}}, "deleted " + a[0] + "\n");
    return kExitOk;
  }
  if (cmd == "activate" && a.size() == 1) {
    // ZEPERR_POWERCYCLE_REQUIRED is a success. It is reported as powerCycleRequired with exit
    // status 0.
    int rc = ActivateConfig(a[0].c_str());
    if (rc != ZEPERR_SUCCESS && rc != ZEPERR_POWERCYCLE_REQUIRED)
      return failed("cannot activate \"" + a[0] + "\"", rc,
                    rc == ZEPERR_INVALID_NAME ? noProfileRule(a[0]) : "");
    bool cycle = rc == ZEPERR_POWERCYCLE_REQUIRED;
    print({{"result", "ok"}, {"powerCycleRequired", cycle}},
          "activated " + a[0] +
              (cycle ? " (ZEPERR_POWERCYCLE_REQUIRED: the radio needs a power cycle)" : "") + "\n");
    return kExitOk;
  }
  if (cmd == "global") return global(a);
  if (cmd == "thirdparty") return thirdParty(a);
  if (cmd == "autoprofile") return autoProfile(a);
  if (cmd == "export") return exportFile(a);
  if (cmd == "import") return importFile(a);
  if (cmd == "info" && a.size() == 1) return info(a[0]);
  if (cmd == "status" && a.empty()) return status();
  return usage("unknown command or wrong arguments: " + cmd);
}

}  // namespace

// argv[0] is skipped. A fresh Cli per call means --json never carries over from one run to the
// next.
int run(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Cli cli(out, err, in);
  return cli.main(std::move(args));
}

}  // namespace zep::zepcfg
