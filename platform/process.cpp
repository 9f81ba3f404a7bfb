/*
 * Starts device programs as Linux child processes with posix_spawn and gives them waitable process
 * and thread handles, exit codes and recorded priorities. Each start creates one ProcessState
 * shared by both handles and by a process-wide list of started processes; ended() polls waitpid
 * without blocking and records the exit code once. sweepStarted runs at each start and drops
 * states whose process has ended, so ended children are reaped even after their handles are
 * closed. TerminateProcess and terminateStartedProcesses kill with SIGKILL and reap at once,
 * marking the state so a later poll keeps the chosen exit code.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/device.h"
#include "platform/device_path.h"
#include "platform/kernel_objects.h"
#include "platform/text.h"

extern char** environ;

namespace zep::platform {

namespace {

// One started process, shared by its process and thread handles and the list of started ones.
struct ProcessState {
  pid_t pid = 0;
  std::mutex mutex;
  bool reaped = false;
  bool terminated = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;

  // True once the process has ended (it is reaped then).
  bool ended() {
    std::lock_guard lock(mutex);
    if (reaped) return true;
    int status = 0;
    // WNOHANG makes this a poll: it returns 0 while the child runs, leaving reaped false.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      reaped = true;
      // A process ended by TerminateProcess keeps the code given there. Otherwise a normal exit
      // gives its status and a signal gives 128 plus the signal number, so SIGKILL (9) gives 137.
      if (!terminated)
        exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                     : static_cast<DWORD>(128 + WTERMSIG(status));
    } else if (r < 0 && errno == ECHILD) {
      reaped = true;  // reaped elsewhere; the exit code is not known
      if (!terminated) exitCode = 0;
    }
    return reaped;
  }
};

std::mutex gStartedMutex;
// Every started process not yet seen ended. Guarded by gStartedMutex, which the shown code always
// takes before a state's own mutex.
std::vector<std::shared_ptr<ProcessState>> gStarted;

// Reaps started processes that have ended, so none is left a zombie after its handles closed.
void sweepStarted() {
  std::lock_guard lock(gStartedMutex);
  // ended() reaps each finished child as it is checked; an erased state lives on while a handle
  // still holds it.
  std::erase_if(gStarted, [](const std::shared_ptr<ProcessState>& p) { return p->ended(); });
}

class ProcessObject final : public Waitable {
 public:
  explicit ProcessObject(std::shared_ptr<ProcessState> state) : state_(std::move(state)) {}
  // Signals once the process has ended. needsPolling returns true because nothing here signals a
  // child's exit.
  DWORD tryTake() override { return state_->ended() ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  bool needsPolling() const override { return true; }
  ProcessState& state() { return *state_; }

 private:
  std::shared_ptr<ProcessState> state_;
};

// A pseudo handle value outside the handle table; the thread calls compare against it before any
// lookup.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
// Priority of the calling thread as set through kCurrentThread; it is only recorded, never applied
// to the host thread.
thread_local int tPriority = THREAD_PRIORITY_NORMAL;

// posix_spawn returns the error number instead of setting errno, so the number is mapped here;
// numbers not listed become ERROR_BAD_EXE_FORMAT.
DWORD errnoToError(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_BAD_EXE_FORMAT;
  }
}

}  // namespace

std::string programHostPath(std::u16string_view name, DWORD* error) {
  std::u16string path(name);
  // A name with no separator is a bare name and is looked up in \Windows: "zepsupp" becomes
  // "\Windows\zepsupp" and then "\Windows\zepsupp.exe".
  if (path.find(u'\\') == std::u16string::npos && path.find(u'/') == std::u16string::npos)
    path = u"\\Windows\\" + path;
  const size_t slash = path.find_last_of(u"\\/");
  // The dot is searched from the last separator on, so a dot in a folder name does not count:
  // "\a.b\prog" still gets ".exe".
  if (path.find(u'.', slash == std::u16string::npos ? 0 : slash) == std::u16string::npos)
    path += u".exe";
  auto host = resolveProgramPath(std::u16string_view(path), error);
  return host ? host->string() : std::string();
}

std::vector<std::string> splitCommandLine(std::u16string_view commandLine) {
  std::vector<std::string> args;
  std::u16string current;
  bool inQuotes = false, any = false;
  for (char16_t c : commandLine) {
    // Quotes toggle grouping and are dropped. any marks that an argument was started, so "" yields
    // an empty argument and a"b c"d yields ab cd.
    if (c == u'"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !inQuotes) {
      if (any) args.push_back(toUtf8(current));
      current.clear();
      any = false;
    } else {
      current.push_back(c);
      any = true;
    }
  }
  if (any) args.push_back(toUtf8(current));
  return args;
}

void terminateStartedProcesses() {
  std::lock_guard lock(gStartedMutex);
  for (auto& p : gStarted) {
    // Same lock order as sweepStarted: the list first, then the state.
    std::lock_guard plock(p->mutex);
    if (p->reaped) continue;
    kill(p->pid, SIGKILL);
    // The blocking waitpid reaps the killed child before the state is marked, so no zombie
    // remains; the exit code becomes 1.
    waitpid(p->pid, nullptr, 0);
    p->reaped = true;
    p->terminated = true;
    p->exitCode = 1;
  }
  gStarted.clear();
}

}  // namespace zep::platform

using namespace zep::platform;

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void*, void*, BOOL, DWORD, void*,
                    LPCWSTR, void*, PROCESS_INFORMATION* info) {
  if (!applicationName || !*applicationName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Reaping ended children first keeps the started list and the number of zombies from growing
  // with each start.
  sweepStarted();
  // Reported if resolving fails without setting an error.
  DWORD refused = ERROR_PATH_NOT_FOUND;
  const std::string host = programHostPath(applicationName, &refused);
  if (host.empty()) {
    SetLastError(refused);
    return 0;
  }
  struct stat st {};
  // A missing file gets ERROR_FILE_NOT_FOUND only when its folder exists; otherwise the path
  // itself is missing.
  if (stat(host.c_str(), &st) != 0) {
    std::error_code ec;
    const bool folder =
        std::filesystem::is_directory(std::filesystem::path(host).parent_path(), ec);
    SetLastError(folder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (!S_ISREG(st.st_mode) || access(host.c_str(), X_OK) != 0) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return 0;
  }

  // argv[0] is the host path, followed by the split command line.
  std::vector<std::string> args{host};
  if (commandLine) {
    auto more = splitCommandLine(commandLine);
    args.insert(args.end(), more.begin(), more.end());
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child belongs to the same device.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "ZEP_DEVICE=", 11) != 0) env.emplace_back(*e);
  env.push_back("ZEP_DEVICE=" + deviceDir().string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0) {
    SetLastError(errnoToError(rc));
    return 0;
  }
  auto state = std::make_shared<ProcessState>();
  state->pid = pid;
  {
    std::lock_guard lock(gStartedMutex);
    // The state joins the list before any handle exists, so it is reaped even when info is null
    // and no handle is made.
    gStarted.push_back(state);
  }
  if (info) {
    info->hProcess = makeHandle(std::make_shared<ProcessObject>(state));
    // Both handles share the state. Waiting on either waits for the process, and either one serves
    // GetExitCodeProcess, TerminateProcess and the priority calls.
    info->hThread = makeHandle(std::make_shared<ProcessObject>(state));
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the process id
  }
  SetLastError(0);
  return 1;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto object = lookupHandleAs<ProcessObject>(process);
  if (!object || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Polls first, so a process that has just ended reports its code instead of STILL_ACTIVE. The
  // lock is taken afterwards because ended() takes it itself.
  object->state().ended();
  std::lock_guard lock(object->state().mutex);
  *exitCode = object->state().exitCode;
  return 1;
}

BOOL TerminateProcess(HANDLE process, DWORD exitCode) {
  auto object = lookupHandleAs<ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ProcessState& s = object->state();
  if (s.ended()) return 1;
  std::lock_guard lock(s.mutex);
  // Checked again under the lock, since another thread may have reaped the process after ended()
  // returned false.
  if (!s.reaped) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    s.reaped = true;
    s.terminated = true;
    s.exitCode = exitCode;
  }
  // Called only after the state is marked, so woken waiters find the process ended.
  wakeWaiters();
  return 1;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// The kernel thread id; for the main thread it equals the process id, matching the dwThreadId that
// CreateProcessW reports.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

HANDLE GetCurrentThread() { return kCurrentThread; }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  // Lower numbers are higher priorities, so the valid range runs from TIME_CRITICAL (0) to IDLE
  // (7).
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (thread == kCurrentThread) {
    tPriority = priority;
    return 1;
  }
  auto object = lookupHandleAs<ProcessObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lock(object->state().mutex);
  // Only stored in the shared state for GetThreadPriority to read back; the child's scheduling is
  // left untouched.
  object->state().priority = priority;
  return 1;
}

int GetThreadPriority(HANDLE thread) {
  if (thread == kCurrentThread) return tPriority;
  auto object = lookupHandleAs<ProcessObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard lock(object->state().mutex);
  return object->state().priority;
}
