/*
 * Describes, one table entry per field, where each field of the profile, global and
 * outside-supplicant records lives and what it may hold, and reads, writes, checks and describes
 * those fields through a table entry. An entry gives the field's name, byte offset, width, kind,
 * scramble key, the stores that hold it, and its min, max, allowed set, check order and repair
 * value. Callers find an entry by name with findField. They then pass the entry and a record of
 * the matching type to loadNumber, storeNumber or fieldAccepts. Each number is read and written
 * little-endian at the entry's offset.
 */
#include "configlib/record_fields.h"

#include <algorithm>

#include <array>
#include <cstring>

#include "configlib/secret_scrambler.h"
#include "platform/byte_order.h"

using zep::platform::loadLe16;
using zep::platform::loadLe32;
using zep::platform::storeLe16;
using zep::platform::storeLe32;

namespace zep::config {
namespace {

// The default max, so a number field without a range accepts any 32-bit value.
constexpr uint32_t kAnyU32 = 0xFFFFFFFFu;
// The default for each entry built by the helpers below: the field is kept in the registry, the
// settings file and zepcfg.
constexpr uint8_t kEverywhere = kInRegistry | kInSettingsFile | kInZepcfg;

// 2 is left out, so describeRange gives TxDiversity as "0..3 except 2": width 4, 3 allowed values,
// one hole.
constexpr std::array<uint32_t, 3> kTxDiversities{0, 1, 3};
// The range 32..1024 is 993 wide, above the 64 limit for listing holes, so describeRange gives
// "one of 32, 64, 128, 256, 512, 1024".
constexpr std::array<uint32_t, 6> kPingPayloads{32, 64, 128, 256, 512, 1024};
// RadioMode 7 (ad hoc) is no mode for the outside supplicant.
constexpr std::array<uint32_t, 12> kThirdPartyRadioModes{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12};

// A 4-byte number with scramble key 0, held in every store; without arguments it accepts any value
// and has check order 0 and repair value 0.
constexpr RecordField number(const char* name, size_t offset, uint32_t min = 0,
                             uint32_t max = kAnyU32, std::span<const uint32_t> allowed = {},
                             int checkOrder = 0, uint32_t repair = 0) {
  return {name, offset, 4,       FieldKind::Number, 0,     kEverywhere,
          min,  max,    allowed, checkOrder,        repair};
}

// Text takes `width` bytes and has no range, so numbersFit does not check it.
constexpr RecordField text(const char* name, size_t offset, size_t width) {
  return {name, offset, width, FieldKind::Text, 0, kEverywhere, 0, 0, {}, 0, 0};
}

// Secret blocks are kSecretBlockSize bytes; `key` is the scramble key for that block.
constexpr RecordField secretBlock(const char* name, size_t offset, uint32_t key) {
  return {name, offset, kSecretBlockSize, FieldKind::Secret, key, kEverywhere, 0, 0, {}, 0, 0};
}

// Gives both the member's exact spelling as the field name and its offset, so a table name can
// never differ from the member it addresses.
#define ZEP_PROFILE(field) #field, offsetof(ConfigRecord, field)
const RecordField kProfileFields[] = {
    text(ZEP_PROFILE(ConfigName), kConfigNameSize),
    text(ZEP_PROFILE(SSID), kSsidSize),
    text(ZEP_PROFILE(ClientName), kClientNameSize),
    number(ZEP_PROFILE(TxPower), 0, 50, kTxPowerValues),
    number(ZEP_PROFILE(AuthType), 0, 2),
    number(ZEP_PROFILE(PowerSave), 0, 2),
    number(ZEP_PROFILE(BitRate), 0, 108, kLegacyBitRates),
    number(ZEP_PROFILE(RadioMode), 0, 12),
    number(ZEP_PROFILE(EAPType), 0, 8),
    number(ZEP_PROFILE(WEPType), 0, 16),
    secretBlock(ZEP_PROFILE(Save1), kScrambleKeySave1),
    secretBlock(ZEP_PROFILE(Save2), kScrambleKeySave2),
    secretBlock(ZEP_PROFILE(Save3), kScrambleKeySave3),
    secretBlock(ZEP_PROFILE(Save4), kScrambleKeySave4),
};
#undef ZEP_PROFILE

// Ranges: the library's own check where it has one (with its order and repair value), else the
// values the field's meaning allows, else any 32-bit value.
#define ZEP_GLOBAL(field) #field, offsetof(GlobalSettings, field)
// RoamPeriodms is the one Number16 field, so only its two bytes are read or written. For
// autoProfile, (2u << kMaxConfigs) - 1 sets the low kMaxConfigs + 1 bits.
const RecordField kGlobalFields[] = {
    number(ZEP_GLOBAL(Frag), 256, 2346, {}, 1, 2346),
    number(ZEP_GLOBAL(RTS), 0, 2347, {}, 2, 2347),
    number(ZEP_GLOBAL(RxDiversity), 0, 3, {}, 7, 3),
    number(ZEP_GLOBAL(TxDiversity), 0, 3, kTxDiversities, 8, 3),
    number(ZEP_GLOBAL(RoamTrigger), 50, 90, {}, 9, 70),
    number(ZEP_GLOBAL(RoamDelta), 0, 55, {}, 10, 10),
    number(ZEP_GLOBAL(RoamPeriod), 2, 60, {}, 11, 10),
    {ZEP_GLOBAL(RoamPeriodms), 2, FieldKind::Number16, 0, kEverywhere, 10, 60000, {}, 12, 5000},
    number(ZEP_GLOBAL(Preamble), 0, 2, {}, 13, 0),
    number(ZEP_GLOBAL(GShortSlot), 0, 2, {}, 14, 0),
    number(ZEP_GLOBAL(PingPayload), 32, 1024, kPingPayloads, 16, 32),
    number(ZEP_GLOBAL(PingTimeout), 0, 30000, {}, 3, 5000),
    number(ZEP_GLOBAL(PingDelay), 0, 7200000, {}, 4, 1000),
    number(ZEP_GLOBAL(FCCtest), 0, 3),
    number(ZEP_GLOBAL(TestChan)),
    number(ZEP_GLOBAL(TestPwr)),
    number(ZEP_GLOBAL(TestRate)),
    number(ZEP_GLOBAL(RadioState), 0, 1),
    number(ZEP_GLOBAL(AdminOverride)),
    number(ZEP_GLOBAL(LEDused)),
    number(ZEP_GLOBAL(RegDomain), REGDOMAIN_FCC, REGDOMAIN_KCC),
    number(ZEP_GLOBAL(TxMax)),
    number(ZEP_GLOBAL(BTCoexist), 0, 1, {}, 15, 0),
    number(ZEP_GLOBAL(txTestTime)),
    number(ZEP_GLOBAL(displayPWDS)),
    number(ZEP_GLOBAL(WME)),
    number(ZEP_GLOBAL(DFSchannels)),
    number(ZEP_GLOBAL(CCXfeatures)),
    number(ZEP_GLOBAL(trayIcon), 0, 1),
    number(ZEP_GLOBAL(aggScanTimer)),
    number(ZEP_GLOBAL(authTimeout), 3, 60, {}, 5, 8),
    // Bit 0 and one bit for each of the 20 profiles.
    number(ZEP_GLOBAL(autoProfile), 0, (2u << kMaxConfigs) - 1),
    number(ZEP_GLOBAL(OPMK)),
    number(ZEP_GLOBAL(defAdhocChannel)),
    number(ZEP_GLOBAL(silentRunning)),
    number(ZEP_GLOBAL(scanDFSTime), 20, 500, {}, 6, 120),
    number(ZEP_GLOBAL(suppInfo)),
    number(ZEP_GLOBAL(TxMaxA)),
    number(ZEP_GLOBAL(adminFiles)),
    number(ZEP_GLOBAL(interferenceMode), 0, 3, {}, 17, 1),
    number(ZEP_GLOBAL(AuthServerType)),
    number(ZEP_GLOBAL(TTLSInnerMethod)),
    number(ZEP_GLOBAL(keepAlive)),
    text(ZEP_GLOBAL(certPath), sizeof GlobalSettings{}.certPath),
    secretBlock(ZEP_GLOBAL(adminPWD), kScrambleKeyAdminPwd),
    // Channel masks over the 14-entry and 24-entry channel tables.
    number(ZEP_GLOBAL(bLRS), 0, 0xFFFF),
    number(ZEP_GLOBAL(aLRS), 0, (1u << kChannelTable5Size) - 1),
    number(ZEP_GLOBAL(avgWindow)),
    number(ZEP_GLOBAL(probeDelay)),
    // Not in the settings file.
    {ZEP_GLOBAL(polledIRQ),
     4,
     FieldKind::Number,
     0,
     kRegistryReadOnly | kInZepcfg,
     0,
     kAnyU32,
     {},
     0,
     0},
    {ZEP_GLOBAL(uAPSD), 4, FieldKind::Number, 0, kInRegistry | kInZepcfg, 0, kAnyU32, {}, 0, 0},
};
#undef ZEP_GLOBAL

#define ZEP_THIRD_PARTY(field) #field, offsetof(ThirdPartySettings, field)
// RadioMode allows 0..12 without 7, which describeRange shows as "0..12 except 7".
const RecordField kThirdPartyFields[] = {
    number(ZEP_THIRD_PARTY(TxPower), 0, 50, kTxPowerValues),
    number(ZEP_THIRD_PARTY(PowerSave), 0, 2),
    number(ZEP_THIRD_PARTY(BitRate), 0, 108, kLegacyBitRates),
    number(ZEP_THIRD_PARTY(RadioMode), 0, 12, kThirdPartyRadioModes),
    text(ZEP_THIRD_PARTY(ClientName), kClientNameSize),
};
#undef ZEP_THIRD_PARTY

}  // namespace

// Views of the static tables, valid for the whole run of the program.
std::span<const RecordField> profileFields() { return kProfileFields; }
std::span<const RecordField> globalFields() { return kGlobalFields; }
std::span<const RecordField> thirdPartyFields() { return kThirdPartyFields; }

// Exact, case-sensitive comparison, checked in table order; returns the first match, or null when
// no entry has the name.
const RecordField* findField(std::span<const RecordField> fields, std::string_view name) {
  for (const RecordField& field : fields)
    if (name == field.name) return &field;
  return nullptr;
}

// `record` must be a record of the type whose table holds `field`; a 16-bit value is widened to 32
// bits.
uint32_t loadNumber(const RecordField& field, const void* record) {
  const auto* at = static_cast<const uint8_t*>(record) + field.offset;
  return field.kind == FieldKind::Number16 ? loadLe16(at) : loadLe32(at);
}

// A Number16 field keeps only the low 16 bits: 70000 is stored as 4464.
void storeNumber(const RecordField& field, void* record, uint32_t value) {
  auto* at = static_cast<uint8_t*>(record) + field.offset;
  if (field.kind == FieldKind::Number16)
    storeLe16(at, static_cast<uint16_t>(value));
  else
    storeLe32(at, value);
}

// Both checks must pass: TxDiversity 2 lies within 0..3 but is not in {0, 1, 3}, so it is refused.
bool fieldAccepts(const RecordField& field, uint32_t value) {
  if (value < field.min || value > field.max) return false;
  if (field.allowed.empty()) return true;
  for (uint32_t v : field.allowed)
    if (v == value) return true;
  return false;
}

// True when every number field holds an accepted value; fields for which isNumber() is false are
// skipped, and an empty table gives true.
bool numbersFit(std::span<const RecordField> fields, const void* record) {
  return std::all_of(fields.begin(), fields.end(), [record](const RecordField& f) {
    return !f.isNumber() || fieldAccepts(f, loadNumber(f, record));
  });
}

std::string describeRange(const RecordField& field) {
  const std::string span = std::to_string(field.min) + ".." + std::to_string(field.max);
  if (field.allowed.empty()) return span;
  // A value set that is the range with holes reads better as the range and its holes.
  const uint64_t width = uint64_t{field.max} - field.min + 1;
  // Holes are listed only when one or two values are missing and the range is at most 64 wide,
  // which keeps the loop below short.
  if (width > field.allowed.size() && width - field.allowed.size() <= 2 && width <= 64) {
    std::string text = span + " except";
    const char* separator = " ";
    for (uint32_t v = field.min; v <= field.max; ++v) {
      if (fieldAccepts(field, v)) continue;
      text += separator + std::to_string(v);
      separator = ", ";
    }
    return text;
  }
  // Any other set is listed as it stands, in table order.
  std::string text = "one of";
  const char* separator = " ";
  for (uint32_t v : field.allowed) {
    text += separator + std::to_string(v);
    separator = ", ";
  }
  return text;
}

}  // namespace zep::config
