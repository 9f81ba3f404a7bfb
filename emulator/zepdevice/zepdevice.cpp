// zepdevice: creates, boots and stops an emulated device, runs programs in it and shows its store.
//
//   zepdevice [--device DIR] create [--if-missing] [--from FILE]
//   zepdevice [--device DIR] boot | status | stop | show
//   zepdevice [--device DIR] run PROGRAM [ARGS...]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "configlib/companions.h"
#include "configlib/config_store.h"
#include "configlib/credentials.h"
#include "configlib/driver_channel.h"
#include "platform/device.h"
#include "platform/device_description.h"
#include "platform/kernel_objects.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

// Passed to posix_spawn so the radio driver inherits this tool's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: zepdevice [--device DIR] COMMAND\n"
    "\n"
    "commands:\n"
    "  create [--if-missing] [--from FILE]\n"
    "                         create the device folder: device.json (the default one, or FILE),\n"
    "                         the initial registry, fs/Windows with the built programs and\n"
    "                         libraries under their device names, empty certificate stores\n"
    "                         (--if-missing: keep an existing device as it is)\n"
    "  boot                   empty run/, start the emulated radio driver and, when one of the\n"
    "                         store's profiles is active, the supplicant\n"
    "  status                 what the device runs, with process ids\n"
    "  stop                   end what boot started\n"
    "  run PROGRAM [ARGS]     run a device program (\\Windows\\x.exe or a bare name) and\n"
    "                         return its exit code\n"
    "  show                   prepare the configuration store as the client utility does at\n"
    "                         start, and print the profiles, the active profile and the settings\n"
    "\n"
    "The device folder is --device DIR, else $ZEP_DEVICE, else $XDG_STATE_HOME/zep/device.\n";

// Used by create when no --from is given. addDemoProfiles makes profiles for three of its four
// networks by SSID, with the same pre-shared key and account credentials.
constexpr char kDefaultDeviceJson[] = R"({
  "os": { "major": 6, "minor": 0, "build": 0 },
  "language": "en",
  "screen": { "width": 240, "height": 320 },
  "folders": { "programs": "\\Windows\\Programs" },
  "radio": {
    "type": 259,
    "chipSet": 4,
    "driverVersion": "3.5.9",
    "driverFullVersion": "3.5.9.1",
    "ndisVersion": "6.20",
    "regDomain": 3,
    "mac": "00:17:23:0a:0b:0c",
    "txPowerMax": 100,
    "description": "ZEPMX20R1 802.11abgn Wireless LAN Adapter"
  },
  "dhcp": { "firstAddress": "192.0.2.100", "gateway": "192.0.2.1", "mask": "255.255.255.0" },
  "networks": [
    { "ssid": "Warehouse", "bssid": "00:11:22:33:44:01", "channel": 6, "rssi": -55, "rssiSwing": 6,
      "beaconInterval": 100, "dtim": 1, "mode": "infrastructure", "security": "wpa2-psk",
      "cipher": "ccmp", "key": "correct horse battery", "apName": "AP-WH-01", "apIp": "192.0.2.1" },
    { "ssid": "Office", "bssid": "00:11:22:33:44:02", "channel": 36, "rssi": -62, "rssiSwing": 4,
      "beaconInterval": 100, "dtim": 2, "mode": "infrastructure", "security": "wpa2-eap",
      "cipher": "ccmp", "apName": "AP-OF-01", "apIp": "192.0.2.2" },
    { "ssid": "Guest", "bssid": "00:11:22:33:44:03", "channel": 11, "rssi": -71, "rssiSwing": 8,
      "beaconInterval": 100, "dtim": 1, "mode": "infrastructure", "security": "open",
      "apName": "AP-GU-01", "apIp": "192.0.2.3" },
    { "ssid": "Legacy", "bssid": "00:11:22:33:44:04", "channel": 1, "rssi": -80, "rssiSwing": 5,
      "beaconInterval": 100, "dtim": 1, "mode": "infrastructure", "security": "wep",
      "key": "0102030405", "apName": "AP-LG-01", "apIp": "192.0.2.4" }
  ],
  "accounts": [
    { "user": "alice", "password": "Secret-1", "eap": "peap-mschap" },
    { "user": "bob", "password": "Leap-2", "eap": "leap" }
  ]
}
)";

// Checks that the device folder holds a device with a sound registry and description; prints
// why not.
bool checkDevice() {
  std::string error;
  if (zep::platform::enterDevice(error)) return true;
  std::fprintf(stderr, "zepdevice: %s\n", error.c_str());
  return false;
}

// Resolves the directory of this executable through /proc/self/exe, so built programs are found
// beside zepdevice whatever the working directory.
fs::path binDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Built programs that belong to the host, not to the device.
bool hostOnly(const std::string& name) {
  // Exact host program names come first, then suffixes. A suffix counts only when the name is
  // longer than it, so "zepdevice_mptest" is host-only while a name of exactly "_test" is not.
  static const char* const kHost[] = {"zepdevice", "zepreg", "zepcfg", "zepradio", "qt_five_tabs"};
  for (const char* h : kHost)
    if (name == h) return true;
  for (const char* suffix : {"_test", "_mptest", "_helper", "_bench"}) {
    const size_t n = std::strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) return true;
  }
  return false;
}

// Links every built device program (NAME.exe), language module (NAME.dll) and library (NAME.dll
// from libNAME.so) into fs/Windows; existing links are renewed, other files are left alone. Returns
// the count.
int linkPrograms(const fs::path& dir) {
  const fs::path windows = dir / "fs" / "Windows";
  int linked = 0;
  // An existing symlink is replaced and a real file or folder of that name is kept. Only links
  // actually created are counted.
  auto link = [&](const fs::path& target, const std::string& deviceName) {
    const fs::path at = windows / deviceName;
    std::error_code ec;
    if (fs::is_symlink(at, ec))
      fs::remove(at, ec);
    else if (fs::exists(at, ec))
      return;
    fs::create_symlink(target, at, ec);
    if (!ec) ++linked;
  };
  std::error_code ec;
  const fs::path bin = binDir();
  for (const auto& e : fs::directory_iterator(bin, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file()) continue;
    // .dll files are linked under their own names, before and regardless of the executable check.
    if (name.ends_with(".dll")) {  // language modules keep their device names
      link(e.path(), name);
      continue;
    }
    // Other regular files are linked only when executable and not host-only, with ".exe" appended,
    // e.g. zepsupp becomes zepsupp.exe.
    if (access(e.path().c_str(), X_OK) != 0 || hostOnly(name)) continue;
    link(e.path(), name + ".exe");
  }
  // Libraries are read from ../lib beside the bin folder. For libfoo.so (9 bytes), substr(3, 3)
  // gives "foo", which is linked as foo.dll. The length test skips "lib.so".
  for (const auto& e : fs::directory_iterator(bin.parent_path() / "lib", ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 6 && name.rfind("lib", 0) == 0 && name.ends_with(".so"))
      link(e.path(), name.substr(3, name.size() - 6) + ".dll");
  }
  return linked;
}

// Profiles for the networks of the default description, with "Office" (802.1X, alice's
// credentials) active. InstallKey stays 1: the client utility still runs its start-up pass.
bool addDemoProfiles() {
  // The store must be prepared before any profile is added.
  if (InitConfigStore() != ZEPERR_SUCCESS) return false;
  auto profile = [](const char* name, uint32_t wep, uint32_t eap) {
    ConfigRecord rec{};
    GetDefaultConfig(&rec);
    // Each profile starts from the library defaults and uses its name as both the profile name and
    // the SSID, copying at most one byte less than each field.
    std::strncpy(rec.ConfigName, name, sizeof rec.ConfigName - 1);
    std::strncpy(rec.SSID, name, sizeof rec.SSID - 1);
    rec.WEPType = wep;
    rec.EAPType = eap;
    return rec;
  };
  ConfigRecord warehouse = profile("Warehouse", WPA2_PSK, EAP_NONE);
  ConfigRecord office = profile("Office", WPA2_AES, EAP_PEAP_MSCHAP);
  ConfigRecord guest = profile("Guest", WEP_NONE, EAP_NONE);
  if (SetPSK(&warehouse, "correct horse battery") != ZEPERR_SUCCESS ||
      SetMsPeapCred(&office, "alice", "Secret-1", 0, nullptr) != ZEPERR_SUCCESS)
    return false;
  for (ConfigRecord* rec : {&warehouse, &office, &guest})
    if (AddConfig(rec) != ZEPERR_SUCCESS) return false;
  // An activation that only needs a power cycle still counts as success here.
  const int activated = ActivateConfig("Office");
  return (activated == ZEPERR_SUCCESS || activated == ZEPERR_POWERCYCLE_REQUIRED) &&
         WriteRegDword(kParmsKey, "InstallKey", 1) == 0;
}

int create(bool ifMissing, const std::string& from) {
  const fs::path dir = zep::platform::deviceDir();
  struct stat st {};
  // lstat counts a symlink named registry.db as existing without following it. With --if-missing,
  // 0 is returned only when notADevice reports nothing wrong, so a damaged device still fails with
  // 1.
  if (::lstat((dir / "registry.db").c_str(), &st) == 0) {
    if (ifMissing && zep::platform::notADevice(dir).empty()) {
      std::printf("device %s exists\n", dir.c_str());
      return 0;
    }
    std::fprintf(stderr, "zepdevice: a device already exists in %s\n", dir.c_str());
    return 1;
  }
  std::string description = kDefaultDeviceJson;
  std::string error;
  if (!from.empty()) {
    zep::platform::DeviceDescription doc;
    // The given description is loaded before anything in the folder is touched, so a bad file
    // leaves the folder as it was.
    if (!zep::platform::loadDeviceDescription(from, doc, error)) {
      std::fprintf(stderr, "zepdevice: %s\n", error.c_str());
      return 1;
    }
    description = std::move(doc.text);
    // The description given replaces one a half-made device may have left.
    if (::lstat((dir / "device.json").c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink((dir / "device.json").c_str());
  }
  if (!zep::platform::makeDeviceLayout(dir, error, description)) {
    std::fprintf(stderr, "zepdevice: %s\n", error.c_str());
    return 1;
  }
  // The Wi-Fi software's own folder: the default settings file and certificate folder live there.
  std::error_code ec;
  fs::create_directories(dir / "fs" / "Windows" / "Programs" / "Vantor" / "Certs", ec);
  if (ec) {
    std::fprintf(stderr, "zepdevice: cannot create the programs folder in %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  // The registry as a freshly installed device has it: the store is built on first start.
  zep::platform::RegistryTransaction tx(zep::platform::RegistryTransaction::Mode::Write);
  int failed = 0;
  failed |= WriteRegDword(kParmsKey, "InstallKey", 1);
  failed |= WriteRegDword(kParmsKey, "DriverVersion", 0x00030001);
  failed |= WriteRegString("SOFTWARE\\ZEP\\Supplicant", "Driver", "ZEPMX20R1");
  HKEY services = nullptr;
  failed |= RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Services", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &services, nullptr) != ERROR_SUCCESS;
  if (services) RegCloseKey(services);
  if (failed || tx.commit() != ERROR_SUCCESS) {
    std::fprintf(stderr, "zepdevice: cannot write the registry in %s\n", dir.c_str());
    return 1;
  }
  // Demo profiles go only with the default description. A device made with --from starts with an
  // empty store.
  if (from.empty() && !addDemoProfiles()) {
    std::fprintf(stderr, "zepdevice: cannot store the first profiles in %s\n", dir.c_str());
    return 1;
  }
  const int linked = linkPrograms(dir);
  std::printf("created device %s (%d programs and libraries in \\Windows)\n", dir.c_str(), linked);
  return 0;
}

// ---- Processes started by boot -----------------------------------------------------------------

// One process boot started, as recorded in run/pids: name, process id, start time.
struct Started {
  std::string name;
  int pid = 0;
  // The process start time read from /proc. Matching it tells the recorded process apart from a
  // later one that reuses the pid.
  uint64_t start = 0;
};

// Parses after the last ')' because the command name inside the parentheses may contain spaces or
// ')'. The first field after it is the state (field 3), and counting continues up to field 22, the
// start time. A missing process, a process that has ended, or a short line all give 0, which
// running treats as not running.
uint64_t startTimeOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  if (text[close + 2] == 'Z' || text[close + 2] == 'X') return 0;  // ended, not yet reaped
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

// True while the recorded process runs (the same process: its start time matches).
bool running(const Started& s) {
  return s.pid > 0 && s.start != 0 && startTimeOf(s.pid) == s.start;
}

fs::path pidsFile() { return zep::platform::deviceDir() / "run" / "pids"; }

// One whitespace-separated record per line. Reading stops at the first record that does not parse,
// and a missing file gives an empty list.
std::vector<Started> readStarted() {
  std::vector<Started> out;
  std::ifstream in(pidsFile());
  Started s;
  while (in >> s.name >> s.pid >> s.start) out.push_back(s);
  return out;
}

// Appends a record with the start time read at once. A process already gone is recorded with start
// 0 and never counts as running.
void recordStarted(const std::string& name, int pid) {
  std::ofstream out(pidsFile(), std::ios::app);
  out << name << ' ' << pid << ' ' << startTimeOf(pid) << '\n';
}

// Starts the emulated radio driver, a host program, in its own session with its output in run/.
int startRadio(const fs::path& program) {
  const std::string log = (zep::platform::deviceDir() / "run" / "zepradio.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Sends this process's standard output and error to a file while it lives, so that programs
// started meanwhile inherit the file instead.
class OutputToFile {
 public:
  // Flushes first so text already buffered reaches the original targets. The saved descriptors are
  // kept at 3 or above with close-on-exec, so started programs do not inherit them. When the file
  // cannot be opened, nothing changes and the destructor does nothing.
  explicit OutputToFile(const fs::path& file) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    savedOut_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    savedErr_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~OutputToFile() {
    if (savedOut_ >= 0) ::dup2(savedOut_, 1), ::close(savedOut_);
    if (savedErr_ >= 0) ::dup2(savedErr_, 2), ::close(savedErr_);
  }
  OutputToFile(const OutputToFile&) = delete;
  OutputToFile& operator=(const OutputToFile&) = delete;

 private:
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// Polls a GlobalConfig value as the boot launcher does: 50 ms apart, at most 100 reads.
bool waitForValue(const char* name) {
  // At most about 5 seconds. True only when the value is read successfully and is nonzero.
  for (int i = 0; i < 100; ++i) {
    uint32_t value = 0;
    if (ReadConfigDword(kKeyGlobalConfig, name, &value) == 0 && value != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int stop();

int boot() {
  const fs::path dir = zep::platform::deviceDir();
  if (!checkDevice()) return 1;
  // Refuses while any recorded process still runs with a matching start time.
  for (const auto& s : readStarted()) {
    if (running(s)) {
      std::fprintf(stderr, "zepdevice: the device is running (%s, pid %d); run: zepdevice stop\n",
                   s.name.c_str(), s.pid);
      return 1;
    }
  }
  // A fresh run/: nothing of the last boot survives.
  std::error_code ec;
  // Empties run/, including the old pids file, and recreates the folder if it was missing.
  for (const auto& e : fs::directory_iterator(dir / "run", ec)) fs::remove_all(e.path(), ec);
  fs::create_directories(dir / "run", ec);
  linkPrograms(dir);
  // Both flags are reset so that the waits below see values set by the processes of this boot, not
  // those of the previous one.
  WriteConfigDword(kKeyGlobalConfig, "suppRunning", 0);
  WriteConfigDword(kKeyGlobalConfig, "driveON", 0);

  const fs::path radio = binDir() / "zepradio";
  if (fs::exists(radio, ec)) {
    const int pid = startRadio(radio);
    if (pid > 0) {
      recordStarted("zepradio", pid);
      std::printf("started the radio driver zepradio (pid %d)\n", pid);
      if (!waitForValue("driveON")) std::printf("the radio driver did not report itself up\n");
    } else {
      std::fprintf(stderr, "zepdevice: cannot start %s\n", radio.c_str());
    }
  } else {
    std::printf("no radio driver built (zepradio); the device runs without one\n");
  }

  // As the boot launcher does: the supplicant runs when one of the store's profiles is active
  // and no other supplicant is in charge.
  int active = 0;
  GetCurrentConfig(&active, nullptr);
  uint32_t beWireless = 0;
  // A missing BeWireless value leaves 0, which allows the start.
  ReadConfigDword(kKeyGlobalConfig, "BeWireless", &beWireless);
  if (active > 0 && beWireless != 2) {
    PROCESS_INFORMATION pi{};
    BOOL started;
    {
      // The supplicant runs on after this tool ends: its output goes to run/, not to whatever
      // reads ours (a pipe would otherwise stay open until the device stops).
      OutputToFile output(dir / "run" / "zepsupp.log");
      started = CreateProcessW(u"zepsupp.exe", nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                               nullptr, &pi);
    }
    // The handles are closed at once: stop finds the supplicant through its record in run/pids.
    if (started) {
      recordStarted("zepsupp.exe", static_cast<int>(pi.dwProcessId));
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      std::printf("started the supplicant zepsupp.exe (pid %u): suppRunning %s\n",
                  static_cast<unsigned>(pi.dwProcessId), waitForValue("suppRunning") ? "1" : "0");
    } else {
      std::fprintf(stderr, "zepdevice: cannot start zepsupp.exe (error %u)\n",
                   static_cast<unsigned>(GetLastError()));
    }
  } else {
    std::printf("no profile of the store is active: the supplicant is not started\n");
  }
  std::printf("device %s booted\n", dir.c_str());
  return 0;
}

int status() {
  const fs::path dir = zep::platform::deviceDir();
  if (!checkDevice()) return 1;
  const auto started = readStarted();
  std::printf("Device %s\n", dir.c_str());
  if (started.empty()) std::printf("  nothing started (run: zepdevice boot)\n");
  // Entries whose processes have ended are still listed, marked as ended.
  for (const auto& s : started)
    std::printf("  %-14s pid %-8d %s\n", s.name.c_str(), s.pid, running(s) ? "running" : "ended");
  // Values that cannot be read are printed as 0.
  uint32_t driveOn = 0, suppRunning = 0;
  ReadConfigDword(kKeyGlobalConfig, "driveON", &driveOn);
  ReadConfigDword(kKeyGlobalConfig, "suppRunning", &suppRunning);
  StatusRecord st{};
  GetCurrentStatus(&st);
  std::printf("  driveON %" PRIu32 "  suppRunning %" PRIu32 "  card state %" PRIu32 "\n", driveOn,
              suppRunning, st.cardState);
  ComponentVersion components[kComponentCount];
  uint32_t count = 0;
  GetComponentVersions(components, kComponentCount, &count);
  std::printf("  components:");
  for (uint32_t i = 0; i < count; ++i)
    std::printf("%s %s %s", i ? "," : "", components[i].name, components[i].version);
  std::printf("%s\n", count ? "" : " none with a version");
  return 0;
}

// Waits up to `ms` for a recorded process to end.
bool waitEnded(const Started& s, int ms) {
  // Checks every 20 ms, with one last check once the time is up.
  for (int waited = 0; waited < ms; waited += 20) {
    if (!running(s)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !running(s);
}

int stop() {
  const fs::path dir = zep::platform::deviceDir();
  std::error_code ec;
  // Checks the folder with notADevice only and does not enter the device.
  if (const std::string problem = zep::platform::notADevice(dir); !problem.empty()) {
    std::fprintf(stderr, "zepdevice: %s\n", problem.c_str());
    return 1;
  }
  auto started = readStarted();
  // The supplicant first, the way the library asks it to stop; then the driver.
  std::stable_sort(started.begin(), started.end(), [](const Started& a, const Started& b) {
    return (a.name == "zepsupp.exe") > (b.name == "zepsupp.exe");
  });
  int failures = 0;
  for (const auto& s : started) {
    if (!running(s)) continue;
    // The supplicant is first asked through the library and given 3 s, then sent SIGTERM. Other
    // processes get SIGTERM at once. Any process still running 3 s later gets SIGKILL and 1 s
    // more, so a supplicant can take about 7 s in all.
    if (s.name == "zepsupp.exe") SignalSupplicantStop();
    if (s.name != "zepsupp.exe" || !waitEnded(s, 3000)) kill(s.pid, SIGTERM);
    if (!waitEnded(s, 3000)) {
      kill(s.pid, SIGKILL);
      waitEnded(s, 1000);
    }
    if (running(s)) {
      std::fprintf(stderr, "zepdevice: %s (pid %d) does not end\n", s.name.c_str(), s.pid);
      ++failures;
    } else {
      std::printf("stopped %s (pid %d)\n", s.name.c_str(), s.pid);
    }
  }
  // The pids file is kept while anything failed to end, so a later stop or boot still sees it.
  if (failures == 0) fs::remove(pidsFile(), ec);
  return failures ? 1 : 0;
}

int run(int argc, char** argv) {
  const fs::path dir = zep::platform::deviceDir();
  if (!checkDevice()) return 1;
  // argv[0] is the program exactly as typed. The arguments are joined with spaces, and one that
  // contains a space is wrapped in double quotes, e.g. {"a", "b c"} becomes a "b c".
  const std::u16string program = zep::platform::toUtf16(argv[0]);
  std::u16string args;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) args += u' ';
    const std::u16string a = zep::platform::toUtf16(argv[i]);
    args += a.find(u' ') != std::u16string::npos ? u"\"" + a + u"\"" : a;
  }
  PROCESS_INFORMATION pi{};
  // No arguments passes a null command line rather than an empty string.
  if (!CreateProcessW(program.c_str(), args.empty() ? nullptr : args.data(), nullptr, nullptr, 0, 0,
                      nullptr, nullptr, nullptr, &pi)) {
    const DWORD error = GetLastError();
    std::fprintf(stderr, "zepdevice: cannot run %s: error %u%s\n", argv[0],
                 static_cast<unsigned>(error),
                 error == ERROR_FILE_NOT_FOUND  ? " (no such program in the device)"
                 : error == ERROR_ACCESS_DENIED ? " (not a program of the device: a link that does "
                                                  "not lead to a built program is never followed)"
                                                : "");
    // 127 for every failure to start, whatever the error.
    return 127;
  }
  // Waits with no time limit and returns the program's exit code as an int.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

const char* wepTypeName(uint32_t type) {
  static const char* const kNames[] = {
      "none",     "WEP",           "WEP 802.1X", "WPA-PSK",     "WPA TKIP",  "WPA2-PSK",
      "WPA2 AES", "WPA CCKM",      "CKIP",       "CKIP 802.1X", "WPA2 CCKM", "WPA-PSK AES",
      "WPA AES",  "WPA2-PSK TKIP", "WPA2 TKIP",  "WAPI-PSK",    "WAPI cert",
  };
  // The table is indexed by the stored WEPType value, and values beyond it print "?".
  return type < std::size(kNames) ? kNames[type] : "?";
}

int show() {
  const fs::path dir = zep::platform::deviceDir();
  if (!checkDevice()) return 1;
  int rc = InitConfigStore();
  if (rc != ZEPERR_SUCCESS) {
    std::fprintf(stderr, "zepdevice: the configuration store cannot be prepared: ");
    PrintErrorText(rc);
    return 1;
  }

  std::printf("Device %s\n\n", dir.c_str());
  int active = 0;
  char activeName[33];
  GetCurrentConfig(&active, activeName);
  std::printf("Active profile: %d \"%s\"\n\n", active, activeName);

  // Room for kMaxConfigs records is made before GetAllConfigs reports how many it filled.
  std::vector<ConfigRecord> profiles(kMaxConfigs);
  uint32_t count = 0;
  GetAllConfigs(profiles.data(), &count);
  std::printf("Profiles (%" PRIu32 "):\n", count);
  std::printf("  %-2s %-20s %-20s %-13s %-11s %5s %5s %4s %4s\n", "#", "name", "SSID", "encryption",
              "EAP", "power", "rate", "mode", "save");
  for (uint32_t i = 0; i < count; ++i) {
    const ConfigRecord& p = profiles[i];
    const char* eap = EapTypeName(p.EAPType);
    // A '*' marks the row whose 1-based number equals the active profile. Precision .32 prints at
    // most 32 bytes of the name and SSID.
    std::printf("%c %-2" PRIu32 " %-20.32s %-20.32s %-13s %-11s %5" PRIu32 " %5" PRIu32 " %4" PRIu32
                " %4" PRIu32 "\n",
                static_cast<int>(i + 1) == active ? '*' : ' ', i + 1, p.ConfigName, p.SSID,
                wepTypeName(p.WEPType), *eap ? eap : "?", p.TxPower, p.BitRate, p.RadioMode,
                p.PowerSave);
  }

  GlobalSettings gs;
  GetGlobalSettings(&gs);
  std::printf("\nGlobal settings:\n");
  std::printf("  Frag %" PRIu32 "  RTS %" PRIu32 "  RxDiversity %" PRIu32 "  TxDiversity %" PRIu32
              "\n",
              gs.Frag, gs.RTS, gs.RxDiversity, gs.TxDiversity);
  // RoamTrigger is printed with a minus sign in front of the stored number.
  std::printf("  RoamTrigger -%" PRIu32 " dBm  RoamDelta %" PRIu32 " dB  RoamPeriod %" PRIu32
              " s  RoamPeriodms %u\n",
              gs.RoamTrigger, gs.RoamDelta, gs.RoamPeriod, static_cast<unsigned>(gs.RoamPeriodms));
  std::printf("  Ping %" PRIu32 " bytes, timeout %" PRIu32 " ms, delay %" PRIu32 " ms\n",
              gs.PingPayload, gs.PingTimeout, gs.PingDelay);
  std::printf("  Radio %s  RegDomain %" PRIu32 "  WME %" PRIu32 "  authTimeout %" PRIu32
              " s  autoProfile 0x%" PRIx32 "\n",
              gs.RadioState ? "on" : "off", gs.RegDomain, gs.WME, gs.authTimeout, gs.autoProfile);
  std::printf("  bLRS 0x%04" PRIx32 "  aLRS 0x%06" PRIx32 "  certPath \"%.64s\"\n", gs.bLRS,
              gs.aLRS, gs.certPath);

  ThirdPartySettings tp;
  GetThirdPartySettings(&tp);
  std::printf("\nOutside-supplicant settings: ClientName \"%s\"  PowerSave %" PRIu32
              "  TxPower %" PRIu32 "  BitRate %" PRIu32 "  RadioMode %" PRIu32 "\n",
              tp.ClientName, tp.PowerSave, tp.TxPower, tp.BitRate, tp.RadioMode);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Everything this tool makes in a device folder is its owner's alone.
  ::umask(077);
  std::string error;
  // Once the device option is taken, argv[1] is the command. Usage errors exit with 2, while
  // command failures exit with 1 or, for run, 127.
  if (!zep::platform::takeDeviceOption(argc, argv, error)) {
    std::fprintf(stderr, "zepdevice: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "create") {
    bool ifMissing = false;
    std::string from;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--if-missing") == 0) {
        ifMissing = true;
      } else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
        from = argv[++i];
      } else {
        std::fprintf(stderr, "zepdevice: unknown option %s\n%s", argv[i], kUsage);
        return 2;
      }
    }
    return create(ifMissing, from);
  }
  if (command == "run") {
    if (argc < 3) {
      std::fprintf(stderr, "zepdevice: run needs a program\n%s", kUsage);
      return 2;
    }
    // Shifted so that run sees the program name as argv[0].
    return run(argc - 2, argv + 2);
  }
  using Command = int (*)();
  // These commands take no arguments; any extra word is a usage error.
  const std::pair<const char*, Command> kPlain[] = {
      {"show", show}, {"boot", boot}, {"status", status}, {"stop", stop}};
  for (const auto& [name, fn] : kPlain) {
    if (command != name) continue;
    if (argc > 2) {
      std::fprintf(stderr, "zepdevice: %s takes no arguments\n%s", name, kUsage);
      return 2;
    }
    return fn();
  }
  std::fprintf(stderr, "zepdevice: unknown command %s\n%s", command.c_str(), kUsage);
  return 2;
}
