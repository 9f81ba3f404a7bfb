// zepcfg: profiles, global and outside-supplicant settings, auto-profile, settings files and the
// connection status of one device, for administrators and scripts. Secrets are never printed:
// they show as "set" or "not set".
#include "tools/zepcfg/zepcfg_cli.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/credentials.h"
#include "configlib/driver_channel.h"
#include "configlib/settings_file.h"

namespace zep::zepcfg {
namespace {

using nlohmann::ordered_json;

constexpr const char* kUsageText = R"(usage: zepcfg [--device DIR] [--json] COMMAND ARGS...

Manages the Wi-Fi settings of a device: the folder DIR, else $ZEP_DEVICE, else the default
device. --json prints results as JSON for scripts. Secrets are never printed; give a secret as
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
                                profiles are added (default) or replace the list
  info FILE                     what a settings file holds
status:
  status                        the connection status

exit status: 0 done, 1 the library refused or failed (the message names the error), 2 usage
)";

const char* const kErrorNames[] = {
    "ZEPERR_SUCCESS", "ZEPERR_FAIL", "ZEPERR_INVALID_NAME", "ZEPERR_INVALID_CONFIG",
    "ZEPERR_INVALID_DELETE", "ZEPERR_POWERCYCLE_REQUIRED", "ZEPERR_INVALID_PARAMETER",
    "ZEPERR_INVALID_EAP_TYPE", "ZEPERR_INVALID_WEP_TYPE", "ZEPERR_INVALID_FILE",
    "ZEPERR_INSUFFICIENT_MEMORY"};

std::string errorName(int code) {
  if (code >= 0 && code <= 10) return kErrorNames[code];
  return "error " + std::to_string(code);
}

const char* const kEapNames[] = {"none", "leap", "eap-fast", "peap-mschap", "peap-gtc",
                                 "eap-tls", "eap-ttls", "peap-tls", "wapi-cert"};
const char* const kEncryptionNames[] = {
    "none", "wep", "wep-8021x", "wpa-psk", "wpa-tkip", "wpa2-psk", "wpa2-aes", "wpa-cckm", "ckip",
    "ckip-8021x", "wpa2-cckm", "wpa-psk-aes", "wpa-aes", "wpa2-psk-tkip", "wpa2-tkip", "wapi-psk",
    "wapi-cert"};

// Global fields by name (all 32-bit but RoamPeriodms).
struct GlobalField {
  const char* name;
  size_t offset;
  size_t width;
};
#define GF(n) {#n, offsetof(GlobalSettings, n), sizeof(GlobalSettings::n)}
const GlobalField kGlobalFields[] = {
    GF(Frag), GF(RTS), GF(RxDiversity), GF(TxDiversity), GF(RoamTrigger), GF(RoamDelta),
    GF(RoamPeriod), GF(Preamble), GF(GShortSlot), GF(BTCoexist), GF(PingPayload), GF(PingTimeout),
    GF(PingDelay), GF(RadioState), GF(displayPWDS), GF(AdminOverride), GF(TxMax), GF(FCCtest),
    GF(TestChan), GF(TestRate), GF(TestPwr), GF(RegDomain), GF(LEDused), GF(txTestTime), GF(WME),
    GF(CCXfeatures), GF(bLRS), GF(avgWindow), GF(probeDelay), GF(polledIRQ), GF(keepAlive),
    GF(trayIcon), GF(aggScanTimer), GF(authTimeout), GF(autoProfile), GF(OPMK),
    GF(defAdhocChannel), GF(silentRunning), GF(scanDFSTime), GF(suppInfo), GF(uAPSD), GF(TxMaxA),
    GF(adminFiles), GF(DFSchannels), GF(interferenceMode), GF(AuthServerType), GF(TTLSInnerMethod),
    GF(aLRS), GF(RoamPeriodms),
};
#undef GF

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
    return kExitUsage;
  }
  int failed(const std::string& what, int code) {
    err_ << "zepcfg: " << what << ": " << errorName(code) << " (" << code << ")\n";
    return kExitFailed;
  }
  int failed(const std::string& what) {
    err_ << "zepcfg: " << what << "\n";
    return kExitFailed;
  }
  void print(const ordered_json& j, const std::string& text) {
    if (json_) out_ << j.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
    else out_ << text;
  }
  // A secret argument: "-" reads one line from the input.
  std::string secretArg(const std::string& value) {
    if (value != "-") return value;
    std::string line;
    std::getline(in_, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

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

std::optional<uint32_t> parseNamed(const std::string& s, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (s == names[i]) return static_cast<uint32_t>(i);
  auto n = parseNumber(s);
  if (n && *n < count) return n;
  return std::nullopt;
}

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

std::string fieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

bool copyField(char* field, size_t width, const std::string& value) {
  if (value.size() >= width || value.find('\0') != std::string::npos) return false;
  std::memset(field, 0, width);
  std::memcpy(field, value.data(), value.size());
  return true;
}

std::string eapName(uint32_t eap) { return eap < 9 ? kEapNames[eap] : std::to_string(eap); }
std::string encryptionName(uint32_t wep) { return wep < 17 ? kEncryptionNames[wep] : std::to_string(wep); }

int activeIndex() {
  int index = 0;
  char name[33] = {};
  GetCurrentConfig(&index, name);
  return index;
}

int Cli::list() {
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
    text += (isActive ? "* " : "  ") + std::to_string(i + 1) + "  " + name + "  (SSID \"" + ssid + "\")\n";
  }
  if (active == 0) text += "* outside supplicant (ThirdPartyConfig) is active\n";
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
    case EAP_LEAP: rc = GetLeapCred(&r, user, pass); break;
    case EAP_FAST: {
      char pacFile[33] = {}, pacPw[32] = {};
      rc = GetEapFastCred(&r, user, pass, pacFile, pacPw);
      if (rc == ZEPERR_SUCCESS) {
        c["pacFile"] = fieldText(pacFile, 32);
        c["pacPassword"] = has(pacPw, 32);
      }
      break;
    }
    case EAP_PEAP_MSCHAP: rc = GetMsPeapCred(&r, user, pass, &caKind, ca); break;
    case EAP_PEAP_GTC: rc = GetPeapGtcCred(&r, user, pass, &caKind, ca); break;
    case EAP_TTLS: rc = GetEapTtlsCred(&r, user, pass, &caKind, ca); break;
    case EAP_TLS: rc = GetEapTlsCred(&r, user, cert, &caKind, ca); break;
    case EAP_PEAP_TLS: rc = GetPeapTlsCred(&r, user, cert, &caKind, ca); break;
    case EAP_WAPI_CERT: rc = GetWapiCertCred(&r, user, cert, &caKind, ca); break;
    default: break;
  }
  if (rc == ZEPERR_SUCCESS) {
    c["user"] = fieldText(user, 65);
    if (eap != EAP_TLS && eap != EAP_PEAP_TLS && eap != EAP_WAPI_CERT) c["password"] = has(pass, 65);
    if (eap >= EAP_PEAP_MSCHAP) {
      static const char* const kinds[] = {"none", "file", "store", "hash"};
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
    for (int k : kinds) keys.push_back(k == 1 ? "40-bit" : k == 2 ? "104-bit" : "none");
    c["wepKeys"] = keys;
    c["transmitKey"] = tx;
  }
  return c;
}

int Cli::show(const std::string& name) {
  ConfigRecord r;
  if (int rc = GetConfig(name.c_str(), &r)) return failed("cannot read profile \"" + name + "\"", rc);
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
  for (auto& [k, v] : j.items()) {
    if (k == "credentials") {
      for (auto& [ck, cv] : v.items()) text += "  " + ck + ": " + (cv.is_string() ? cv.get<std::string>() : cv.dump()) + "\n";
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
  std::optional<uint32_t> txPower, auth, powerSave, bitRate, radioMode, eap, encryption;
  std::optional<int> caKind;
  std::vector<uint8_t> caHash, userCert;
  struct Wep {
    int index;
    int kind;
    std::vector<uint8_t> key;
    bool transmit;
  };
  std::vector<Wep> wepKeys;
  bool credentials() const { return user || password || pacFile || pacPassword || caKind || !userCert.empty(); }
};

int Cli::addOrModify(bool add, const std::vector<std::string>& args) {
  if (args.empty()) return usage(add ? "add needs a NAME" : "modify needs a NAME");
  const std::string name = args[0];
  ProfileEdit e;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--ca-store") { e.caKind = CERTREF_STORE; continue; }
    if (opt == "--no-ca") { e.caKind = CERTREF_NONE; continue; }
    if (i + 1 >= args.size()) return usage("option " + opt + " needs a value (or is unknown)");
    const std::string v = args[++i];
    auto number = [&](std::optional<uint32_t>& dst) {
      dst = parseNumber(v);
      return dst.has_value();
    };
    bool ok = true;
    if (opt == "--ssid") e.ssid = v;
    else if (opt == "--client") e.client = v;
    else if (opt == "--txpower") ok = number(e.txPower);
    else if (opt == "--auth") ok = number(e.auth);
    else if (opt == "--powersave") ok = number(e.powerSave);
    else if (opt == "--bitrate") ok = number(e.bitRate);
    else if (opt == "--radiomode") ok = number(e.radioMode);
    else if (opt == "--eap") ok = (e.eap = parseNamed(v, kEapNames, 9)).has_value();
    else if (opt == "--encryption") ok = (e.encryption = parseNamed(v, kEncryptionNames, 17)).has_value();
    else if (opt == "--psk") e.psk = secretArg(v);
    else if (opt == "--user") e.user = v;
    else if (opt == "--password") e.password = secretArg(v);
    else if (opt == "--pac-file") e.pacFile = v;
    else if (opt == "--pac-password") e.pacPassword = secretArg(v);
    else if (opt == "--ca-file") { e.caKind = CERTREF_FILE; e.caFile = v; }
    else if (opt == "--ca-hash" || opt == "--user-cert") {
      auto bytes = parseHex(v);
      ok = bytes && bytes->size() == 20;
      if (ok) (opt == "--ca-hash" ? e.caHash : e.userCert) = *bytes;
      if (ok && opt == "--ca-hash") e.caKind = CERTREF_HASH;
    } else if (opt == "--wep-key") {
      std::string keyArg = v;
      bool transmit = false;
      if (keyArg.size() > 3 && keyArg.compare(keyArg.size() - 3, 3, ":tx") == 0) {
        transmit = true;
        keyArg.resize(keyArg.size() - 3);
      }
      size_t colon = keyArg.find(':');
      std::optional<uint32_t> index;
      if (colon != std::string::npos) index = parseNumber(keyArg.substr(0, colon));
      std::string hex = colon == std::string::npos ? "" : secretArg(keyArg.substr(colon + 1));
      ProfileEdit::Wep w{index ? static_cast<int>(*index) : 0, 0, {}, transmit};
      if (hex != "none") {
        auto bytes = parseHex(hex);
        ok = bytes && (bytes->size() == 5 || bytes->size() == 13);
        if (ok) {
          w.kind = bytes->size() == 5 ? kWepKey40 : kWepKey104;
          w.key = *bytes;
        }
      }
      ok = ok && index && *index >= 1 && *index <= 4;
      e.wepKeys.push_back(w);
    } else {
      return usage("unknown option " + opt);
    }
    if (!ok) return usage("bad value for " + opt);
  }

  ConfigRecord r;
  if (add) {
    GetDefaultConfig(&r);
    if (!copyField(r.ConfigName, sizeof r.ConfigName, name)) return usage("a profile name has at most 32 characters");
  } else if (int rc = GetConfig(name.c_str(), &r)) {
    return failed("cannot read profile \"" + name + "\"", rc);
  }
  if (e.ssid && !copyField(r.SSID, sizeof r.SSID, *e.ssid)) return usage("an SSID has at most 32 characters");
  if (e.client && !copyField(r.ClientName, sizeof r.ClientName, *e.client))
    return usage("a client name has at most 16 characters");
  if (e.txPower) r.TxPower = *e.txPower;
  if (e.auth) r.AuthType = *e.auth;
  if (e.powerSave) r.PowerSave = *e.powerSave;
  if (e.bitRate) r.BitRate = *e.bitRate;
  if (e.radioMode) r.RadioMode = *e.radioMode;
  if (e.eap) r.EAPType = *e.eap;
  if (e.encryption) r.WEPType = *e.encryption;

  if (e.psk) {
    if (int rc = SetPSK(&r, e.psk->c_str())) return failed("cannot set the pre-shared key", rc);
  }
  for (const auto& w : e.wepKeys) {
    if (int rc = SetWEPKey(&r, w.index, w.kind, w.key.empty() ? nullptr : w.key.data(), w.transmit))
      return failed("cannot set WEP key " + std::to_string(w.index), rc);
  }
  if (e.credentials()) {
    // Start from what the profile holds: a set call rewrites all credential fields.
    char user[66] = {}, pass[66] = {}, pacFile[33] = {}, pacPw[33] = {};
    int caKind = 0;
    uint8_t ca[kCaValueSize] = {};
    uint8_t cert[20] = {};
    bool hasCert = false;
    const uint32_t eap = r.EAPType;
    switch (eap) {
      case EAP_LEAP: GetLeapCred(&r, user, pass); break;
      case EAP_FAST: GetEapFastCred(&r, user, pass, pacFile, pacPw); break;
      case EAP_PEAP_MSCHAP: GetMsPeapCred(&r, user, pass, &caKind, ca); break;
      case EAP_PEAP_GTC: GetPeapGtcCred(&r, user, pass, &caKind, ca); break;
      case EAP_TTLS: GetEapTtlsCred(&r, user, pass, &caKind, ca); break;
      case EAP_TLS: hasCert = GetEapTlsCred(&r, user, cert, &caKind, ca) == 0; break;
      case EAP_PEAP_TLS: hasCert = GetPeapTlsCred(&r, user, cert, &caKind, ca) == 0; break;
      case EAP_WAPI_CERT: hasCert = GetWapiCertCred(&r, user, cert, &caKind, ca) == 0; break;
      default: return failed("credentials need an EAP type", ZEPERR_INVALID_EAP_TYPE);
    }
    hasCert = hasCert && std::strncmp(reinterpret_cast<const char*>(SecretBytes(&r, secret::userCert)), "hash://", 7) == 0;
    std::string u = e.user.value_or(std::string(user, strnlen(user, 65)));
    std::string p = e.password.value_or(std::string(pass, strnlen(pass, 65)));
    if (u.size() > 64 || p.size() > 64) return usage("user names and passwords have at most 64 characters");
    std::string pf = e.pacFile.value_or(std::string(pacFile, strnlen(pacFile, 32)));
    std::string pp = e.pacPassword.value_or(std::string(pacPw, strnlen(pacPw, 32)));
    if (pf.size() > 31 || pp.size() > 31) return usage("PAC file names and passwords have at most 31 characters");
    std::string caName;
    const void* caValue = nullptr;
    if (e.caKind) {
      caKind = *e.caKind;
      if (caKind == CERTREF_FILE) caName = *e.caFile;
      if (caKind == CERTREF_HASH) caValue = e.caHash.data();
    } else if (caKind == CERTREF_FILE) {
      caName = std::string(reinterpret_cast<char*>(ca), strnlen(reinterpret_cast<char*>(ca), 32));
    } else if (caKind == CERTREF_HASH) {
      caValue = ca;
    }
    if (caKind == CERTREF_FILE) {
      if (caName.size() > 32) return usage("a certificate file name has at most 32 characters");
      caValue = caName.c_str();
    }
    const uint8_t* userCert = !e.userCert.empty() ? e.userCert.data() : hasCert ? cert : nullptr;
    int rc = ZEPERR_FAIL;
    switch (eap) {
      case EAP_LEAP: rc = SetLeapCred(&r, u.c_str(), p.c_str()); break;
      case EAP_FAST: rc = SetEapFastCred(&r, u.c_str(), p.c_str(), pf.c_str(), pp.c_str()); break;
      case EAP_PEAP_MSCHAP: rc = SetMsPeapCred(&r, u.c_str(), p.c_str(), caKind, caValue); break;
      case EAP_PEAP_GTC: rc = SetPeapGtcCred(&r, u.c_str(), p.c_str(), caKind, caValue); break;
      case EAP_TTLS: rc = SetEapTtlsCred(&r, u.c_str(), p.c_str(), caKind, caValue); break;
      case EAP_TLS: rc = SetEapTlsCred(&r, u.c_str(), userCert, caKind, caValue); break;
      case EAP_PEAP_TLS: rc = SetPeapTlsCred(&r, u.c_str(), userCert, caKind, caValue); break;
      case EAP_WAPI_CERT: rc = SetWapiCertCred(&r, u.c_str(), userCert, caKind, caValue); break;
    }
    if (rc) return failed("cannot set the credentials", rc);
  }

  if (add) {
    if (int rc = AddConfig(&r)) return failed("cannot add profile \"" + name + "\"", rc);
  } else if (int rc = ModifyConfig(name.c_str(), &r)) {
    return failed("cannot modify profile \"" + name + "\"", rc);
  }
  print({{"result", "ok"}, {"profile", name}}, (add ? "added " : "modified ") + name + "\n");
  return kExitOk;
}

int Cli::rename(const std::string& from, const std::string& to) {
  ConfigRecord r;
  if (int rc = GetConfig(from.c_str(), &r)) return failed("cannot read profile \"" + from + "\"", rc);
  if (!copyField(r.ConfigName, sizeof r.ConfigName, to)) return usage("a profile name has at most 32 characters");
  if (int rc = ModifyConfig(from.c_str(), &r)) return failed("cannot rename profile \"" + from + "\"", rc);
  print({{"result", "ok"}, {"profile", to}}, "renamed " + from + " to " + to + "\n");
  return kExitOk;
}

int Cli::global(const std::vector<std::string>& args) {
  GlobalSettings g;
  int readRc = GetGlobalSettings(&g);
  if (readRc != ZEPERR_SUCCESS && readRc != ZEPERR_FAIL) return failed("cannot read the global settings", readRc);
  if (args.empty() || args[0] == "show") {
    ordered_json j;
    std::string text;
    for (const auto& f : kGlobalFields) {
      uint32_t v = 0;
      std::memcpy(&v, reinterpret_cast<const uint8_t*>(&g) + f.offset, f.width);
      j[f.name] = v;
      text += std::string(f.name) + ": " + std::to_string(v) + "\n";
    }
    j["certPath"] = fieldText(g.certPath, sizeof g.certPath);
    uint32_t pwdLength = 0;
    std::memcpy(&pwdLength, g.adminPWD, 4);
    j["adminPWD"] = pwdLength ? "set" : "not set";
    text += "certPath: " + fieldText(g.certPath, sizeof g.certPath) + "\nadminPWD: " + (pwdLength ? "set" : "not set") + "\n";
    if (readRc == ZEPERR_FAIL) text += "(the radio did not report its state: RadioState is 0)\n";
    print(j, text);
    return kExitOk;
  }
  if (args[0] != "set" || args.size() < 2) return usage("global show | global set FIELD=VALUE...");
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    if (eq == std::string::npos) return usage("expected FIELD=VALUE, got " + args[i]);
    std::string field = args[i].substr(0, eq), value = args[i].substr(eq + 1);
    if (field == "certPath") {
      if (!copyField(g.certPath, sizeof g.certPath, value)) return usage("certPath has at most 64 characters");
      continue;
    }
    if (field == "adminPWD") {
      std::string pwd = secretArg(value);
      if (pwd.size() > 120) return usage("the administrator password has at most 120 characters");
      std::memset(g.adminPWD, 0, sizeof g.adminPWD);
      uint32_t length = static_cast<uint32_t>(pwd.size());
      std::memcpy(g.adminPWD, &length, 4);
      std::memcpy(g.adminPWD + 4, pwd.data(), pwd.size());
      continue;
    }
    const GlobalField* f = nullptr;
    for (const auto& candidate : kGlobalFields)
      if (field == candidate.name) f = &candidate;
    if (!f) return usage("unknown global field " + field);
    auto v = parseNumber(value);
    if (!v || (f->width == 2 && *v > 0xFFFF)) return usage("bad value for " + field);
    std::memcpy(reinterpret_cast<uint8_t*>(&g) + f->offset, &*v, f->width);
  }
  if (int rc = SetGlobalSettings(&g)) return failed("cannot store the global settings", rc);
  print({{"result", "ok"}}, "global settings stored\n");
  return kExitOk;
}

int Cli::thirdParty(const std::vector<std::string>& args) {
  ThirdPartySettings t;
  if (int rc = GetThirdPartySettings(&t)) return failed("cannot read the outside-supplicant settings", rc);
  if (args.empty() || args[0] == "show") {
    ordered_json j{{"ClientName", fieldText(t.ClientName, 17)}, {"PowerSave", +t.PowerSave},
                   {"TxPower", +t.TxPower}, {"BitRate", +t.BitRate}, {"RadioMode", +t.RadioMode}};
    std::string text;
    for (auto& [k, v] : j.items()) text += k + ": " + (v.is_string() ? v.get<std::string>() : v.dump()) + "\n";
    print(j, text);
    return kExitOk;
  }
  if (args[0] != "set" || args.size() < 2) return usage("thirdparty show | thirdparty set FIELD=VALUE...");
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    if (eq == std::string::npos) return usage("expected FIELD=VALUE, got " + args[i]);
    std::string field = args[i].substr(0, eq), value = args[i].substr(eq + 1);
    if (field == "ClientName") {
      if (!copyField(t.ClientName, sizeof t.ClientName, value)) return usage("ClientName has at most 16 characters");
      continue;
    }
    auto v = parseNumber(value);
    if (!v) return usage("bad value for " + field);
    if (field == "PowerSave") t.PowerSave = *v;
    else if (field == "TxPower") t.TxPower = *v;
    else if (field == "BitRate") t.BitRate = *v;
    else if (field == "RadioMode") t.RadioMode = *v;
    else return usage("unknown outside-supplicant field " + field);
  }
  if (int rc = SetThirdPartySettings(&t)) return failed("cannot store the outside-supplicant settings", rc);
  print({{"result", "ok"}}, "outside-supplicant settings stored\n");
  return kExitOk;
}

int Cli::autoProfile(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "show") {
    uint32_t on = 0;
    if (int rc = GetAutoProfile(&on)) return failed("cannot read auto-profile", rc);
    ConfigRecord recs[20];
    uint32_t count = 0;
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
    if (int rc = SetAutoProfile(args[0] == "on" ? 1 : 0)) return failed("cannot set auto-profile", rc);
    print({{"result", "ok"}}, "auto-profile " + args[0] + "\n");
    return kExitOk;
  }
  if (args[0] == "member" && args.size() == 3 && (args[2] == "on" || args[2] == "off")) {
    if (int rc = SetAutoProfileMember(args[1].c_str(), args[2] == "on" ? 1 : 0))
      return failed("cannot change the auto-profile membership of \"" + args[1] + "\"", rc);
    print({{"result", "ok"}}, args[1] + (args[2] == "on" ? " is" : " is not") + " an auto-profile member\n");
    return kExitOk;
  }
  return usage("autoprofile show | on | off | member NAME on|off");
}

struct Groups {
  bool profiles = false, global = false, thirdParty = false;
  bool add = true;
};

std::optional<Groups> parseGroups(const std::vector<std::string>& args, bool import, std::string& problem) {
  Groups g;
  bool any = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--profiles") g.profiles = any = true;
    else if (args[i] == "--global") g.global = any = true;
    else if (args[i] == "--thirdparty") g.thirdParty = any = true;
    else if (import && args[i] == "--add") g.add = true;
    else if (import && args[i] == "--replace") g.add = false;
    else {
      problem = "unknown option " + args[i];
      return std::nullopt;
    }
  }
  if (!any) g.profiles = g.global = g.thirdParty = true;
  return g;
}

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
    if (int rc = GetAllConfigs(recs, &b.profileCount)) return failed("cannot read the profiles", rc);
    b.profiles = recs;
  }
  if (groups->global) {
    int rc = GetGlobalSettings(&g);
    if (rc != ZEPERR_SUCCESS && rc != ZEPERR_FAIL) return failed("cannot read the global settings", rc);
    b.global = &g;
  }
  if (groups->thirdParty) {
    if (int rc = GetThirdPartySettings(&t)) return failed("cannot read the outside-supplicant settings", rc);
    b.thirdParty = &t;
  }
  if (int rc = ExportSettings(args[0].c_str(), &b)) return failed("cannot export to " + args[0], rc);
  print({{"result", "ok"}, {"file", args[0]}, {"profiles", b.profiles ? b.profileCount : 0}},
        "exported to " + args[0] + "\n");
  return kExitOk;
}

int Cli::importFile(const std::vector<std::string>& args) {
  if (args.empty()) return usage("import needs a FILE");
  std::string problem;
  auto groups = parseGroups(args, true, problem);
  if (!groups) return usage(problem);
  const char* file = args[0].c_str();
  SettingsFileInfo info;
  if (int rc = GetSettingsFileInfo(file, &info)) return failed("cannot read " + args[0], rc);
  static ConfigRecord recs[20];
  GlobalSettings g;
  ThirdPartySettings t;
  SettingsBundle b{0, recs, &t, &g};
  if (int rc = ImportSettings(file, &b)) return failed("cannot import " + args[0], rc);
  ordered_json done = ordered_json::array();
  std::string text;
  if (groups->global && info.globalPresent) {
    if (int rc = SetGlobalSettings(&g)) return failed("cannot store the imported global settings", rc);
    done.push_back("global");
    text += "global settings imported\n";
  }
  if (groups->thirdParty && info.thirdPartyPresent) {
    if (int rc = SetThirdPartySettings(&t)) return failed("cannot store the imported outside-supplicant settings", rc);
    done.push_back("thirdparty");
    text += "outside-supplicant settings imported\n";
  }
  if (groups->profiles && b.profileCount > 0) {
    uint32_t active = 1;
    ReadRegDword(kStoreRootKey, "ImportActiveConfig", &active);
    if (groups->add) {
      for (uint32_t i = 0; i < b.profileCount; ++i)
        if (int rc = AddConfig(&recs[i]))
          return failed("cannot add imported profile \"" + fieldText(recs[i].ConfigName, 33) + "\"", rc);
    } else {
      if (int rc = SetAllConfigs(b.profileCount, recs)) return failed("cannot replace the profiles", rc);
      if (active >= 1 && active <= b.profileCount) {
        int rc = ActivateConfig(recs[active - 1].ConfigName);
        if (rc != ZEPERR_SUCCESS && rc != ZEPERR_POWERCYCLE_REQUIRED)
          return failed("cannot activate the imported active profile", rc);
        if (rc == ZEPERR_POWERCYCLE_REQUIRED) text += "the radio needs a power cycle\n";
      } else if (active == 0) {
        ActivateConfig(kThirdPartyConfigName);
      }
    }
    done.push_back("profiles");
    text += std::to_string(b.profileCount) + (groups->add ? " profiles added\n" : " profiles replace the list\n");
  }
  print({{"result", "ok"}, {"imported", done}}, text.empty() ? "nothing to import\n" : text);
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
  if (int rc = GetSettingsFileInfo(file.c_str(), &info)) return failed("cannot read " + file, rc);
  const uint32_t count = info.profileCount;
  const int32_t version = info.libraryVersion;
  ordered_json j{{"profiles", count}, {"global", info.globalPresent != 0},
                 {"thirdParty", info.thirdPartyPresent != 0}, {"libraryVersion", version}};
  print(j, "profiles: " + std::to_string(count) + "\nglobal settings: " + (info.globalPresent ? "yes" : "no") +
               "\noutside-supplicant settings: " + (info.thirdPartyPresent ? "yes" : "no") +
               "\nlibrary version: " + versionText(version) + "\n");
  return kExitOk;
}

std::string macText(const uint8_t* m) {
  char s[18];
  std::snprintf(s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return s;
}
std::string ipText(const uint8_t* a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

int Cli::status() {
  StatusRecord s;
  if (int rc = GetCurrentStatus(&s)) return failed("cannot read the status", rc);
  static const char* const states[] = {"not present", "not associated", "associated", "authenticated",
                                       "FCC test", "foreign supplicant", "radio disabled"};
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
  for (auto& [k, v] : j.items()) text += k + ": " + (v.is_string() ? v.get<std::string>() : v.dump()) + "\n";
  print(j, text);
  return kExitOk;
}

int Cli::main(std::vector<std::string> args) {
  std::vector<std::string> rest;
  for (auto& a : args) {
    if (a == "--json") json_ = true;
    else rest.push_back(a);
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
  if (GetNumConfigs(&count) != ZEPERR_SUCCESS) InitConfigStore();
  if (cmd == "list" && a.empty()) return list();
  if (cmd == "show" && a.size() == 1) return show(a[0]);
  if (cmd == "add") return addOrModify(true, a);
  if (cmd == "modify") return addOrModify(false, a);
  if (cmd == "rename" && a.size() == 2) return rename(a[0], a[1]);
  if (cmd == "delete" && a.size() == 1) {
    if (int rc = DeleteConfig(a[0].c_str())) return failed("cannot delete profile \"" + a[0] + "\"", rc);
    print({{"result", "ok"}}, "deleted " + a[0] + "\n");
    return kExitOk;
  }
  if (cmd == "activate" && a.size() == 1) {
    int rc = ActivateConfig(a[0].c_str());
    if (rc != ZEPERR_SUCCESS && rc != ZEPERR_POWERCYCLE_REQUIRED) return failed("cannot activate \"" + a[0] + "\"", rc);
    bool cycle = rc == ZEPERR_POWERCYCLE_REQUIRED;
    print({{"result", "ok"}, {"powerCycleRequired", cycle}},
          "activated " + a[0] + (cycle ? " (ZEPERR_POWERCYCLE_REQUIRED: the radio needs a power cycle)" : "") + "\n");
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

int run(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Cli cli(out, err, in);
  return cli.main(std::move(args));
}

}  // namespace zep::zepcfg
