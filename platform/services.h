// Services of the device's service host, as the system's programs reach them: a service is known
// by its device prefix ("KAV0:") and served over that stream device. The service host answers the
// control request kIoctlServiceDeregister by unloading the service.
#pragma once

#include "platform/handle.h"
#include "platform/win_types.h"

// The control request that asks the service host to deregister the service behind the device.
inline constexpr DWORD kIoctlServiceDeregister = 0x0041C004;

// A service handle for the service serving `prefix` ("KAV0:"). `dllName` (may be null) receives
// the serving library's name when the host gives it, cut to *dllNameSize characters (an empty
// text when it does not); `dllNameSize` may be null. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when no service serves that prefix. Closed with CloseHandle.
HANDLE GetServiceHandle(LPCWSTR prefix, LPWSTR dllName, DWORD* dllNameSize);

// Asks the service host to deregister the service of a handle from GetServiceHandle. FALSE with
// ERROR_INVALID_HANDLE for any other handle (an open device file is not a service handle), and
// with the host's last error when the host refuses or cannot be reached.
BOOL DeregisterService(HANDLE service);
