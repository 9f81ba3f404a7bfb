// Value sets, channel tables, certificate references and the checks and repairs of the three
// configuration records.
#include "configlib/config_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "configlib/record_fields.h"
#include "platform/byte_order.h"

using zep::platform::loadLe32;
using zep::platform::storeLe32;

namespace {

// True when `text` holds a NUL within its first `width` bytes.
bool isTerminated(const void* text, size_t width) { return std::memchr(text, 0, width) != nullptr; }

// Linear scan of a small fixed set; the sets are at most 13 entries long.
template <size_t N>
bool contains(const std::array<uint32_t, N>& set, uint32_t value) {
  for (uint32_t v : set) {
    if (v == value) return true;
  }
  return false;
}

constexpr const std::array<uint32_t, 7>& kTxPowers = kTxPowerValues;
constexpr const std::array<uint32_t, 13>& kLegacyRates = kLegacyBitRates;
constexpr std::array<uint32_t, 9> kHtRates{13, 26, 39, 52, 78, 104, 117, 130, 144};
constexpr std::array<uint32_t, 6> kHt40Rates{14, 28, 42, 56, 86, 114};

// Centre frequencies in MHz; bit i of a channel mask stands for entry i.
constexpr std::array<uint32_t, kChannelTable24Size> kFreqs24{
    2412, 2417, 2422, 2427, 2432, 2437, 2442, 2447, 2452, 2457, 2462, 2467, 2472, 2484};
constexpr std::array<uint32_t, kChannelTable5Size> kFreqs5{
    5180, 5200, 5220, 5240, 5260, 5280, 5300, 5320,                    // 36..64
    5500, 5520, 5540, 5560, 5580, 5600, 5620, 5640, 5660, 5680, 5700,  // 100..140
    5745, 5765, 5785, 5805, 5825};                                     // 149..165

// Any band other than Band24GHz gets the 5 GHz table. The size goes out through `size`, so callers
// never index past 14 or 24 entries.
const uint32_t* bandTable(ChannelBand band, uint32_t* size) {
  if (band == ChannelBand::Band24GHz) {
    *size = kChannelTable24Size;
    return kFreqs24.data();
  }
  *size = kChannelTable5Size;
  return kFreqs5.data();
}

// ChannelToFrequency without 32-bit wrap-around, so that no huge channel number can alias a
// table entry.
uint64_t channelToFrequencyWide(uint32_t channel) {
  // Worked example: channel 6 gives 2407 + 30 = 2437, which is entry 5 of the 2.4 GHz table.
  // Channel 0 gives 2407, which is in neither table.
  if (channel < 14) return 2407 + 5 * uint64_t{channel};
  if (channel == 14) return 2484;
  return 5000 + 5 * uint64_t{channel};
}

// Returns -1 for any non-hex character, including the terminating NUL. A reference with fewer than
// 40 digits therefore stops the hash conversion.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rules shared by the profile check and the default-profile check (all but the name rules).
bool validateProfileBody(const ConfigRecord* rec) {
  // Both texts must end inside their fields; the name rules of ValidateConfig rely on the same
  // kind of check before they use strcmp.
  if (!isTerminated(rec->SSID, kSsidSize) || !isTerminated(rec->ClientName, kClientNameSize)) {
    return false;
  }
  // The numbers' ranges are the field catalogue's.
  if (!zep::config::numbersFit(zep::config::profileFields(), rec) ||
      CheckEncryptionPair(rec->WEPType, rec->EAPType) != ZEPERR_SUCCESS) {
    return false;
  }
  // Ad hoc networks carry no 802.1X and at most static WEP.
  if (rec->RadioMode == kRadioModeAdHoc &&
      (rec->EAPType != EAP_NONE || (rec->WEPType != WEP_NONE && rec->WEPType != WEP_STATIC))) {
    return false;
  }

  // Secret texts are judged only in blocks that are marked as set and in use.
  using namespace secret;
  // A block counts only when its mark word is not kMarkNotSet and its flag word is nonzero. Either
  // condition alone leaves the block's text unchecked.
  auto blockInUse = [rec](SecretField flag, SecretField mark) {
    return GetSecretWord(rec, mark) != kMarkNotSet && GetSecretWord(rec, flag) != 0;
  };
  if (rec->EAPType != EAP_NONE) {
    if (blockInUse(save1Flag, save1Mark) &&
        !isTerminated(SecretBytes(rec, userName), userName.width)) {
      return false;
    }
    if (blockInUse(save2Flag, save2Mark) &&
        !isTerminated(SecretBytes(rec, password), password.width)) {
      return false;
    }
  }
  // The PSK text is checked when the encryption type is WPA_PSK or the Save3 mark says the block
  // holds a PSK, and the block is in use.
  if ((rec->WEPType == WPA_PSK || GetSecretWord(rec, save3Mark) == kMarkHoldsPsk) &&
      blockInUse(save3Flag, save3Mark) && !isTerminated(SecretBytes(rec, psk), psk.width)) {
    return false;
  }
  // Each of the four 20-byte key entries (area offsets 388, 408, 428, 448) starts with a
  // little-endian word.
  if (rec->WEPType == WEP_STATIC && blockInUse(save4Flag, save4Mark)) {
    const uint8_t* keys = SecretBytes(rec, wepKeys);
    int transmitKeys = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint32_t head = loadLe32(keys + k * kWepKeyEntrySize);
      // With bit 0x100 cleared, the word must be 0, 1 or 2. For example, 0x101 passes and 0x103
      // fails.
      if ((head & ~0x100u) > 2) return false;
      if (head & 0x100u) ++transmitKeys;
    }
    // Exactly one entry may carry bit 0x100. Both zero and two such entries reject the profile.
    if (transmitKeys != 1) return false;
  }
  return true;
}

}  // namespace

// ---- Secret area ------------------------------------------------------------------------------

uint8_t* SecretArea(ConfigRecord* rec) { return rec->Save1; }
const uint8_t* SecretArea(const ConfigRecord* rec) { return rec->Save1; }

// Field offsets are counted from Save1 and run through Save2..Save4. This works only because the
// packed record keeps the four blocks next to each other, 512 bytes in all.
uint32_t GetSecretWord(const ConfigRecord* rec, SecretField field) {
  return loadLe32(SecretArea(rec) + field.offset);
}

void SetSecretWord(ConfigRecord* rec, SecretField field, uint32_t value) {
  storeLe32(SecretArea(rec) + field.offset, value);
}

uint8_t* SecretBytes(ConfigRecord* rec, SecretField field) {
  return SecretArea(rec) + field.offset;
}
const uint8_t* SecretBytes(const ConfigRecord* rec, SecretField field) {
  return SecretArea(rec) + field.offset;
}

// ---- Value sets -------------------------------------------------------------------------------

bool IsValidTxPower(uint32_t mw) { return contains(kTxPowers, mw); }
bool IsLegacyBitRate(uint32_t rate) { return contains(kLegacyRates, rate); }
// The sets nest: legacy rates, then legacy plus HT rates for profile repair, then those plus the
// HT40 rates for outside-supplicant repair.
bool IsProfileRepairBitRate(uint32_t rate) {
  return IsLegacyBitRate(rate) || contains(kHtRates, rate);
}
bool IsThirdPartyRepairBitRate(uint32_t rate) {
  return IsProfileRepairBitRate(rate) || contains(kHt40Rates, rate);
}

bool IsValidWepType(uint32_t wepType) { return wepType <= 16; }
bool IsValidEapType(uint32_t eapType) { return eapType <= 8; }

// Together with IsEapWepType, this splits 0..16 into two disjoint groups. Values above 16 fall in
// neither group.
bool IsNoEapWepType(uint32_t wepType) {
  switch (wepType) {
    case WEP_NONE:
    case WEP_STATIC:
    case WPA_PSK:
    case WPA2_PSK:
    case CKIP_STATIC:
    case WPA_PSK_AES:
    case WPA2_PSK_TKIP:
    case WAPI_PSK:
      return true;
    default:
      return false;
  }
}

bool IsEapWepType(uint32_t wepType) { return IsValidWepType(wepType) && !IsNoEapWepType(wepType); }

bool IsPskWepType(uint32_t wepType) {
  return wepType == WPA_PSK || wepType == WPA2_PSK || wepType == WPA_PSK_AES ||
         wepType == WPA2_PSK_TKIP;
}

bool IsStaticKeyWepType(uint32_t wepType) {
  return wepType == WEP_STATIC || wepType == CKIP_STATIC;
}

const char* EapTypeName(uint32_t eapType) {
  static constexpr const char* kNames[] = {"None",     "LEAP",    "EAP-FAST", "PEAP-MSCHAP",
                                           "PEAP-GTC", "EAP-TLS", "EAP-TTLS", "PEAP-TLS"};
  // Only 0..7 are in the table. EAP_WAPI_CERT (8) is a valid type but has no name here.
  return eapType < 8 ? kNames[eapType] : "";
}

int CheckEncryptionPair(uint32_t wepType, uint32_t eapType) {
  // The EAP type is tested first, so a pair with both types out of range reports
  // ZEPERR_INVALID_EAP_TYPE. Example: (WPA2_AES, EAP_PEAP_MSCHAP) reaches the last line and
  // succeeds.
  if (!IsValidEapType(eapType)) return ZEPERR_INVALID_EAP_TYPE;
  if (!IsValidWepType(wepType)) return ZEPERR_INVALID_WEP_TYPE;
  if (IsNoEapWepType(wepType))
    return eapType == EAP_NONE ? ZEPERR_SUCCESS : ZEPERR_INVALID_PARAMETER;
  // WAPI certificate is never accepted.
  if (wepType == WAPI_CERT) {
    return eapType == EAP_WAPI_CERT ? ZEPERR_INVALID_WEP_TYPE : ZEPERR_INVALID_PARAMETER;
  }
  return eapType == EAP_NONE ? ZEPERR_INVALID_PARAMETER : ZEPERR_SUCCESS;
}

// ---- Channels ---------------------------------------------------------------------------------

uint32_t ChannelToFrequency(uint32_t channel) {
  return static_cast<uint32_t>(channelToFrequencyWide(channel));
}

uint32_t FrequencyToChannel(uint32_t mhz) {
  if (mhz == 2484) return 14;
  // Frequencies below either band have no channel: 0 rather than a wrapped-around number.
  if (mhz > 2483) return mhz >= 5000 ? mhz / 5 - 1000 : 0;
  // Worked example: 2437 gives (2437 - 2407) / 5 = 6, and 5180 on the line above gives 1036 - 1000
  // = 36. 3000 lies between the bands and gives 0.
  return mhz >= 2407 ? (mhz - 2407) / 5 : 0;
}

int ChannelsToMask(ChannelBand band, uint32_t count, const uint32_t* channels, uint32_t* mask) {
  // With count 0 and valid pointers, the loop is skipped and *mask becomes 0.
  if (mask == nullptr || (count > 0 && channels == nullptr)) return ZEPERR_INVALID_PARAMETER;
  uint32_t size = 0;
  const uint32_t* table = bandTable(band, &size);
  uint32_t result = 0;
  for (uint32_t n = 0; n < count; ++n) {
    uint64_t freq = channelToFrequencyWide(channels[n]);
    uint32_t i = 0;
    while (i < size && table[i] != freq) ++i;
    if (i == size) return ZEPERR_INVALID_PARAMETER;
    // The bits are ORed, so a repeated channel sets the same bit again and is accepted.
    result |= 1u << i;
  }
  *mask = result;
  return ZEPERR_SUCCESS;
}

int MaskToChannels(ChannelBand band, uint32_t* count, uint32_t* channels, uint32_t mask) {
  if (count == nullptr || channels == nullptr) return ZEPERR_INVALID_PARAMETER;
  uint32_t size = 0;
  const uint32_t* table = bandTable(band, &size);
  uint32_t n = 0;
  for (uint32_t i = 0; i < size; ++i) {
    // Bits at or above the table size are ignored. `n` grows by at most one per table entry, so at
    // most 14 or 24 slots are written.
    if (mask & (1u << i)) channels[n++] = FrequencyToChannel(table[i]);
  }
  *count = n;
  return ZEPERR_SUCCESS;
}

// ---- Certificate references -------------------------------------------------------------------

CertRefKind ClassifyCertRef(const char* field, uint8_t hash[20]) {
  // `hash` is zeroed before any return, so each non-hash result and each bad digit leave it all
  // zero.
  if (hash != nullptr) std::memset(hash, 0, 20);
  if (field == nullptr || field[0] == '\0') return CERTREF_NONE;
  // "hash://mic" is enough to mean the platform store.
  if (std::memcmp(field, kCertRefStore, 10) == 0) return CERTREF_STORE;
  // This is the prefix length without its NUL: 7.
  const size_t prefixLen = sizeof(kCertRefHashPrefix) - 1;
  if (std::memcmp(field, kCertRefHashPrefix, prefixLen) != 0) return CERTREF_FILE;
  if (hash != nullptr) {
    // The digits are decoded into a local buffer and copied out only when all 40 are valid. That
    // keeps `hash` zeroed on a bad digit. With `hash` null the digits are not examined at all.
    uint8_t bytes[20];
    const char* digits = field + prefixLen;  // 7 + 40 digits stay inside the 48 bytes
    for (size_t i = 0; i < 20; ++i) {
      int hi = hexValue(digits[2 * i]);
      if (hi < 0) return CERTREF_HASH;
      int lo = hexValue(digits[2 * i + 1]);
      if (lo < 0) return CERTREF_HASH;
      bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    std::memcpy(hash, bytes, 20);
  }
  return CERTREF_HASH;
}

// ---- Checks and repairs -----------------------------------------------------------------------

bool ValidateConfig(const ConfigRecord* rec) {
  if (rec == nullptr) return false;
  // The name must end inside its field, must not be empty, and must not be the name reserved for
  // the outside-supplicant settings.
  if (!isTerminated(rec->ConfigName, kConfigNameSize) || rec->ConfigName[0] == '\0' ||
      std::strcmp(rec->ConfigName, kThirdPartyConfigName) == 0) {
    return false;
  }
  return validateProfileBody(rec);
}

bool ValidateDefaultConfig(const ConfigRecord* rec) {
  return rec != nullptr && validateProfileBody(rec);
}

void InitRepairBase(ConfigRecord* rec) {
  // This clears the whole record, including the 512-byte secret area, before the two nonzero
  // starting values are set.
  std::memset(rec, 0, sizeof *rec);
  rec->PowerSave = 2;
  rec->RadioMode = 10;
}

void RepairConfig(ConfigRecord* rec) {
  // Each field is judged only by its upper bound. For example, a TxPower of 7 passes here, though
  // IsValidTxPower would refuse it.
  if (rec->TxPower > 50) rec->TxPower = 0;
  if (rec->AuthType > 2) rec->AuthType = 0;
  if (rec->EAPType > 8) rec->EAPType = 0;
  if (rec->PowerSave > 2) rec->PowerSave = 2;
  if (rec->WEPType > 16) rec->WEPType = 0;
  if (!IsProfileRepairBitRate(rec->BitRate)) rec->BitRate = 0;
  if (rec->RadioMode > 12) rec->RadioMode = 10;

  // This runs after the range fixes, so it sees EAP and encryption types already in range.
  // Example: EAP 3 with WPA_PSK becomes WPA_TKIP; EAP 0 with WPA2_AES becomes WEP_NONE;
  // EAP_WAPI_CERT with WAPI_CERT is left as is.
  if (rec->EAPType != EAP_NONE && IsNoEapWepType(rec->WEPType)) {
    rec->WEPType = WPA_TKIP;
  } else if (rec->EAPType == EAP_NONE && IsEapWepType(rec->WEPType)) {
    rec->WEPType = WEP_NONE;
  }
}

void DefaultThirdPartySettings(ThirdPartySettings* tp) {
  std::memset(tp, 0, sizeof *tp);
  tp->PowerSave = 2;
  tp->RadioMode = 10;
}

bool ValidateThirdPartySettings(const ThirdPartySettings* tp) {
  if (tp == nullptr) return false;
  // The catalogue's ranges; an outside supplicant never runs an ad hoc network.
  return isTerminated(tp->ClientName, kClientNameSize) &&
         zep::config::numbersFit(zep::config::thirdPartyFields(), tp);
}

void RepairThirdPartySettings(ThirdPartySettings* tp) {
  // Forcing the last byte to NUL cuts the name to at most 16 characters.
  if (!isTerminated(tp->ClientName, kClientNameSize)) tp->ClientName[kClientNameSize - 1] = '\0';
  // Unlike the profile repair, the transmit power must be one of the seven listed values.
  if (!IsValidTxPower(tp->TxPower)) tp->TxPower = 0;
  if (tp->PowerSave > 2) tp->PowerSave = 2;
  if (!IsThirdPartyRepairBitRate(tp->BitRate)) tp->BitRate = 0;
  if (tp->RadioMode > 12) tp->RadioMode = 10;
}

void DefaultGlobalSettings(GlobalSettings* gs) {
  std::memset(gs, 0, sizeof *gs);
  // The fall-back radio fields, with the defaults that differ from them.
  FallbackGlobalSettings(gs);
  // These assignments must follow FallbackGlobalSettings: RoamPeriod, for one, is set to 30 there
  // and overridden to 10 here.
  gs->RoamPeriod = 10;
  gs->displayPWDS = 2;
  gs->TestChan = 1;
  gs->TestRate = 2;
  gs->txTestTime = 60000;
  gs->WME = 1;
  gs->CCXfeatures = 2;
  SetAdminPassword(gs, kFactoryAdminPassword);
  gs->bLRS = 0xFFFF;
  gs->avgWindow = 8;
  gs->probeDelay = 10;
  gs->keepAlive = 9;
  gs->trayIcon = 1;
  gs->aggScanTimer = 1;
  gs->authTimeout = 8;
  gs->defAdhocChannel = 1;
  gs->scanDFSTime = 120;
  gs->TxMaxA = 100;
  gs->interferenceMode = 1;
  gs->aLRS = 0xFFFFFF;
  gs->RoamPeriodms = 5000;
}

bool ValidateGlobalSettings(GlobalSettings* gs, bool repair) {
  if (gs == nullptr) return false;
  bool allGood = true;
  // The checked fields carry their place in the order of the tests.
  for (int order = 1;; ++order) {
    const zep::config::RecordField* checked = nullptr;
    for (const auto& field : zep::config::globalFields())
      if (field.checkOrder == order) checked = &field;
    if (!checked) break;
    if (fieldAccepts(*checked, loadNumber(*checked, gs))) continue;
    // In check mode the first bad field ends the pass before any store, so `gs` is left unchanged.
    if (!repair) return false;
    storeNumber(*checked, gs, checked->repair);
    allGood = false;
  }
  return allGood;
}

void FallbackGlobalSettings(GlobalSettings* gs) {
  if (!gs) return;
  gs->Frag = 2346;
  gs->RTS = 2347;
  gs->RxDiversity = 3;
  gs->TxDiversity = 3;
  gs->RoamTrigger = 70;
  gs->RoamDelta = 10;
  gs->RoamPeriod = 30;  // not the default of 10
  gs->PingPayload = 32;
  gs->PingTimeout = 5000;
  gs->PingDelay = 1000;
  gs->RadioState = 1;
  gs->TxMax = 100;
  gs->RegDomain = REGDOMAIN_WORLD;
}

std::string GetAdminPassword(const GlobalSettings* gs) {
  if (!gs) return {};
  // The text starts after the 4-byte length word. strnlen bounds the copy to 120 bytes even when
  // no NUL follows.
  const auto* text = reinterpret_cast<const char*>(gs->adminPWD + 4);
  return std::string(text, strnlen(text, kAdminPasswordMax));
}

void SetAdminPassword(GlobalSettings* gs, std::string_view text) {
  if (!gs) return;
  // A longer text is cut to 120 bytes; a 130-byte text stores length 120.
  const size_t length = std::min(text.size(), kAdminPasswordMax);
  // The whole block is cleared first, so the bytes after the text and the trailing 4 bytes are
  // zero.
  std::memset(gs->adminPWD, 0, sizeof gs->adminPWD);
  storeLe32(gs->adminPWD, static_cast<uint32_t>(length));
  std::memcpy(gs->adminPWD + 4, text.data(), length);
}
