// The NDIS control devices of the device: "UIO1:" (NDIS user-mode I/O) lists the adapters'
// bindings, "NDS0:" rebinds an adapter. Served on the emulated device by the radio stand-in.
#pragma once

#include "platform/win_types.h"

// "UIO1:": the binding of index BindingIndex. Input and output: this record, the output followed
// by the texts it points at (UTF-16, NUL-terminated, offsets from the start of the record, lengths
// in bytes with the NUL). Past the last binding: FALSE with ERROR_NO_MORE_ITEMS; an output too
// small for the texts: FALSE with ERROR_INSUFFICIENT_BUFFER.
inline constexpr DWORD IOCTL_NDISUIO_QUERY_BINDING = 0x0012080C;

struct NDISUIO_QUERY_BINDING {
  DWORD BindingIndex;
  DWORD DeviceNameOffset;
  DWORD DeviceNameLength;
  DWORD DeviceDescrOffset;
  DWORD DeviceDescrLength;
};

// "NDS0:": rebinds the adapter named in the input (UTF-16: adapter name, NUL, protocol name, NUL,
// NUL); no output. An adapter the device does not have: FALSE with ERROR_FILE_NOT_FOUND.
inline constexpr DWORD IOCTL_NDIS_REBIND_ADAPTER = 0x0017002E;
