// zepradio: the emulated radio driver of one device. Serves "SSI1:" and the emulated network
// (adapter table, datagrams) for the device in ZEP_DEVICE or --device DIR, from its device.json,
// until SIGTERM or SIGINT, then removes its sockets and marks the driver down.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "configlib/driver_channel.h"
#include "emulator/zepradio/device_description.h"
#include "emulator/zepradio/radio_model.h"
#include "platform/device.h"
#include "platform/network.h"
#include "platform/stream_device.h"

ZEP_FILE_VERSION(3, 5, 9, 1, "Emulated radio driver");

int main(int argc, char** argv) {
  std::string error;
  if (!zep::platform::takeDeviceOption(argc, argv, error)) {
    std::fprintf(stderr, "zepradio: %s\n", error.c_str());
    return 2;
  }
  if (argc > 1) {
    std::fprintf(stderr, "usage: zepradio [--device DIR]\n");
    return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  if (!zep::platform::enterDevice(error)) {
    std::fprintf(stderr, "zepradio: %s\n", error.c_str());
    return 1;
  }
  // The stop signals are taken by sigwait below, never by another thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // The store calls used here must never ask the driver: it is this process.
  zep::config::setDriverTransport([](uint32_t, uint8_t*, uint32_t) { return false; });

  const auto device = zep::platform::deviceDir();
  std::vector<std::string> warnings;
  zep::emu::WorldDesc world = zep::emu::loadWorld(device / "device.json", warnings);
  for (const auto& w : warnings) std::printf("[zepradio] device.json: %s\n", w.c_str());
  zep::emu::RadioModel model(std::move(world), device / "device.json");
  model.start();

  zep::platform::StreamDeviceServer driver, network;
  if (!driver.start(
          u"SSI1:",
          [&](DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out) {
            return model.handleDriver(code, in, out);
          },
          error) ||
      !network.startAt(
          zep::platform::networkStackSocketPath(),
          [&](DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out) {
            return model.handleNetwork(code, in, out);
          },
          error)) {
    std::fprintf(stderr, "zepradio: %s\n", error.c_str());
    driver.stop();
    model.shutdown();
    return 1;
  }
  // The NDIS binding and rebind devices, for the boot launcher's adapter rebind.
  zep::platform::StreamDeviceServer ndisUio, ndis;
  if (!ndisUio.start(
          u"UIO1:",
          [&](DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out) {
            return model.handleNdisUio(code, in, out);
          },
          error) ||
      !ndis.start(
          u"NDS0:",
          [&](DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out) {
            return model.handleNdis(code, in, out);
          },
          error))
    std::fprintf(stderr, "zepradio: %s (the NDIS devices are not served)\n", error.c_str());
  model.announce();
  std::printf("[zepradio] serving SSI1: for %s (pid %d)\n", device.c_str(),
              static_cast<int>(getpid()));
  std::fflush(stdout);

  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  driver.stop();
  network.stop();
  ndisUio.stop();
  ndis.stop();
  model.shutdown();
  std::printf("[zepradio] stopped (signal %d)\n", signal);
  return 0;
}
