// The device description (device.json): the emulated hardware and world of one device. This is
// the one place that reads and parses it; every program and platform call takes the fields it
// needs from DeviceDescription.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zep::platform {

// The emulated radio world: the radio, the addresses its DHCP hands out, and the networks in
// range ("radio", "dhcp", "networks").
enum class Security { Open, Wep, WpaPsk, Wpa2Psk, WpaEap, Wpa2Eap, Cckm, WapiPsk };
enum class Cipher { Tkip, Ccmp };

struct NetworkDesc {
  std::string ssid;
  uint8_t bssid[6] = {};
  uint32_t channel = 6;
  int32_t rssi = -55;
  int32_t rssiSwing = 0;
  uint32_t beaconInterval = 100;  // time units of 1024 µs
  uint32_t dtim = 1;
  bool adhoc = false;
  Security security = Security::Open;
  Cipher cipher = Cipher::Ccmp;
  std::string key;
  std::string apName;
  uint32_t apIp = 0;  // network byte order; 0 = the DHCP gateway
};

struct RadioDesc {
  uint32_t type = 259;
  uint32_t chipSet = 4;
  uint32_t driverVersion = 0x00030509;      // 3.5.9: major in the upper 16 bits
  uint32_t driverFullVersion = 0x03050901;  // 3.5.9.1: one byte per part
  uint8_t ndisMajor = 6;
  uint8_t ndisMinor = 20;
  uint32_t regDomain = 3;
  uint8_t mac[6] = {0x00, 0x17, 0x23, 0x0a, 0x0b, 0x0c};
  uint32_t txPowerMax = 100;
  std::string description = "ZEPMX20R1 802.11abgn Wireless LAN Adapter";
  bool fault = false;  // the card reports an error (card state 7)
};

struct DhcpDesc {
  uint32_t firstAddress = 0x640200C0;  // 192.0.2.100, network byte order
  uint32_t gateway = 0x010200C0;       // 192.0.2.1
  uint32_t mask = 0x00FFFFFF;          // 255.255.255.0
};

struct WorldDesc {
  RadioDesc radio;
  DhcpDesc dhcp;
  std::vector<NetworkDesc> networks;
};

// An account the emulated supplicant accepts ("accounts": [{"user", "password", "eap"}]).
struct DeviceAccount {
  std::string user;
  std::string password;
  std::string eap;  // the EAP method's name ("peap-mschap", "leap", ...); empty when not given
};

// The radio world of a device without a description: the default radio and the one documented
// network, "Warehouse".
WorldDesc defaultWorld();

// "a.b.c.d" → network byte order; false when it is not such a text.
bool parseIpv4(const std::string& text, uint32_t& out);
std::string ipv4Text(uint32_t address);
// True for the documentation ranges, the only addresses the emulated network uses.
bool isDocumentationAddress(uint32_t address);

// 2.4 GHz channels are 1..14; the rest are 5 GHz.
inline bool is5GHz(uint32_t channel) { return channel > 14; }

// What device.json says. A member that is missing or of another kind leaves its field unset (or
// its list empty); the reader of the field applies its own default.
struct DeviceDescription {
  std::optional<uint32_t> osMajor, osMinor, osBuild;  // "os": {"major", "minor", "build"}
  std::optional<std::string> languageTag;             // "language": "es-es"
  std::optional<uint32_t> languageId;                 // "language": 3082
  std::optional<int64_t> screenWidth, screenHeight;   // "screen": {"width", "height"}
  std::optional<std::string> programsFolder;          // "folders": {"programs"}
  std::vector<DeviceAccount> accounts;                // entries without a text "user" left out
  // The radio world. Members that are missing, of the wrong kind or out of range keep their
  // defaults (a missing "networks" gives the one documented network, "Warehouse"); a network
  // without a valid SSID or BSSID is left out. Addresses outside the documentation ranges
  // (192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24) are refused and keep their defaults. Every
  // refusal is added to `warnings`.
  WorldDesc world = defaultWorld();
  std::vector<std::string> warnings;
  std::string text;  // the whole description as read
};

// Parses description text: true and `out` filled, or false with `error` saying where the text
// is not JSON ("damaged at byte N: ...") or that it is not a JSON object; `out` is then untouched.
bool parseDeviceDescription(std::string_view text, DeviceDescription& out, std::string& error);

// Reads and parses a description file; false with `error` naming the file and what is wrong: it
// is missing, a folder, unreadable, not JSON (with the byte) or not a JSON object.
bool loadDeviceDescription(const std::filesystem::path& file, DeviceDescription& out,
                           std::string& error);

// The description of this process's device (deviceDir()/device.json), read at each call. One that
// cannot be read gives every field unset: callers then use their defaults.
DeviceDescription deviceDescription();

}  // namespace zep::platform
