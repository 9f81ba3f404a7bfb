// The three fixed-layout records of the Wi-Fi settings (one profile, the global settings, the
// settings used under an outside supplicant), their value sets, and the checks and repairs that
// every writer applies. The packed layouts are shared with every program and with stored data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "configlib/error_codes.h"

#pragma pack(push, 1)

// One named profile; 623 bytes. Texts are 8-bit and NUL-terminated inside their width.
struct ConfigRecord {
  char ConfigName[33];
  char SSID[33];
  char ClientName[17];
  uint32_t TxPower;    // mW: 0 (maximum), 1, 5, 10, 20, 30, 50
  uint32_t AuthType;   // 0 open, 1 shared key, 2 LEAP
  uint32_t EAPType;    // 0..8, see EapType
  uint32_t PowerSave;  // 0 CAM, 1 maximum, 2 fast
  uint32_t WEPType;    // 0..16, see WepType
  uint32_t BitRate;    // 500 kbit/s units, 0 = automatic
  uint32_t RadioMode;  // 0..12, 7 = ad hoc
  uint8_t Save1[128];  // the four blocks form the 512-byte secret area
  uint8_t Save2[128];
  uint8_t Save3[128];
  uint8_t Save4[128];
};

// Radio and utility settings that hold for all profiles; 393 bytes. Field names are the
// GlobalConfig value names.
struct GlobalSettings {
  uint32_t Frag;
  uint32_t RTS;
  uint32_t RxDiversity;
  uint32_t TxDiversity;
  uint32_t RoamTrigger;
  uint32_t RoamDelta;
  uint32_t RoamPeriod;
  uint32_t Preamble;
  uint32_t GShortSlot;
  uint32_t BTCoexist;
  uint32_t PingPayload;
  uint32_t PingTimeout;
  uint32_t PingDelay;
  uint32_t RadioState;
  uint32_t displayPWDS;
  uint32_t AdminOverride;
  uint32_t TxMax;
  uint32_t FCCtest;
  uint32_t TestChan;
  uint32_t TestRate;
  uint32_t TestPwr;
  uint32_t RegDomain;
  uint32_t LEDused;
  uint32_t txTestTime;
  uint32_t WME;
  uint32_t CCXfeatures;
  char certPath[65];
  uint8_t adminPWD[128];  // u32 length, 120 bytes of text, 4 bytes
  uint32_t bLRS;
  uint32_t avgWindow;
  uint32_t probeDelay;
  uint32_t polledIRQ;
  uint32_t keepAlive;
  uint32_t trayIcon;
  uint32_t aggScanTimer;
  uint32_t authTimeout;
  uint32_t autoProfile;  // bit 0: auto-profile on; bit N: profile N takes part
  uint32_t OPMK;
  uint32_t defAdhocChannel;
  uint32_t silentRunning;
  uint32_t scanDFSTime;
  uint32_t suppInfo;
  uint32_t uAPSD;
  uint32_t TxMaxA;
  uint32_t adminFiles;
  uint32_t DFSchannels;
  uint32_t interferenceMode;
  uint32_t AuthServerType;
  uint32_t TTLSInnerMethod;
  uint32_t aLRS;
  uint16_t RoamPeriodms;
  uint8_t reserved[6];
};

// Radio settings used while an outside supplicant is in charge; 33 bytes.
struct ThirdPartySettings {
  char ClientName[17];
  uint32_t PowerSave;
  uint32_t TxPower;
  uint32_t BitRate;
  uint32_t RadioMode;
};

#pragma pack(pop)

static_assert(sizeof(ConfigRecord) == 623);
static_assert(sizeof(GlobalSettings) == 393);
static_assert(sizeof(ThirdPartySettings) == 33);
static_assert(offsetof(ConfigRecord, Save1) == 111);
static_assert(offsetof(GlobalSettings, certPath) == 104);
static_assert(offsetof(GlobalSettings, RoamPeriodms) == 385);

inline constexpr int kMaxConfigs = 20;
inline constexpr size_t kConfigNameSize = 33;
inline constexpr size_t kSsidSize = 33;
inline constexpr size_t kClientNameSize = 17;
inline constexpr size_t kSecretBlockSize = 128;
inline constexpr size_t kSecretAreaSize = 512;
inline constexpr char kThirdPartyConfigName[] = "ThirdPartyConfig";

// EAP types.
enum EapType : uint32_t {
  EAP_NONE = 0,
  EAP_LEAP = 1,
  EAP_FAST = 2,
  EAP_PEAP_MSCHAP = 3,
  EAP_PEAP_GTC = 4,
  EAP_TLS = 5,
  EAP_TTLS = 6,
  EAP_PEAP_TLS = 7,
  EAP_WAPI_CERT = 8,
};

// Encryption types.
enum WepType : uint32_t {
  WEP_NONE = 0,
  WEP_STATIC = 1,
  WEP_8021X = 2,
  WPA_PSK = 3,
  WPA_TKIP = 4,
  WPA2_PSK = 5,
  WPA2_AES = 6,
  WPA_CCKM = 7,
  CKIP_STATIC = 8,
  CKIP_8021X = 9,
  WPA2_CCKM = 10,
  WPA_PSK_AES = 11,
  WPA_AES = 12,
  WPA2_PSK_TKIP = 13,
  WPA2_TKIP = 14,
  WAPI_PSK = 15,
  WAPI_CERT = 16,
};

inline constexpr uint32_t kRadioModeAdHoc = 7;

// Regulatory domains (GlobalSettings.RegDomain and the driver's answer).
enum RegDomainCode : uint32_t {
  REGDOMAIN_FCC = 0,
  REGDOMAIN_ETSI = 1,
  REGDOMAIN_TELEC = 2,
  REGDOMAIN_WORLD = 3,
  REGDOMAIN_KCC = 4
};

// ---- Secret area -----------------------------------------------------------------------------
// Fields inside the 512-byte secret area (Save1..Save4), by offset from the start of Save1.

struct SecretField {
  size_t offset;
  size_t width;
};

namespace secret {
inline constexpr SecretField save1Flag{0, 4};
inline constexpr SecretField userName{4, 65};
inline constexpr SecretField startMenuCerts{74, 1};
inline constexpr SecretField credState{75, 1};
inline constexpr SecretField caCert{76, 48};
inline constexpr SecretField save1Mark{124, 4};
inline constexpr SecretField save2Flag{128, 4};
inline constexpr SecretField password{132, 65};
inline constexpr SecretField pacPassword{166, 32};  // overlaps the tail of password
inline constexpr SecretField userCert{204, 48};
inline constexpr SecretField save2Mark{252, 4};
inline constexpr SecretField save3Flag{256, 4};
inline constexpr SecretField psk{260, 65};
inline constexpr SecretField save3Mark{380, 4};
inline constexpr SecretField save4Flag{384, 4};
inline constexpr SecretField wepKeys{388, 80};  // 4 entries of 20 bytes
inline constexpr SecretField wepTyped{488, 1};
inline constexpr SecretField save4Mark{508, 4};

inline constexpr size_t kWepKeyEntrySize = 20;
inline constexpr uint32_t kMarkNotSet = 0xFFFFFFFFu;
inline constexpr uint32_t kMarkHoldsPsk = 5;
}  // namespace secret

// The 512 bytes of the secret area (Save1..Save4 follow each other without gaps).
uint8_t* SecretArea(ConfigRecord* rec);
const uint8_t* SecretArea(const ConfigRecord* rec);

// Reads / writes a little-endian 32-bit word at `field.offset` of the secret area.
uint32_t GetSecretWord(const ConfigRecord* rec, SecretField field);
void SetSecretWord(ConfigRecord* rec, SecretField field, uint32_t value);

// Pointer to the first byte of a field of the secret area.
uint8_t* SecretBytes(ConfigRecord* rec, SecretField field);
const uint8_t* SecretBytes(const ConfigRecord* rec, SecretField field);

// ---- Value sets ------------------------------------------------------------------------------

// Transmit powers in mW (0 = maximum) and the legacy bit rates in 500 kbit/s units.
inline constexpr std::array<uint32_t, 7> kTxPowerValues{0, 1, 5, 10, 20, 30, 50};
inline constexpr std::array<uint32_t, 13> kLegacyBitRates{0,  2,  4,  11, 12, 18, 22,
                                                          24, 36, 48, 72, 96, 108};

bool IsValidTxPower(uint32_t mw);     // 0, 1, 5, 10, 20, 30, 50
bool IsLegacyBitRate(uint32_t rate);  // checks of profiles, outside-supplicant settings, FCC test
bool IsProfileRepairBitRate(uint32_t rate);  // start-up repair of stored profiles
bool IsThirdPartyRepairBitRate(
    uint32_t rate);  // start-up repair of the outside-supplicant settings

bool IsValidWepType(uint32_t wepType);      // 0..16
bool IsValidEapType(uint32_t eapType);      // 0..8
bool IsNoEapWepType(uint32_t wepType);      // 0, 1, 3, 5, 8, 11, 13, 15
bool IsEapWepType(uint32_t wepType);        // 2, 4, 6, 7, 9, 10, 12, 14, 16
bool IsPskWepType(uint32_t wepType);        // 3, 5, 11, 13
bool IsStaticKeyWepType(uint32_t wepType);  // 1, 8

// Display name of EAP types 0..7 ("None", "LEAP", ...); "" for any other value.
const char* EapTypeName(uint32_t eapType);

// Checks an encryption / EAP type pair: ZEPERR_INVALID_EAP_TYPE for an EAP type outside 0..8,
// ZEPERR_INVALID_WEP_TYPE for an encryption type outside 0..16, ZEPERR_INVALID_PARAMETER for a
// no-EAP type with an EAP type or an EAP-requiring type without one, type 16:
// ZEPERR_INVALID_WEP_TYPE with EAP type 8 and ZEPERR_INVALID_PARAMETER otherwise; else success.
int CheckEncryptionPair(uint32_t wepType, uint32_t eapType);

// ---- Channels --------------------------------------------------------------------------------

enum class ChannelBand { Band24GHz, Band5GHz };

inline constexpr uint32_t kChannelTable24Size = 14;
inline constexpr uint32_t kChannelTable5Size = 24;

// Channel number to centre frequency in MHz (below 14: 2.4 GHz; 14: 2484; above: 5 GHz).
uint32_t ChannelToFrequency(uint32_t channel);

// Frequency in MHz to channel number (2484 → 14; above 2483 → 5 GHz numbering).
uint32_t FrequencyToChannel(uint32_t mhz);

// Builds the channel mask of `band` from `count` channel numbers: bit i is set when a channel's
// frequency equals entry i of the band's table. A channel that matches no entry gives
// ZEPERR_INVALID_PARAMETER and leaves *mask untouched; so do null pointers (channels may be null
// when count is 0).
int ChannelsToMask(ChannelBand band, uint32_t count, const uint32_t* channels, uint32_t* mask);

// Lists, in table order, the channel numbers of the set bits of `mask` (14 or 24 bits examined).
// `channels` must hold 14 (2.4 GHz) or 24 (5 GHz) entries. Null pointers: ZEPERR_INVALID_PARAMETER.
int MaskToChannels(ChannelBand band, uint32_t* count, uint32_t* channels, uint32_t mask);

// ---- Certificate references ------------------------------------------------------------------

enum CertRefKind : int { CERTREF_NONE = 0, CERTREF_FILE = 1, CERTREF_STORE = 2, CERTREF_HASH = 3 };

inline constexpr size_t kCertRefSize = 48;
inline constexpr char kCertRefStore[] = "hash://microsoft";
inline constexpr char kCertRefHashPrefix[] = "hash://";

// Classifies a 48-byte certificate reference field. For CERTREF_HASH the 40 hexadecimal digits
// are converted into `hash` (may be null); when they are not 40 valid digits the field is still
// a hash reference but `hash` is zeroed.
CertRefKind ClassifyCertRef(const char* field, uint8_t hash[20]);

// ---- Checks and repairs ----------------------------------------------------------------------

// The profile consistency check applied before a profile is stored. Null → false.
bool ValidateConfig(const ConfigRecord* rec);

// The same check for the default profile: the name is not checked.
bool ValidateDefaultConfig(const ConfigRecord* rec);

// The starting values of a profile read from storage: all zero, PowerSave 2, RadioMode 10.
void InitRepairBase(ConfigRecord* rec);

// Repairs a profile read from storage on top of InitRepairBase(): every number out of its repair
// range returns to its starting value, then the encryption / EAP pair is reconciled (EAP with a
// no-EAP type → WPA TKIP; no EAP with an EAP-requiring type → none). Texts and secret blocks are
// left as they are.
void RepairConfig(ConfigRecord* rec);

// Defaults of the outside-supplicant settings: empty name, PowerSave 2, others 0, RadioMode 10.
void DefaultThirdPartySettings(ThirdPartySettings* tp);
bool ValidateThirdPartySettings(const ThirdPartySettings* tp);
void RepairThirdPartySettings(ThirdPartySettings* tp);

// The defaults of every global field; certPath is left empty (the store fills the default
// certificate folder), adminPWD holds length 6 and "KOLMAR".
void DefaultGlobalSettings(GlobalSettings* gs);

// Sets the radio fields that programs fall back to when the stored settings cannot be read:
// Frag 2346, RTS 2347, RxDiversity and TxDiversity 3, RoamTrigger 70, RoamDelta 10, RoamPeriod 30,
// PingPayload 32, PingTimeout 5000, PingDelay 1000, RadioState 1, TxMax 100, RegDomain 3. The
// other fields are left as they are; each program adds its own changes on top.
void FallbackGlobalSettings(GlobalSettings* gs);

// The administrator password block of GlobalSettings: a u32 length, 120 bytes of text, 4 bytes.
inline constexpr size_t kAdminPasswordMax = 120;
inline constexpr char kFactoryAdminPassword[] = "KOLMAR";

// The password text of the block: its text up to the first NUL, at most 120 bytes (the length
// word is not consulted). Null → "".
std::string GetAdminPassword(const GlobalSettings* gs);

// Writes the length word and the text (cut at 120 bytes); the rest of the block is cleared.
void SetAdminPassword(GlobalSettings* gs, std::string_view text);

// Tests the ranges of the global settings in their fixed order. Check mode (repair false): true
// when all are in range, false at the first bad one (nothing changed). Repair mode: every bad field
// takes its repair value; returns true when nothing had to be repaired. Null → false.
bool ValidateGlobalSettings(GlobalSettings* gs, bool repair);
