/*
 * Locates, creates and checks the device folder. deviceDir fixes the folder under a mutex on first
 * use, from ZEP_DEVICE or the default, and setDeviceDir replaces that choice; takeDeviceOption
 * feeds a command-line choice into setDeviceDir. makeDeviceLayout builds the folders, device.json
 * and the registry, while notADevice and enterDevice check an existing folder before a program
 * works on it, enterDevice also reading device.json and checking the registry.
 */
#include "platform/device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/device_description.h"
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
  // With neither variable set the device lands in /tmp/.local/state/zep/device.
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
      // An empty following argument counts as missing, as does none at all.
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
    // Shifts the later arguments, the terminating argv[argc] null included, left by `used`: argv
    // {prog, --device, d, x} with argc 4 becomes {prog, x, null} with argc 2.
    for (int k = i; k + used <= argc; ++k) argv[k] = argv[k + used];
    argc -= used;
    // Only the first --device is taken; making the path absolute keeps the device where it is if
    // the working folder changes later.
    setDeviceDir(std::filesystem::absolute(value));
    return true;
  }
  return true;
}

namespace {

// Makes `dir` and its missing parents as owner-only folders.
bool makeFolders(const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  // Parents are made first by recursion; the parent_path() != dir test stops at the root, whose
  // parent is itself.
  if (dir.has_parent_path() && dir.parent_path() != dir && !makeFolders(dir.parent_path(), error))
    return false;
  // EEXIST is accepted so a folder another process made in the meantime is not an error.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Whether `path` exists as a file of the given kind, not as a link.
bool isKind(const std::filesystem::path& path, mode_t kind) {
  struct stat st {};
  // lstat does not follow links, so a link to a file or folder counts as neither kind.
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

}  // namespace

bool makeDeviceLayout(const std::filesystem::path& dir, std::string& error,
                      std::string_view description) {
  if (!makeFolders(dir, error)) return false;
  // makeFolders leaves an existing folder's mode as it was, so the device folder is narrowed to
  // 0700 here.
  if (::chmod(dir.c_str(), 0700) != 0) {
    error = "cannot make " + dir.string() + " its owner's alone: " + std::strerror(errno);
    return false;
  }
  static const char* const kFolders[] = {"fs/Windows", "fs/Temp",    "run",
                                         "certs/MY",   "certs/Root", "certs/CA"};
  for (const char* sub : kFolders)
    if (!makeFolders(dir / sub, error)) return false;

  const std::filesystem::path json = dir / "device.json";
  // O_EXCL keeps an existing device.json untouched and O_NOFOLLOW refuses a link in its place.
  const int fd = ::open(json.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const bool written = ::write(fd, description.data(), description.size()) ==
                         static_cast<ssize_t>(description.size());
    if (::close(fd) != 0 || !written) {
      ::unlink(json.c_str());
      error = "cannot write " + json.string();
      return false;
    }
  } else if (errno != EEXIST || !isKind(json, S_IFREG)) {
    error =
        "cannot write " + json.string() + ": " +
        (errno == EEXIST ? std::string("something else is in its place") : std::strerror(errno));
    return false;
  }
  if (LONG e = makeRegistry(dir)) {
    error = "cannot create the registry " + (dir / "registry.db").string() + " (error " +
            std::to_string(e) + ")";
    return false;
  }
  return true;
}

std::string notADevice(const std::filesystem::path& dir) {
  const std::string make = "; make a device with: zepdevice --device " + dir.string() + " create";
  struct stat st {};
  // stat follows links, so a link to a folder passes here, while the members checked below must
  // not be links.
  if (::stat(dir.c_str(), &st) != 0) return "no device folder " + dir.string() + make;
  if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a folder" + make;
  std::string missing;
  // Gathers each missing member into one comma-separated list, for example "registry.db, fs/".
  auto need = [&](const char* name, mode_t kind) {
    if (isKind(dir / name, kind)) return;
    missing += missing.empty() ? "" : ", ";
    missing += name;
  };
  need("device.json", S_IFREG);
  need("registry.db", S_IFREG);
  need("fs/", S_IFDIR);
  if (missing.empty()) return {};
  return dir.string() + " is not a device (" + missing + " missing or not what a device holds)" +
         make;
}

bool enterDevice(std::string& error) {
  const std::filesystem::path dir = deviceDir();
  error = notADevice(dir);
  if (!error.empty()) return false;
  DeviceDescription description;
  if (!loadDeviceDescription(dir / "device.json", description, error)) return false;
  // Any result other than success or a damaged database is reported as a registry that cannot be
  // opened.
  switch (checkRegistry()) {
    case ERROR_SUCCESS:
      break;
    case ERROR_BADDB:
      error = "damaged registry: " + (dir / "registry.db").string() +
              " is damaged and is left as it is; restore it from a copy or make the device again";
      return false;
    default:
      error = "cannot open the registry " + (dir / "registry.db").string();
      return false;
  }
  ::umask(077);
  return true;
}

}  // namespace zep::platform
