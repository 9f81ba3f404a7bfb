// GetCurrentStatus against the running emulated radio driver (zepradio, associated, with the
// client-IP lookup and the store completion), the status request alone, and beside them a bare
// Unix-socket round trip of the same size (connect, 151 bytes each way, close) to another process.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "configlib/config_store.h"
#include "configlib/driver_channel.h"
#include "platform/device.h"

// Measures GetCurrentStatus and the raw status request against an emulated radio driver running as
// its own process. As a floor for the transport cost, it also times a Unix-socket exchange of the
// same size with a forked echo process. main lays out a temporary device folder, starts the bare
// server and then the driver, runs the benchmarks only when both came up, and in every case stops
// the children and removes the folder. The child process ids and the socket path are globals
// shared by the start, stop and benchmark functions. posix_spawn needs the process environment,
// which this declaration provides.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kMessageSize = 16 + 135;  // the status request and answer on the wire

fs::path gDevice;
pid_t gRadio = -1;
pid_t gBare = -1;
std::string gBareSocket;

bool startRadio() {
  std::ofstream(gDevice / "device.json") << R"({
    "networks": [ { "ssid": "Warehouse", "bssid": "00:11:22:33:44:01", "channel": 6,
                    "security": "wpa2-psk", "key": "correct horse battery", "apName": "AP-WH-01" } ]
  })";
  // The store gets a profile whose SSID and passphrase match the one network written to
  // device.json, and that profile is activated, so the driver is given a network it can join with
  // that key.
  InitConfigStore();
  WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "ZEPMX20R1");
  ConfigRecord rec{};
  std::strcpy(rec.ConfigName, "Warehouse");
  std::strcpy(rec.SSID, "Warehouse");
  std::strcpy(rec.ClientName, "bench");
  rec.PowerSave = 2;
  rec.RadioMode = 10;
  rec.WEPType = WPA2_PSK;
  std::strcpy(reinterpret_cast<char*>(SecretBytes(&rec, secret::psk)), "correct horse battery");
  AddConfig(&rec);
  ActivateConfig("Warehouse");
  // The driver program is looked up beside this benchmark's own executable, found through the
  // /proc/self/exe link.
  std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "zepradio").string();
  char* argv[] = {program.data(), nullptr};
  if (posix_spawn(&gRadio, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The driver counts as ready once GlobalConfig driveON reads 1; after 1000 tries 10 ms apart,
  // about ten seconds, start-up counts as failed.
  for (int i = 0; i < 1000; ++i) {
    uint32_t up = 0;
    if (ReadConfigDword(kKeyGlobalConfig, "driveON", &up) == 0 && up == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

sockaddr_un bareAddress() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed first and at most sizeof sun_path - 1 bytes are copied, so the path stays
  // NUL-terminated even when it is cut short.
  std::strncpy(addr.sun_path, gBareSocket.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A process that answers each connection with one message of the same size, then hangs up.
bool startBareServer() {
  gBareSocket = (gDevice / "run" / "bare").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = bareAddress();
  // The listener is bound and listening before the fork, so the socket exists by the time any
  // benchmark connects, and the child inherits it.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 128) != 0)
    return false;
  gBare = ::fork();
  // The child never leaves this loop and serves one connection at a time until stopChildren sends
  // SIGTERM; MSG_WAITALL makes it answer only after all 151 bytes arrived, echoing the same buffer
  // back.
  if (gBare == 0) {
    char buffer[kMessageSize];
    while (true) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      if (::recv(fd, buffer, sizeof buffer, MSG_WAITALL) == static_cast<ssize_t>(sizeof buffer))
        ::send(fd, buffer, sizeof buffer, MSG_NOSIGNAL);
      ::close(fd);
    }
  }
  ::close(listener);
  // The parent closes its copy of the listener above; a failed fork gives -1 and so false.
  return gBare > 0;
}

void stopChildren() {
  // A pid still at -1 belongs to a child never started and is skipped; waitpid reaps each
  // signalled child so none is left running.
  for (pid_t pid : {gRadio, gBare}) {
    if (pid <= 0) continue;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}

void BM_GetCurrentStatus(benchmark::State& state) {
  StatusRecord s;
  GetCurrentStatus(&s);
  // The precondition is checked once, outside the timed loop: unless the card is associated and
  // the client IP starts with 192, the benchmark is marked as failed.
  if (s.cardState != CARD_ASSOCIATED || s.clientIp[0] != 192) state.SkipWithError("not associated");
  for (auto _ : state) {
    GetCurrentStatus(&s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_GetCurrentStatus);

void BM_StatusRequestOnly(benchmark::State& state) {
  uint8_t buffer[139];
  for (auto _ : state) {
    if (!DriverIoctlGet(kIoctlStatus, buffer, sizeof buffer)) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_StatusRequestOnly);

void BM_BareUnixRoundTrip(benchmark::State& state) {
  const sockaddr_un addr = bareAddress();
  char message[kMessageSize] = {};
  for (auto _ : state) {
    // A fresh socket per iteration makes each round trip pay for connect and close as well as the
    // two transfers.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::send(fd, message, sizeof message, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof message) ||
        ::recv(fd, message, sizeof message, MSG_WAITALL) != static_cast<ssize_t>(sizeof message))
      state.SkipWithError("round trip failed");
    ::close(fd);
    benchmark::DoNotOptimize(message);
  }
}
BENCHMARK(BM_BareUnixRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/zep-bench-radio-XXXXXX";
  gDevice = ::mkdtemp(pattern);
  std::string error;
  zep::platform::makeDeviceLayout(gDevice, error);
  zep::platform::setDeviceDir(gDevice);
  // The && skips starting the driver when the bare server fails; stopChildren then skips whichever
  // pid is still -1.
  const bool ready = startBareServer() && startRadio();
  if (ready) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } else {
    std::fprintf(stderr,
                 "driver_channel_bench: the emulated driver or the bare server did not start\n");
  }
  stopChildren();
  std::error_code ec;
  fs::remove_all(gDevice, ec);
  // Exit code 1 tells the caller the benchmarks did not run.
  return ready ? 0 : 1;
}
