/*
 * Shares this process's top-level windows with other processes on the device through files in a
 * common directory, and lets one process ask another to bring a window to the front.
 * publishDeviceWindows starts publishing by creating the directory and a per-pid named event, and
 * updateDeviceWindows rewrites <pid>.json whenever it is called. otherProcessWindows reads the
 * files of every other live process. A foreground request writes front-<pid> with the target
 * handle and signals that process's event, and the target then consumes the request through
 * takeForegroundRequest. foreignHandle packs a peer window into an HWND carrying a marker bit, the
 * pid and the peer's own handle, and foreignWindow reverses this.
 */
#include "platform/ui/device_windows.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/device.h"
#include "platform/kernel_objects.h"
#include "platform/text.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace zep::ui {

namespace {

namespace fs = std::filesystem;

// While this is false, updateDeviceWindows and takeForegroundRequest do nothing.
bool gPublishing = false;
HANDLE gFrontEvent = nullptr;
// A foreign HWND holds this bit, the pid shifted left by 32, and the peer's handle in the low 32
// bits.
constexpr uintptr_t kForeignMark = uintptr_t{1} << 62;  // local handles are far below

fs::path uiDir() { return platform::deviceDir() / "run" / "ui"; }

std::u16string eventName(uint32_t pid) {
  return platform::toUtf16("ZepUiFront" + std::to_string(pid));
}

// Signal 0 only tests whether the process exists; EPERM means it exists but cannot be signalled.
bool alive(uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Turning publishing off deletes this process's list file and any pending front request and closes
// the event. Turning it on fails only when the directory cannot be created, and it writes the list
// at once.
bool publishDeviceWindows(bool on) {
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  if (!on) {
    if (gPublishing) {
      std::error_code ec;
      fs::remove(uiDir() / (std::to_string(pid) + ".json"), ec);
      fs::remove(uiDir() / ("front-" + std::to_string(pid)), ec);
      CloseHandle(gFrontEvent);
      gFrontEvent = nullptr;
    }
    gPublishing = false;
    return true;
  }
  std::error_code ec;
  fs::create_directories(uiDir(), ec);
  if (ec) return false;
  // The event is named by pid so that a requester can open it knowing only the pid; it is created
  // only once.
  if (!gFrontEvent) gFrontEvent = CreateEventW(nullptr, 0, 0, eventName(pid).c_str());
  gPublishing = true;
  updateDeviceWindows();
  return true;
}

void updateDeviceWindows() {
  if (!gPublishing) return;
  nlohmann::json list = nlohmann::json::array();
  for (HWND h : allWindows()) {
    const Window* w = findWindow(h);
    if (!w || (w->style & WS_CHILD)) continue;
    list.push_back({{"hwnd", reinterpret_cast<uintptr_t>(h)},
                    {"class", platform::toUtf8(w->className)},
                    {"title", platform::toUtf8(w->text)},
                    {"visible", w->visible}});
  }
  const std::string pid = std::to_string(::getpid());
  // The list is written to a temporary file first and then renamed over the real one.
  const fs::path tmp = uiDir() / (pid + ".tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"windows", list}}.dump();
  }
  std::error_code ec;
  fs::rename(tmp, uiDir() / (pid + ".json"), ec);  // readers never see half a list
}

std::vector<DeviceWindow> otherProcessWindows() {
  std::vector<DeviceWindow> out;
  std::error_code ec;
  const uint32_t self = static_cast<uint32_t>(::getpid());
  std::vector<std::pair<uint32_t, fs::path>> files;
  for (const auto& entry : fs::directory_iterator(uiDir(), ec)) {
    const fs::path p = entry.path();
    if (p.extension() != ".json") continue;
    const std::string stem = p.stem().string();
    // Only all-digit stems of up to 9 digits are taken as pids, so stoul can neither throw nor
    // overflow here.
    if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos ||
        stem.size() > 9)
      continue;
    const auto pid = static_cast<uint32_t>(std::stoul(stem));
    if (pid != self && alive(pid)) files.emplace_back(pid, p);
  }
  // Sorting by pid gives a stable order across calls.
  std::sort(files.begin(), files.end());
  for (const auto& [pid, path] : files) {
    // Parsing throws nothing; a broken or unreadable file is skipped.
    const auto doc = nlohmann::json::parse(readFile(path), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object() || !doc.contains("windows") || !doc["windows"].is_array()) continue;
    for (const auto& w : doc["windows"]) {
      if (!w.is_object() || !w.contains("hwnd") || !w["hwnd"].is_number_unsigned()) continue;
      DeviceWindow d;
      d.pid = pid;
      d.hwnd = w["hwnd"].get<uintptr_t>();
      // Only nonzero handles below 2^32 are kept, so they fit the low half that foreignHandle
      // uses.
      if (d.hwnd == 0 || d.hwnd >= (uintptr_t{1} << 32)) continue;
      if (w.contains("class") && w["class"].is_string())
        d.className = platform::toUtf16(w["class"].get<std::string>());
      if (w.contains("title") && w["title"].is_string())
        d.title = platform::toUtf16(w["title"].get<std::string>());
      d.visible = w.contains("visible") && w["visible"].is_boolean() && w["visible"].get<bool>();
      out.push_back(std::move(d));
    }
  }
  return out;
}

HWND foreignHandle(const DeviceWindow& w) {
  return reinterpret_cast<HWND>(kForeignMark | (static_cast<uintptr_t>(w.pid) << 32) | w.hwnd);
}

// Re-reads every peer file on each call, so a window the peer no longer lists gives nullopt.
std::optional<DeviceWindow> foreignWindow(HWND hwnd) {
  const auto v = reinterpret_cast<uintptr_t>(hwnd);
  if (!(v & kForeignMark)) return std::nullopt;
  const auto pid = static_cast<uint32_t>((v & ~kForeignMark) >> 32);
  const uintptr_t local = v & 0xFFFFFFFFu;
  for (auto& w : otherProcessWindows())
    if (w.pid == pid && w.hwnd == local) return w;
  return std::nullopt;
}

bool requestForeground(const DeviceWindow& w) {
  // Returns true even when the event cannot be opened, since the request file is already written.
  if (!alive(w.pid)) return false;
  {
    std::ofstream out(uiDir() / ("front-" + std::to_string(w.pid)), std::ios::trunc);
    out << w.hwnd;
    if (!out) return false;
  }
  if (HANDLE e = OpenEventW(EVENT_ALL_ACCESS, 0, eventName(w.pid).c_str())) {
    SetEvent(e);
    CloseHandle(e);
  }
  return true;
}

HANDLE foregroundRequestEvent() { return gFrontEvent; }

bool takeForegroundRequest() {
  if (!gPublishing) return false;
  const fs::path p = uiDir() / ("front-" + std::to_string(::getpid()));
  std::error_code ec;
  if (!fs::exists(p, ec)) return false;
  const std::string text = readFile(p);
  // The file is removed before it is acted on, so each request is taken at most once.
  fs::remove(p, ec);
  // Only a digit string of up to 12 characters is accepted as a handle.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
    return false;
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(text)));
  return IsWindow(hwnd) && SetForegroundWindow(hwnd);
}

}  // namespace zep::ui
