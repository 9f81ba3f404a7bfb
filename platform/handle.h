// Handles of the platform: one table per process for every kind of kernel object (stream
// devices, events, mutexes, processes, threads, files), closed by one CloseHandle, and the
// per-thread last error.
#pragma once

#include <memory>

#include "platform/win_types.h"

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

namespace zep::platform {

// What a handle stands for. Each kind derives from it; the object is released when its last
// handle is closed (and no call is still using it).
class HandleObject {
 public:
  virtual ~HandleObject() = default;
};

// Enters `object` into the table and returns its new handle (never null or
// INVALID_HANDLE_VALUE).
HANDLE makeHandle(std::shared_ptr<HandleObject> object);

// The object behind `handle`, or null for an unknown or closed handle.
std::shared_ptr<HandleObject> lookupHandle(HANDLE handle);

// The object behind `handle` when it is of kind T, else null.
template <typename T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

// Removes `handle` from the table; false when it was not there.
bool releaseHandle(HANDLE handle);

}  // namespace zep::platform

// Closes a handle of any kind. FALSE with last error ERROR_INVALID_HANDLE for an unknown one.
BOOL CloseHandle(HANDLE handle);

// The calling thread's last error, as set by the platform calls.
DWORD GetLastError();
void SetLastError(DWORD error);
