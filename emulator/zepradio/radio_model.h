// The emulated radio driver's behaviour: the requests of "SSI1:" (driver requests, NDIS queries
// and the emulator's own), association of the active profile with the networks in range, the
// emulated DHCP address, the moving signal, and the emulated network's datagrams.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "configlib/config_records.h"
#include "emulator/zepradio/device_description.h"
#include "platform/stream_device.h"

namespace zep::emu {

class RadioModel {
 public:
  // `descriptionFile` is read again on a reload request.
  RadioModel(WorldDesc world, std::filesystem::path descriptionFile);

  // Takes the radio state and a pending FCC test from the store, associates, and writes what a
  // starting driver writes: DriverVersion, DriverFullVersion, RadioChipSet, TXPOWER_MAX_VALUE.
  void start();
  // Marks the driver up ("driveON" = 1); called once the device is served.
  void announce();
  // Marks the driver down ("driveON" = 0) and withdraws the adapter.
  void shutdown();

  // One request of "SSI1:" / of the emulated network's socket.
  zep::platform::StreamAnswer handleDriver(DWORD code, std::span<const uint8_t> in,
                                           std::span<uint8_t> out);
  zep::platform::StreamAnswer handleNetwork(DWORD code, std::span<const uint8_t> in,
                                            std::span<uint8_t> out);
  // One request of the NDIS binding device "UIO1:" / of the rebind device "NDS0:".
  zep::platform::StreamAnswer handleNdisUio(DWORD code, std::span<const uint8_t> in,
                                            std::span<uint8_t> out);
  zep::platform::StreamAnswer handleNdis(DWORD code, std::span<const uint8_t> in,
                                         std::span<uint8_t> out);

  // The card state the status would report now.
  uint32_t cardState();

 private:
  using Clock = std::chrono::steady_clock;

  bool fccActive();
  bool visible(const NetworkDesc& n) const;
  bool fits(const ConfigRecord& rec, const NetworkDesc& n) const;
  int32_t rssiOf(const NetworkDesc& n) const;
  void reassociate();
  void publishAdapter();
  void readStore();
  uint32_t cardStateLocked();
  zep::platform::StreamAnswer status(std::span<uint8_t> out);
  zep::platform::StreamAnswer bssidList(std::span<uint8_t> out);

  std::mutex mutex_;
  WorldDesc world_;
  std::filesystem::path descriptionFile_;
  Clock::time_point started_ = Clock::now();

  bool radioOn_ = true;
  uint32_t fccMode_ = 0;
  bool fccTimed_ = false;
  Clock::time_point fccUntil_{};

  int network_ = -1;  // index of the network associated with, -1 none
  Clock::time_point associatedAt_{};
  ConfigRecord profile_{};  // the profile associated with
  int profileIndex_ = 0;
  bool authenticated_ = false;
  std::vector<uint8_t> authenticatedProfile_;  // the profile the supplicant reported for

  std::string publishedAdapter_;
  uint32_t txDatagrams_ = 0;
  uint32_t txBytes_ = 0;
  uint32_t txLastFill_ = 0;
  uint32_t rebinds_ = 0;
};

}  // namespace zep::emu
