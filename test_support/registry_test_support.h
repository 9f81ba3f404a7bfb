// Shared pieces of the registry tests: a fresh device per test and small value helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/registry.h"

namespace zep::platform::testing {

// A temporary device folder that the process uses while the object lives.
class TempDevice {
 public:
  // mkdtemp replaces the trailing XXXXXX of the template in place, so it is given the string's
  // writable buffer. The resulting unique folder then becomes the platform's device folder for the
  // rest of the process.
  TempDevice() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zep-reg-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    setDeviceDir(dir_);
  }
  // The registry is closed while its folder still exists, and only then is the folder deleted.
  // remove_all takes an error_code so that a failed delete cannot throw out of a destructor.
  ~TempDevice() {
    closeRegistry();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Copying is deleted because two copies would each close the registry and delete the same
  // folder.
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// Each test of a fixture derived from this gets a device folder of its own, made before the test
// body runs and removed after it.
class RegistryTest : public ::testing::Test {
 protected:
  TempDevice device_;
};

// An open key that is closed when the test is done with it.
class Key {
 public:
  Key() = default;
  // Only a handle that was set is closed, so a Key that was never opened is left alone.
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Hands out the handle's address as the out-parameter of the Reg*Ex calls.
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }
  operator HKEY() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Opens the key with full access, creating it if needed. When given, the disposition reports
// whether the key was created or opened.
inline LONG createKey(HKEY root, const char16_t* path, Key& key, DWORD* disposition = nullptr) {
  return RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                         disposition);
}

inline LONG openKey(HKEY root, const char16_t* path, Key& key) {
  return RegOpenKeyExW(root, path, 0, KEY_READ, key.out());
}

inline LONG setDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// The size is in bytes and includes the terminating null. For u"abc" that is (3 + 1) * 2 = 8.
inline LONG setSz(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

// Reads a DWORD value; returns the error code and fills `value` on success.
inline LONG queryDword(HKEY key, const char16_t* name, DWORD& value) {
  // cb goes in as the 4-byte buffer size, and the query writes back the size it actually had.
  DWORD type = 0, cb = 4;
  LONG e = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb);
  // A successful read of a value that is not exactly a 4-byte REG_DWORD, such as a REG_SZ, is
  // reported as ERROR_INVALID_DATA.
  if (e == ERROR_SUCCESS && (type != REG_DWORD || cb != 4)) return ERROR_INVALID_DATA;
  return e;
}

// The raw bytes and type of a value.
struct RawValue {
  LONG error = 0;
  DWORD type = 0;
  std::vector<BYTE> data;
};

inline RawValue queryRaw(HKEY key, const char16_t* name) {
  RawValue v;
  DWORD cb = 0;
  // The first call passes no buffer, only to learn the type and size. The second call then fills a
  // buffer of that size.
  v.error = RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &cb);
  if (v.error) return v;
  v.data.resize(cb);
  v.error = RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &cb);
  return v;
}

inline std::vector<std::u16string> subkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  // Enumeration goes by index until a call fails. ERROR_NO_MORE_ITEMS is the expected end; any
  // other error fails the test without stopping it, and the names found so far are returned.
  for (DWORD i = 0;; ++i) {
    char16_t buf[256];
    // cch goes in as the buffer length in characters and comes back as the name's length without
    // its null.
    DWORD cch = 256;
    LONG e = RegEnumKeyExW(key, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
    if (e != ERROR_SUCCESS) {
      EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.emplace_back(buf, cch);
  }
}

inline std::vector<std::u16string> valueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t buf[256];
    DWORD cch = 256;
    LONG e = RegEnumValueW(key, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
    if (e != ERROR_SUCCESS) {
      EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.emplace_back(buf, cch);
  }
}

}  // namespace zep::platform::testing
