// Stream devices ("SSI1:", "UIO1:", ...): a program opens a device by name with CreateFileW and
// sends it control requests with DeviceIoControl. On this platform a device is served by a
// process of the device (a driver stand-in or a test) through a Unix socket under the device
// folder, run/dev/<NAME> ("SSI1:" → run/dev/SSI1). Opening fails exactly when no server listens
// there. Every wait of a request has a time limit, so a server that dies or answers short makes
// the request fail; it never hangs or crashes the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/win_types.h"

// Opens the stream device `name` ("SSI1:": three letters, an index digit and a colon; letters
// are matched without regard to case). Access, sharing, creation and flags are accepted as the
// device's callers pass them. Returns a handle for DeviceIoControl and CloseHandle, or
// INVALID_HANDLE_VALUE with the last error ERROR_FILE_NOT_FOUND when no server serves the device
// (ERROR_INVALID_PARAMETER for a null name, ERROR_PATH_NOT_FOUND for a name that is not a device
// name: files are not opened through this call on this platform).
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security, DWORD creation,
                   DWORD flags, HANDLE templateFile);

// Sends control request `code` with `inSize` bytes of `in` and the `outSize` bytes of `out` (its
// current contents travel to the server too: drivers read arguments from it) and waits for the
// answer. The server's answer decides the result, the bytes of `out`, *returned (may be null) and
// the last error. A request that cannot be carried (the server is gone, answers short or garbled,
// or takes longer than the time limit) returns FALSE with ERROR_GEN_FAILURE (ERROR_TIMEOUT for
// the time limit) and leaves `out` as it was; the handle is then unusable for further requests.
// Null `in`/`out` with a non-zero size: ERROR_INVALID_PARAMETER; a handle that is not a stream
// device: ERROR_INVALID_HANDLE. `overlapped` is ignored, as on the device.
BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* returned, void* overlapped);

namespace zep::platform {

// True for a stream device name such as "SSI1:" or "kav0:".
bool isStreamDeviceName(std::u16string_view name);

// The socket that serves device `name` in the current device folder (run/dev/SSI1 for "SSI1:").
std::filesystem::path streamDeviceSocketPath(std::u16string_view name);

// Connects to the server listening on `socketPath` and returns a handle that DeviceIoControl and
// CloseHandle accept; INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nobody listens. Used by
// CreateFileW and by the platform's own services (network helpers).
HANDLE openStreamSocket(const std::filesystem::path& socketPath);

// The time limit of one request (connecting, sending, waiting for the answer), in real
// milliseconds; 10000 unless changed. Tests shorten it.
uint32_t streamDeviceTimeoutMs();
void setStreamDeviceTimeoutMs(uint32_t ms);

// What a server handler answers to one request.
struct StreamAnswer {
  bool result = false;  // the request's BOOL result
  DWORD lastError = 0;  // the caller's last error after the request
  DWORD returned = 0;   // *returned of the caller; at most the output size
  // Misbehaviour for tests of callers: instead of the answer, send these bytes as they are and
  // hang up (`raw`), hang up without a word (`hangUp`), or never answer (`stall`).
  bool hangUp = false;
  bool stall = false;
  std::vector<uint8_t> raw;
  bool sendRaw = false;
};

// What a request's answer says besides the output bytes.
struct StreamAnswerFrame {
  bool result = false;
  DWORD lastError = 0;
  DWORD returned = 0;
};

// Reads the answer bytes `wire` that arrived for a request whose output buffer is `out`: a 16-byte
// header (magic, result, last error, returned: 32-bit words in host order), then the whole output
// buffer as the server left it. True when `wire` is exactly such an answer (header plus
// out.size() bytes, the answer magic, returned at most out.size()): fills `frame` and copies the
// buffer into `out`. False for anything else, with `frame` and `out` untouched.
bool decodeStreamAnswer(std::span<const uint8_t> wire, std::span<uint8_t> out,
                        StreamAnswerFrame& frame);

// Handles one request: `in` is the caller's input, `out` holds the caller's output buffer as it
// was sent and receives the answer bytes (its size is the caller's output size).
using StreamHandler =
    std::function<StreamAnswer(DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out)>;

// Serves one socket: accepts connections and answers each request with the handler, one request
// at a time, on a thread of its own. Used by the emulator's stand-ins and by tests.
class StreamDeviceServer {
 public:
  StreamDeviceServer();
  ~StreamDeviceServer();  // stops
  StreamDeviceServer(const StreamDeviceServer&) = delete;
  StreamDeviceServer& operator=(const StreamDeviceServer&) = delete;

  // Starts serving device `name` ("SSI1:") of the current device folder. False, with `error`
  // set, when the name is not a device name, another live server already serves it, or the
  // socket cannot be made. A stale socket of a dead server is replaced.
  bool start(std::u16string_view name, StreamHandler handler, std::string& error);

  // The same for any socket path (platform services).
  bool startAt(const std::filesystem::path& socketPath, StreamHandler handler, std::string& error);

  // Stops serving: closes every connection (callers waiting get a failed request) and removes the
  // socket if it is still ours. Safe to call twice.
  void stop();

  bool running() const;
  const std::filesystem::path& socketPath() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zep::platform
