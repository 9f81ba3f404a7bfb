/*
 * Carries control requests between a stream device handle and the process serving its Unix socket.
 * On the client side, CreateFileW maps a device name to run/dev/<NAME> and connects, and
 * DeviceIoControl checks its arguments and hands them to StreamDeviceObject::request. That call
 * sends header, input and output buffer as one stream and reads back a header plus the whole
 * output buffer, all under one deadline taken from gTimeoutMs. On the server side,
 * StreamDeviceServer binds a socket under a temporary name, renames it into place and runs
 * State::loop on its own thread, which polls connections, answers requests through serve and
 * writes the answers through flush. stop wakes the loop through an eventfd, joins it and removes
 * the socket.
 */
#include "platform/stream_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/device.h"
#include "platform/fault_points.h"
#include "platform/text.h"

namespace zep::platform {

namespace {

// One request on the wire: header, the input bytes, the output buffer as the caller holds it.
// One answer: header, then the whole output buffer as the server left it.
constexpr uint32_t kRequestMagic = 0x5A535251u;  // "QRSZ"
constexpr uint32_t kAnswerMagic = 0x5A53414Eu;   // "NASZ"
// DeviceIoControl refuses larger sizes before sending, and serve closes a connection whose header
// announces more.
constexpr uint32_t kMaxBufferSize = 16u << 20;   // per direction; more is a garbled request

struct WireHeader {
  uint32_t magic;
  uint32_t a;  // request: code;       answer: result
  uint32_t b;  // request: input size; answer: last error
  uint32_t c;  // request: output size; answer: returned
};
static_assert(sizeof(WireHeader) == 16);

std::atomic<uint32_t> gTimeoutMs{10000};

using Clock = std::chrono::steady_clock;

// A sockaddr_un for `path`. Paths too long for sun_path go through the parent folder opened as a
// descriptor (/proc/self/fd/N/name); `dirFd` then holds it and must be closed by the caller.
bool unixAddress(const std::filesystem::path& path, sockaddr_un& addr, int& dirFd) {
  // dirFd starts at -1 and every failure path leaves it at -1, so the caller closes it only when
  // it was really opened.
  dirFd = -1;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::string text = path.string();
  // sun_path must hold the text plus its NUL, so a path exactly as long as sun_path is already too
  // long. Through /proc/self/fd/N only the file name remains in the address.
  if (text.size() >= sizeof addr.sun_path) {
    dirFd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    text = "/proc/self/fd/" + std::to_string(dirFd) + "/" + path.filename().string();
    if (text.size() >= sizeof addr.sun_path) {
      ::close(dirFd);
      dirFd = -1;
      return false;
    }
  }
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return true;
}

void setTimeouts(int fd, uint32_t ms) {
  // Splits milliseconds into a timeval: 10000 gives 10 s and 0 µs, 1500 gives 1 s and 500000 µs.
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Connects to `path`; -1 with errno when nobody listens or the socket cannot be reached in time.
int connectUnix(const std::filesystem::path& path, uint32_t timeoutMs) {
  sockaddr_un addr;
  int dirFd;
  if (!unixAddress(path, addr, dirFd)) {
    // An address that cannot be built is reported like a socket nobody listens on.
    errno = ENOENT;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    setTimeouts(fd, timeoutMs);  // also bounds connect when the server's backlog is full
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      // close may change errno, so the connect error is kept; openStreamSocket tells EAGAIN, a
      // connect that ran out of time, from the rest.
      const int saved = errno;
      ::close(fd);
      fd = -1;
      errno = saved;
    }
  }
  // The folder descriptor is needed only while connect resolves the /proc path, so it is closed
  // whether or not connect succeeded.
  if (dirFd >= 0) ::close(dirFd);
  return fd;
}

// The connection behind a stream device handle.
class StreamDeviceObject final : public HandleObject {
 public:
  explicit StreamDeviceObject(int fd) : fd_(fd) {}
  ~StreamDeviceObject() override { ::close(fd_); }

  BOOL request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);

 private:
  bool sendAll(const WireHeader& header, const void* in, DWORD inSize, const void* out,
               DWORD outSize, Clock::time_point deadline, DWORD& error);
  bool receiveAll(uint8_t* wire, size_t size, Clock::time_point deadline, DWORD& error);

  std::mutex mutex_;  // one request at a time per handle
  int fd_;
  // Set once a request fails in transport or gets a garbled answer. The byte stream may then be
  // out of step with the server, so every later request fails at once with ERROR_GEN_FAILURE.
  bool broken_ = false;
};

DWORD errorOf(int err) {
  // A blocking socket call whose SO_SNDTIMEO or SO_RCVTIMEO runs out fails with EAGAIN or
  // EWOULDBLOCK, hence ERROR_TIMEOUT; any other errno counts as a broken connection.
  return (err == EAGAIN || err == EWOULDBLOCK) ? ERROR_TIMEOUT : ERROR_GEN_FAILURE;
}

// Moves past the first `n` bytes of an I/O vector after a partial send or receive.
void consumeIov(iovec*& iov, int& count, size_t n) {
  // Example: part lengths 16, 4 and 8 with n = 18 drop the first part (n becomes 2) and leave the
  // second at its base plus 2 with length 2. A count of 0 means everything was consumed.
  while (count > 0 && n >= iov->iov_len) {
    n -= iov->iov_len;
    ++iov;
    --count;
  }
  if (count > 0) {
    iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + n;
    iov->iov_len -= n;
  }
}

bool StreamDeviceObject::sendAll(const WireHeader& header, const void* in, DWORD inSize,
                                 const void* out, DWORD outSize, Clock::time_point deadline,
                                 DWORD& error) {
  // Header, input and output buffer go out back to back in this order, which is how serve reads
  // them. The const_cast is needed only because iovec holds non-const pointers.
  iovec parts[3] = {{const_cast<WireHeader*>(&header), sizeof header},
                    {const_cast<void*>(in), inSize},
                    {const_cast<void*>(out), outSize}};
  iovec* iov = parts;
  int count = 3;
  while (count > 0) {
    // Parts of size zero (no input, no output) are skipped, and count reaching 0 ends the loop.
    if (iov->iov_len == 0) {
      ++iov;
      --count;
      continue;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL turns a server that has gone away into an EPIPE error instead of a SIGPIPE
    // signal.
    const ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR && Clock::now() < deadline) continue;
      error = errorOf(errno);
      return false;
    }
    consumeIov(iov, count, static_cast<size_t>(n));
  }
  return true;
}

bool StreamDeviceObject::receiveAll(uint8_t* wire, size_t size, Clock::time_point deadline,
                                    DWORD& error) {
  iovec parts[1] = {{wire, size}};
  iovec* iov = parts;
  int count = 1;
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    // MSG_WAITALL still returns short on a receive timeout or a signal, so the loop continues from
    // where the last receive stopped.
    const ssize_t n = ::recvmsg(fd_, &msg, MSG_WAITALL);
    if (n == 0) {  // the server hung up before the whole answer
      error = ERROR_GEN_FAILURE;
      return false;
    }
    if (n < 0) {
      if (errno == EINTR && Clock::now() < deadline) continue;
      error = errorOf(errno);
      return false;
    }
    consumeIov(iov, count, static_cast<size_t>(n));
    // The socket timeout bounds each receive on its own; this check keeps a server that trickles
    // bytes from stretching the request past the overall deadline.
    if (count > 0 && Clock::now() >= deadline) {
      error = ERROR_TIMEOUT;
      return false;
    }
  }
  return true;
}

BOOL StreamDeviceObject::request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                                 DWORD* returned) {
  std::lock_guard lock(mutex_);
  if (broken_) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  // One deadline covers sending and receiving. The setting is read once per request, so a change
  // applies from the next request.
  const auto deadline = Clock::now() + std::chrono::milliseconds(gTimeoutMs.load());
  const WireHeader header{kRequestMagic, code, inSize, outSize};
  DWORD error = 0;
  // The answer lands in a buffer of its own: a failed request leaves the caller's output alone.
  uint8_t small[sizeof(WireHeader) + 512];
  std::vector<uint8_t> large;
  uint8_t* wire = small;
  // Answers with up to 512 output bytes fit the stack buffer; more use the vector, e.g. 4096
  // output bytes need 4112.
  const size_t wireSize = sizeof(WireHeader) + size_t{outSize};
  if (wireSize > sizeof small) {
    large.resize(wireSize);
    wire = large.data();
  }
  if (!sendAll(header, in, inSize, out, outSize, deadline, error) ||
      !receiveAll(wire, wireSize, deadline, error)) {
    broken_ = true;
    SetLastError(error);
    return 0;
  }
  // decodeStreamAnswer writes into `out` only for a well-formed answer, so a garbled one leaves
  // the caller's buffer as it was.
  StreamAnswerFrame frame;
  if (!decodeStreamAnswer(std::span<const uint8_t>(wire, wireSize),
                          std::span<uint8_t>(static_cast<uint8_t*>(out), outSize), frame)) {
    broken_ = true;
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  if (returned) *returned = frame.returned;
  // The server's last error is set on success as well as on failure.
  SetLastError(frame.lastError);
  return frame.result ? 1 : 0;
}

bool isDeviceLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

bool decodeStreamAnswer(std::span<const uint8_t> wire, std::span<uint8_t> out,
                        StreamAnswerFrame& frame) {
  WireHeader header;
  // The size must match exactly: with out.size() 8, only a 24-byte answer is accepted.
  if (wire.size() != sizeof header + out.size()) return false;
  std::memcpy(&header, wire.data(), sizeof header);
  if (header.magic != kAnswerMagic || header.c > out.size()) return false;
  if (!out.empty()) std::memcpy(out.data(), wire.data() + sizeof header, out.size());
  // Any non-zero result word counts as TRUE.
  frame = StreamAnswerFrame{header.a != 0, header.b, header.c};
  return true;
}

bool isStreamDeviceName(std::u16string_view name) {
  // Exactly five characters: "SSI1:" passes, while "SSI10:" and "SSI1" do not. Only ASCII letters
  // and digits count.
  return name.size() == 5 && isDeviceLetter(name[0]) && isDeviceLetter(name[1]) &&
         isDeviceLetter(name[2]) && name[3] >= u'0' && name[3] <= u'9' && name[4] == u':';
}

std::filesystem::path streamDeviceSocketPath(std::u16string_view name) {
  // The trailing colon is dropped and ASCII lowercase is raised, so "ssi1:" and "SSI1:" both give
  // run/dev/SSI1.
  std::string file;
  for (char16_t c :
       name.substr(0, name.size() > 0 && name.back() == u':' ? name.size() - 1 : name.size()))
    file.push_back(static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c));
  return deviceDir() / "run" / "dev" / file;
}

HANDLE openStreamSocket(const std::filesystem::path& socketPath) {
  const int fd = connectUnix(socketPath, gTimeoutMs.load());
  if (fd < 0) {
    // A connect that ran out of time while the server's backlog was full reports EAGAIN and
    // becomes ERROR_TIMEOUT; a missing socket file or nobody listening is ERROR_FILE_NOT_FOUND.
    SetLastError(errno == EAGAIN ? ERROR_TIMEOUT : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return makeHandle(std::make_shared<StreamDeviceObject>(fd));
}

uint32_t streamDeviceTimeoutMs() { return gTimeoutMs.load(); }
// 0 is stored as 1, since a zero timeval would switch the socket timeouts off altogether.
void setStreamDeviceTimeoutMs(uint32_t ms) { gTimeoutMs.store(ms == 0 ? 1 : ms); }

// ---- Server -------------------------------------------------------------------------------------

struct StreamDeviceServer::State {
  std::filesystem::path path;
  StreamHandler handler;
  int listenFd = -1;
  // Written by stop(); it is polled in the first slot so that loop notices it before serving
  // anything.
  int wakeFd = -1;
  // Device and inode of the socket file as bound; stop() compares them to remove only this
  // server's socket.
  dev_t dev = 0;
  ino_t ino = 0;
  std::thread thread;
  std::atomic<bool> running{false};

  // `in` collects received bytes until a whole request is there; `out` holds the single pending
  // answer and outDone how much of it went out.
  struct Connection {
    int fd;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t outDone = 0;
    bool stalled = false;
    bool closeAfterWrite = false;
  };

  void loop();
  // Answers every whole request in `c.in`; false when the connection is to be closed.
  bool serve(Connection& c);
  // Sends what is pending; false when the connection is to be closed.
  bool flush(Connection& c);
};

bool StreamDeviceServer::State::flush(Connection& c) {
  // Sends without blocking. On EAGAIN the rest stays in `out` for the next POLLOUT, and the call
  // counts as success.
  while (c.outDone < c.out.size()) {
    const ssize_t n = ::send(c.fd, c.out.data() + c.outDone, c.out.size() - c.outDone,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    c.outDone += static_cast<size_t>(n);
  }
  c.out.clear();
  c.outDone = 0;
  // After a raw answer the connection is closed: false makes the caller drop it.
  return !c.closeAfterWrite;
}

bool StreamDeviceServer::State::serve(Connection& c) {
  // At most one answer is pending at a time. Further requests wait in `in` until flush empties
  // `out`, so answers leave in request order.
  while (!c.stalled && c.out.empty() && c.in.size() >= sizeof(WireHeader)) {
    WireHeader h;
    std::memcpy(&h, c.in.data(), sizeof h);
    // A wrong magic or an oversized buffer leaves no way to find the next request in the stream,
    // so the connection is closed.
    if (h.magic != kRequestMagic || h.b > kMaxBufferSize || h.c > kMaxBufferSize) return false;
    // Computed in size_t, so even 16 + 2 × 16 MiB does not overflow. Example: input 4 and output 8
    // need 28 bytes in `in`.
    const size_t total = sizeof h + size_t{h.b} + h.c;
    if (c.in.size() < total) return true;
    std::vector<uint8_t> answer(sizeof(WireHeader) + h.c);
    // The answer is prefilled with the caller's output bytes, so the handler sees them and bytes
    // it leaves alone return unchanged.
    std::memcpy(answer.data() + sizeof(WireHeader), c.in.data() + sizeof h + h.b, h.c);
    StreamAnswer a;
    try {
      a = handler(h.a, std::span<const uint8_t>(c.in.data() + sizeof h, h.b),
                  std::span<uint8_t>(answer.data() + sizeof(WireHeader), h.c));
    } catch (...) {
      a = StreamAnswer{};
      a.lastError = ERROR_GEN_FAILURE;
    }
    // The request is removed before acting on the answer, so a stall or hang-up never serves it
    // again.
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(total));
    if (a.hangUp) return false;
    if (a.stall) {
      c.stalled = true;
      return true;
    }
    if (a.sendRaw) {
      c.out = std::move(a.raw);
      c.closeAfterWrite = true;
    } else {
      const WireHeader ah{kAnswerMagic, a.result ? 1u : 0u, a.lastError,
                          a.returned > h.c ? h.c : a.returned};
      std::memcpy(answer.data(), &ah, sizeof ah);
      c.out = std::move(answer);
    }
    // When the socket is full, flush still returns true with the answer pending; the loop
    // condition then waits for POLLOUT.
    if (!flush(c)) return false;
  }
  return true;
}

void StreamDeviceServer::State::loop() {
  std::vector<Connection> connections;
  std::vector<pollfd> fds;
  uint8_t chunk[65536];
  while (true) {
    fds.clear();
    // Slot 0 is the wake descriptor and slot 1 the listening socket, so connection i sits at slot
    // i + 2. A connection with a pending answer waits for POLLOUT, any other for POLLIN.
    fds.push_back({wakeFd, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    for (auto& c : connections)
      fds.push_back({c.fd, static_cast<short>(c.out.empty() ? POLLIN : POLLOUT), 0});
    const int n = ::poll(fds.data(), fds.size(), -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;  // stop() asks
    std::vector<bool> drop(connections.size(), false);
    for (size_t i = 0; i < connections.size(); ++i) {
      const short ev = fds[i + 2].revents;
      if (!ev) continue;
      Connection& c = connections[i];
      if (!c.out.empty()) {
        // Once the pending answer is out, serve answers requests that were already buffered.
        if (!flush(c) || !serve(c)) drop[i] = true;
        continue;
      }
      const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      // 0 is the caller hanging up; EINTR and EAGAIN only mean nothing was read this time.
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        drop[i] = true;
        continue;
      }
      if (got > 0) {
        // Bytes sent to a stalled connection are read and thrown away, so it does not keep polling
        // readable.
        if (c.stalled) continue;  // a stalled connection never answers again
        c.in.insert(c.in.end(), chunk, chunk + got);
        if (!serve(c)) drop[i] = true;
      }
    }
    // Erased from the back so the indices of drop still match the remaining connections.
    for (size_t i = connections.size(); i-- > 0;) {
      if (drop[i]) {
        ::close(connections[i].fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (fds[1].revents & POLLIN) {
      while (true) {
        // The listening socket is non-blocking, so accepting stops at EAGAIN once the backlog is
        // empty. Accepted sockets are non-blocking too, as flush and recv expect.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // A caller sends its request right after connecting: serve it without another poll.
        Connection c{fd, {}, {}, 0, false, false};
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // No data yet (EAGAIN) keeps the connection for the next poll.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
          ::close(fd);
          continue;
        }
        if (got > 0) {
          c.in.assign(chunk, chunk + got);
          if (!serve(c)) {
            ::close(fd);
            continue;
          }
        }
        connections.push_back(std::move(c));
      }
    }
  }
  for (auto& c : connections) ::close(c.fd);
}

StreamDeviceServer::StreamDeviceServer() : state_(std::make_unique<State>()) {}

// Stopping first joins the thread before it can use the freed state.
StreamDeviceServer::~StreamDeviceServer() { stop(); }

bool StreamDeviceServer::start(std::u16string_view name, StreamHandler handler,
                               std::string& error) {
  if (!isStreamDeviceName(name)) {
    error = "not a device name: " + toUtf8(name);
    return false;
  }
  return startAt(streamDeviceSocketPath(name), std::move(handler), error);
}

bool StreamDeviceServer::startAt(const std::filesystem::path& socketPath, StreamHandler handler,
                                 std::string& error) {
  if (state_->running) {
    error = "already serving " + state_->path.string();
    return false;
  }
  std::error_code ec;
  // Errors are ignored here; a missing folder shows up as a failed bind.
  std::filesystem::create_directories(socketPath.parent_path(), ec);
  // A socket that still answers belongs to a live server; one that refuses is left by a dead one.
  const int probe = connectUnix(socketPath, 1000);
  if (probe >= 0) {
    ::close(probe);
    error = socketPath.string() + " is already served";
    return false;
  }
  // Bound and listening under a temporary name, then renamed into place: a client never finds
  // the socket before it accepts.
  const std::filesystem::path temp =
      socketPath.parent_path() /
      ("." + socketPath.filename().string() + "." + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  sockaddr_un addr;
  int dirFd;
  if (!unixAddress(temp, addr, dirFd)) {
    error = "cannot address " + temp.string();
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::listen(fd, 128) == 0;
  // errno from socket, bind or listen is kept before closing the folder descriptor can change it.
  const int saved = errno;
  if (dirFd >= 0) ::close(dirFd);
  struct stat st {};
  // stat records the inode of the bound socket file. rename keeps that inode and replaces a stale
  // socket at socketPath in one step.
  if (!bound || ::stat(temp.c_str(), &st) != 0 || ::rename(temp.c_str(), socketPath.c_str()) != 0) {
    error = "cannot serve " + socketPath.string() + ": " + std::strerror(saved ? saved : errno);
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    error = "cannot make an event descriptor";
    ::close(fd);
    ::unlink(socketPath.c_str());
    return false;
  }
  state_->path = socketPath;
  state_->handler = std::move(handler);
  state_->listenFd = fd;
  state_->wakeFd = wake;
  state_->dev = st.st_dev;
  state_->ino = st.st_ino;
  // running is set before the thread starts, so a stop() right after start() still wakes and joins
  // the thread.
  state_->running = true;
  state_->thread = std::thread([s = state_.get()] { s->loop(); });
  return true;
}

void StreamDeviceServer::stop() {
  // exchange makes a second stop, or a stop without start, return here.
  if (!state_->running.exchange(false)) return;
  const uint64_t one = 1;
  // The eventfd becomes readable, which wakes the poll in loop and makes it return.
  ssize_t ignored = ::write(state_->wakeFd, &one, sizeof one);
  (void)ignored;
  if (state_->thread.joinable()) state_->thread.join();
  // Only our own socket is removed: a newer server may have taken the name meanwhile.
  struct stat st {};
  if (::stat(state_->path.c_str(), &st) == 0 && st.st_dev == state_->dev &&
      st.st_ino == state_->ino)
    ::unlink(state_->path.c_str());
  ::close(state_->listenFd);
  ::close(state_->wakeFd);
  state_->listenFd = state_->wakeFd = -1;
}

bool StreamDeviceServer::running() const { return state_->running; }

const std::filesystem::path& StreamDeviceServer::socketPath() const { return state_->path; }

}  // namespace zep::platform

HANDLE CreateFileW(LPCWSTR name, DWORD /*access*/, DWORD /*shareMode*/, void* /*security*/,
                   DWORD /*creation*/, DWORD /*flags*/, HANDLE /*templateFile*/) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Access, sharing, creation and flags are not used; only stream device names are opened.
  const std::u16string_view text(name, zep::platform::wideLength(name));
  if (!zep::platform::isStreamDeviceName(text)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return zep::platform::openStreamSocket(zep::platform::streamDeviceSocketPath(text));
}

BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* returned, void* /*overlapped*/) {
  auto object = zep::platform::lookupHandleAs<zep::platform::StreamDeviceObject>(device);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if ((!in && inSize) || (!out && outSize) || inSize > zep::platform::kMaxBufferSize ||
      outSize > zep::platform::kMaxBufferSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // *returned stays 0 unless a decoded answer sets it.
  if (returned) *returned = 0;
  // The DeviceRequest fault point fails the request before anything is sent, leaving the handle
  // usable.
  if (zep::platform::faults::hit(zep::platform::FaultPoint::DeviceRequest)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  return object->request(code, in, inSize, out, outSize, returned);
}
