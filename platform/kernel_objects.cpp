/*
 * Implements events and mutexes on a 4096-byte SharedState: a named object lives in a file under
 * run/kobj that every handle maps shared, and an unnamed one lives in an anonymous shared mapping.
 * Creating or opening holds the folder's flock, and a non-blocking exclusive flock on the object
 * file tells whether any handle still holds the object; each handle then keeps a shared flock.
 * Every state change bumps one counter mapped from run/kobj/.lock and futex-wakes it.
 * WaitForMultipleObjects reads that counter, tries each object, and sleeps on the counter until it
 * moves, the time-out passes or a poll slice ends.
 */
#include "platform/kernel_objects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device.h"

namespace zep::platform {

namespace {

namespace fs = std::filesystem;

// Marks a state that initState finished; namedObject refuses an existing file whose state lacks
// it.
constexpr uint32_t kMagic = 0x4B4F424Au;
constexpr uint32_t kKindEvent = 1;
constexpr uint32_t kKindMutex = 2;
// Longest name in UTF-16 units; nameOf reads one unit more so an overlong name can be told apart.
constexpr size_t kMaxName = 260;
// Longest single futex sleep while a mutex is waited on, so a dead owner is noticed within about
// this long.
constexpr uint32_t kPollSliceMs = 20;

// The state of one object, shared by every handle to it.
struct SharedState {
  uint32_t magic;
  uint32_t kind;
  uint32_t manualReset;
  uint32_t signaled;
  // Mutex owner: ownerPid 0 means free. ownerStart is the owning process's start time, so a reused
  // pid is not mistaken for the owner.
  int32_t ownerPid;
  int32_t ownerTid;
  uint64_t ownerStart;
  // Levels taken by the owner; the mutex is freed only when ReleaseMutex brings this to zero.
  uint32_t recursion;
  uint32_t nameLength;
  // Guards every field above; taken only through StateLock.
  pthread_mutex_t lock;
  char16_t name[kMaxName + 1];
};

// Size of each object file, of the .lock file and of every mapping of them.
constexpr size_t kMapSize = 4096;
static_assert(sizeof(SharedState) <= kMapSize);

// Sleeps only while *word still equals expected, for at most ms (INFINITE: no limit). It returns
// at once when the word has already moved, so a wake between reading the counter and sleeping is
// not lost.
long futexWait(std::atomic<uint32_t>* word, uint32_t expected, uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected,
                 ms == INFINITE ? nullptr : &ts, nullptr, 0);
}

void futexWakeAll(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// run/kobj of one device: the lock file that serialises creating and opening objects, and the
// device-wide change counter every wait sleeps on.
struct KobjDir {
  fs::path path;
  int seqFd = -1;
  // First word of the mapped .lock file, the counter all processes of the device share.
  std::atomic<uint32_t>* seq = nullptr;
  ~KobjDir() {
    if (seq) munmap(seq, kMapSize);
    if (seqFd >= 0) close(seqFd);
  }
};

std::atomic<uint32_t> gLocalSeq{0};  // used when the device has no run/ folder

std::mutex gDirsMutex;
// One KobjDir per run/kobj path, so a process maps each counter once.
std::map<std::string, std::shared_ptr<KobjDir>> gDirs;

// Returns the cached entry while its .lock still exists. Otherwise it creates the folder and
// .lock, grows the file to kMapSize and maps it; growth fills with zeros, so a new counter starts
// at 0. Returns null when any step fails, and the partly built KobjDir closes what it opened.
std::shared_ptr<KobjDir> kobjDir() {
  const fs::path dir = deviceDir() / "run" / "kobj";
  std::lock_guard lock(gDirsMutex);
  auto it = gDirs.find(dir.string());
  if (it != gDirs.end()) {
    std::error_code ec;
    if (fs::exists(dir / ".lock", ec)) return it->second;
    gDirs.erase(it);  // the device was booted again: run/ was emptied
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  auto d = std::make_shared<KobjDir>();
  d->path = dir;
  d->seqFd = open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (d->seqFd < 0) return nullptr;
  struct stat st {};
  if (fstat(d->seqFd, &st) != 0) return nullptr;
  // Only a short file is grown; an existing .lock keeps its counter value.
  if (st.st_size < static_cast<off_t>(kMapSize) && ftruncate(d->seqFd, kMapSize) != 0)
    return nullptr;
  void* m = mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, d->seqFd, 0);
  if (m == MAP_FAILED) return nullptr;
  d->seq = static_cast<std::atomic<uint32_t>*>(m);
  gDirs[dir.string()] = d;
  return d;
}

std::atomic<uint32_t>* currentSeq() {
  auto d = kobjDir();
  // Without run/kobj, waits see only wakes made inside this process.
  return d ? d->seq : &gLocalSeq;
}

// Holds the device-wide lock of run/kobj while an object is created or opened. Each holder opens
// its own descriptor, so the lock also separates threads of one process.
class DirLock {
 public:
  // flock locks an open file description, so this separate open gives exclusion even against
  // another thread holding .lock through a different descriptor. A signal during the wait restarts
  // it.
  explicit DirLock(const KobjDir& dir) {
    fd_ = open((dir.path / ".lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~DirLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Returns 0 when the stat file cannot be read or parsed. The search starts at the last ')' because
// the command name in parentheses may itself contain spaces or ')'.
uint64_t processStartTime(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the name: state is field 3, start time field 22.
  const char* p = text.c_str() + close + 2;
  // Each pass skips one space-separated field: from field 3, 19 passes reach field 22.
  for (int field = 3; field < 22 && *p; ++field) {
    p = std::strchr(p, ' ');
    if (!p) return 0;
    ++p;
  }
  return std::strtoull(p, nullptr, 10);
}

uint64_t selfStartTime() {
  // Read once; own() stores it so threadAlive can tell this process from a later one with the same
  // pid.
  static const uint64_t start = processStartTime(getpid());
  return start;
}

// True while thread `tid` of process `pid` (started at `start`) still runs.
bool threadAlive(int pid, int tid, uint64_t start) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  // An unreadable stat, a zombie or a dead thread counts as ended; a running thread still fails if
  // its process start time differs, which means the pid was reused.
  if (state == 'Z' || state == 'X') return false;
  return processStartTime(pid) == start;
}

int selfTid() { return static_cast<int>(syscall(SYS_gettid)); }

class StateLock {
 public:
  explicit StateLock(SharedState* s) : s_(s) {
    // EOWNERDEAD means a holder died: this thread now holds the lock, marks it consistent so later
    // lockers do not fail, and uses the fields as they are.
    if (pthread_mutex_lock(&s_->lock) == EOWNERDEAD) pthread_mutex_consistent(&s_->lock);
  }
  ~StateLock() { pthread_mutex_unlock(&s_->lock); }

 private:
  SharedState* s_;
};

// Zeroes every field, giving an unsignalled, auto-reset, unowned state. It sets the lock up as
// robust and process-shared so that other processes can use it and a holder's death is reported,
// copies the name and sets magic last.
void initState(SharedState* s, uint32_t kind, const std::u16string& name) {
  std::memset(s, 0, sizeof *s);
  s->kind = kind;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&s->lock, &attr);
  pthread_mutexattr_destroy(&attr);
  s->nameLength = static_cast<uint32_t>(name.size());
  std::copy(name.begin(), name.end(), s->name);
  s->magic = kMagic;
}

// One handle's view of an event or mutex.
class KernelObject final : public Waitable {
 public:
  // Unnamed objects pass a null dir and fd -1.
  KernelObject(std::shared_ptr<KobjDir> dir, int fd, SharedState* state)
      : dir_(std::move(dir)), fd_(fd), state_(state) {}
  ~KernelObject() override {
    // Unmap first: the mapping would keep the file's lock alive.
    munmap(state_, kMapSize);
    if (fd_ >= 0) close(fd_);
  }

  SharedState* state() const { return state_; }
  uint32_t kind() const { return state_->kind; }

  // Bumps and wakes the counter of the folder the object was opened in. If run/ was emptied since,
  // the current folder has a different counter, so wakeWaiters wakes the waiters there too.
  void wake() {
    std::atomic<uint32_t>* seq = dir_ ? dir_->seq : currentSeq();
    seq->fetch_add(1);
    futexWakeAll(seq);
    if (seq != currentSeq()) wakeWaiters();
  }

  DWORD tryTake() override {
    StateLock lock(state_);
    if (state_->kind == kKindEvent) {
      if (!state_->signaled) return WAIT_TIMEOUT;
      // The check and the clear happen under the lock, so only one taker sees an auto-reset
      // signal.
      if (!state_->manualReset) state_->signaled = 0;
      return WAIT_OBJECT_0;
    }
    // Free mutex: owned at level 1. Already ours: one level deeper. Owner thread ended: taken over
    // with WAIT_ABANDONED. Otherwise busy.
    const int pid = getpid(), tid = selfTid();
    if (state_->ownerPid == 0) {
      own(pid, tid);
      return WAIT_OBJECT_0;
    }
    if (state_->ownerPid == pid && state_->ownerTid == tid) {
      ++state_->recursion;
      return WAIT_OBJECT_0;
    }
    if (!threadAlive(state_->ownerPid, state_->ownerTid, state_->ownerStart)) {
      own(pid, tid);
      return WAIT_ABANDONED;
    }
    return WAIT_TIMEOUT;
  }

  // A mutex whose owner may die without a signal is looked at again at short intervals.
  bool needsPolling() const override { return state_->kind == kKindMutex; }

  // Called from tryTake under StateLock, or on a new object before its handle is returned.
  void own(int pid, int tid) {
    state_->ownerPid = pid;
    state_->ownerTid = tid;
    state_->ownerStart = selfStartTime();
    state_->recursion = 1;
  }

 private:
  std::shared_ptr<KobjDir> dir_;
  int fd_;
  SharedState* state_;
};

// FNV-1a 64 over the low byte and then the high byte of each UTF-16 unit.
uint64_t nameHash(const std::u16string& name) {
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
    h ^= static_cast<uint8_t>(c >> 8);
    h *= 1099511628211ull;
  }
  return h;
}

// Gives "obj-" plus 16 hex digits. Two names with one hash share a file, and namedObject refuses
// the second by the stored name.
fs::path objectFile(const KobjDir& dir, const std::u16string& name) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "obj-%016llx", static_cast<unsigned long long>(nameHash(name)));
  return dir.path / buf;
}

// Copies up to NUL but stops after kMaxName + 1 units: a 300-unit name yields 261 units, which
// createObject rejects.
std::u16string nameOf(LPCWSTR name) {
  std::u16string out;
  if (name)
    for (const char16_t* p = name; *p && out.size() <= kMaxName; ++p) out.push_back(*p);
  return out;
}

// The state sits in an anonymous shared mapping with no file, and the object has no folder counter
// of its own.
HANDLE unnamedObject(uint32_t kind, bool manualReset, bool signaled, bool owned) {
  void* m = mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* s = static_cast<SharedState*>(m);
  initState(s, kind, u"");
  s->manualReset = manualReset;
  s->signaled = signaled;
  auto object = std::make_shared<KernelObject>(nullptr, -1, s);
  if (owned) object->own(getpid(), selfTid());
  SetLastError(0);
  return makeHandle(object);
}

// Creates (create true) or opens a named object of `kind`.
HANDLE namedObject(uint32_t kind, const std::u16string& name, bool create, bool manualReset,
                   bool signaled, bool owned) {
  auto dir = kobjDir();
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  // Held until return, so no other creator or opener runs between the exclusive-lock test and the
  // shared lock taken after it.
  DirLock dirLock(*dir);
  if (!dirLock.ok()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const fs::path file = objectFile(*dir, name);
  int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Nobody holds the object when an exclusive lock can be had.
  const bool exists = flock(fd, LOCK_EX | LOCK_NB) != 0;
  // A file that no handle holds is left over from ended processes: opening fails and the file is
  // removed.
  if (!exists && !create) {
    unlink(file.c_str());
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // A fresh object is sized and then fully rewritten by initState, whatever the file held before.
  if (!exists && ftruncate(fd, kMapSize) != 0) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* m = mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* s = static_cast<SharedState*>(m);
  if (!exists) {
    initState(s, kind, name);
    s->manualReset = manualReset;
    s->signaled = signaled;
  }
  flock(fd, LOCK_SH);  // under the directory lock, so the change from exclusive is safe
  auto object = std::make_shared<KernelObject>(dir, fd, s);
  // An existing state must carry kMagic, this exact name and the requested kind. Otherwise the new
  // KernelObject is dropped, which unmaps the file and closes it.
  if (exists) {
    const bool same = s->magic == kMagic && s->nameLength == name.size() &&
                      std::equal(name.begin(), name.end(), s->name);
    if (!same || s->kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to an object of another kind
      return nullptr;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    // initialOwner applies only to a mutex this call created.
    if (owned) object->own(getpid(), selfTid());
    SetLastError(0);
  }
  return makeHandle(object);
}

HANDLE createObject(uint32_t kind, LPCWSTR rawName, bool manualReset, bool signaled, bool owned) {
  const std::u16string name = nameOf(rawName);
  // Catches names cut off by nameOf at kMaxName + 1.
  if (name.size() > kMaxName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  if (name.empty()) return unnamedObject(kind, manualReset, signaled, owned);
  return namedObject(kind, name, true, manualReset, signaled, owned);
}

std::shared_ptr<KernelObject> objectOf(HANDLE handle, uint32_t kind) {
  auto object = lookupHandleAs<KernelObject>(handle);
  // A process or thread handle, or one of the other kind, fails here as well.
  if (!object || object->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

// Any clock other than RealClock takes the short path in WaitForMultipleObjects.
bool realClock() { return dynamic_cast<RealClock*>(&clock()) != nullptr; }

}  // namespace

// Bumping before waking makes a waiter that read the old value before trying its objects return
// from futexWait at once.
void wakeWaiters() {
  std::atomic<uint32_t>* seq = currentSeq();
  seq->fetch_add(1);
  futexWakeAll(seq);
}

}  // namespace zep::platform

using namespace zep::platform;

HANDLE CreateEventW(void* /*security*/, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return createObject(kKindEvent, name, manualReset != 0, initialState != 0, false);
}

HANDLE OpenEventW(DWORD /*access*/, BOOL /*inherit*/, LPCWSTR rawName) {
  const std::u16string name = nameOf(rawName);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name.size() > kMaxName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  // With create false this never makes an object; ERROR_ALREADY_EXISTS from namedObject is
  // replaced by 0.
  HANDLE h = namedObject(kKindEvent, name, false, false, false, false);
  if (h) SetLastError(0);
  return h;
}

BOOL SetEvent(HANDLE event) {
  auto object = objectOf(event, kKindEvent);
  if (!object) return 0;
  {
    StateLock lock(object->state());
    object->state()->signaled = 1;
  }
  // signaled is set before the wake, so every waiter woken here finds the event set.
  object->wake();
  return 1;
}

BOOL ResetEvent(HANDLE event) {
  auto object = objectOf(event, kKindEvent);
  if (!object) return 0;
  StateLock lock(object->state());
  // No wake: clearing cannot satisfy any wait.
  object->state()->signaled = 0;
  return 1;
}

HANDLE CreateMutexW(void* /*security*/, BOOL initialOwner, LPCWSTR name) {
  return createObject(kKindMutex, name, false, false, initialOwner != 0);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = objectOf(mutex, kKindMutex);
  if (!object) return 0;
  {
    StateLock lock(object->state());
    SharedState* s = object->state();
    // Only the owning thread, holding at least one level, may release.
    if (s->ownerPid != getpid() || s->ownerTid != selfTid() || s->recursion == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return 0;
    }
    // Inner levels only count down; the owner is cleared and waiters woken only at the outermost
    // release.
    if (--s->recursion > 0) return 1;
    s->ownerPid = 0;
    s->ownerTid = 0;
  }
  object->wake();
  return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
  return WaitForMultipleObjects(1, &handle, 0, timeoutMs);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  if (!handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objects;
  bool poll = false;
  for (DWORD i = 0; i < count; ++i) {
    auto object = lookupHandleAs<Waitable>(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // One mutex among the handles makes the whole wait poll.
    poll = poll || object->needsPolling();
    objects.push_back(std::move(object));
  }
  auto takeAny = [&]() -> DWORD {
    for (DWORD i = 0; i < count; ++i) {
      const DWORD r = objects[i]->tryTake();
      // The first taken object wins: an abandoned mutex at index 2 gives 0x80 + 2 = 0x82.
      if (r != WAIT_TIMEOUT) return r + i;
    }
    return WAIT_TIMEOUT;
  };

  // Taken once, so the whole wait sleeps on one counter.
  std::atomic<uint32_t>* seq = currentSeq();
  const bool real = realClock();
  // With a finite time-out on another clock, one try is made and then Sleep moves that clock by
  // the full time-out. An INFINITE wait falls through to the real-time loop.
  if (!real && timeoutMs != INFINITE) {
    const DWORD r = takeAny();
    if (r != WAIT_TIMEOUT) return r;
    if (timeoutMs > 0) Sleep(timeoutMs);
    return WAIT_TIMEOUT;
  }
  RealClock wall;
  const uint64_t start = wall.nowMs();
  for (;;) {
    // Read before trying the objects, so a change made while trying them stops futexWait from
    // sleeping.
    const uint32_t seen = seq->load();
    const DWORD r = takeAny();
    if (r != WAIT_TIMEOUT) return r;
    uint32_t slice = INFINITE;
    // Time-out 100 with 30 ms elapsed gives a slice of 70, cut to 20 when polling; a time-out of 0
    // returns after one try.
    if (timeoutMs != INFINITE) {
      const uint64_t elapsed = wall.nowMs() - start;
      if (elapsed >= timeoutMs) return WAIT_TIMEOUT;
      slice = static_cast<uint32_t>(timeoutMs - elapsed);
    }
    if (poll) slice = std::min(slice, kPollSliceMs);
    futexWait(seq, seen, slice);
  }
}
