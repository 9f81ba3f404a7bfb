// Files of the device: device paths ("\Windows\x.txt", "\Temp\a.zep") resolved inside the device
// folder's fs/ tree with resolveDevicePath, opened, read, written, flushed and replaced through
// the platform. Every call reports a platform error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_WRITE_FAULT, ...). Files made
// here are readable and writable by their owner only. Writes and flushes can fail on purpose in
// tests (see fault_points.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace zep::platform {

// An open file; closed when it goes out of scope (use close() to learn whether that worked).
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  // Reads up to `into.size()` bytes at the current position; `*got` (never null) tells how many
  // arrived: fewer only at the end of the file. ERROR_READ_FAULT when reading fails,
  // ERROR_INVALID_HANDLE when the file is not open; `*got` is 0 then.
  LONG read(std::span<uint8_t> into, size_t* got);

  // Writes all of `bytes` at the current position, or reports why not (ERROR_DISK_FULL,
  // ERROR_WRITE_FAULT; ERROR_INVALID_HANDLE when not open). After a failure an unknown part may
  // have been written.
  LONG write(std::span<const uint8_t> bytes);

  // Puts what was written on storage. ERROR_WRITE_FAULT when that fails.
  LONG flush();

  // The file's size in bytes into `*size`; ERROR_READ_FAULT when it cannot be learnt.
  LONG size(uint64_t* size) const;

  // Closes the file; ERROR_WRITE_FAULT when the system reports a failed close. Closing a closed
  // file is ERROR_SUCCESS.
  LONG close();

 private:
  friend LONG openFile(std::string_view, File&);
  friend LONG createFile(std::string_view, File&, bool);
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Opens an existing file for reading into `file` (replacing what it held). ERROR_FILE_NOT_FOUND
// when it does not exist, ERROR_PATH_NOT_FOUND when the path cannot name a file of the device, a
// folder is missing or the path names a folder; `file` is left closed on failure.
LONG openFile(std::string_view devicePath, File& file);

// Creates a file for writing (owner-only access), emptying an existing one, or, with `exclusive`,
// failing with ERROR_FILE_EXISTS when it exists. ERROR_PATH_NOT_FOUND as for openFile; the
// folder is not created.
LONG createFile(std::string_view devicePath, File& file, bool exclusive = false);

// Renames `from` to `to`, replacing `to` in one step (a reader sees the old or the new file,
// never a mixture). ERROR_FILE_NOT_FOUND when `from` does not exist.
LONG renameFile(std::string_view from, std::string_view to);

// Deletes a file; ERROR_FILE_NOT_FOUND when it does not exist.
LONG deleteFile(std::string_view devicePath);

// Replaces the file `devicePath` with `bytes` so that a failure at any step leaves the old file
// (or no file, when there was none) as it was: the bytes go to a new file beside it, are flushed,
// and the new file is renamed over the old one. The first failure is reported and the new file
// removed.
LONG writeFileAtomically(std::string_view devicePath, std::span<const uint8_t> bytes);

}  // namespace zep::platform
