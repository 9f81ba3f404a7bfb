/*
 * Starts the companion programs, sets the supplicant's stop event, writes the tray service's
 * registry record and reports file versions. A launch first tries the plain command, then retries
 * it under GlobalConfig AppLocation. The file-version calls are looked up by name in COREDLL.DLL
 * once per process into a shared VersionBinding. GetComponentVersions reaches them through the
 * three Bound wrappers, which return 0 when a call could not be bound.
 */
#include "configlib/companions.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "configlib/config_store.h"
#include "platform/kernel_objects.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace {

// Indexed by CompanionType, so the order must match the enum values 0 to 4.
const char16_t* const kCompanionFiles[] = {u"zepWLANon.exe", u"zepWLANoff.exe", u"zepgina.exe",
                                           u"zep_gina.exe", u"zepsupp.exe"};

// A REG_SZ value of HKLM `path` (at most MAX_PATH characters), or nullopt when missing.
std::optional<std::u16string> readWide(const char16_t* path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char16_t buf[MAX_PATH + 1] = {};
  // One char16_t is kept out of the size given to the call, so buf always ends in a zero even when
  // the value fills the rest; a longer value makes the query fail and gives nullopt.
  DWORD size = sizeof buf - sizeof(char16_t);
  DWORD type = 0;
  const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  return std::u16string(buf, zep::platform::wideLength(buf));
}

// Starts `command` with no arguments; the last error tells why when it fails.
bool start(const std::u16string& command) {
  if (command.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  PROCESS_INFORMATION pi{};
  // With no command line the program gets no arguments; both handles are closed at once because
  // nothing here waits on the started process.
  if (!CreateProcessW(command.c_str(), nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                      &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

HANDLE createStopEvent() {
  const std::u16string name = zep::platform::widen8(kSuppStopEventName);
  // Auto-reset (second argument 0) and created unsignalled; a call with the same name opens the
  // existing event, which is how SignalSupplicantStop reaches the event a waiter holds.
  return CreateEventW(nullptr, 0, 0, name.c_str());
}

// The process-wide binding of the file-version calls.
struct VersionBinding {
  decltype(&GetFileVersionInfoSizeW) size = nullptr;
  decltype(&GetFileVersionInfoW) info = nullptr;
  decltype(&VerQueryValueW) query = nullptr;
  DWORD error = 0;
};

const VersionBinding& versionBinding() {
  // The lambda runs once, on the first call; the language initialises the local static only once
  // even when several threads make that first call.
  static const VersionBinding binding = [] {
    VersionBinding b;
    auto bind = [&b](const char* name) -> void* {
      void* p = zep::platform::coreLibraryExport("COREDLL.DLL", name);
      // Only the first failing lookup's error is kept, so VersionBindingError gives 0 only when
      // all three names were found.
      if (!p && b.error == 0) b.error = GetLastError();
      return p;
    };
    b.size = reinterpret_cast<decltype(b.size)>(bind("GetFileVersionInfoSizeW"));
    b.info = reinterpret_cast<decltype(b.info)>(bind("GetFileVersionInfoW"));
    b.query = reinterpret_cast<decltype(b.query)>(bind("VerQueryValueW"));
    return b;
  }();
  return binding;
}

struct ComponentRow {
  const char16_t* file;
  const char* name;
};

// The component files whose versions are reported, in report order.
const ComponentRow kComponents[kComponentCount] = {
    {u"kavTray.dll", "KAV Tray"},
    {u"zep_gina.exe", "Gina"},
    {u"zepsupp.exe", "Supplicant"},
    {u"zepgina.exe", "Gina Credentials"},
    {u"kav.exe", "KAV"},
    {u"zepmx10.dll", "MX10 Radio Driver"},
    {u"zepmx20r1.dll", "MX20 Radio Driver"},
    {u"zepmx30.dll", "MX30 Radio Driver"},
    {u"zepmx40n.dll", "MX40 Radio Driver"},
    {u"zepmx20fw.dll", "MX20 Radio Firmware"},
    {u"zepbt.dll", "Bluetooth Stack"},
    {u"zepbtdrv.dll", "Bluetooth Driver"},
    {u"zepbtmgr.exe", "Bluetooth Manager"},
    {u"zepbtui.dll", "Bluetooth Settings"},
    {u"zepWLANon.exe", "Radio On"},
    {u"zepWLANoff.exe", "Radio Off"},
    {u"zepcpl.cpl", "Wi-Fi Control Panel"},
};

bool setText(HKEY key, const char16_t* name, const char16_t* text) {
  // The size counts the terminating zero: "KAV" is (3 + 1) × 2 = 8 bytes.
  const DWORD size = static_cast<DWORD>((zep::platform::wideLength(text) + 1) * sizeof(char16_t));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) ==
         ERROR_SUCCESS;
}

bool setDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) ==
         ERROR_SUCCESS;
}

}  // namespace

int LaunchCompanion(int type) {
  if (type < COMPANION_RADIO_ON || type > COMPANION_SUPPLICANT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  // The range check above makes type a valid index into the five names.
  std::u16string command = kCompanionFiles[type];
  if (type == COMPANION_SUPPLICANT) {
    auto folder = readWide(u"SOFTWARE\\Oskel\\Supplicant", u"SpawnPath");
    if (!folder) folder = readWide(u"SOFTWARE\\Oskel", u"SpawnPath");
    // The whole folder is used: a shortened path could name another program.
    if (folder && !folder->empty()) command = *folder + u"\\" + kCompanionFiles[type];
  }
  if (start(command)) return 0;

  char appLocation[MAX_PATH + 1] = {};
  if (ReadConfigString(kKeyGlobalConfig, "AppLocation", appLocation, sizeof appLocation) != 0 ||
      appLocation[0] == '\0')
    return 1;
  // For type 4 the command may already hold the SpawnPath folder, and it is still prefixed with
  // AppLocation here.
  if (!start(zep::platform::widen8(appLocation) + u"\\" + command)) {
    const DWORD error = GetLastError();
    // A failure that sets no last error still returns a non-zero code, ERROR_FILE_NOT_FOUND, so 0
    // means only that the program was started.
    return error ? static_cast<int>(error) : ERROR_FILE_NOT_FOUND;
  }
  return 0;
}

HANDLE OpenSupplicantStopEvent() { return createStopEvent(); }

void SignalSupplicantStop() {
  HANDLE event = createStopEvent();
  if (!event) return;
  SetEvent(event);
  CloseHandle(event);
}

int SetEventHandle(HANDLE event) { return SetEvent(event); }

int RegisterTrayService() {
  HKEY services = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Services", 0, KEY_ALL_ACCESS, &services) != ERROR_SUCCESS)
    return -1;
  HKEY tray = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(services, u"KAVtray", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tray,
                      &disposition) != ERROR_SUCCESS) {
    RegCloseKey(services);
    return -1;
  }
  // Only a newly created key is filled; an existing key keeps whatever values it has.
  if (disposition == REG_CREATED_NEW_KEY) {
    OSVERSIONINFOW os{};
    os.dwOSVersionInfoSize = sizeof os;
    // If GetVersionExW fails, newer is false and the value is written under "Context".
    const bool newer = GetVersionExW(&os) && os.dwMajorVersion >= 6;
    setText(tray, u"DLL", u"KAVtray.dll");
    setText(tray, u"Prefix", u"KAV");
    setDword(tray, u"Index", 0);
    setDword(tray, newer ? u"ServiceContext" : u"Context", 0);
    setDword(tray, u"Keep", 1);
    setDword(tray, u"Order", 8);
    setDword(tray, u"Flags", 0);
    setText(tray, u"DisplayName", u"KAVtray Service");
    setText(tray, u"Description", u"Vantor signal strength tray icon");
  }
  RegCloseKey(tray);
  RegCloseKey(services);
  return 0;
}

int GetComponentVersions(ComponentVersion* entries, uint32_t capacity, uint32_t* count) {
  if (!entries || !count) return ZEPERR_INVALID_PARAMETER;
  *count = 0;
  bool found[kComponentCount] = {};
  const std::u16string folder = u"\\Windows";
  for (uint32_t row = 0; row < kComponentCount; ++row) {
    // Capacity is checked before each row, so capacity 0 returns ZEPERR_INSUFFICIENT_MEMORY before
    // any file is examined, with *count at 0.
    if (*count >= capacity) return ZEPERR_INSUFFICIENT_MEMORY;
    const std::u16string path = folder + u"\\" + kComponents[row].file;
    DWORD handle = 0;
    const DWORD size = BoundGetFileVersionInfoSize(path.c_str(), &handle);
    if (size == 0 || found[row]) continue;
    found[row] = true;
    auto data = std::make_unique<uint8_t[]>(size);
    void* fixedPtr = nullptr;
    UINT length = 0;
    // A file whose version cannot be read is skipped like a missing one.
    if (!BoundGetFileVersionInfo(path.c_str(), handle, size, data.get()) ||
        !BoundVerQueryValue(data.get(), u"\\", &fixedPtr, &length) || !fixedPtr ||
        length < sizeof(VS_FIXEDFILEINFO))
      continue;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, fixedPtr, sizeof fixed);
    ComponentVersion& e = entries[*count];
    // The entry is zeroed first, so the unused bytes of name and version are zero and the strncpy
    // bound leaves name terminated.
    std::memset(&e, 0, sizeof e);
    std::strncpy(e.name, kComponents[row].name, sizeof e.name - 1);
    std::snprintf(e.version, sizeof e.version, "%d.%d.%d.%d",
                  static_cast<int>(fixed.dwFileVersionMS >> 16),
                  static_cast<int>(fixed.dwFileVersionMS & 0xFFFF),
                  static_cast<int>(fixed.dwFileVersionLS >> 16),
                  static_cast<int>(fixed.dwFileVersionLS & 0xFFFF));
    ++*count;
  }
  return ZEPERR_SUCCESS;
}

int GetLibraryVersion(uint32_t* version) {
  if (!version) return ZEPERR_FAIL;
  *version = kLibraryVersion;
  return ZEPERR_SUCCESS;
}

DWORD BoundGetFileVersionInfoSize(LPCWSTR fileName, DWORD* handle) {
  const auto& b = versionBinding();
  return b.size ? b.size(fileName, handle) : 0;
}

BOOL BoundGetFileVersionInfo(LPCWSTR fileName, DWORD handle, DWORD size, void* data) {
  const auto& b = versionBinding();
  return b.info ? b.info(fileName, handle, size, data) : 0;
}

BOOL BoundVerQueryValue(const void* block, LPCWSTR subBlock, void** buffer, UINT* length) {
  const auto& b = versionBinding();
  return b.query ? b.query(block, subBlock, buffer, length) : 0;
}

DWORD VersionBindingError() { return versionBinding().error; }
