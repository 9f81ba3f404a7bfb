// The programs around the library: starting the companion programs (radio on/off, credential
// prompter, boot launcher, supplicant), the supplicant's stop event, the tray service's
// registration record, the library's own version and the versions of the installed components.
#pragma once

#include <cstdint>

#include "configlib/error_codes.h"
#include "platform/handle.h"
#include "platform/version_info.h"

// Companion programs by LaunchCompanion type.
enum CompanionType : int {
  COMPANION_RADIO_ON = 0,    // "zepWLANon.exe"
  COMPANION_RADIO_OFF = 1,   // "zepWLANoff.exe"
  COMPANION_PROMPTER = 2,    // "zepgina.exe"
  COMPANION_LAUNCHER = 3,    // "zep_gina.exe"
  COMPANION_SUPPLICANT = 4,  // "zepsupp.exe"
};

inline constexpr uint32_t kLibraryVersion = 0x03050014u;
inline constexpr char kSuppStopEventName[] = "SuppStopEvent";

// Starts a companion program. Types 0..3 by bare name (found in \Windows); type 4 from the folder
// in "SOFTWARE\Oskel\Supplicant" SpawnPath, else "SOFTWARE\Oskel" SpawnPath, else by bare name.
// A start that fails is retried once as GlobalConfig AppLocation + "\" + the first command.
// Returns 0 when the program was started; 1 when the first start failed and AppLocation is
// missing or empty; otherwise the last-error code of the second start. A folder too long to form
// a path fails that start with ERROR_FILENAME_EXCED_RANGE (nothing shortened is ever started).
// Types outside 0..4 start nothing and return ERROR_INVALID_PARAMETER (87).
int LaunchCompanion(int type);

// The supplicant's stop event "SuppStopEvent" (auto-reset, created not signalled when nobody
// holds it), for a caller that waits on it and closes it. Null when it cannot be created.
HANDLE OpenSupplicantStopEvent();

// Asks the supplicant to stop: opens "SuppStopEvent", sets it and closes it. Does nothing when
// the event cannot be created.
void SignalSupplicantStop();

// Sets an event the caller holds. Non-zero on success, 0 for a handle that is not an event.
int SetEventHandle(HANDLE event);

// Writes the tray service's record HKLM "Services\KAVtray" when the key does not exist yet (an
// existing key is left as it is). The context value is "Context" below operating-system major
// version 6, else "ServiceContext". 0 when the key could be opened or created; -1 when
// "Services" cannot be opened or the subkey cannot be created.
int RegisterTrayService();

#pragma pack(push, 1)
// One component's version as reported to callers; 64 bytes of 8-bit text.
struct ComponentVersion {
  char name[32];     // display name
  char version[32];  // "%d.%d.%d.%d"
};
#pragma pack(pop)
static_assert(sizeof(ComponentVersion) == 64);

// Number of rows of the component table.
inline constexpr uint32_t kComponentCount = 17;

// Fills `entries` with the versions of the components found in \Windows, in table order; rows
// whose file is missing or carries no readable version are skipped. Null entries or count →
// ZEPERR_INVALID_PARAMETER; ZEPERR_INSUFFICIENT_MEMORY when the count reaches `capacity` while
// table rows remain (capacity 0: before any file is examined), with the entries filled so far;
// else ZEPERR_SUCCESS with *count entries.
int GetComponentVersions(ComponentVersion* entries, uint32_t capacity, uint32_t* count);

// The library's version number 0x03050014. Null → ZEPERR_FAIL.
int GetLibraryVersion(uint32_t* version);

// The file-version calls as bound at run time by name from "COREDLL.DLL" (once per process, on
// first use). Each returns 0 when its call could not be bound.
DWORD BoundGetFileVersionInfoSize(LPCWSTR fileName, DWORD* handle);
BOOL BoundGetFileVersionInfo(LPCWSTR fileName, DWORD handle, DWORD size, void* data);
BOOL BoundVerQueryValue(const void* block, LPCWSTR subBlock, void** buffer, UINT* length);

// The error code kept from binding the file-version calls: 0 when all three were bound.
DWORD VersionBindingError();
