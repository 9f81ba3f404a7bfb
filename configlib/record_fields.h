// The catalogue of record fields: for every field of ConfigRecord, GlobalSettings and
// ThirdPartySettings its name (registry value, settings-file element and zepcfg field name), its
// place in the record, its kind, the values it can hold and which carriers hold it. The store,
// the settings file and zepcfg all walk these lists instead of keeping tables of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "configlib/config_records.h"

namespace zep::config {

enum class FieldKind {
  Number,    // u32
  Number16,  // u16; stored in the registry widened to 32 bits
  Text,      // 8-bit text, NUL-terminated inside `width`
  Secret,    // 128-byte block, scrambled under `scrambleKey` wherever it is stored
};

// Which carriers hold a field (bit set).
enum FieldCarrier : uint8_t {
  kInRegistry = 1,        // read from and written to the record's key
  kRegistryReadOnly = 2,  // read from the key, never written by the library
  kInSettingsFile = 4,    // an element of the record's group in a settings file
  kInZepcfg = 8,          // shown and set by zepcfg under its name
};

struct RecordField {
  const char* name;
  size_t offset;
  size_t width;  // bytes; texts count their NUL
  FieldKind kind;
  uint32_t scrambleKey;  // secrets only
  uint8_t carriers;
  // Numbers: the values the field can hold, min..max, and one of `allowed` when it is not empty.
  uint32_t min;
  uint32_t max;
  std::span<const uint32_t> allowed;
  // Global fields the library checks (1 = tested first), 0 for the others; `repair` is the
  // value the start-up repair puts in place of a bad one.
  int checkOrder;
  uint32_t repair;

  bool carriedBy(FieldCarrier carrier) const { return (carriers & carrier) != 0; }
  bool isNumber() const { return kind == FieldKind::Number || kind == FieldKind::Number16; }
};

// The fields of each record, in the order the settings file writes them; fields that the file
// does not carry follow at the end.
std::span<const RecordField> profileFields();
std::span<const RecordField> globalFields();
std::span<const RecordField> thirdPartyFields();

// The field called `name` (exact case) in `fields`; null when there is none.
const RecordField* findField(std::span<const RecordField> fields, std::string_view name);

// A number field of `record` (a 16-bit field zero-extended).
uint32_t loadNumber(const RecordField& field, const void* record);
// Stores a number into `record` (a 16-bit field keeps the low 16 bits).
void storeNumber(const RecordField& field, void* record, uint32_t value);

// True when a number field can hold `value` (its range and value set).
bool fieldAccepts(const RecordField& field, uint32_t value);

// True when every number field of `fields` in `record` holds a value it can hold; texts and
// secrets are not looked at.
bool numbersFit(std::span<const RecordField> fields, const void* record);

// The values a number field can hold, for messages: "0..3", "one of 0, 1, 5, 10" or, with a
// gap in the range, "0..12 except 7".
std::string describeRange(const RecordField& field);

}  // namespace zep::config
