#include "platform/device.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/registry.h"

namespace zep::platform {

namespace {
std::mutex gMutex;
std::optional<std::filesystem::path> gDeviceDir;

std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

std::filesystem::path defaultDeviceDir() {
  std::string state = envOrEmpty("XDG_STATE_HOME");
  if (!state.empty()) return std::filesystem::path(state) / "zep" / "device";
  std::string home = envOrEmpty("HOME");
  if (home.empty()) home = "/tmp";
  return std::filesystem::path(home) / ".local" / "state" / "zep" / "device";
}

std::filesystem::path deviceDir() {
  std::lock_guard lock(gMutex);
  if (!gDeviceDir) {
    std::string env = envOrEmpty("ZEP_DEVICE");
    gDeviceDir = env.empty() ? defaultDeviceDir() : std::filesystem::path(env);
  }
  return *gDeviceDir;
}

void setDeviceDir(const std::filesystem::path& dir) {
  {
    std::lock_guard lock(gMutex);
    gDeviceDir = dir;
    ::setenv("ZEP_DEVICE", dir.c_str(), 1);
  }
  closeRegistry();
}

bool takeDeviceOption(int& argc, char** argv, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    int used = 0;
    if (arg == "--device") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = "--device needs a folder";
        return false;
      }
      value = argv[i + 1];
      used = 2;
    } else if (arg.substr(0, 9) == "--device=") {
      value = std::string(arg.substr(9));
      if (value.empty()) {
        error = "--device needs a folder";
        return false;
      }
      used = 1;
    } else {
      continue;
    }
    for (int k = i; k + used <= argc; ++k) argv[k] = argv[k + used];
    argc -= used;
    setDeviceDir(std::filesystem::absolute(value));
    return true;
  }
  return true;
}

bool makeDeviceLayout(const std::filesystem::path& dir, std::string& error) {
  static const char* const kFolders[] = {"fs/Windows", "fs/Temp", "run", "certs/MY", "certs/Root",
                                         "certs/CA"};
  for (const char* sub : kFolders) {
    std::error_code ec;
    std::filesystem::create_directories(dir / sub, ec);
    if (ec) {
      error = "cannot create " + (dir / sub).string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace zep::platform
