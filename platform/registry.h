// The device registry: two trees (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) kept in the device
// folder's registry.db and shared by every process of the device.
//
// Key and value names are case-insensitive and case-preserving; a key path uses single
// backslashes between components ("Comm\ZEPMX20R1\Parms"). Every write is durable when it returns.
// All calls are thread-safe; handles are valid only in the process that opened them.
//
// A device without registry.db gets an empty registry on first use. A registry.db that is damaged
// (not a registry, cut short, overwritten) is never read as empty nor written: every call then
// fails with ERROR_BADDB.
#pragma once

#include <string>

#include "platform/win_types.h"

struct RegKeyHandle;
using HKEY = RegKeyHandle*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Dispositions reported by RegCreateKeyExW.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD KEY_READ = 0x20019;

// Opens an existing key below `key` (a root or an open key). An empty or null subKey opens `key`
// itself again. Returns ERROR_FILE_NOT_FOUND when the key does not exist, ERROR_INVALID_HANDLE
// for a bad `key`, ERROR_INVALID_PARAMETER for a null `result`. `result` is set only on success.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD samDesired, HKEY* result);

// Opens `subKey`, creating it and any missing parent keys. `disposition` (may be null) tells
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. A null or empty subKey is refused with
// ERROR_INVALID_PARAMETER; so is a path with an empty component or a component longer than
// kMaxKeyNameChars.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     DWORD samDesired, void* security, HKEY* result, DWORD* disposition);

// Closes a handle from RegOpenKeyExW / RegCreateKeyExW. Closing a root is a no-op.
LONG RegCloseKey(HKEY key);

// Reads a value (null or empty name: the key's default value). With `data` null, only the type
// and size are reported. When `*cbData` is smaller than the value, returns ERROR_MORE_DATA,
// sets `*cbData` to the size needed and writes nothing into `data`. A missing value gives
// ERROR_FILE_NOT_FOUND; a key deleted after it was opened gives ERROR_KEY_DELETED.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData);

// Creates or replaces a value. REG_DWORD needs exactly 4 bytes; other types take the bytes as
// given (REG_SZ callers pass the UTF-16LE text with its NUL). Null data with a non-zero size, or a
// name longer than kMaxValueNameChars, is ERROR_INVALID_PARAMETER (nothing is stored).
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cbData);

// Deletes one value; ERROR_FILE_NOT_FOUND when it is not there.
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes `subKey` with all its values and subkeys; ERROR_FILE_NOT_FOUND when it is not there.
// A null or empty subKey is refused (a key cannot delete itself).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);

// Enumerates the direct subkeys in name order. `*cchName` is the capacity of `name` in
// characters on entry and the length without NUL on success; too small gives ERROR_MORE_DATA.
// Past the last subkey: ERROR_NO_MORE_ITEMS. keyClass, cchClass and lastWriteTime may be null.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* cchName, DWORD* reserved,
                   LPWSTR keyClass, DWORD* cchClass, void* lastWriteTime);

// Enumerates the values of a key in name order, with the size rules of RegEnumKeyExW for the
// name and of RegQueryValueExW for the data (data may be null). Past the last: ERROR_NO_MORE_ITEMS.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* cchValueName, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* cbData);

// Makes every change so far permanent on storage (a checkpoint of the registry file).
LONG RegFlushKey(HKEY key);

namespace zep::platform {

// The longest key name (one path component) and value name, in characters, that can be stored;
// every stored name fits a buffer of this size plus its NUL.
inline constexpr size_t kMaxKeyNameChars = 255;
inline constexpr size_t kMaxValueNameChars = 16383;

// Opens this process's registry: ERROR_SUCCESS, ERROR_BADDB when registry.db is damaged, or
// ERROR_CANTOPEN / ERROR_PATH_NOT_FOUND when it cannot be opened. Programs ask this at start, so
// they can refuse a damaged registry before they read anything from it.
LONG checkRegistry();

// Gives the device folder `dir` an empty registry when it has no registry.db (an existing one,
// sound or not, is left alone). ERROR_SUCCESS, or ERROR_PATH_NOT_FOUND / ERROR_CANTOPEN.
LONG makeRegistry(const std::string& dir);

// Groups the registry calls that this thread makes while it lives into one transaction, so that
// no other process sees a half-done rewrite (Write) or a mixture of two states (Read: one
// snapshot). Other threads of this process wait until it ends. Nested transactions join the
// outermost one; a nested Write inside a Read cannot write (its writes fail with
// ERROR_ACCESS_DENIED). A Write transaction that is not committed is rolled back on destruction.
class RegistryTransaction {
 public:
  enum class Mode { Read, Write };
  explicit RegistryTransaction(Mode mode);
  ~RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  // Commits the outermost transaction (a nested one only marks itself done). Returns
  // ERROR_SUCCESS, or ERROR_CANTWRITE when the commit failed (everything is rolled back).
  LONG commit();

  // False when the transaction could not begin (registry unavailable); calls then fail too.
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool outer_ = false;
  bool done_ = false;
  Mode mode_;
};

// Closes this process's connection to the registry; the next call opens the current device's
// registry again. Used when the process switches devices (tests, tools with --device).
void closeRegistry();

}  // namespace zep::platform
