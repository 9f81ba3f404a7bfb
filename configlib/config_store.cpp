#include "configlib/config_store.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "configlib/driver_channel.h"
#include "configlib/record_fields.h"
#include "configlib/secret_scrambler.h"
#include "configlib/store_values.h"
#include "platform/byte_order.h"
#include "platform/kernel_objects.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/text.h"

using zep::config::FieldKind;
using zep::config::keyPathOf;
using zep::config::RecordField;
using zep::config::StoreKey;
using zep::config::wide;
using zep::platform::loadLe32;
using zep::platform::RegistryTransaction;
using zep::platform::storeLe32;

namespace {

using Tx = RegistryTransaction;

const char kGlobalConfigName[] = "GlobalConfig";

// ---- Keys of the store ------------------------------------------------------------------------

const std::u16string& rootPath() {
  static const std::u16string path = wide(kStoreRootKey);
  return path;
}

const std::u16string& parmsPath() {
  static const std::u16string path = wide(kParmsKey);
  return path;
}

bool readRootDword(const char* name, uint32_t* out) {
  return StoreKey::open(rootPath()).readDword(name, out);
}

bool writeRootDword(const char* name, uint32_t value) {
  return StoreKey::create(rootPath()).writeDword(name, value);
}

uint32_t readActiveConfig() {
  uint32_t active = 0;
  readRootDword("ActiveConfig", &active);
  return active;
}

// ---- Profiles ---------------------------------------------------------------------------------

// Overlays every value of `fields` stored in `key` on `record`; missing values leave their
// fields as they are.
void readValues(const StoreKey& key, std::span<const RecordField> fields, void* record) {
  auto* bytes = static_cast<uint8_t*>(record);
  for (const RecordField& field : fields) {
    if (!field.carriedBy(zep::config::kInRegistry) &&
        !field.carriedBy(zep::config::kRegistryReadOnly))
      continue;
    switch (field.kind) {
      case FieldKind::Number:
      case FieldKind::Number16: {
        uint32_t value;
        if (key.readDword(field.name, &value)) storeNumber(field, record, value);
        break;
      }
      case FieldKind::Text:
        key.readText(field.name, reinterpret_cast<char*>(bytes + field.offset), field.width);
        break;
      case FieldKind::Secret:
        key.readSecret(field.name, bytes + field.offset, field.scrambleKey);
        break;
    }
  }
}

// Writes every value of `fields` that the library owns (secret blocks only `withSecrets`). Stops
// at the first value that cannot be written and returns false: the caller's transaction must then
// not commit, or the record would read back with that field's default.
bool writeValues(const StoreKey& key, std::span<const RecordField> fields, const void* record,
                 bool withSecrets = true) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (const RecordField& field : fields) {
    if (!field.carriedBy(zep::config::kInRegistry)) continue;
    bool ok = true;
    switch (field.kind) {
      case FieldKind::Number:
      case FieldKind::Number16:
        ok = key.writeDword(field.name, loadNumber(field, record));
        break;
      case FieldKind::Text:
        ok = key.writeText(field.name, reinterpret_cast<const char*>(bytes + field.offset),
                           field.width);
        break;
      case FieldKind::Secret:
        if (withSecrets) ok = key.writeSecret(field.name, bytes + field.offset, field.scrambleKey);
        break;
    }
    if (!ok) return false;
  }
  return true;
}

// Overlays every value stored in `key` on `rec`; missing values leave their fields as they are.
void readProfileValues(const StoreKey& key, ConfigRecord* rec) {
  readValues(key, zep::config::profileFields(), rec);
}

// Reads profile `index` as stored, on a zeroed record.
void readProfile(int index, ConfigRecord* rec) {
  std::memset(rec, 0, sizeof *rec);
  Tx tx(Tx::Mode::Read);
  readProfileValues(StoreKey::open(keyPathOf(index)), rec);
}

// Reads profile `index` with the start-up repair.
void readProfileRepaired(int index, ConfigRecord* rec) {
  InitRepairBase(rec);
  readProfileValues(StoreKey::open(keyPathOf(index)), rec);
  RepairConfig(rec);
}

// Deletes the key of `keyIndex` with its values; true also when it was not there.
bool deleteKey(int keyIndex) {
  const LONG e = RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPathOf(keyIndex).c_str());
  return e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND;
}

// Rewrites the key of `keyIndex` whole: deleted, created again, all fourteen values written, in
// one transaction. False, with nothing changed (an enclosing transaction cannot commit either),
// when any step fails.
bool writeProfile(int keyIndex, const ConfigRecord* rec) {
  Tx tx(Tx::Mode::Write);
  if (!deleteKey(keyIndex)) return false;
  StoreKey key = StoreKey::create(keyPathOf(keyIndex));
  if (!key || !writeValues(key, zep::config::profileFields(), rec)) return false;
  return tx.commit() == ERROR_SUCCESS;
}

// The stored name of profile `index` ("" when it has none).
void readProfileName(int index, char name[33]) {
  name[0] = '\0';
  StoreKey::open(keyPathOf(index)).readText("ConfigName", name, kConfigNameSize);
}

// The same below an open store root, which saves resolving the whole path for each profile.
void readProfileName(const StoreKey& root, int index, char name[33]) {
  char sub[16];
  std::snprintf(sub, sizeof sub, "Config%02d", index);
  name[0] = '\0';
  root.openSub(sub).readText("ConfigName", name, kConfigNameSize);
}

bool isBlankName(const char* name) {
  for (size_t i = 0; i < kConfigNameSize && name[i]; ++i)
    if (name[i] != ' ' && name[i] != '\t') return false;
  return true;
}

// Names a stored profile can carry and still be found by name: not blank, and not the name
// that FindConfigIndex reserves for the global settings key.
bool isUsableProfileName(const char* name) {
  return !isBlankName(name) && std::strcmp(name, kGlobalConfigName) != 0;
}

// ---- Global settings --------------------------------------------------------------------------

// The stored global settings over their defaults, without asking the driver. `defaultCertPath`
// (may be null: then it is worked out) stands when no folder is stored.
void readGlobalStored(GlobalSettings* gs, const char* defaultCertPath = nullptr) {
  // The defaults leave certPath empty, so a folder stored empty reads as none stored.
  DefaultGlobalSettings(gs);
  {
    Tx tx(Tx::Mode::Read);
    readValues(StoreKey::open(keyPathOf(kKeyGlobalConfig)), zep::config::globalFields(), gs);
  }
  // The default folder is only worked out when nothing is stored: finding it may wait for the
  // shell.
  if (gs->certPath[0] == '\0') {
    if (defaultCertPath)
      std::memcpy(gs->certPath, defaultCertPath, sizeof gs->certPath);
    else
      GetDefaultCertPath(gs->certPath);
  }
}

// Writes every global value the library owns, all or none; values of other writers in the key
// survive.
bool writeGlobal(const GlobalSettings* gs) {
  Tx tx(Tx::Mode::Write);
  StoreKey key = StoreKey::create(keyPathOf(kKeyGlobalConfig));
  if (!key || !writeValues(key, zep::config::globalFields(), gs)) return false;
  return tx.commit() == ERROR_SUCCESS;
}

// Tells the driver that a profile (index) or the global settings (-1) changed.
bool notifyDriverActivate(int32_t index) {
  uint8_t buffer[12] = {};
  storeLe32(buffer + 8, static_cast<uint32_t>(index));
  return DriverIoctlSet(kIoctlActivate, buffer, sizeof buffer) != 0;
}

// ---- Outside-supplicant settings --------------------------------------------------------------

void readThirdPartyStored(ThirdPartySettings* tp) {
  DefaultThirdPartySettings(tp);
  Tx tx(Tx::Mode::Read);
  readValues(StoreKey::open(keyPathOf(kKeyThirdParty)), zep::config::thirdPartyFields(), tp);
}

bool writeThirdParty(const ThirdPartySettings* tp) {
  Tx tx(Tx::Mode::Write);
  StoreKey key = StoreKey::create(keyPathOf(kKeyThirdParty));
  if (!key || !writeValues(key, zep::config::thirdPartyFields(), tp)) return false;
  return tx.commit() == ERROR_SUCCESS;
}

// Repairs every stored profile in place (start-up pass and whole-list write); false when one
// cannot be written back.
bool repairStoredProfiles(uint32_t count) {
  for (uint32_t i = 1; i <= count && i <= kMaxConfigs; ++i) {
    ConfigRecord rec;
    readProfileRepaired(static_cast<int>(i), &rec);
    if (!writeProfile(static_cast<int>(i), &rec)) return false;
  }
  return true;
}

// Waits up to `timeoutMs` for the shell to report itself ready; a device without the event (no
// shell) is not waited for.
void waitForShellApi(uint32_t timeoutMs) {
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, 0, u"SYSTEM/ShellAPIReady");
  if (!ready) return;
  WaitForSingleObject(ready, timeoutMs);
  CloseHandle(ready);
}

}  // namespace

// ---- Error texts ----------------------------------------------------------------------------

void PrintErrorText(int code) {
  if (const char* name = ErrorCodeName(code))
    std::printf("%s\n", name);
  else
    std::printf("unknown %d\n", code);
}

// ---- Profile calls ----------------------------------------------------------------------------

int FindConfigIndex(const char* name) {
  Tx tx(Tx::Mode::Read);
  const StoreKey root = StoreKey::open(rootPath());
  uint32_t count = 0;
  if (!root.readDword("NumConfigs", &count)) return -1;
  if (!name || name[0] == '\0' || strnlen(name, kConfigNameSize) >= kConfigNameSize) return -2;
  if (std::strcmp(name, kThirdPartyConfigName) == 0) return 0;
  if (std::strcmp(name, kGlobalConfigName) == 0) return -1;
  for (uint32_t i = 1; i <= count && i <= kMaxConfigs; ++i) {
    char stored[kConfigNameSize] = {};
    readProfileName(root, static_cast<int>(i), stored);
    if (std::strcmp(stored, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

int GetConfig(const char* name, ConfigRecord* out) {
  if (!out) return ZEPERR_INVALID_CONFIG;
  Tx tx(Tx::Mode::Read);
  const int index = FindConfigIndex(name);
  if (index <= 0) return ZEPERR_INVALID_NAME;
  readProfile(index, out);
  return ZEPERR_SUCCESS;
}

int GetConfigName(int position, char name[33]) {
  if (!name || position < 1 || position > kMaxConfigs) return ZEPERR_INVALID_PARAMETER;
  Tx tx(Tx::Mode::Read);
  uint32_t count = 0;
  readRootDword("NumConfigs", &count);
  name[0] = '\0';
  if (static_cast<uint32_t>(position) <= count) readProfileName(position, name);
  return ZEPERR_SUCCESS;
}

int GetNumConfigs(uint32_t* count) {
  if (!count) return ZEPERR_FAIL;
  return readRootDword("NumConfigs", count) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

int GetAllConfigs(ConfigRecord* out, uint32_t* count) {
  if (!out || !count) return ZEPERR_FAIL;
  Tx tx(Tx::Mode::Read);
  uint32_t stored = 0;
  readRootDword("NumConfigs", &stored);
  // The caller's array holds 20 records whatever the stored count claims.
  if (stored > kMaxConfigs) stored = kMaxConfigs;
  for (uint32_t i = 0; i < stored; ++i) readProfile(static_cast<int>(i + 1), &out[i]);
  *count = stored;
  return ZEPERR_SUCCESS;
}

int AddConfig(const ConfigRecord* rec) {
  if (!rec || !ValidateConfig(rec)) return ZEPERR_INVALID_CONFIG;
  if (!isUsableProfileName(rec->ConfigName)) return ZEPERR_INVALID_NAME;
  Tx tx(Tx::Mode::Write);
  if (FindConfigIndex(rec->ConfigName) > 0) return ZEPERR_INVALID_NAME;
  uint32_t count = 0;
  readRootDword("NumConfigs", &count);
  if (count + 1 > kMaxConfigs) return ZEPERR_FAIL;
  if (!writeProfile(static_cast<int>(count + 1), rec)) return ZEPERR_FAIL;
  if (!writeRootDword("NumConfigs", count + 1)) return ZEPERR_FAIL;
  return tx.commit() == ERROR_SUCCESS ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

namespace {

// The stored part of ModifyConfig, in the caller's write transaction. `reapply` tells whether the
// profile is to be re-applied afterwards.
int storeModified(int index, ConfigRecord* rec, bool* reapply) {
  const int owner = FindConfigIndex(rec->ConfigName);
  if (owner > 0 && owner != index) return ZEPERR_INVALID_NAME;
  if (!ValidateConfig(rec)) return ZEPERR_INVALID_CONFIG;
  if (!isUsableProfileName(rec->ConfigName)) return ZEPERR_INVALID_NAME;
  // credState 2: store what the credential prompter wrote without re-applying it.
  uint8_t* credState = SecretBytes(rec, secret::credState);
  *reapply = *credState != 2;
  if (!*reapply) *credState = 0;
  return writeProfile(index, rec) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

// Re-applies a changed profile when it is the active one and the radio is not disabled. Its
// answer is not the caller's business, except ZEPERR_FAIL: the active choice could not be stored.
int reapplyModified(int index, const char* name) {
  StatusRecord status;
  GetCurrentStatus(&status);
  if (status.cardState != CARD_RADIO_DISABLED &&
      readActiveConfig() == static_cast<uint32_t>(index) && ActivateConfig(name) == ZEPERR_FAIL)
    return ZEPERR_FAIL;
  return ZEPERR_SUCCESS;
}

}  // namespace

int ModifyConfig(const char* oldName, ConfigRecord* rec) {
  if (!rec) return ZEPERR_INVALID_CONFIG;
  int index;
  bool reapply = false;
  {
    Tx tx(Tx::Mode::Write);
    index = FindConfigIndex(oldName);
    if (index <= 0) return ZEPERR_INVALID_NAME;
    const int rc = storeModified(index, rec, &reapply);
    if (rc != ZEPERR_SUCCESS) return rc;
    if (tx.commit() != ERROR_SUCCESS) return ZEPERR_FAIL;
  }
  return reapply ? reapplyModified(index, rec->ConfigName) : ZEPERR_SUCCESS;
}

int UpdateConfig(const char* name, const std::function<int(ConfigRecord&)>& change) {
  ConfigRecord rec;
  int index;
  bool reapply = false;
  {
    Tx tx(Tx::Mode::Write);
    index = FindConfigIndex(name);
    if (index <= 0) return ZEPERR_INVALID_NAME;
    readProfile(index, &rec);
    int rc = change(rec);
    if (rc == ZEPERR_SUCCESS) rc = storeModified(index, &rec, &reapply);
    if (rc != ZEPERR_SUCCESS) return rc;
    if (tx.commit() != ERROR_SUCCESS) return ZEPERR_FAIL;
  }
  return reapply ? reapplyModified(index, rec.ConfigName) : ZEPERR_SUCCESS;
}

int DeleteConfig(const char* name) {
  if (!name) return ZEPERR_INVALID_NAME;
  int index;
  uint32_t count = 0;
  bool globalChanged = false;
  // Asked before the transaction: both may wait, for the shell or for the driver. The driver is
  // only asked when some profile is an auto-profile member.
  GlobalSettings before;
  readGlobalStored(&before);
  const bool movesAutoProfileBits =
      (before.autoProfile >> 1) != 0 && zep::config::radioGeneration() > 1;
  {
    Tx tx(Tx::Mode::Write);
    index = FindConfigIndex(name);
    if (index <= 0) return ZEPERR_INVALID_NAME;
    if (!readRootDword("NumConfigs", &count)) return ZEPERR_FAIL;
    if (count > kMaxConfigs) count = kMaxConfigs;
    const uint32_t active = readActiveConfig();
    uint32_t autoProfile = 0;
    ReadConfigDword(kKeyGlobalConfig, "autoProfile", &autoProfile);
    if (active == static_cast<uint32_t>(index) && !((autoProfile & 1) && count > 1))
      return ZEPERR_INVALID_DELETE;

    // Every step is checked: the transaction must not commit a list missing a piece.
    if (!deleteKey(index)) return ZEPERR_FAIL;
    if (count > 1) {
      for (uint32_t i = static_cast<uint32_t>(index); i < count; ++i) {
        ConfigRecord rec;
        readProfile(static_cast<int>(i + 1), &rec);
        if (!writeProfile(static_cast<int>(i), &rec)) return ZEPERR_FAIL;
      }
      if (!deleteKey(static_cast<int>(count))) return ZEPERR_FAIL;
    }
    const uint32_t remaining = count - 1;
    if (!writeRootDword("NumConfigs", remaining)) return ZEPERR_FAIL;
    uint32_t newActive = active;
    if (static_cast<uint32_t>(index) < active) newActive = active - 1;
    // The active profile was the last one: the next in the list takes its place.
    if (newActive > remaining) newActive = remaining > 0 ? 1 : 0;
    if (newActive != active && !writeRootDword("ActiveConfig", newActive)) return ZEPERR_FAIL;

    // Remove the deleted profile's auto-profile bit; the bits above it move down by one.
    if (movesAutoProfileBits) {
      GlobalSettings gs;
      readGlobalStored(&gs, before.certPath);
      const uint32_t bit = 1u << index;
      if (gs.autoProfile & bit) {
        const uint32_t below = gs.autoProfile & (bit - 1);
        const uint32_t above = index >= 31 ? 0 : (gs.autoProfile >> (index + 1)) << index;
        gs.autoProfile = below | above;
        const int stored = StoreGlobalSettings(&gs);
        if (stored == ZEPERR_FAIL) return ZEPERR_FAIL;
        globalChanged = stored == ZEPERR_SUCCESS;
      }
    }
    if (tx.commit() != ERROR_SUCCESS) return ZEPERR_FAIL;
  }
  if (globalChanged) AnnounceGlobalSettings();
  return ZEPERR_SUCCESS;
}

namespace {

// StoreAllConfigs; `activeName` gets the name now stored at ActiveConfig.
int storeAllConfigs(uint32_t count, const ConfigRecord* recs, char activeName[33]) {
  Tx tx(Tx::Mode::Write);
  uint32_t stored = 0;
  if (readRootDword("NumConfigs", &stored) && !repairStoredProfiles(stored)) return ZEPERR_FAIL;
  // The repair pass stays even when the new list is refused.
  const auto refuse = [&tx](int code) { return tx.commit() == ERROR_SUCCESS ? code : ZEPERR_FAIL; };
  if (!recs || count < 1 || count > kMaxConfigs) return refuse(ZEPERR_FAIL);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ValidateConfig(&recs[i])) return refuse(ZEPERR_INVALID_CONFIG);
    if (!isUsableProfileName(recs[i].ConfigName)) return refuse(ZEPERR_INVALID_NAME);
    for (uint32_t k = 0; k < i; ++k)
      if (std::strcmp(recs[k].ConfigName, recs[i].ConfigName) == 0)
        return refuse(ZEPERR_INVALID_NAME);
  }
  for (uint32_t i = 0; i < count; ++i)
    if (!writeProfile(static_cast<int>(i + 1), &recs[i])) return ZEPERR_FAIL;
  if (!writeRootDword("NumConfigs", count)) return ZEPERR_FAIL;
  uint32_t active = readActiveConfig();
  // An active number beyond the new list would name a profile that no longer exists.
  if (active > count) {
    active = 1;
    if (!writeRootDword("ActiveConfig", active)) return ZEPERR_FAIL;
  }
  if (active == 0)
    std::strcpy(activeName, kThirdPartyConfigName);
  else
    readProfileName(static_cast<int>(active), activeName);
  return tx.commit() == ERROR_SUCCESS ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

}  // namespace

int StoreAllConfigs(uint32_t count, const ConfigRecord* recs) {
  char activeName[kConfigNameSize];
  return storeAllConfigs(count, recs, activeName);
}

int SetAllConfigs(uint32_t count, const ConfigRecord* recs) {
  char activeName[kConfigNameSize];
  const int rc = storeAllConfigs(count, recs, activeName);
  if (rc != ZEPERR_SUCCESS) return rc;
  // The re-apply's answer is not returned, except that the choice could not be stored.
  return ActivateConfig(activeName) == ZEPERR_FAIL ? ZEPERR_FAIL : ZEPERR_SUCCESS;
}

int GetCurrentConfig(int* index, char name[33]) {
  Tx tx(Tx::Mode::Read);
  uint32_t active = 0;
  const bool stored = readRootDword("ActiveConfig", &active);
  char found[kConfigNameSize] = {};
  if (!stored || active == 0) {
    active = 0;
    std::strcpy(found, kThirdPartyConfigName);
  } else {
    readProfileName(static_cast<int>(active), found);
  }
  if (index) *index = static_cast<int>(active);
  if (name) std::memcpy(name, found, kConfigNameSize);
  return ZEPERR_SUCCESS;
}

int ActivateConfig(const char* name) {
  int index;
  uint32_t old = 0;
  {
    Tx tx(Tx::Mode::Write);
    index = FindConfigIndex(name);
    if (index < 0) return ZEPERR_INVALID_NAME;
    old = readActiveConfig();
    StoreKey root = StoreKey::open(rootPath());
    if (!root.writeDword("ActiveConfig", static_cast<uint32_t>(index))) return ZEPERR_FAIL;
    if (tx.commit() != ERROR_SUCCESS) return ZEPERR_FAIL;
  }
  if (!notifyDriverActivate(index)) return ZEPERR_SUCCESS;
  const bool crosses = (old == 0) != (index == 0);
  if (crosses) {
    if (!writeRootDword("PowerCycled", 1)) return ZEPERR_FAIL;
    return ZEPERR_POWERCYCLE_REQUIRED;
  }
  return ZEPERR_SUCCESS;
}

int GetDefaultConfig(ConfigRecord* out) {
  if (!out) return ZEPERR_INVALID_CONFIG;
  // The repair base (zeros, PowerSave 2), with a RadioMode that follows the radio.
  InitRepairBase(out);
  switch (GetRadioChipSet()) {
    case 3:
      out->RadioMode = 5;
      break;
    case 4:
      out->RadioMode = 12;
      break;
    case 2:
    case 5:
    case 6:
      out->RadioMode = 10;
      break;
    default:
      out->RadioMode = 5;
      break;
  }
  StatusRecord status;
  GetCurrentStatus(&status);
  switch (status.radioType) {
    case 0:
    case 256:
      out->RadioMode = 1;
      break;
    case 2:
    case 258:
      out->RadioMode = 12;
      break;
    case 3:
      out->RadioMode = 10;
      break;
    default:
      break;
  }
  if (zep::config::radioGeneration() > 1) out->RadioMode = 10;
  Tx tx(Tx::Mode::Read);
  readProfileValues(StoreKey::open(keyPathOf(kKeyDefaultConfig)), out);
  return ZEPERR_SUCCESS;
}

int SetDefaultConfig(const ConfigRecord* rec) {
  if (!rec || !ValidateDefaultConfig(rec)) return ZEPERR_INVALID_CONFIG;
  return writeProfile(kKeyDefaultConfig, rec) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

// ---- Settings calls ---------------------------------------------------------------------------

int GetGlobalSettings(GlobalSettings* out) {
  if (!out) return ZEPERR_INVALID_CONFIG;
  readGlobalStored(out);
  if (zep::config::radioGeneration() >= 2) {
    uint8_t buffer[12] = {};
    if (!DriverIoctlGet(kIoctlRadioState, buffer, sizeof buffer)) {
      out->RadioState = 0;
      return ZEPERR_FAIL;
    }
    out->RadioState = loadLe32(buffer + 8);
  }
  return ZEPERR_SUCCESS;
}

int GetStoredGlobalSettings(GlobalSettings* out) {
  if (!out) return ZEPERR_INVALID_CONFIG;
  readGlobalStored(out);
  return ZEPERR_SUCCESS;
}

int StoreGlobalSettings(const GlobalSettings* in) {
  if (!in) return ZEPERR_INVALID_CONFIG;
  GlobalSettings gs;
  std::memcpy(&gs, in, sizeof gs);
  const uint32_t pwdLength = loadLe32(gs.adminPWD);
  // The text holds 120 bytes: a longer length cannot be right.
  if (pwdLength > kAdminPasswordMax) return ZEPERR_INVALID_CONFIG;
  if (pwdLength != 0) std::memset(gs.adminPWD + 4 + pwdLength, 0, kAdminPasswordMax - pwdLength);
  if (!ValidateGlobalSettings(&gs, false)) return ZEPERR_INVALID_CONFIG;
  return writeGlobal(&gs) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

void AnnounceGlobalSettings() { notifyDriverActivate(-1); }

int SetGlobalSettings(const GlobalSettings* in) {
  if (!in) return ZEPERR_INVALID_CONFIG;
  if (in->Frag == kReloadDriverMarker) {
    uint8_t buffer[12] = {};
    return DriverIoctlSet(kIoctlReload, buffer, sizeof buffer) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
  }
  const int rc = StoreGlobalSettings(in);
  if (rc == ZEPERR_SUCCESS) AnnounceGlobalSettings();
  return rc;
}

int UpdateGlobalSettings(const std::function<int(GlobalSettings&)>& change) {
  // The driver and the default certificate folder are asked before the transaction: a write
  // transaction holds other writers off, so it waits for nobody.
  GlobalSettings before;
  if (GetGlobalSettings(&before) != ZEPERR_SUCCESS) return ZEPERR_FAIL;
  const bool radioStateFromDriver = zep::config::radioGeneration() >= 2;
  {
    Tx tx(Tx::Mode::Write);
    GlobalSettings gs;
    readGlobalStored(&gs, before.certPath);
    if (radioStateFromDriver) gs.RadioState = before.RadioState;
    int rc = change(gs);
    if (rc == ZEPERR_SUCCESS) rc = StoreGlobalSettings(&gs);
    if (rc != ZEPERR_SUCCESS) return rc;
    if (tx.commit() != ERROR_SUCCESS) return ZEPERR_FAIL;
  }
  AnnounceGlobalSettings();
  return ZEPERR_SUCCESS;
}

int GetThirdPartySettings(ThirdPartySettings* out) {
  if (!out) return ZEPERR_INVALID_CONFIG;
  readThirdPartyStored(out);
  out->ClientName[16] = '\0';
  return ZEPERR_SUCCESS;
}

int SetThirdPartySettings(const ThirdPartySettings* in) {
  if (!in || !ValidateThirdPartySettings(in)) return ZEPERR_INVALID_CONFIG;
  return writeThirdParty(in) ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

int SetAutoProfile(uint32_t on) {
  return UpdateGlobalSettings([on](GlobalSettings& gs) {
    gs.autoProfile = on ? (gs.autoProfile | 1u) : (gs.autoProfile & ~1u);
    return ZEPERR_SUCCESS;
  });
}

int GetAutoProfile(uint32_t* on) {
  if (!on) return ZEPERR_INVALID_PARAMETER;
  GlobalSettings gs;
  GetGlobalSettings(&gs);  // a driver without an answer only spoils RadioState
  *on = gs.autoProfile & 1u;
  return ZEPERR_SUCCESS;
}

int SetAutoProfileMember(const char* name, uint32_t on) {
  if (!name) return ZEPERR_INVALID_PARAMETER;
  if (FindConfigIndex(name) <= 0) return ZEPERR_FAIL;
  return UpdateGlobalSettings([name, on](GlobalSettings& gs) {
    // Looked up again inside the transaction: a parallel delete may have moved the profile.
    const int index = FindConfigIndex(name);
    if (index <= 0) return static_cast<int>(ZEPERR_FAIL);
    const uint32_t bit = 1u << index;
    gs.autoProfile = on ? (gs.autoProfile | bit) : (gs.autoProfile & ~bit);
    return static_cast<int>(ZEPERR_SUCCESS);
  });
}

int GetAutoProfileMember(const char* name, uint32_t* on) {
  if (!name || !on) return ZEPERR_INVALID_PARAMETER;
  const int index = FindConfigIndex(name);
  if (index <= 0) return ZEPERR_FAIL;
  GlobalSettings gs;
  GetGlobalSettings(&gs);
  *on = (gs.autoProfile >> index) & 1u;
  return ZEPERR_SUCCESS;
}

uint32_t GetRadioChipSet() {
  uint32_t value = 0;
  ReadConfigDword(kKeyGlobalConfig, "RadioChipSet", &value);
  return value;
}

int GetTxPowerMax(uint32_t reserved, uint32_t* first, uint32_t* second) {
  if (reserved != 0 || (!first && !second)) return ZEPERR_INVALID_PARAMETER;
  uint32_t value = 0;
  const int result = ReadConfigDword(kKeyGlobalConfig, "TXPOWER_MAX_VALUE", &value);
  if (result != 0) return result;
  if (second) *second = value;
  if (first) *first = 0;
  return ZEPERR_SUCCESS;
}

int GetIgnoreNullSsid(uint32_t* value) {
  if (!value) return ZEPERR_INVALID_PARAMETER;
  const int result = ReadConfigDword(kKeyGlobalConfig, "ignoreNullSsid", value);
  if (result != 0) *value = 0;
  return result;
}

int SetIgnoreNullSsid(uint32_t value) {
  return WriteConfigDword(kKeyGlobalConfig, "ignoreNullSsid", value);
}

int FlushConfig(int index) {
  if (index < -1) return ZEPERR_INVALID_PARAMETER;
  uint32_t count = 0;
  if (!readRootDword("NumConfigs", &count)) return ZEPERR_FAIL;
  if (index != 0 && index != -1 && static_cast<uint32_t>(index) > count)
    return ZEPERR_INVALID_PARAMETER;
  StoreKey key = StoreKey::open(keyPathOf(index));
  if (!key || RegFlushKey(key.get()) != ERROR_SUCCESS) return ZEPERR_FAIL;
  return ZEPERR_SUCCESS;
}

int FlushAllConfigs() {
  if (GetDontDoFlush() != 0) return ZEPERR_SUCCESS;
  StoreKey root = StoreKey::open(rootPath());
  if (!root || RegFlushKey(root.get()) != ERROR_SUCCESS) return ZEPERR_FAIL;
  return ZEPERR_SUCCESS;
}

uint32_t GetDontDoFlush() {
  uint32_t value = 0;
  ReadConfigDword(kKeyGlobalConfig, "DontDoFlush", &value);
  return value;
}

// ---- Raw value access -------------------------------------------------------------------------

int ReadConfigDword(int keyIndex, const char* valueName, uint32_t* out) {
  return StoreKey::open(keyPathOf(keyIndex)).readDword(valueName, out) ? 0 : 1;
}

int WriteConfigDword(int keyIndex, const char* valueName, uint32_t value) {
  return StoreKey::create(keyPathOf(keyIndex)).writeDword(valueName, value) ? 0 : 1;
}

int ReadConfigString(int keyIndex, const char* valueName, char* out, size_t outSize) {
  return StoreKey::open(keyPathOf(keyIndex)).readText(valueName, out, outSize) ? 0 : 1;
}

int WriteConfigString(int keyIndex, const char* valueName, const char* value) {
  if (!value) return 1;
  return StoreKey::create(keyPathOf(keyIndex)).writeText(valueName, value, std::strlen(value)) ? 0
                                                                                               : 1;
}

int ReadConfigSecret(int keyIndex, const char* valueName, uint8_t block[128], uint32_t key) {
  return StoreKey::open(keyPathOf(keyIndex)).readSecret(valueName, block, key) ? 0 : 1;
}

int WriteConfigSecret(int keyIndex, const char* valueName, const uint8_t block[128], uint32_t key) {
  return StoreKey::create(keyPathOf(keyIndex)).writeSecret(valueName, block, key) ? 0 : 1;
}

int ReadRegDword(const char* path, const char* valueName, uint32_t* out) {
  if (!path) return 1;
  return StoreKey::open(wide(path)).readDword(valueName, out) ? 0 : 1;
}

int WriteRegDword(const char* path, const char* valueName, uint32_t value) {
  if (!path) return 1;
  return StoreKey::create(wide(path)).writeDword(valueName, value) ? 0 : 1;
}

int ReadRegString(const char* path, const char* valueName, char* out, size_t outSize) {
  if (!path) return 1;
  return StoreKey::open(wide(path)).readText(valueName, out, outSize) ? 0 : 1;
}

int WriteRegString(const char* path, const char* valueName, const char* value) {
  if (!path || !value) return 1;
  return StoreKey::create(wide(path)).writeText(valueName, value, std::strlen(value)) ? 0 : 1;
}

// ---- Start-up pass ----------------------------------------------------------------------------

int InitConfigStore() {
  // Worked out before the transaction: finding the default folder may wait for the shell.
  char defaultCertPath[sizeof GlobalSettings{}.certPath];
  GetDefaultCertPath(defaultCertPath);

  // One transaction: a start-up pass that fails half-way leaves the store as it found it.
  Tx tx(Tx::Mode::Write);
  StoreKey root = StoreKey::create(rootPath());
  if (!root) return ZEPERR_FAIL;

  uint32_t active = 0, count = 0;
  bool isNew = false;
  if (!root.readDword("ActiveConfig", &active) || !root.readDword("NumConfigs", &count)) {
    // The first profile: the repair base named "Default", without secret blocks.
    ConfigRecord first;
    InitRepairBase(&first);
    std::strcpy(first.ConfigName, "Default");
    StoreKey key = StoreKey::create(keyPathOf(1));
    if (!key || !writeValues(key, zep::config::profileFields(), &first, false) ||
        !root.writeDword("ActiveConfig", 1) || !root.writeDword("NumConfigs", 1))
      return ZEPERR_FAIL;
    active = count = 1;
    isNew = true;
  }

  StoreKey parms = StoreKey::create(parmsPath());
  if (!parms) return ZEPERR_FAIL;
  uint32_t installKey = 2;
  parms.readDword("InstallKey", &installKey);
  if (installKey != 0) {
    if (!parms.writeDword("InstallKey", 0)) return ZEPERR_FAIL;
  } else if (!isNew && count == 0) {
    return tx.commit() == ERROR_SUCCESS ? ZEPERR_SUCCESS : ZEPERR_FAIL;
  }

  if (count > kMaxConfigs) {
    count = kMaxConfigs;
    if (!root.writeDword("NumConfigs", count)) return ZEPERR_FAIL;
  }
  if (active > count && !root.writeDword("ActiveConfig", count > 0 ? 1 : 0)) return ZEPERR_FAIL;

  if (!repairStoredProfiles(count)) return ZEPERR_FAIL;

  GlobalSettings gs;
  readGlobalStored(&gs, defaultCertPath);
  ValidateGlobalSettings(&gs, true);
  if (!writeGlobal(&gs)) return ZEPERR_FAIL;

  ThirdPartySettings tp;
  readThirdPartyStored(&tp);
  RepairThirdPartySettings(&tp);
  if (!writeThirdParty(&tp)) return ZEPERR_FAIL;

  if (!parms.writeDword("InstallKey", 0)) return ZEPERR_FAIL;
  return tx.commit() == ERROR_SUCCESS ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

int GetDefaultCertPath(char out[65]) {
  if (!out) return ZEPERR_INVALID_PARAMETER;
  constexpr size_t kWidth = 65;
  char folder[kWidth] = {};
  const char* suffix = nullptr;
  if (StoreKey::open(parmsPath()).readText("InstallDir", folder, kWidth)) {
    suffix = "Certs";
  } else {
    uint32_t waitMs = INFINITE;
    ReadConfigDword(kKeyGlobalConfig, "APIWaitTime", &waitMs);
    waitForShellApi(waitMs);
    char16_t programs[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAMS, 0)) {
      const std::string narrow = zep::platform::narrow8(programs);
      std::strncpy(folder, narrow.c_str(), kWidth - 1);
      suffix = "\\Vantor\\Certs";
    }
  }
  if (suffix) std::strncat(folder, suffix, kWidth - 1 - std::strlen(folder));
  std::memcpy(out, folder, kWidth);
  return ZEPERR_SUCCESS;
}
