// Fault sweeps: each store and settings-file call runs once for every N with the Nth registry
// write, file write, file flush, allocation or driver request failing. A call whose write failed
// must say so, and afterwards the registry, the settings file and the caller's records are
// exactly as before the call or exactly as after a call without faults: nothing half-written,
// nothing lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "configlib/settings_file.h"
#include "platform/device_path.h"
#include "platform/fault_points.h"
#include "platform/registry.h"
#include "platform/stream_device.h"
#include "platform/text.h"
#include "test_support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace faults = zep::platform::faults;
using zep::platform::FaultPoint;
using zep::testing::makeProfile;

constexpr char kFile[] = "\\Temp\\sweep.zep";

// Every key and value of both registry trees: "path" for a key, "path|name" → type and bytes for
// a value.
using RegistrySnapshot = std::map<std::string, std::string>;

void snapshotKey(HKEY key, const std::string& path, RegistrySnapshot& out) {
  out[path] = "";
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    BYTE data[4096];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    out[path + "|" + zep::platform::toUtf8(std::u16string_view(name, nameLength))] =
        std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
  }
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    HKEY sub = nullptr;
    const std::u16string subName(name, nameLength);
    ASSERT_EQ(RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS);
    snapshotKey(sub, path + "\\" + zep::platform::toUtf8(subName), out);
    RegCloseKey(sub);
  }
}

RegistrySnapshot registrySnapshot() {
  RegistrySnapshot out;
  snapshotKey(HKEY_LOCAL_MACHINE, "HKLM", out);
  snapshotKey(HKEY_CURRENT_USER, "HKCU", out);
  return out;
}

// What a call can change: the registry, the settings file (nullopt: absent) and the bytes of the
// caller's records.
struct State {
  RegistrySnapshot registry;
  std::optional<std::string> file;
  std::string records;
  bool operator==(const State&) const = default;
};

// One call to sweep: `run` calls it and appends the bytes of any output records to `records`.
struct Operation {
  const char* name;
  std::function<void()> prepare;  // brings the store and file to the state before the call
  std::function<int(std::string& records)> run;
  std::string untouched = {};  // the records as the caller made them
};

class FaultSweepTest : public ::testing::Test {
 protected:
  FaultSweepTest() {
    std::string error;
    EXPECT_TRUE(driver_.start(
        u"SSI1:",
        [](DWORD, std::span<const uint8_t>, std::span<uint8_t> out) {
          zep::platform::StreamAnswer a;
          a.result = true;
          a.returned = static_cast<DWORD>(out.size());
          return a;
        },
        error))
        << error;
  }
  ~FaultSweepTest() override {
    faults::reset();
    driver_.stop();
    zep::config::resetRadioGeneration();
  }

  fs::path registryFile() const { return device_.dir() / "registry.db"; }
  fs::path hostFile() const { return *zep::platform::resolveDevicePath(std::string_view(kFile)); }

  // Keeps the registry and the settings file as the state every run starts from.
  void saveBase() {
    zep::platform::closeRegistry();
    base_ = device_.dir() / "base.db";
    fs::copy_file(registryFile(), base_, fs::copy_options::overwrite_existing);
    baseFile_ = readFile();
  }
  void restoreBase() {
    zep::platform::closeRegistry();
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(registryFile().string() + suffix);
    fs::copy_file(base_, registryFile(), fs::copy_options::overwrite_existing);
    fs::remove(hostFile());
    for (const auto& e : fs::directory_iterator(hostFile().parent_path()))
      ADD_FAILURE() << "left behind: " << e.path();  // a temporary file of a failed write
    if (baseFile_) std::ofstream(hostFile(), std::ios::binary) << *baseFile_;
    zep::config::resetRadioGeneration();
  }
  std::optional<std::string> readFile() const {
    std::ifstream in(hostFile(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  State state(const std::string& records) { return {registrySnapshot(), readFile(), records}; }

  // Sweeps every fault point over `op`.
  void sweep(const Operation& op) {
    SCOPED_TRACE(op.name);
    op.prepare();
    saveBase();
    restoreBase();
    std::string records;
    const State before = state(op.untouched);
    ASSERT_EQ(op.run(records), ZEPERR_SUCCESS);
    const State after = state(records);
    ASSERT_NE(before, after) << "the call must change something for the sweep to mean anything";

    const struct {
      FaultPoint point;
      const char* name;
      bool mustFail;  // a failure here always makes the call fail
    } points[] = {
        {FaultPoint::RegistryWrite, "registry write", true},
        {FaultPoint::FileWrite, "file write", true},
        {FaultPoint::FileFlush, "file flush", true},
        // Some allocations only save time (an index, shrinking a finished buffer).
        {FaultPoint::Allocation, "allocation", false},
        // A driver that does not answer is allowed for: the store keeps the choice.
        {FaultPoint::DeviceRequest, "driver request", false},
    };
    for (const auto& p : points) {
      for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(std::string(p.name) + " #" + std::to_string(n));
        ASSERT_LT(n, 2000u) << "no end to the sweep";
        restoreBase();
        std::string got;
        faults::failAt(p.point, n);
        const int result = op.run(got);
        const bool fired = faults::fired(p.point);
        faults::reset();
        const State now = state(got);
        if (!fired) {
          EXPECT_EQ(result, ZEPERR_SUCCESS);
          EXPECT_TRUE(now == after);
          break;
        }
        EXPECT_TRUE(!p.mustFail || result != ZEPERR_SUCCESS) << "a failed write was not reported";
        EXPECT_TRUE(result != ZEPERR_SUCCESS || now == after) << "success, but not all of it";
        EXPECT_TRUE(now == before || now == after)
            << "half-written (result " << result << "): "
            << (now.registry != before.registry && now.registry != after.registry ? "registry "
                                                                                  : "")
            << (now.file != before.file && now.file != after.file ? "file " : "")
            << (now.records != before.records && now.records != after.records ? "records" : "");
      }
    }
  }

  zep::testing::TempDevice device_;
  zep::platform::StreamDeviceServer driver_;
  fs::path base_;
  std::optional<std::string> baseFile_;
};

// A store of three profiles with secrets, global and outside-supplicant settings.
void fillStore() {
  ASSERT_EQ(InitConfigStore(), ZEPERR_SUCCESS);
  ConfigRecord recs[3] = {makeProfile("P1", "one"), makeProfile("P2", "two"),
                          makeProfile("P3", "three")};
  for (int i = 0; i < 3; ++i) std::memset(recs[i].Save2, 0x30 + i, 40);
  ASSERT_EQ(SetAllConfigs(3, recs), ZEPERR_SUCCESS);
  ASSERT_EQ(ActivateConfig("P2"), ZEPERR_SUCCESS);
  GlobalSettings gs;
  ASSERT_EQ(GetStoredGlobalSettings(&gs), ZEPERR_SUCCESS);
  gs.RTS = 1000;
  ASSERT_EQ(SetGlobalSettings(&gs), ZEPERR_SUCCESS);
}

TEST_F(FaultSweepTest, ModifyAndUpdateConfig) {
  sweep({"ModifyConfig", fillStore, [](std::string&) {
           ConfigRecord rec = makeProfile("P2 renamed", "changed");
           std::memset(rec.Save1, 0x5A, 128);
           return ModifyConfig("P2", &rec);
         }});
  sweep({"UpdateConfig", fillStore, [](std::string&) {
           return UpdateConfig("P2", [](ConfigRecord& rec) {
             std::memset(rec.Save1, 0x5B, 128);
             return ZEPERR_SUCCESS;
           });
         }});
}

TEST_F(FaultSweepTest, SetAllConfigs) {
  sweep({"SetAllConfigs", fillStore, [](std::string&) {
           ConfigRecord recs[2] = {makeProfile("A", "a"), makeProfile("B", "b")};
           std::memset(recs[1].Save4, 0x11, 128);
           return SetAllConfigs(2, recs);
         }});
}

TEST_F(FaultSweepTest, AddDeleteAndGlobalSettings) {
  sweep({"AddConfig", fillStore, [](std::string&) {
           ConfigRecord rec = makeProfile("P4", "four");
           std::memset(rec.Save3, 0x44, 128);
           return AddConfig(&rec);
         }});
  sweep({"DeleteConfig", fillStore, [](std::string&) { return DeleteConfig("P1"); }});
  sweep({"SetGlobalSettings", fillStore, [](std::string&) {
           GlobalSettings gs;
           GetStoredGlobalSettings(&gs);
           gs.RTS = 2000;
           gs.adminPWD[4] = 'x';
           return SetGlobalSettings(&gs);
         }});
}

TEST_F(FaultSweepTest, OtherSettingsAndActivation) {
  sweep({"SetThirdPartySettings", fillStore, [](std::string&) {
           ThirdPartySettings t;
           GetThirdPartySettings(&t);
           std::memcpy(t.ClientName, "sweeper", 8);
           return SetThirdPartySettings(&t);
         }});
  sweep({"SetDefaultConfig", fillStore, [](std::string&) {
           ConfigRecord rec;
           GetDefaultConfig(&rec);
           rec.PowerSave = rec.PowerSave == 1 ? 2 : 1;
           std::memcpy(rec.SSID, "default", 8);
           return SetDefaultConfig(&rec);
         }});
  sweep({"SetAutoProfileMember", fillStore,
         [](std::string&) { return SetAutoProfileMember("P3", 1); }});
  sweep({"ActivateConfig", fillStore, [](std::string&) { return ActivateConfig("P1"); }});
}

TEST_F(FaultSweepTest, InitConfigStore) {
  sweep({"InitConfigStore",
         [] {
           fillStore();
           // A store that needs the full repair pass.
           ASSERT_EQ(WriteRegDword(kParmsKey, "InstallKey", 1), 0);
           ASSERT_EQ(WriteConfigDword(2, "PowerSave", 77), 0);
           ASSERT_EQ(WriteConfigDword(kKeyThirdParty, "RadioMode", 99), 0);
           ASSERT_EQ(WriteRegDword(kStoreRootKey, "ActiveConfig", 9), 0);
         },
         [](std::string&) { return InitConfigStore(); }});
}

TEST_F(FaultSweepTest, InitConfigStoreOnAFreshDevice) {
  // The registry of a new device: there, but empty.
  sweep({"InitConfigStore fresh", [] { ASSERT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS); },
         [](std::string&) { return InitConfigStore(); }});
}

// A bundle of everything in the store.
struct Bundle {
  ConfigRecord profiles[20];
  ThirdPartySettings thirdParty;
  GlobalSettings global;
  SettingsBundle bundle;
  Bundle() {
    std::memset(profiles, 0xA5, sizeof profiles);
    std::memset(&thirdParty, 0xA5, sizeof thirdParty);
    std::memset(&global, 0xA5, sizeof global);
    bundle = {0xA5A5A5A5u, profiles, &thirdParty, &global};
  }
  // The records' bytes.
  std::string bytes() const {
    std::string out(reinterpret_cast<const char*>(profiles), sizeof profiles);
    out.append(reinterpret_cast<const char*>(&thirdParty), sizeof thirdParty);
    out.append(reinterpret_cast<const char*>(&global), sizeof global);
    out.append(reinterpret_cast<const char*>(&bundle.profileCount), sizeof bundle.profileCount);
    return out;
  }
};

// Everything the store holds, as a bundle (`profiles` of them).
void readStore(Bundle& b, uint32_t profiles = kMaxConfigs) {
  uint32_t count = 0;
  ASSERT_EQ(GetAllConfigs(b.profiles, &count), ZEPERR_SUCCESS);
  b.bundle.profileCount = std::min(count, profiles);
  ASSERT_EQ(GetStoredGlobalSettings(&b.global), ZEPERR_SUCCESS);
  ASSERT_EQ(GetThirdPartySettings(&b.thirdParty), ZEPERR_SUCCESS);
}

TEST_F(FaultSweepTest, ExportSettings) {
  sweep({"ExportSettings",
         [] {
           fillStore();
           Bundle old;
           readStore(old, 1);
           ASSERT_EQ(ExportSettings(kFile, &old.bundle), ZEPERR_SUCCESS);  // the file replaced
         },
         [](std::string&) {
           Bundle b;
           readStore(b);
           return ExportSettings(kFile, &b.bundle);
         }});
}

TEST_F(FaultSweepTest, ImportSettings) {
  sweep({"ImportSettings",
         [] {
           fillStore();
           Bundle b;
           readStore(b);
           ASSERT_EQ(ExportSettings(kFile, &b.bundle), ZEPERR_SUCCESS);
           ASSERT_EQ(WriteRegDword(kStoreRootKey, "ImportActiveConfig", 7), 0);
         },
         [](std::string& records) {
           Bundle b;
           const int result = ImportSettings(kFile, &b.bundle);
           records = b.bytes();
           return result;
         },
         Bundle().bytes()});
}

}  // namespace
