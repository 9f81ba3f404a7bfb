// Named events and mutexes shared by the processes of one device, and waits on them.
//
// A named object lives in a small file under the device's run/kobj/ folder, mapped shared by every
// handle; each handle holds a shared file lock, so the object exists exactly while some process
// holds a handle and a process that dies releases its handles with it. Unnamed objects (null or
// empty name) belong to the creating process only.
//
// Waits run on the platform clock. On the real clock a wait blocks until the object is signalled
// or the time-out passes. On any other clock (tests install a VirtualClock) a wait that is not
// satisfied at once sleeps the time-out on that clock (so virtual time moves by exactly the
// time-out) and reports WAIT_TIMEOUT; only an INFINITE wait blocks in real time there.
#pragma once

#include "platform/handle.h"
#include "platform/win_types.h"

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;

// Creates or opens the event `name` (null or empty: an unnamed event of this process). A new
// event starts in `initialState` and is manual-reset when `manualReset` is non-zero; an existing
// one keeps its kind and state and the last error is ERROR_ALREADY_EXISTS (0 otherwise). Null
// with ERROR_INVALID_HANDLE when the name belongs to a mutex, ERROR_FILENAME_EXCED_RANGE for a
// name of more than MAX_PATH (260) characters, ERROR_PATH_NOT_FOUND when run/kobj cannot be used.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);

// Opens an existing named event. Null with ERROR_FILE_NOT_FOUND when no process holds it,
// ERROR_INVALID_PARAMETER for a null or empty name, ERROR_FILENAME_EXCED_RANGE for a too long one,
// ERROR_INVALID_HANDLE when the name belongs to a mutex.
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);

// Signals an event (an auto-reset event stays signalled until one wait takes it). FALSE with
// ERROR_INVALID_HANDLE for a handle that is not an event.
BOOL SetEvent(HANDLE event);
// Makes an event not signalled. FALSE with ERROR_INVALID_HANDLE for a handle that is not an event.
BOOL ResetEvent(HANDLE event);

// Creates or opens the mutex `name` (null or empty: unnamed). `initialOwner` makes the calling
// thread the owner of a new mutex (not of an existing one, which gives ERROR_ALREADY_EXISTS).
// Name errors as CreateEventW (ERROR_INVALID_HANDLE when the name belongs to an event).
HANDLE CreateMutexW(void* security, BOOL initialOwner, LPCWSTR name);

// Gives up one level of ownership. FALSE with ERROR_NOT_OWNER when the calling thread does not own
// the mutex, ERROR_INVALID_HANDLE for a handle that is not a mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Waits until `handle` (event, mutex, process or thread) is signalled, at most `timeoutMs`
// (INFINITE: no limit). WAIT_OBJECT_0 when signalled (an auto-reset event is reset, a mutex is
// owned, recursively for its owner); WAIT_ABANDONED when a mutex is taken over from a thread that
// ended without releasing it; WAIT_TIMEOUT; WAIT_FAILED with ERROR_INVALID_HANDLE for an unknown
// handle or one that cannot be waited on.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);

// Waits until one of `count` (1..64) handles is signalled: WAIT_OBJECT_0 + index of the first
// signalled in array order (only that one is taken), WAIT_ABANDONED_0 + index, or WAIT_TIMEOUT.
// As on the device, waiting for all at once is not supported: waitAll TRUE, a count outside
// 1..64 or null handles → WAIT_FAILED with ERROR_INVALID_PARAMETER; a bad handle → WAIT_FAILED
// with ERROR_INVALID_HANDLE.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);

namespace zep::platform {

// Something a wait can be made on: events and mutexes here, processes and threads elsewhere.
class Waitable : public HandleObject {
 public:
  // Takes the object when it is signalled: returns WAIT_OBJECT_0 or WAIT_ABANDONED when taken,
  // WAIT_TIMEOUT when not signalled now.
  virtual DWORD tryTake() = 0;
  // True when its state may change without a kernel-object signal (processes), so waits on it
  // look again at short intervals.
  virtual bool needsPolling() const { return false; }
};

// Wakes every wait of this device's processes, so they look at their objects again. Called by
// anything whose signalled state changed.
void wakeWaiters();

}  // namespace zep::platform
