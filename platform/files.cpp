#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/device_path.h"
#include "platform/fault_points.h"
#include "platform/text.h"

namespace zep::platform {

namespace {

LONG errorOf(int err, LONG otherwise) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
      return ERROR_ACCESS_DENIED;  // a link where a file should be is not followed
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return otherwise;
  }
}

// A missing folder on the way is "path not found", as on the device.
LONG missingOf(const std::filesystem::path& host, LONG error) {
  if (error != ERROR_FILE_NOT_FOUND) return error;
  struct stat st;
  return ::stat(host.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? error
                                                                             : ERROR_PATH_NOT_FOUND;
}

// Opens beneath fs/ one folder at a time, so a link made after the path was checked cannot
// lead out of the device either; only regular files are files here.
LONG openHost(std::string_view devicePath, int flags, int& fd) {
  DWORD error = ERROR_SUCCESS;
  // Never blocks on a pipe someone left where a file should be; regular files ignore it.
  fd = openDevicePath(widen8(devicePath), flags | O_NONBLOCK, error);
  struct stat st;
  if (fd < 0) {
    if (error == ERROR_ALREADY_EXISTS) return ERROR_FILE_EXISTS;
    // A folder cannot be a file of the device; a link (not followed) stays "access denied".
    const auto host = resolveDevicePath(devicePath);
    if (error == ERROR_ACCESS_DENIED && host && ::lstat(host->c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode))
      return ERROR_PATH_NOT_FOUND;
    return static_cast<LONG>(error);
  }
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return ERROR_SUCCESS;
  ::close(fd);
  fd = -1;
  return S_ISDIR(st.st_mode) ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
}

// Makes a rename in `folder` durable.
LONG syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ERROR_WRITE_FAULT;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

std::atomic<unsigned> gTempCounter{0};

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LONG File::read(std::span<uint8_t> into, size_t* got) {
  *got = 0;
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  while (*got < into.size()) {
    const ssize_t n = ::read(fd_, into.data() + *got, into.size() - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *got = 0;
      return ERROR_READ_FAULT;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return ERROR_SUCCESS;
}

LONG File::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  if (faults::hit(FaultPoint::FileWrite)) return ERROR_WRITE_FAULT;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errorOf(n < 0 ? errno : ENOSPC, ERROR_WRITE_FAULT);
    done += static_cast<size_t>(n);
  }
  return ERROR_SUCCESS;
}

LONG File::flush() {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  if (faults::hit(FaultPoint::FileFlush)) return ERROR_WRITE_FAULT;
  return ::fsync(fd_) == 0 ? ERROR_SUCCESS : errorOf(errno, ERROR_WRITE_FAULT);
}

LONG File::size(uint64_t* size) const {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return ERROR_READ_FAULT;
  *size = static_cast<uint64_t>(st.st_size);
  return ERROR_SUCCESS;
}

LONG File::close() {
  if (fd_ < 0) return ERROR_SUCCESS;
  const int fd = std::exchange(fd_, -1);
  // The descriptor is gone even when close reports an error; retrying could close another one.
  return ::close(fd) == 0 || errno == EINTR ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG openFile(std::string_view devicePath, File& file) {
  file = File();
  int fd = -1;
  if (LONG e = openHost(devicePath, O_RDONLY, fd)) return e;
  file = File(fd);
  return ERROR_SUCCESS;
}

LONG createFile(std::string_view devicePath, File& file, bool exclusive) {
  file = File();
  int fd = -1;
  const int flags = O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
  if (LONG e = openHost(devicePath, flags, fd)) return e;
  file = File(fd);
  return ERROR_SUCCESS;
}

LONG renameFile(std::string_view from, std::string_view to) {
  const auto source = resolveDevicePath(from);
  const auto target = resolveDevicePath(to);
  if (!source || !target) return ERROR_PATH_NOT_FOUND;
  if (faults::hit(FaultPoint::FileWrite)) return ERROR_WRITE_FAULT;
  if (::rename(source->c_str(), target->c_str()) != 0)
    return missingOf(*source, errorOf(errno, ERROR_ACCESS_DENIED));
  return ERROR_SUCCESS;
}

LONG deleteFile(std::string_view devicePath) {
  const auto host = resolveDevicePath(devicePath);
  if (!host) return ERROR_PATH_NOT_FOUND;
  if (faults::hit(FaultPoint::FileWrite)) return ERROR_WRITE_FAULT;
  if (::unlink(host->c_str()) != 0) {
    if (errno == EISDIR) return ERROR_ACCESS_DENIED;  // a folder is not deleted as a file
    return missingOf(*host, errorOf(errno, ERROR_ACCESS_DENIED));
  }
  return ERROR_SUCCESS;
}

LONG writeFileAtomically(std::string_view devicePath, std::span<const uint8_t> bytes) {
  const auto target = resolveDevicePath(devicePath);
  if (!target) return ERROR_PATH_NOT_FOUND;
  // The new file sits beside the old one (a rename does not cross file systems), under a name
  // of this process and call, so two writers never share one.
  const std::string temp = std::string(devicePath) + ".~" + std::to_string(::getpid()) + "-" +
                           std::to_string(gTempCounter.fetch_add(1));
  File file;
  if (LONG e = createFile(temp, file, true)) return e;
  LONG e = file.write(bytes);
  if (!e) e = file.flush();
  const LONG closed = file.close();
  if (!e) e = closed;
  if (!e) e = renameFile(temp, devicePath);
  if (e) {
    // The new file is removed directly: this clean-up must not count as a write of the caller.
    if (const auto host = resolveDevicePath(temp)) ::unlink(host->c_str());
    return e;
  }
  return syncFolder(target->parent_path());
}

}  // namespace zep::platform
