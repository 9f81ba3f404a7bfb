/*
 * Builds the store's key paths and reads and writes typed values on one open registry key.
 * keyPathOf joins kStoreRootKey with a name chosen by key index and widens the result. StoreKey
 * owns one HKEY, and a move hands it over so only one object closes it. Value names pass through
 * WideName's fixed buffer. Texts are stored as 16-bit units with a zero high byte and read back by
 * keeping the low byte. Secret blocks go through ScrambleBlock on write and UnscrambleBlock on
 * read.
 */
#include "configlib/store_values.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "configlib/config_store.h"
#include "configlib/secret_scrambler.h"
#include "platform/byte_order.h"
#include "platform/text.h"

using zep::platform::loadLe16;
using zep::platform::loadLe32;
using zep::platform::storeLe32;

namespace zep::config {

namespace {

// Widens a short 8-bit value name without a heap allocation.
class WideName {
 public:
  explicit WideName(const char* name) {
    size_t i = 0;
    if (name) {
      // Each byte is zero-extended, not decoded. Names are cut at 127 units so the terminator
      // still fits in buf_.
      for (; name[i] && i + 1 < sizeof(buf_) / sizeof(buf_[0]); ++i)
        buf_[i] = static_cast<unsigned char>(name[i]);
    }
    buf_[i] = 0;
  }
  const char16_t* get() const { return buf_; }

 private:
  char16_t buf_[128];
};

// Room for 239 characters plus the 16-bit terminator. A longer stored text does not fit the
// buffer, so RegQueryValueExW fails and readText returns false.
constexpr DWORD kMaxTextBytes = 480;

}  // namespace

std::u16string keyPathOf(int keyIndex) {
  char path[120];
  if (keyIndex == kKeyThirdParty) {
    std::snprintf(path, sizeof path, "%s\\ThirdPartyConfig", kStoreRootKey);
  } else if (keyIndex == kKeyDefaultConfig) {
    std::snprintf(path, sizeof path, "%s\\DefaultConfigSettings", kStoreRootKey);
  } else if (keyIndex == kKeyGlobalConfig) {
    std::snprintf(path, sizeof path, "%s\\GlobalConfig", kStoreRootKey);
  } else {
    // Any other index, for example 3, gives "Config03". %02d only pads, so 123 gives "Config123".
    std::snprintf(path, sizeof path, "%s\\Config%02d", kStoreRootKey, keyIndex);
  }
  return platform::widen8(path);
}

std::u16string wide(const char* text) { return text ? platform::widen8(text) : std::u16string(); }

StoreKey::~StoreKey() {
  if (key_) RegCloseKey(key_);
}

// The source is left empty so its destructor does not close the key now owned here.
StoreKey::StoreKey(StoreKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

StoreKey& StoreKey::operator=(StoreKey&& other) noexcept {
  // Without this check, self-assignment would close the very key it then keeps.
  if (this != &other) {
    if (key_) RegCloseKey(key_);
    key_ = std::exchange(other.key_, nullptr);
  }
  return *this;
}

StoreKey StoreKey::open(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return StoreKey();
  return StoreKey(key);
}

StoreKey StoreKey::openSub(const char* name) const {
  HKEY key = nullptr;
  if (!key_ || RegOpenKeyExW(key_, WideName(name).get(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return StoreKey();
  return StoreKey(key);
}

StoreKey StoreKey::create(const std::u16string& path, bool* created) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, &disposition) != ERROR_SUCCESS)
    return StoreKey();
  // The value is false when an existing key was opened.
  if (created) *created = disposition == REG_CREATED_NEW_KEY;
  return StoreKey(key);
}

bool StoreKey::readDword(const char* name, uint32_t* out) const {
  if (!key_ || !out) return false;
  uint8_t bytes[4];
  DWORD size = sizeof bytes;
  DWORD type = 0;
  // Values of any other length are refused. The registry type is not checked, so a 4-byte
  // REG_BINARY value reads as a number.
  if (RegQueryValueExW(key_, WideName(name).get(), nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
      size != 4)
    return false;
  *out = loadLe32(bytes);
  return true;
}

bool StoreKey::readText(const char* name, char* out, size_t width) const {
  if (!key_ || !out || width == 0) return false;
  uint8_t bytes[kMaxTextBytes];
  DWORD size = sizeof bytes;
  DWORD type = 0;
  if (RegQueryValueExW(key_, WideName(name).get(), nullptr, &type, bytes, &size) != ERROR_SUCCESS)
    return false;
  size_t n = 0;
  // Bytes are read in little-endian pairs. The loop stops at a zero unit, at an odd trailing byte,
  // or after width - 1 characters. For example, width 4 and a stored "abcdef" give "abc".
  for (size_t i = 0; i + 1 < size && n + 1 < width; i += 2) {
    const uint16_t unit = loadLe16(bytes + i);
    if (unit == 0) break;
    out[n++] = static_cast<char>(unit & 0xFF);
  }
  out[n] = '\0';
  return true;
}

bool StoreKey::readBytes(const char* name, uint8_t* out, size_t size) const {
  if (!key_ || !out) return false;
  uint8_t buffer[kSecretBlockSize];
  if (size > sizeof buffer) return false;
  DWORD got = sizeof buffer;
  DWORD type = 0;
  // The stored value must be exactly `size` bytes. Sizes above 128 were already refused.
  if (RegQueryValueExW(key_, WideName(name).get(), nullptr, &type, buffer, &got) != ERROR_SUCCESS ||
      got != size)
    return false;
  std::memcpy(out, buffer, size);
  return true;
}

bool StoreKey::readSecret(const char* name, uint8_t* block, uint32_t scrambleKey) const {
  uint8_t buffer[kSecretBlockSize];
  if (!block || !readBytes(name, buffer, sizeof buffer)) return false;
  UnscrambleBlock(buffer, scrambleKey);
  std::memcpy(block, buffer, sizeof buffer);
  return true;
}

bool StoreKey::writeDword(const char* name, uint32_t value) const {
  if (!key_) return false;
  uint8_t bytes[4];
  storeLe32(bytes, value);
  return RegSetValueExW(key_, WideName(name).get(), 0, REG_DWORD, bytes, 4) == ERROR_SUCCESS;
}

bool StoreKey::writeText(const char* name, const char* text, size_t width) const {
  if (!key_ || !text) return false;
  const size_t length = strnlen(text, width);
  uint8_t bytes[2 * 512 + 2];
  // Because strnlen is bounded by `width`, only widths above 512 can reach this limit.
  if (length > 512) return false;
  for (size_t i = 0; i < length; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i]);
    bytes[2 * i + 1] = 0;
  }
  // The 16-bit terminator is written and counted in the stored size.
  bytes[2 * length] = bytes[2 * length + 1] = 0;
  return RegSetValueExW(key_, WideName(name).get(), 0, REG_SZ, bytes,
                        static_cast<DWORD>(2 * length + 2)) == ERROR_SUCCESS;
}

bool StoreKey::writeSecret(const char* name, const uint8_t* block, uint32_t scrambleKey) const {
  if (!key_ || !block) return false;
  uint8_t buffer[kSecretBlockSize];
  std::memcpy(buffer, block, sizeof buffer);
  // The scramble works on a copy, so the caller's block stays in plain form.
  ScrambleBlock(buffer, scrambleKey);
  return RegSetValueExW(key_, WideName(name).get(), 0, REG_BINARY, buffer, sizeof buffer) ==
         ERROR_SUCCESS;
}

}  // namespace zep::config
