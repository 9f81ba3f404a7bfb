#include "emulator/zepradio/device_description.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace zep::emu {

namespace {

using json = nlohmann::json;

bool parseMac(const std::string& text, uint8_t out[6]) {
  unsigned v[6];
  char tail;
  if (text.size() != 17 ||
      std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                  &tail) != 6)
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

struct Reader {
  std::vector<std::string>& warnings;

  const json* member(const json& obj, const char* name) {
    if (!obj.is_object() || !obj.contains(name)) return nullptr;
    return &obj[name];
  }
  template <typename T>
  void number(const json& obj, const char* name, T& out, long long lo, long long hi) {
    const json* v = member(obj, name);
    if (!v) return;
    if (!v->is_number_integer() || v->get<long long>() < lo || v->get<long long>() > hi) {
      warnings.push_back(std::string("\"") + name + "\" is not a number in " + std::to_string(lo) +
                         ".." + std::to_string(hi) + "; the default stands");
      return;
    }
    out = static_cast<T>(v->get<long long>());
  }
  bool text(const json& obj, const char* name, std::string& out) {
    const json* v = member(obj, name);
    if (!v) return false;
    if (!v->is_string()) {
      warnings.push_back(std::string("\"") + name + "\" is not a text; the default stands");
      return false;
    }
    out = v->get<std::string>();
    return true;
  }
  void address(const json& obj, const char* name, uint32_t& out) {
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

bool securityOf(const std::string& text, Security& out) {
  static const std::pair<const char*, Security> kNames[] = {
      {"open", Security::Open},       {"wep", Security::Wep},         {"wpa-psk", Security::WpaPsk},
      {"wpa2-psk", Security::Wpa2Psk}, {"wpa-eap", Security::WpaEap},  {"wpa2-eap", Security::Wpa2Eap},
      {"cckm", Security::Cckm},       {"wapi-psk", Security::WapiPsk},
  };
  for (const auto& [name, value] : kNames)
    if (text == name) {
      out = value;
      return true;
    }
  return false;
}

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

}  // namespace

bool parseIpv4(const std::string& text, uint32_t& out) {
  unsigned p[4];
  if (!parseParts(text, 4, p)) return false;
  for (unsigned v : p)
    if (v > 255) return false;
  out = p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
  return true;
}

std::string ipv4Text(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
  return text;
}

bool isDocumentationAddress(uint32_t a) {
  const uint32_t net = a & 0x00FFFFFF;  // first three bytes
  return net == 0x000200C0 || net == 0x006433C6 || net == 0x007100CB;
}

WorldDesc parseWorld(const std::string& text, std::vector<std::string>& warnings) {
  WorldDesc world;
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    warnings.push_back("the device description does not parse; the defaults stand");
    world.networks.push_back(warehouse());
    return world;
  }
  Reader r{warnings};
  if (const json* radio = r.member(doc, "radio"); radio && radio->is_object()) {
    RadioDesc& d = world.radio;
    r.number(*radio, "type", d.type, 0, 0xFFFF);
    r.number(*radio, "chipSet", d.chipSet, 0, 0xFFFF);
    r.number(*radio, "regDomain", d.regDomain, 0, 255);
    r.number(*radio, "txPowerMax", d.txPowerMax, 0, 1000);
    std::string t;
    unsigned p[4];
    if (r.text(*radio, "driverVersion", t)) {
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
    if (r.text(*radio, "mac", t) && !parseMac(t, d.mac)) warnings.push_back("\"mac\" is not a MAC address");
    r.text(*radio, "description", d.description);
    if (const json* f = r.member(*radio, "fault"); f && f->is_boolean()) d.fault = f->get<bool>();
  }
  if (const json* dhcp = r.member(doc, "dhcp"); dhcp && dhcp->is_object()) {
    r.address(*dhcp, "firstAddress", world.dhcp.firstAddress);
    r.address(*dhcp, "gateway", world.dhcp.gateway);
    std::string t;
    uint32_t mask;
    if (r.text(*dhcp, "mask", t)) {
      if (parseIpv4(t, mask)) world.dhcp.mask = mask;
      else warnings.push_back("\"mask\" is not an address mask");
    }
  }
  const json* networks = r.member(doc, "networks");
  if (!networks) {
    world.networks.push_back(warehouse());
  } else if (!networks->is_array()) {
    warnings.push_back("\"networks\" is not a list; no network is in range");
  } else {
    for (const json& item : *networks) {
      NetworkDesc n;
      std::string t;
      if (!item.is_object() || !r.text(item, "ssid", n.ssid) || n.ssid.empty() || n.ssid.size() > 32) {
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
        if (t == "adhoc") n.adhoc = true;
        else if (t != "infrastructure") warnings.push_back("network \"" + n.ssid + "\": unknown mode \"" + t + "\"");
      }
      bool explicitCipher = false;
      if (r.text(item, "cipher", t)) {
        if (t == "tkip") n.cipher = Cipher::Tkip, explicitCipher = true;
        else if (t == "ccmp") n.cipher = Cipher::Ccmp, explicitCipher = true;
        else warnings.push_back("network \"" + n.ssid + "\": unknown cipher \"" + t + "\"");
      }
      if (r.text(item, "security", t) && !securityOf(t, n.security)) {
        warnings.push_back("network \"" + n.ssid + "\": unknown security \"" + t + "\"; left out");
        continue;
      }
      if (!explicitCipher)
        n.cipher = (n.security == Security::WpaPsk || n.security == Security::WpaEap ||
                    n.security == Security::Cckm)
                       ? Cipher::Tkip
                       : Cipher::Ccmp;
      r.text(item, "key", n.key);
      r.text(item, "apName", n.apName);
      if (n.apName.size() > 16) n.apName.resize(16);
      r.address(item, "apIp", n.apIp);
      world.networks.push_back(std::move(n));
    }
  }
  return world;
}

WorldDesc loadWorld(const std::filesystem::path& file, std::vector<std::string>& warnings) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    WorldDesc world;
    world.networks.push_back(warehouse());
    return world;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parseWorld(text.str(), warnings);
}

}  // namespace zep::emu
