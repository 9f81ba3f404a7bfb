// Processes and threads of the device: starting a device program by its device path, process and
// thread ids, exit codes and thread priorities.
//
// A program name is a device path ("\Windows\kav.exe", "\Program Files\x.exe"); a bare name
// ("zepsupp.exe") is looked up in \Windows, and a name without an extension gets ".exe". The file
// found under the device's fs/ tree (usually a link to a built program) is run as a Linux program
// with the device's ZEP_DEVICE in its environment.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/win_types.h"

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

inline constexpr DWORD STILL_ACTIVE = 259;

// Thread priority levels of the device: 0 (time critical) … 7 (idle).
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 1;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
inline constexpr int THREAD_PRIORITY_NORMAL = 3;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
inline constexpr int THREAD_PRIORITY_LOWEST = 5;
inline constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
inline constexpr int THREAD_PRIORITY_IDLE = 7;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts the program `applicationName` (device path, see above) with `commandLine` (arguments
// only, may be null; split at blanks, double quotes group) as its arguments. All other parameters
// are accepted and ignored, as defaults. TRUE with `info` (may be null; its handles are then
// closed) filled: waitable process and thread handles, the process id and its main thread's id.
// FALSE with the last error: ERROR_INVALID_PARAMETER for a null or empty name,
// ERROR_FILE_NOT_FOUND when the file is missing, ERROR_PATH_NOT_FOUND when the name cannot be a
// device path, ERROR_ACCESS_DENIED for a folder, ERROR_BAD_EXE_FORMAT for a file that cannot run.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCWSTR currentDirectory, void* startupInfo,
                    PROCESS_INFORMATION* info);

// Exit code of a process (or of the process of a thread handle): STILL_ACTIVE while it runs.
// FALSE with ERROR_INVALID_HANDLE for another kind of handle or a null output.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Ends a started process at once; its exit code becomes `exitCode`. TRUE also when it had ended
// already. FALSE with ERROR_INVALID_HANDLE for another kind of handle.
BOOL TerminateProcess(HANDLE process, DWORD exitCode);

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

// Pseudo handle that stands for the calling thread in the thread calls (not closed).
HANDLE GetCurrentThread();

// Sets the priority level (0..7) of the calling thread (GetCurrentThread()) or of a started
// process's main thread. FALSE with ERROR_INVALID_PARAMETER for a level outside 0..7,
// ERROR_INVALID_HANDLE for another kind of handle.
BOOL SetThreadPriority(HANDLE thread, int priority);

// The priority level of a thread (THREAD_PRIORITY_NORMAL until set);
// THREAD_PRIORITY_ERROR_RETURN with ERROR_INVALID_HANDLE for another kind of handle.
int GetThreadPriority(HANDLE thread);

namespace zep::platform {

// The host file a device program name stands for (bare names in \Windows, ".exe" added when the
// name has no extension), resolved as resolveProgramPath does; empty when the name cannot be a
// device path or leads through a link that is not a built program, with `error` (may be null)
// set as resolveProgramPath sets it.
std::string programHostPath(std::u16string_view name, DWORD* error = nullptr);

// Splits a command line into arguments: blanks separate, double quotes group (and are removed).
std::vector<std::string> splitCommandLine(std::u16string_view commandLine);

// Ends (SIGKILL, by process id) and reaps every process started from this process that has not
// been reaped yet. For clean-up in tests and tools.
void terminateStartedProcesses();

}  // namespace zep::platform
