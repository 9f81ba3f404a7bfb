/*
 * Turns device.json into a DeviceDescription. The top-level members os, language, screen, folders
 * and accounts are read quietly: a value of the wrong type or range is just left unset. The radio,
 * dhcp and networks members go through Reader, which keeps defaults and records a warning for each
 * refused value, and a network missing its essentials is dropped. loadDeviceDescription reads the
 * file whole and hands the text to parseDeviceDescription, which fails only on text that is not a
 * JSON object; deviceDescription wraps both and keeps a default description on any failure.
 */
#include "platform/device_description.h"
#include "platform/byte_order.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/device.h"

namespace zep::platform {

namespace {

using Json = nlohmann::json;

// Null for a non-object as well as for an absent name, so callers can pass any JSON value.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Negative, fractional and too large values leave `out` untouched: with T uint16_t, 70000 is
// skipped rather than cut to 4464.
template <typename T>
void unsignedMember(const Json& object, const char* name, std::optional<T>& out) {
  if (const Json* v = member(object, name);
      v && v->is_number_unsigned() && v->get<uint64_t>() <= std::numeric_limits<T>::max())
    out = static_cast<T>(v->get<uint64_t>());
}

// Accepts negative values, unlike unsignedMember.
void integerMember(const Json& object, const char* name, std::optional<int64_t>& out) {
  if (const Json* v = member(object, name); v && v->is_number_integer()) out = v->get<int64_t>();
}

void textMember(const Json& object, const char* name, std::optional<std::string>& out) {
  if (const Json* v = member(object, name); v && v->is_string()) out = v->get<std::string>();
}

// Needs exactly 17 characters of six hex pairs; a seventh conversion by the trailing %c means text
// after the last pair and fails.
bool parseMac(const std::string& text, uint8_t out[6]) {
  unsigned v[6];
  char tail;
  if (text.size() != 17 || std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1],
                                       &v[2], &v[3], &v[4], &v[5], &tail) != 6)
    return false;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(v[i]);
  return true;
}

// "a.b.c" (three parts) or "a.b.c.d" (four) of small numbers.
bool parseParts(const std::string& text, size_t count, unsigned parts[4]) {
  std::istringstream in(text);
  std::string part;
  size_t n = 0;
  while (std::getline(in, part, '.')) {
    if (n == count || part.empty() || part.size() > 5) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    parts[n++] = static_cast<unsigned>(std::stoul(part));
  }
  return n == count;
}

// Unlike the quiet helpers above, Reader records a warning for each present value it refuses; an
// absent member is silent. `warnings` is the caller's list.
struct Reader {
  std::vector<std::string>& warnings;

  const Json* member(const Json& obj, const char* name) {
    if (!obj.is_object() || !obj.contains(name)) return nullptr;
    return &obj[name];
  }
  template <typename T>
  void number(const Json& obj, const char* name, T& out, long long lo, long long hi) {
    const Json* v = member(obj, name);
    if (!v) return;
    if (!v->is_number_integer() || v->get<long long>() < lo || v->get<long long>() > hi) {
      warnings.push_back(std::string("\"") + name + "\" is not a number in " + std::to_string(lo) +
                         ".." + std::to_string(hi) + "; the default stands");
      return;
    }
    out = static_cast<T>(v->get<long long>());
  }
  // True only when a string was stored, so callers act on a value only when one was given.
  bool text(const Json& obj, const char* name, std::string& out) {
    const Json* v = member(obj, name);
    if (!v) return false;
    if (!v->is_string()) {
      warnings.push_back(std::string("\"") + name + "\" is not a text; the default stands");
      return false;
    }
    out = v->get<std::string>();
    return true;
  }
  // Only addresses isDocumentationAddress allows are taken; any other text or address leaves `out`
  // as it was, with a warning.
  void address(const Json& obj, const char* name, uint32_t& out) {
    std::string t;
    if (!text(obj, name, t)) return;
    uint32_t a;
    if (!parseIpv4(t, a) || !isDocumentationAddress(a)) {
      warnings.push_back(std::string("\"") + name + "\": \"" + t +
                         "\" is not a documentation-range address; the default stands");
      return;
    }
    out = a;
  }
};

// Matching is case-sensitive: "WPA2-PSK" is unknown.
bool securityOf(const std::string& text, Security& out) {
  static const std::pair<const char*, Security> kNames[] = {
      {"open", Security::Open},      {"wep", Security::Wep},
      {"wpa-psk", Security::WpaPsk}, {"wpa2-psk", Security::Wpa2Psk},
      {"wpa-eap", Security::WpaEap}, {"wpa2-eap", Security::Wpa2Eap},
      {"cckm", Security::Cckm},      {"wapi-psk", Security::WapiPsk},
  };
  for (const auto& [name, value] : kNames)
    if (text == name) {
      out = value;
      return true;
    }
  return false;
}

// The network in range when device.json has no networks member; defaultWorld starts from it too.
NetworkDesc warehouse() {
  NetworkDesc n;
  n.ssid = "Warehouse";
  const uint8_t bssid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
  std::copy(bssid, bssid + 6, n.bssid);
  n.channel = 6;
  n.rssi = -55;
  n.rssiSwing = 6;
  n.security = Security::Wpa2Psk;
  n.cipher = Cipher::Ccmp;
  n.key = "correct horse battery";
  n.apName = "AP-WH-01";
  n.apIp = 0x010200C0;
  return n;
}

// Reads the radio world's members of `doc` into `world`, noting every refusal in `warnings`.
void readWorld(const Json& doc, WorldDesc& world, std::vector<std::string>& warnings) {
  // Networks are cleared so the list comes only from `doc` or the warehouse default; radio and
  // dhcp fields keep what `world` held unless a member replaces them.
  world.networks.clear();
  Reader r{warnings};
  if (const Json* radio = r.member(doc, "radio"); radio && radio->is_object()) {
    RadioDesc& d = world.radio;
    r.number(*radio, "type", d.type, 0, 0xFFFF);
    r.number(*radio, "chipSet", d.chipSet, 0, 0xFFFF);
    r.number(*radio, "regDomain", d.regDomain, 0, 255);
    r.number(*radio, "txPowerMax", d.txPowerMax, 0, 1000);
    std::string t;
    unsigned p[4];
    if (r.text(*radio, "driverVersion", t)) {
      // Packed as 16-bit major, 8-bit minor and 8-bit build: "2.5.17" gives 2<<16 | 5<<8 | 17 =
      // 0x20511.
      if (parseParts(t, 3, p) && p[0] <= 0xFFFF && p[1] <= 255 && p[2] <= 255)
        d.driverVersion = p[0] << 16 | p[1] << 8 | p[2];
      else
        warnings.push_back("\"driverVersion\" is not major.minor.build");
    }
    if (r.text(*radio, "driverFullVersion", t)) {
      if (parseParts(t, 4, p) && p[0] <= 255 && p[1] <= 255 && p[2] <= 255 && p[3] <= 255)
        d.driverFullVersion = p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
      else
        warnings.push_back("\"driverFullVersion\" is not four parts");
    }
    if (r.text(*radio, "ndisVersion", t)) {
      if (parseParts(t, 2, p) && p[0] <= 255 && p[1] <= 255) {
        d.ndisMajor = static_cast<uint8_t>(p[0]);
        d.ndisMinor = static_cast<uint8_t>(p[1]);
      } else {
        warnings.push_back("\"ndisVersion\" is not major.minor");
      }
    }
    if (r.text(*radio, "mac", t) && !parseMac(t, d.mac))
      warnings.push_back("\"mac\" is not a MAC address");
    r.text(*radio, "description", d.description);
    // A fault that is not a boolean is ignored without a warning.
    if (const Json* f = r.member(*radio, "fault"); f && f->is_boolean()) d.fault = f->get<bool>();
  }
  if (const Json* dhcp = r.member(doc, "dhcp"); dhcp && dhcp->is_object()) {
    r.address(*dhcp, "firstAddress", world.dhcp.firstAddress);
    r.address(*dhcp, "gateway", world.dhcp.gateway);
    std::string t;
    uint32_t mask;
    if (r.text(*dhcp, "mask", t)) {
      // The mask is only parsed, with no check of its bits, so any four-part address is taken.
      if (parseIpv4(t, mask))
        world.dhcp.mask = mask;
      else
        warnings.push_back("\"mask\" is not an address mask");
    }
  }
  const Json* networks = r.member(doc, "networks");
  // An absent member means the warehouse network; a value that is not a list, or an empty list,
  // means no network at all.
  if (!networks) {
    world.networks.push_back(warehouse());
  } else if (!networks->is_array()) {
    warnings.push_back("\"networks\" is not a list; no network is in range");
  } else {
    for (const Json& item : *networks) {
      NetworkDesc n;
      std::string t;
      // The SSID is required and 1..32 bytes long, counted in bytes of the UTF-8 text.
      if (!item.is_object() || !r.text(item, "ssid", n.ssid) || n.ssid.empty() ||
          n.ssid.size() > 32) {
        warnings.push_back("a network without an SSID of 1..32 characters is left out");
        continue;
      }
      if (!r.text(item, "bssid", t) || !parseMac(t, n.bssid)) {
        warnings.push_back("network \"" + n.ssid + "\" has no valid BSSID and is left out");
        continue;
      }
      r.number(item, "channel", n.channel, 1, 196);
      r.number(item, "rssi", n.rssi, -120, 0);
      r.number(item, "rssiSwing", n.rssiSwing, 0, 60);
      r.number(item, "beaconInterval", n.beaconInterval, 1, 65535);
      r.number(item, "dtim", n.dtim, 1, 255);
      if (r.text(item, "mode", t)) {
        if (t == "adhoc")
          n.adhoc = true;
        else if (t != "infrastructure")
          warnings.push_back("network \"" + n.ssid + "\": unknown mode \"" + t + "\"");
      }
      // explicitCipher keeps a valid cipher from being replaced by the default derived from
      // security below; an unknown cipher text falls back to that default.
      bool explicitCipher = false;
      if (r.text(item, "cipher", t)) {
        if (t == "tkip")
          n.cipher = Cipher::Tkip, explicitCipher = true;
        else if (t == "ccmp")
          n.cipher = Cipher::Ccmp, explicitCipher = true;
        else
          warnings.push_back("network \"" + n.ssid + "\": unknown cipher \"" + t + "\"");
      }
      // An unknown security drops the whole network, unlike an unknown mode or cipher, which only
      // warns; an absent security keeps NetworkDesc's default.
      if (r.text(item, "security", t) && !securityOf(t, n.security)) {
        warnings.push_back("network \"" + n.ssid + "\": unknown security \"" + t + "\"; left out");
        continue;
      }
      // WPA-PSK, WPA-EAP and CCKM default to TKIP; every other security, open and WEP included, to
      // CCMP.
      if (!explicitCipher)
        n.cipher = (n.security == Security::WpaPsk || n.security == Security::WpaEap ||
                    n.security == Security::Cckm)
                       ? Cipher::Tkip
                       : Cipher::Ccmp;
      r.text(item, "key", n.key);
      r.text(item, "apName", n.apName);
      // Access point names longer than 16 bytes are cut to 16.
      if (n.apName.size() > 16) n.apName.resize(16);
      r.address(item, "apIp", n.apIp);
      world.networks.push_back(std::move(n));
    }
  }
}

}  // namespace

// Default radio and dhcp values with the one warehouse network, the same world readWorld gives
// when networks is absent.
WorldDesc defaultWorld() {
  WorldDesc world;
  world.networks.push_back(warehouse());
  return world;
}

// Four parts of at most 255 each, kept in text order so the first part is bytes[0].
bool parseIpv4(const std::string& text, uint32_t& out) {
  unsigned p[4];
  if (!parseParts(text, 4, p)) return false;
  for (unsigned v : p)
    if (v > 255) return false;
  const uint8_t bytes[4] = {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3])};
  out = loadLe32(bytes);
  return true;
}

std::string ipv4Text(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF,
                a >> 24);
  return text;
}

// Only the three bytes ipv4Text prints first are compared with three fixed networks; the last part
// may be anything.
bool isDocumentationAddress(uint32_t a) {
  const uint32_t net = a & 0x00FFFFFF;  // first three bytes
  return net == 0x000200C0 || net == 0x006433C6 || net == 0x007100CB;
}

// Any JSON object is accepted, even {}: members that are missing or of the wrong type stay unset,
// and `out` is assigned only on success.
bool parseDeviceDescription(std::string_view text, DeviceDescription& out, std::string& error) {
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    error = "damaged at byte " + std::to_string(e.byte) + ": " + e.what();
    return false;
  }
  if (!doc.is_object()) {
    error = "damaged: it is not a JSON object";
    return false;
  }
  DeviceDescription d;
  if (const Json* os = member(doc, "os")) {
    unsignedMember(*os, "major", d.osMajor);
    unsignedMember(*os, "minor", d.osMinor);
    unsignedMember(*os, "build", d.osBuild);
  }
  // The same "language" member fills languageTag when it is text and languageId when it is an
  // unsigned number, so at most one of them is set.
  textMember(doc, "language", d.languageTag);
  unsignedMember(doc, "language", d.languageId);
  if (const Json* screen = member(doc, "screen")) {
    integerMember(*screen, "width", d.screenWidth);
    integerMember(*screen, "height", d.screenHeight);
  }
  if (const Json* folders = member(doc, "folders"))
    textMember(*folders, "programs", d.programsFolder);
  // An account needs a text user; password and eap default to empty.
  if (const Json* accounts = member(doc, "accounts"); accounts && accounts->is_array()) {
    for (const Json& a : *accounts) {
      std::optional<std::string> user, password, eap;
      textMember(a, "user", user);
      if (!user) continue;
      textMember(a, "password", password);
      textMember(a, "eap", eap);
      d.accounts.push_back({*user, password.value_or(""), eap.value_or("")});
    }
  }
  readWorld(doc, d.world, d.warnings);
  // The raw text is kept as it was read, not serialised again.
  d.text = std::string(text);
  out = std::move(d);
  return true;
}

bool loadDeviceDescription(const std::filesystem::path& file, DeviceDescription& out,
                           std::string& error) {
  const std::string name = file.string();
  // Opening first and checking with fstat tests the very file that is then read, not a path that
  // could change in between.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? name + " is missing"
                            : "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = name + " is not a file";
    return false;
  }
  std::string text;
  char buffer[16384];
  ssize_t got;
  // Reads until end of file or an error; an interrupted read counts as an error.
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  // errno is saved before close, which may change it.
  const int readErrno = errno;
  ::close(fd);
  if (got < 0) {
    error = "cannot read " + name + ": " + std::strerror(readErrno);
    return false;
  }
  if (!parseDeviceDescription(text, out, error)) {
    // Puts the file name in front, for example ".../device.json is damaged at byte 3: ...".
    error = name + " is " + error;
    return false;
  }
  return true;
}

// Errors are dropped: a missing or damaged file gives a default DeviceDescription.
DeviceDescription deviceDescription() {
  DeviceDescription d;
  std::string error;
  loadDeviceDescription(deviceDir() / "device.json", d, error);
  return d;
}

}  // namespace zep::platform
