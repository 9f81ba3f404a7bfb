/*
 * Maps device paths onto the host tree under deviceDir()/fs and opens them there. resolve splits a
 * path into components, checks each existing one with lstat, matches it case-insensitively when
 * the exact name is missing, and refuses links, except a final link to a built program when
 * resolving a program path. resolveDevicePath and resolveProgramPath differ only in that flag.
 * openDevicePath resolves first, then walks the resolved components again from fs/ with openat and
 * O_NOFOLLOW, and maps the final errno with openError.
 */
#include "platform/device_path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/device.h"
#include "platform/text.h"

namespace zep::platform {

namespace {

namespace fs = std::filesystem;

// The real path of `p`, or empty when it does not exist.
std::string realPath(const fs::path& p) {
  // realpath with a null buffer allocates its result, which the unique_ptr releases with free.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(p.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : std::string();
}

// True when the link `link` leads to a regular file among the built programs: the folder of this
// process's executable or the library folder beside it.
bool linksToBuiltProgram(const fs::path& link) {
  // Computed once, on the first call; if /proc/self/exe cannot be resolved the list stays empty
  // and no link ever counts as a built program.
  static const std::vector<std::string> kFolders = [] {
    std::vector<std::string> folders;
    const std::string self = realPath("/proc/self/exe");
    if (self.empty()) return folders;
    const fs::path bin = fs::path(self).parent_path();
    folders.push_back(bin.string());
    if (std::string lib = realPath(bin.parent_path() / "lib"); !lib.empty()) folders.push_back(lib);
    return folders;
  }();
  const std::string target = realPath(link);
  struct stat st {};
  if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Only the target's own folder is compared, as an exact real path, so files in subfolders of bin
  // or lib do not qualify.
  const std::string folder = fs::path(target).parent_path().string();
  for (const auto& f : kFolders)
    if (folder == f) return true;
  return false;
}

std::optional<fs::path> refuse(DWORD* error, DWORD code) {
  if (error) *error = code;
  return std::nullopt;
}

std::optional<fs::path> resolve(std::u16string_view devicePath, bool programLink, DWORD* error) {
  std::vector<std::u16string> parts;
  std::u16string current;
  // Runs of separators collapse and a leading one is optional: "\\Windows//kav.exe" and
  // "Windows\kav.exe" both give {"Windows", "kav.exe"}.
  for (char16_t c : devicePath) {
    if (c == u'\\' || c == u'/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else if (c == 0) {
      return refuse(error, ERROR_PATH_NOT_FOUND);
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  if (parts.empty()) return refuse(error, ERROR_PATH_NOT_FOUND);
  for (const auto& part : parts)
    if (part == u"." || part == u"..") return refuse(error, ERROR_PATH_NOT_FOUND);

  // If fs/ itself is missing, every component is appended as written; if it exists but is not a
  // folder, nothing resolves.
  fs::path result = deviceDir() / "fs";
  struct stat st {};
  bool exists = ::lstat(result.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode)) return refuse(error, ERROR_PATH_NOT_FOUND);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string name = toUtf8(parts[i]);
    // Once a component is missing, nothing below it can exist, so the remaining names are kept as
    // written without lookups.
    if (!exists) {
      result /= name;
      continue;
    }
    fs::path candidate = result / name;
    bool found = ::lstat(candidate.c_str(), &st) == 0;
    if (!found) {
      // Look for the component under another case.
      const std::u16string wanted = foldCase(parts[i]);
      std::error_code ec;
      // The first entry in iteration order whose folded name matches wins; a listing error leaves
      // the component not found. The lstat here refills st for the entry that matched.
      for (const auto& entry : fs::directory_iterator(result, ec)) {
        const std::string other = entry.path().filename().string();
        if (foldCase(toUtf16(other)) == wanted && ::lstat((result / other).c_str(), &st) == 0) {
          candidate = result / other;
          found = true;
          break;
        }
      }
    }
    if (!found) {
      exists = false;
      result /= name;
      continue;
    }
    // st holds the lstat of the component, so a link is seen as a link. A link is kept only as the
    // last component of a program path that leads to a built program; elsewhere on the way it
    // gives path-not-found, and at the end access-denied.
    if (S_ISLNK(st.st_mode) && !(last && programLink && linksToBuiltProgram(candidate))) {
      if (!last) return refuse(error, ERROR_PATH_NOT_FOUND);
      // A program link that leads nowhere names a program that is not there.
      const bool dangling = programLink && ::stat(candidate.c_str(), &st) != 0 && errno == ENOENT;
      return refuse(error, dangling ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    }
    if (!last && !S_ISDIR(st.st_mode)) return refuse(error, ERROR_PATH_NOT_FOUND);
    result = std::move(candidate);
  }
  return result;
}

DWORD openError(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ELOOP:  // the file is a link
    case EISDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENXIO:  // a pipe or socket where a file should be
    case ENODEV:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace

std::optional<fs::path> resolveDevicePath(std::u16string_view devicePath, DWORD* error) {
  return resolve(devicePath, false, error);
}

std::optional<fs::path> resolveDevicePath(std::string_view devicePath, DWORD* error) {
  return resolveDevicePath(std::u16string_view(widen8(devicePath)), error);
}

std::optional<fs::path> resolveProgramPath(std::u16string_view devicePath, DWORD* error) {
  return resolve(devicePath, true, error);
}

int openDevicePath(std::u16string_view devicePath, int flags, DWORD& error) {
  const auto host = resolveDevicePath(devicePath, &error);
  if (!host) return -1;
  const fs::path root = deviceDir() / "fs";
  std::vector<fs::path> parts;
  // Relative to fs/, the components are exactly those resolve produced; resolve never returns an
  // empty list, so parts.back() below exists.
  for (const auto& part : host->lexically_relative(root)) parts.push_back(part);
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Opens every component but the last as a folder. A missing folder or a link on the way makes
  // dir negative and ends the walk.
  for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
    const int next =
        ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir < 0) {
    error = ERROR_PATH_NOT_FOUND;
    return -1;
  }
  const int fd = ::openat(dir, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Saved before close, which may change errno.
  const int openErrno = errno;
  ::close(dir);
  if (fd < 0) {
    error = openError(openErrno);
    return -1;
  }
  struct stat st {};
  // Without O_DIRECTORY a read-only open of a folder succeeds, so a folder is refused here as
  // access-denied.
  if (!(flags & O_DIRECTORY) && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    error = ERROR_ACCESS_DENIED;
    return -1;
  }
  error = ERROR_SUCCESS;
  return fd;
}

}  // namespace zep::platform
