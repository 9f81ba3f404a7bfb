/*
 * Keeps one process-wide table that maps handle values to shared objects, and keeps each thread's
 * last error. Values start at 0x100 and step by four, so a handle is never null or
 * INVALID_HANDLE_VALUE. A lookup returns its own reference, so an object someone closes during a
 * call stays alive until that call drops the reference.
 */
#include "platform/handle.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace zep::platform {

namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects;
  // Only grows; a closed value is never handed out again, so a stale handle cannot reach a newer
  // object.
  uintptr_t next = 0x100;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // lives until exit, also for late closers
  return *t;
}

thread_local DWORD tLastError = 0;

}  // namespace

HANDLE makeHandle(std::shared_ptr<HandleObject> object) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const uintptr_t value = t.next;
  t.next += 4;  // handles look like the platform's: multiples of four
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<HandleObject> lookupHandle(HANDLE handle) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  // A handle that never came from makeHandle just misses the map and yields null.
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool releaseHandle(HANDLE handle) {
  std::shared_ptr<HandleObject> released;  // destroyed outside the lock
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  released = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace zep::platform

BOOL CloseHandle(HANDLE handle) {
  if (!zep::platform::releaseHandle(handle)) {
    // Closing a handle twice fails the second time, because the first close erased its entry.
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}

DWORD GetLastError() { return zep::platform::tLastError; }

void SetLastError(DWORD error) { zep::platform::tLastError = error; }
