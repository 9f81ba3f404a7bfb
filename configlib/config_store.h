// The configuration store: every profile, the global settings and the outside-supplicant settings
// kept in the device registry under "Comm\ZEPMX20R1\Parms\Configs", with the flat calls that read,
// check, write, activate and delete them. The library keeps no state between calls: each call
// opens and closes the keys it needs. Names are 8-bit strings; records are copied by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "configlib/config_records.h"

// Key indexes of the raw value calls.
inline constexpr int kKeyThirdParty = 0;
inline constexpr int kKeyDefaultConfig = 100;
inline constexpr int kKeyGlobalConfig = -1;

inline constexpr char kParmsKey[] = "Comm\\ZEPMX20R1\\Parms";
inline constexpr char kStoreRootKey[] = "Comm\\ZEPMX20R1\\Parms\\Configs";

// Writes the text of an error code to standard output ("ZEPERR_FAIL\n", ... or "unknown %d\n").
void PrintErrorText(int code);

// The number of the profile called `name`: -1 when NumConfigs is missing or no profile has that
// name, or for "GlobalConfig"; -2 for a null, empty or 33+ character name; 0 for
// "ThirdPartyConfig"; else 1..NumConfigs.
int FindConfigIndex(const char* name);

// Reads the stored profile `name` as stored (no repair). Null out → ZEPERR_INVALID_CONFIG; no
// such profile → ZEPERR_INVALID_NAME. The record is read from one consistent state of the store.
int GetConfig(const char* name, ConfigRecord* out);

// Copies the name of the profile at `position` (1..20) into `name` (empty beyond the count).
// Position out of range or null → ZEPERR_INVALID_PARAMETER.
int GetConfigName(int position, char name[33]);

// NumConfigs; ZEPERR_FAIL (count untouched) when it is missing or `count` is null.
int GetNumConfigs(uint32_t* count);

// Reads profiles 1..NumConfigs into `out` (room for 20). Null → ZEPERR_FAIL; a missing NumConfigs
// gives count 0.
int GetAllConfigs(ConfigRecord* out, uint32_t* count);

// Appends a profile. Fails the check → ZEPERR_INVALID_CONFIG; a name of blanks or one already
// used → ZEPERR_INVALID_NAME; 20 profiles already → ZEPERR_FAIL.
int AddConfig(const ConfigRecord* rec);

// Rewrites profile `oldName` at its position (the name may change), then re-applies it when it
// is the active profile and the radio is not disabled. A credState of 2 in the record is cleared
// (in `rec` and in the store) and suppresses the re-apply. Unknown old name or a new name of
// another profile → ZEPERR_INVALID_NAME; fails the check → ZEPERR_INVALID_CONFIG; the profile
// cannot be written (nothing of it is stored then) or the re-apply cannot store the active
// choice → ZEPERR_FAIL. The re-apply's other results are not returned.
int ModifyConfig(const char* oldName, ConfigRecord* rec);

// Deletes a profile and moves the later ones down. Null or unknown name → ZEPERR_INVALID_NAME;
// NumConfigs missing → ZEPERR_FAIL; the active profile unless auto-profile is on and another
// profile exists → ZEPERR_INVALID_DELETE. The list, the counters and the auto-profile mask change
// in one transaction: a write that fails leaves them as they were and gives ZEPERR_FAIL.
int DeleteConfig(const char* name);

// Replaces the whole list with `count` records (after repairing the stored ones). Count outside
// 1..20 or null → ZEPERR_FAIL; a record failing the check → ZEPERR_INVALID_CONFIG; a repeated name
// → ZEPERR_INVALID_NAME; nothing new is written unless every record passes (the repaired profiles
// are kept). The repair and the new list are stored together: a write that fails leaves the store
// as it was and gives ZEPERR_FAIL. Then re-activates the profile stored at ActiveConfig
// (ZEPERR_FAIL when that choice cannot be stored).
int SetAllConfigs(uint32_t count, const ConfigRecord* recs);

// SetAllConfigs without the re-activation at its end: repairs the stored profiles, checks and
// writes the list in one write transaction (joining the caller's when there is one). Same results.
int StoreAllConfigs(uint32_t count, const ConfigRecord* recs);

// Reads profile `name` as stored, lets `change` edit the copy and stores it as ModifyConfig does,
// the read and the write in one write transaction, so that no change made in between by another
// writer is lost; then re-applies it as ModifyConfig does. `change` returns ZEPERR_SUCCESS to
// store the copy, or any other code, which is returned with nothing stored. Unknown name →
// ZEPERR_INVALID_NAME; else ModifyConfig's results.
int UpdateConfig(const char* name, const std::function<int(ConfigRecord&)>& change);

// The active index and name ("ThirdPartyConfig" for 0 or a missing ActiveConfig). Always
// ZEPERR_SUCCESS; null pointers are skipped.
int GetCurrentConfig(int* index, char name[33]);

// Makes `name` (a profile or "ThirdPartyConfig") active and tells the driver. Unknown →
// ZEPERR_INVALID_NAME; the choice cannot be stored → ZEPERR_FAIL; the driver accepted a change
// between the outside supplicant and the own profiles → PowerCycled 1 and
// ZEPERR_POWERCYCLE_REQUIRED (ZEPERR_FAIL when PowerCycled cannot be stored); else
// ZEPERR_SUCCESS (also when the driver does not answer).
int ActivateConfig(const char* name);

// The defaults for a new profile: radio-dependent RadioMode, then DefaultConfigSettings overlaid.
// Always ZEPERR_SUCCESS (ZEPERR_INVALID_CONFIG for null).
int GetDefaultConfig(ConfigRecord* out);

// Stores the defaults for new profiles; fails the default-profile check → ZEPERR_INVALID_CONFIG.
int SetDefaultConfig(const ConfigRecord* rec);

// The global settings: defaults, overlaid by every stored value; on radio generation 2 and more
// RadioState comes from the driver (no answer → ZEPERR_FAIL with RadioState 0, all else filled).
// Null → ZEPERR_INVALID_CONFIG.
int GetGlobalSettings(GlobalSettings* out);

// The global settings as stored (defaults overlaid by stored values), without asking the driver
// for the radio state. Null → ZEPERR_INVALID_CONFIG.
int GetStoredGlobalSettings(GlobalSettings* out);

// Stores the global settings after the check (ZEPERR_INVALID_CONFIG at the first bad field, or
// an administrator password length above 120; nothing is stored then) and tells the driver. A Frag
// of 0xFABABEAD asks the driver to reload instead (ZEPERR_SUCCESS when it accepted, else
// ZEPERR_FAIL). Null → ZEPERR_INVALID_CONFIG. `in` is not changed.
int SetGlobalSettings(const GlobalSettings* in);

inline constexpr uint32_t kReloadDriverMarker = 0xFABABEADu;

// SetGlobalSettings without the driver: the same check and write, joining the caller's write
// transaction when there is one. No reload request (a Frag of 0xFABABEAD fails the check).
int StoreGlobalSettings(const GlobalSettings* in);

// Tells the driver that the global settings changed (after StoreGlobalSettings); its answer is
// ignored.
void AnnounceGlobalSettings();

// Reads the global settings as GetGlobalSettings does, lets `change` edit them and stores them
// as SetGlobalSettings does, the read and the write in one write transaction, so that no change
// made in between by another writer is lost. `change` returns ZEPERR_SUCCESS to store, or any
// other code, which is returned with nothing stored. A driver that does not report the radio
// state on radio generation 2 and more → ZEPERR_FAIL, nothing stored.
int UpdateGlobalSettings(const std::function<int(GlobalSettings&)>& change);

// The outside-supplicant settings: defaults overlaid by stored values, name cut to 16.
int GetThirdPartySettings(ThirdPartySettings* out);
// Stores them after the check (ZEPERR_INVALID_CONFIG, also for null).
int SetThirdPartySettings(const ThirdPartySettings* in);

// Bit 0 of autoProfile.
int SetAutoProfile(uint32_t on);
int GetAutoProfile(uint32_t* on);
// Bit N of autoProfile for profile N. Null → ZEPERR_INVALID_PARAMETER; not a stored profile →
// ZEPERR_FAIL.
int SetAutoProfileMember(const char* name, uint32_t on);
int GetAutoProfileMember(const char* name, uint32_t* on);

// RadioChipSet of GlobalConfig, 0 when missing.
uint32_t GetRadioChipSet();
// TXPOWER_MAX_VALUE into *second (and 0 into *first). Reserved non-zero or both outputs null →
// ZEPERR_INVALID_PARAMETER; a failed read returns its code (outputs untouched).
int GetTxPowerMax(uint32_t reserved, uint32_t* first, uint32_t* second);
// ignoreNullSsid; null → ZEPERR_INVALID_PARAMETER; missing → 0 and the read's failure code.
int GetIgnoreNullSsid(uint32_t* value);
int SetIgnoreNullSsid(uint32_t value);

// Makes the key of `index` permanent (-1 GlobalConfig, 0 ThirdPartyConfig, n ConfigNN). Index
// below -1, or above NumConfigs → ZEPERR_INVALID_PARAMETER; a failed flush or a missing
// NumConfigs → non-zero.
int FlushConfig(int index);
// Makes the whole store permanent unless DontDoFlush is set (then does nothing).
int FlushAllConfigs();
// DontDoFlush of GlobalConfig, 0 when missing.
uint32_t GetDontDoFlush();

// Raw value access by key index (0 ThirdPartyConfig, 100 DefaultConfigSettings, -1 GlobalConfig,
// other n ConfigNN) or by any HKEY_LOCAL_MACHINE path. Each returns 0 on success and 1 when the
// key cannot be opened (or created, for writers) or the value cannot be read or written; readers
// leave the output untouched on failure. String readers take the capacity of `out` in bytes and
// always terminate within it; a stored text longer than that is cut.
int ReadConfigDword(int keyIndex, const char* valueName, uint32_t* out);
int WriteConfigDword(int keyIndex, const char* valueName, uint32_t value);
int ReadConfigString(int keyIndex, const char* valueName, char* out, size_t outSize);
int WriteConfigString(int keyIndex, const char* valueName, const char* value);
// Secret blocks: a stored value that is not exactly 128 bytes is a failed read.
int ReadConfigSecret(int keyIndex, const char* valueName, uint8_t block[128], uint32_t key);
int WriteConfigSecret(int keyIndex, const char* valueName, const uint8_t block[128], uint32_t key);
int ReadRegDword(const char* path, const char* valueName, uint32_t* out);
int WriteRegDword(const char* path, const char* valueName, uint32_t value);
int ReadRegString(const char* path, const char* valueName, char* out, size_t outSize);
int WriteRegString(const char* path, const char* valueName, const char* value);

// The start-up pass of the client utility: creates a first profile in an empty store, then (when
// InstallKey asks for it) bounds the counters and repairs every profile, the global and the
// outside-supplicant settings. All in one transaction: ZEPERR_FAIL, with the store as it was, when
// any write fails.
int InitConfigStore();

// The default certificate folder (at most 64 characters) into `out` (65 bytes): InstallDir +
// "Certs", else the programs folder + "\Vantor\Certs", else "". Null → ZEPERR_INVALID_PARAMETER.
int GetDefaultCertPath(char out[65]);
