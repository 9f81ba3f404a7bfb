/*
 * Publishes and reads the device's adapter table as a tab-separated text file, and offers a small
 * Winsock-style UDP layer whose sockets forward bind and send requests to the emulated network's
 * owner over a stream socket. publishAdapters builds the table and swaps it in by rename.
 * readAdapters parses it and caches the result per process, keyed on the file's identity.
 * GetAdaptersInfo copies that result into the caller's buffer. socket() needs a prior WSAStartup;
 * each UdpSocket opens its channel lazily, is bound on first bind or sendto, and serialises its
 * requests under its own mutex.
 */
#include "platform/network.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/device.h"
#include "platform/handle.h"
#include "platform/stream_device.h"

namespace zep::platform {

namespace {

// The table file: one adapter per line, fields separated by tabs:
// name, description, MAC (hex pairs joined by ':'), index, type, DHCP (0/1), IP, mask, gateway,
// DHCP server.
constexpr size_t kFieldCount = 10;

std::string macText(const std::vector<uint8_t>& mac) {
  std::string text;
  char part[4];
  // Writes at most MAX_ADAPTER_ADDRESS_LENGTH bytes as lowercase hex pairs, with a colon before
  // all but the first: {0x00, 0x1a, 0x2b} becomes "00:1a:2b", and an empty vector gives an empty
  // string. part holds a colon, two digits and the terminator.
  for (size_t i = 0; i < mac.size() && i < MAX_ADAPTER_ADDRESS_LENGTH; ++i) {
    std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", mac[i]);
    text += part;
  }
  return text;
}

// Reverse of macText: accepts pairs of hex digits in either case, each pair but the last followed
// by ':'. An empty text is an empty MAC. A lone digit, a wrong separator, a non-hex digit or a
// ninth pair returns false, with mac holding the bytes read so far.
bool parseMac(const std::string& text, std::vector<uint8_t>& mac) {
  mac.clear();
  if (text.empty()) return true;
  size_t i = 0;
  while (i < text.size()) {
    if (mac.size() == MAX_ADAPTER_ADDRESS_LENGTH || i + 2 > text.size()) return false;
    unsigned value = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      // Shifting before or-ing in the digit builds the byte high nibble first: "2B" gives 0x2,
      // then 0x2b.
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
    }
    mac.push_back(static_cast<uint8_t>(value));
    i += 2;
    if (i < text.size()) {
      if (text[i] != ':') return false;
      ++i;
    }
  }
  return true;
}

// A tab or line break would split a field or a line of the table, so each one becomes a blank
// before the text is written.
std::string clean(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

bool parseNumber(const std::string& text, DWORD& out) {
  // Ten digits cover every DWORD. The sum is kept in 64 bits, so "9999999999" cannot wrap and is
  // rejected by the range check below; an empty text, a sign or a blank is rejected too.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  out = static_cast<DWORD>(v);
  return true;
}

std::vector<AdapterEntry> parseTable(const std::string& text) {
  std::vector<AdapterEntry> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Splits on every tab and keeps empty fields, so "a\t\tb" gives three fields and a trailing
    // tab adds an empty last field.
    while (true) {
      const size_t tab = line.find('\t', start);
      fields.push_back(
          line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // A line with any other field count, including an empty line (one field), is dropped rather
    // than read in part; so is a line whose MAC or numbers fail to parse.
    if (fields.size() != kFieldCount) continue;
    AdapterEntry e;
    DWORD dhcp = 0;
    if (!parseMac(fields[2], e.mac) || !parseNumber(fields[3], e.index) ||
        !parseNumber(fields[4], e.type) || !parseNumber(fields[5], dhcp))
      continue;
    e.name = fields[0];
    e.description = fields[1];
    e.dhcpEnabled = dhcp != 0;
    e.ip = fields[6];
    e.mask = fields[7];
    e.gateway = fields[8];
    e.dhcpServer = fields[9];
    out.push_back(std::move(e));
  }
  return out;
}

// The last table read, kept while the file stays the same (the status is polled often).
struct TableCache {
  std::mutex mutex;
  std::string path;
  // Device, inode, size and modification time of the file the adapters were parsed from.
  // readAdapters reuses the parse only while all of them and the path match. A publish renames a
  // new file in, so the inode changes even when size and time do not.
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  // -1 matches no real file size, so the first read always parses.
  off_t size = -1;
  std::vector<AdapterEntry> adapters;
};

TableCache& cache() {
  // Allocated once and never deleted, so the mutex and cache stay usable by calls made during
  // static destruction at exit.
  static TableCache* c = new TableCache;
  return *c;
}

void copyText(char* out, size_t width, const std::string& text) {
  // Copies at most width - 1 bytes and zero-fills the rest, so the field is always terminated:
  // width 16 with a 20-character text keeps 15 characters. width must be at least 1.
  const size_t n = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(out, text.data(), n);
  std::memset(out + n, 0, width - n);
}

void fillAddr(IP_ADDR_STRING& out, const std::string& ip, const std::string& mask) {
  // Zeroing first leaves Next null and Context 0, so each address list holds just this one entry.
  std::memset(&out, 0, sizeof out);
  copyText(out.IpAddress.String, sizeof out.IpAddress.String, ip);
  copyText(out.IpMask.String, sizeof out.IpMask.String, mask);
}

}  // namespace

std::filesystem::path adapterTablePath() { return deviceDir() / "run" / "net" / "adapters"; }

std::filesystem::path networkStackSocketPath() { return deviceDir() / "run" / "net" / "stack"; }

bool publishAdapters(const std::vector<AdapterEntry>& adapters) {
  const auto path = adapterTablePath();
  std::error_code ec;
  // A failure here is ignored. It shows up later when the temporary file fails to open, and the
  // flush check then returns false.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string text;
  for (const auto& a : adapters) {
    text += clean(a.name) + '\t' + clean(a.description) + '\t' + macText(a.mac) + '\t' +
            std::to_string(a.index) + '\t' + std::to_string(a.type) + '\t' +
            (a.dhcpEnabled ? "1" : "0") + '\t' + clean(a.ip) + '\t' + clean(a.mask) + '\t' +
            clean(a.gateway) + '\t' + clean(a.dhcpServer) + '\n';
  }
  // The temporary file sits in the same folder, so rename replaces the table in one step. The pid
  // in its name keeps two publishing processes from writing the same temporary file.
  const auto temp = path.parent_path() / (".adapters." + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // A stream that failed to open also fails the flush, so this one check covers both cases.
    if (!out.flush()) return false;
  }
  return ::rename(temp.c_str(), path.c_str()) == 0;
}

// The unlink result is ignored; afterwards readAdapters fails its stat and returns an empty list.
void withdrawAdapters() { ::unlink(adapterTablePath().c_str()); }

std::vector<AdapterEntry> readAdapters() {
  const std::string path = adapterTablePath().string();
  struct stat st {};
  auto& c = cache();
  // The lock covers the stat, the read and the cache update, so concurrent callers never see a
  // half-filled cache. Each caller gets its own copy of the vector.
  std::lock_guard lock(c.mutex);
  if (::stat(path.c_str(), &st) != 0) return {};
  if (c.path == path && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
      c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return c.adapters;
  std::ifstream in(path, std::ios::binary);
  // Unlike a failed stat, which also returns empty, this leaves the cache as it was.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  c.adapters = parseTable(text.str());
  c.path = path;
  c.dev = st.st_dev;
  c.ino = st.st_ino;
  c.size = st.st_size;
  c.mtime = st.st_mtim;
  return c.adapters;
}

// ---- Sockets ---------------------------------------------------------------------------------

namespace winsock {

namespace {

// Number of WSAStartup calls not yet matched by WSACleanup; socket() refuses to create sockets
// while it is 0.
std::atomic<int> gStarted{0};
// 65535 minus the 8-byte UDP header and the 20-byte IPv4 header.
constexpr int kMaxDatagram = 65507;

// A UDP socket of the emulated network: its connection to the network's owner is made on bind.
class UdpSocket final : public HandleObject {
 public:
  ~UdpSocket() override {
    if (channel != INVALID_HANDLE_VALUE) CloseHandle(channel);
  }
  // Guards channel, bound and local; netRequest and bindLocked expect the caller to hold it.
  std::mutex mutex;
  // Stream connection to the network's owner. It is opened on the first request, reopened by
  // netRequest after a lost connection and closed with the socket.
  HANDLE channel = INVALID_HANDLE_VALUE;
  bool bound = false;
  // The address and port as requested at bind, all zero for a socket that sendto bound; sendto
  // puts them in each datagram's from fields.
  NetBindRequest local{};
};

std::shared_ptr<UdpSocket> socketOf(SOCKET s) {
  // Null for a closed handle or one that is not a UdpSocket; callers report that as WSAENOTSOCK.
  return lookupHandleAs<UdpSocket>(reinterpret_cast<HANDLE>(s));
}

int fail(int error) {
  // The error becomes the thread's last error, which WSAGetLastError reads back.
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

// Sends one request to the network's owner, connecting (again) when needed. The WSA error, or 0.
int netRequest(UdpSocket& sock, DWORD code, const void* in, DWORD size) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (sock.channel == INVALID_HANDLE_VALUE) {
      sock.channel = openStreamSocket(networkStackSocketPath());
      if (sock.channel == INVALID_HANDLE_VALUE) return WSAENETDOWN;
    }
    DWORD returned = 0;
    if (DeviceIoControl(sock.channel, code, in, size, nullptr, 0, &returned, nullptr)) return 0;
    const DWORD error = GetLastError();
    // ERROR_GEN_FAILURE and ERROR_TIMEOUT are taken as a lost connection. Any other error is
    // passed back unchanged as the WSA error, and a failure with no error set becomes WSAEINVAL.
    if (error != ERROR_GEN_FAILURE && error != ERROR_TIMEOUT)
      return error ? static_cast<int>(error) : WSAEINVAL;
    // The owner went away (or restarted): try once more on a fresh connection.
    CloseHandle(sock.channel);
    sock.channel = INVALID_HANDLE_VALUE;
  }
  // Reached when both attempts lost their connection, so a second restart in a row is reported as
  // the network being down.
  return WSAENETDOWN;
}

int bindLocked(UdpSocket& sock, const NetBindRequest& request) {
  const int error = netRequest(sock, kNetBind, &request, sizeof request);
  if (error) return error;
  // local and bound change only after the owner accepted, so a failed bind leaves the socket
  // unbound and bind can be tried again.
  sock.local = request;
  sock.bound = true;
  return 0;
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
  // Major version in the low byte, minor in the high: 0x0101 is 1.1 and accepted, 0x0001 is 1.0
  // and refused, 0x0202 is 2.2.
  const int major = version & 0xFF, minor = version >> 8;
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof *data);
  // Any 2.x request is answered as 2.2; a 1.x request gets its own version back.
  data->wVersion = major >= 2 ? 0x0202 : version;
  data->wHighVersion = 0x0202;
  std::strcpy(data->szDescription, "Device socket layer");
  std::strcpy(data->szSystemStatus, "Running");
  gStarted.fetch_add(1);
  return 0;
}

int WSACleanup() {
  int started = gStarted.load();
  // Decrements only while the count is positive. A failed compare_exchange_weak reloads started,
  // so the loop retries with the current value and never takes the count below 0.
  while (started > 0 && !gStarted.compare_exchange_weak(started, started - 1)) {
  }
  if (started <= 0) return fail(WSANOTINITIALISED);
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

SOCKET socket(int af, int type, int protocol) {
  // fail sets the last error; the comma operator then returns INVALID_SOCKET in place of
  // SOCKET_ERROR.
  if (gStarted.load() <= 0) return fail(WSANOTINITIALISED), INVALID_SOCKET;
  if (af != kAfInet) return fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (type != kSockDgram) return fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  if (protocol != 0 && protocol != kIpProtoUdp) return fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
  // The socket number is the handle value itself, which socketOf turns back into the object.
  return reinterpret_cast<SOCKET>(makeHandle(std::make_shared<UdpSocket>()));
}

int bind(SOCKET s, const SOCKADDR_IN* address, int length) {
  auto sock = socketOf(s);
  if (!sock) return fail(WSAENOTSOCK);
  if (!address || length < static_cast<int>(sizeof(SOCKADDR_IN))) return fail(WSAEFAULT);
  if (address->sin_family != kAfInet) return fail(WSAEAFNOSUPPORT);
  std::lock_guard lock(sock->mutex);
  // A socket binds once; an explicit bind and the implicit one in sendto both mark it bound.
  if (sock->bound) return fail(WSAEINVAL);
  const int error = bindLocked(*sock, NetBindRequest{address->sin_addr, address->sin_port, 0});
  return error ? fail(error) : 0;
}

int sendto(SOCKET s, const char* data, int length, int /*flags*/, const SOCKADDR_IN* to,
           int toLength) {
  auto sock = socketOf(s);
  if (!sock) return fail(WSAENOTSOCK);
  if ((!data && length > 0) || length < 0 || !to ||
      toLength < static_cast<int>(sizeof(SOCKADDR_IN)))
    return fail(WSAEFAULT);
  if (length > kMaxDatagram) return fail(WSAEMSGSIZE);
  std::lock_guard lock(sock->mutex);
  if (!sock->bound) {
    // An unbound socket is bound with address and port 0 before its first datagram.
    const int error = bindLocked(*sock, NetBindRequest{});
    if (error) return fail(error);
  }
  // The request is the 16-byte header followed by the payload: a 100-byte datagram makes a
  // 116-byte request, and an empty one sends the header alone.
  std::vector<uint8_t> request(sizeof(NetSendToHeader) + static_cast<size_t>(length));
  const NetSendToHeader header{sock->local.address, sock->local.port, 0,
                               to->sin_addr,        to->sin_port,     0};
  std::memcpy(request.data(), &header, sizeof header);
  if (length > 0) std::memcpy(request.data() + sizeof header, data, static_cast<size_t>(length));
  const int error =
      netRequest(*sock, kNetSendTo, request.data(), static_cast<DWORD>(request.size()));
  // On success the full length counts as sent.
  return error ? fail(error) : length;
}

int setsockopt(SOCKET s, int /*level*/, int /*name*/, const char* /*value*/, int /*length*/) {
  // Only the socket is checked; level, name and value are not read.
  if (!socketOf(s)) return fail(WSAENOTSOCK);
  return 0;
}

int closesocket(SOCKET s) {
  // The type check comes first, so a live handle of another kind is not released here.
  if (!socketOf(s) || !releaseHandle(reinterpret_cast<HANDLE>(s))) return fail(WSAENOTSOCK);
  return 0;
}

}  // namespace winsock

}  // namespace zep::platform

// Reads the table through the cache and lays the entries out as an array in the caller's buffer,
// one IP_ADAPTER_INFO per adapter.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* info, DWORD* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  const auto adapters = zep::platform::readAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;
  // Every address list is embedded in its entry, so one structure per adapter is all that is
  // needed: two adapters need 2 * sizeof(IP_ADAPTER_INFO) bytes.
  const size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO);
  if (!info || *size < needed) {
    *size = static_cast<DWORD>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < adapters.size(); ++i) {
    const auto& a = adapters[i];
    IP_ADAPTER_INFO& out = info[i];
    std::memset(&out, 0, sizeof out);
    // Next points at the following element of the same buffer, so the buffer must stay in place
    // while the list is walked; the last entry ends the chain.
    out.Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
    out.ComboIndex = a.index;
    zep::platform::copyText(out.AdapterName, sizeof out.AdapterName, a.name);
    zep::platform::copyText(out.Description, sizeof out.Description, a.description);
    // The min keeps a longer MAC from overrunning Address; parseMac already limits a parsed MAC to
    // 8 bytes.
    const size_t macLength = std::min(a.mac.size(), MAX_ADAPTER_ADDRESS_LENGTH);
    out.AddressLength = static_cast<DWORD>(macLength);
    if (macLength) std::memcpy(out.Address, a.mac.data(), macLength);
    out.Index = a.index;
    out.Type = a.type;
    out.DhcpEnabled = a.dhcpEnabled ? 1 : 0;
    zep::platform::fillAddr(out.IpAddressList, a.ip, a.mask);
    // CurrentIpAddress points into the same entry's IpAddressList.
    out.CurrentIpAddress = &out.IpAddressList;
    zep::platform::fillAddr(out.GatewayList, a.gateway, "0.0.0.0");
    zep::platform::fillAddr(out.DhcpServer, a.dhcpServer, "0.0.0.0");
    zep::platform::fillAddr(out.PrimaryWinsServer, "0.0.0.0", "0.0.0.0");
    zep::platform::fillAddr(out.SecondaryWinsServer, "0.0.0.0", "0.0.0.0");
  }
  return ERROR_SUCCESS;
}
