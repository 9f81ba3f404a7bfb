// Value access of the configuration store: key paths by key index, and typed reads and writes of
// texts, numbers and scrambled secret blocks on one open key. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace zep::config {

// "Comm\ZEPMX20R1\Parms\Configs\..." of a key index: 0 ThirdPartyConfig, 100
// DefaultConfigSettings, -1 GlobalConfig, other n ConfigNN (two digits at least).
std::u16string keyPathOf(int keyIndex);

// An 8-bit path or name widened for the registry.
std::u16string wide(const char* text);

// One open registry key of HKEY_LOCAL_MACHINE; closed when it goes out of scope.
class StoreKey {
 public:
  StoreKey() = default;
  ~StoreKey();
  StoreKey(StoreKey&& other) noexcept;
  StoreKey& operator=(StoreKey&& other) noexcept;
  StoreKey(const StoreKey&) = delete;
  StoreKey& operator=(const StoreKey&) = delete;

  // Opens an existing key; an empty StoreKey when it does not exist.
  static StoreKey open(const std::u16string& path);
  // Opens an existing subkey (8-bit name) of an open key; empty when either is missing.
  StoreKey openSub(const char* name) const;
  // Opens or creates a key; `created` (may be null) tells whether it is new.
  static StoreKey create(const std::u16string& path, bool* created = nullptr);

  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

  // Readers return false, leaving the output as it was, when the value is missing, has another
  // size than the kind needs, or the key is not open.
  bool readDword(const char* name, uint32_t* out) const;
  // Reads at most 480 bytes of text and narrows it into `out` (capacity `width`, always
  // NUL-terminated; a longer text is cut at width - 1).
  bool readText(const char* name, char* out, size_t width) const;
  // Reads exactly 128 bytes and unscrambles them under `scrambleKey`.
  bool readSecret(const char* name, uint8_t* block, uint32_t scrambleKey) const;
  // Raw bytes of a value of exactly `size` bytes.
  bool readBytes(const char* name, uint8_t* out, size_t size) const;

  // Writers return false when the value cannot be written.
  bool writeDword(const char* name, uint32_t value) const;
  // Writes the text up to its NUL (at most `width` bytes), widened, with its NUL.
  bool writeText(const char* name, const char* text, size_t width) const;
  bool writeSecret(const char* name, const uint8_t* block, uint32_t scrambleKey) const;

 private:
  explicit StoreKey(HKEY key) : key_(key) {}
  HKEY key_ = nullptr;
};

}  // namespace zep::config
