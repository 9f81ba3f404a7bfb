// A fresh temporary device per test, and a fake radio driver that records what it is sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "platform/device.h"
#include "platform/registry.h"

namespace zep::testing {

// A device folder that exists for one test.
class TempDevice {
 public:
  TempDevice() {
    char pattern[] = "/tmp/zep-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp failed");
    dir_ = made;
    std::string error;
    zep::platform::makeDeviceLayout(dir_, error);
    zep::platform::setDeviceDir(dir_);
  }
  ~TempDevice() {
    zep::platform::closeRegistry();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

  // Writes device.json.
  void describe(const std::string& json) const { std::ofstream(dir_ / "device.json") << json; }

 private:
  std::filesystem::path dir_;
};

// One request as the driver saw it.
struct DriverRequest {
  uint32_t code;
  std::vector<uint8_t> body;
  uint32_t word(size_t i) const {
    uint32_t v = 0;
    if (body.size() >= 4 * (i + 1)) std::memcpy(&v, body.data() + 4 * i, 4);
    return v;
  }
};

// A radio driver that accepts every request (unless told otherwise) and answers get requests
// from `answers` (code → bytes written after the body's first word).
class FakeDriver {
 public:
  FakeDriver() {
    zep::config::setDriverTransport([this](uint32_t code, uint8_t* body, uint32_t size) {
      std::lock_guard lock(mutex_);
      requests_.push_back({code, std::vector<uint8_t>(body, body + size)});
      if (!accept_ || refused_.count(code)) return false;
      auto it = answers_.find(code);
      if (it != answers_.end() && size > 4)
        std::memcpy(body + 4, it->second.data(), std::min<size_t>(size - 4, it->second.size()));
      return true;
    });
    zep::config::resetRadioGeneration();
  }
  ~FakeDriver() {
    zep::config::setDriverTransport({});
    zep::config::resetRadioGeneration();
  }
  void acceptAll(bool accept) { accept_ = accept; }
  void refuse(uint32_t code) { refused_[code] = true; }
  void answer(uint32_t code, std::vector<uint8_t> bytes) { answers_[code] = std::move(bytes); }
  void answerWord(uint32_t code, uint32_t value) {
    answer(code, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
  }
  void answerStatus(const StatusRecord& status) {
    const auto* p = reinterpret_cast<const uint8_t*>(&status);
    answer(kIoctlStatus, std::vector<uint8_t>(p, p + sizeof status));
  }
  std::vector<DriverRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<DriverRequest> requests(uint32_t code) {
    std::vector<DriverRequest> out;
    for (auto& r : requests())
      if (r.code == code) out.push_back(r);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

 private:
  std::mutex mutex_;
  bool accept_ = true;
  std::map<uint32_t, bool> refused_;
  std::map<uint32_t, std::vector<uint8_t>> answers_;
  std::vector<DriverRequest> requests_;
};

// Offset of the first byte where two records differ, or -1 when they are equal.
template <typename T>
long firstDifference(const T& a, const T& b) {
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  for (size_t i = 0; i < sizeof(T); ++i)
    if (pa[i] != pb[i]) return static_cast<long>(i);
  return -1;
}

// A valid profile with a given name and SSID, everything else at its default.
inline ConfigRecord makeProfile(const char* name, const char* ssid = "net") {
  ConfigRecord rec{};
  std::strncpy(rec.ConfigName, name, sizeof rec.ConfigName - 1);
  std::strncpy(rec.SSID, ssid, sizeof rec.SSID - 1);
  rec.PowerSave = 2;
  rec.RadioMode = 10;
  return rec;
}

}  // namespace zep::testing
