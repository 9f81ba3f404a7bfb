// Network helpers of the device: the adapter list and the UDP sockets of the radio test
// transmitter. The device's only network is the emulated one: the adapter and its addresses belong
// to the radio stand-in, which publishes the adapter table in the device folder
// (run/net/adapters), and datagrams go to the stand-in through the socket run/net/stack. Nothing
// here ever opens a real network socket.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win_types.h"

// ---- Adapter list ----------------------------------------------------------------------------

inline constexpr size_t MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

// A dotted-decimal address text.
struct IP_ADDRESS_STRING {
  char String[16];
};

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_ADDRESS_STRING IpMask;
  DWORD Context;
};

// One adapter; the list is chained through Next inside the caller's buffer.
struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  DWORD AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  DWORD Type;
  DWORD DhcpEnabled;
  IP_ADDR_STRING* CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  int64_t LeaseObtained;
  int64_t LeaseExpires;
};

inline constexpr DWORD MIB_IF_TYPE_ETHERNET = 6;
inline constexpr DWORD IF_TYPE_IEEE80211 = 71;

// Fills `info` (a buffer of *size bytes) with the device's adapters, chained through Next.
// ERROR_INVALID_PARAMETER for a null size; ERROR_NO_DATA when the device has no adapter (no radio
// stand-in runs); ERROR_BUFFER_OVERFLOW with *size set to the size needed when `info` is null or
// the buffer is too small (nothing written); else ERROR_SUCCESS.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* info, DWORD* size);

namespace zep::platform {

// One adapter as its owner publishes it. Texts longer than their fields are cut.
struct AdapterEntry {
  std::string name;          // "ZEPMX20R11"
  std::string description;   // begins with the driver's instance name
  std::vector<uint8_t> mac;  // at most 8 bytes
  DWORD index = 1;
  DWORD type = IF_TYPE_IEEE80211;
  bool dhcpEnabled = true;
  std::string ip = "0.0.0.0";  // "0.0.0.0" while the adapter has no address
  std::string mask = "0.0.0.0";
  std::string gateway = "0.0.0.0";
  std::string dhcpServer = "0.0.0.0";
};

// The file that carries the adapter table of the current device.
std::filesystem::path adapterTablePath();

// Replaces the device's adapter table in one step (readers see the old or the new table, never a
// mixture). False when the file cannot be written.
bool publishAdapters(const std::vector<AdapterEntry>& adapters);

// Removes the adapter table: the device has no adapter any more.
void withdrawAdapters();

// The current table; empty when there is none. Lines that do not parse are skipped.
std::vector<AdapterEntry> readAdapters();

// ---- The emulated network's service socket --------------------------------------------------

// The socket the network's owner (the radio stand-in) serves with a StreamDeviceServer.
std::filesystem::path networkStackSocketPath();

// Requests on that socket. Addresses and ports travel in network byte order.
inline constexpr DWORD kNetBind = 1;    // in: NetBindRequest
inline constexpr DWORD kNetSendTo = 2;  // in: NetSendToHeader, then the payload

#pragma pack(push, 1)
struct NetBindRequest {
  uint32_t address;
  uint16_t port;
  uint16_t reserved;
};
struct NetSendToHeader {
  uint32_t fromAddress;
  uint16_t fromPort;
  uint16_t reserved;
  uint32_t toAddress;
  uint16_t toPort;
  uint16_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(NetBindRequest) == 8);
static_assert(sizeof(NetSendToHeader) == 16);

}  // namespace zep::platform

// ---- Sockets ---------------------------------------------------------------------------------

// The socket calls carry the device's names inside a namespace of their own, so they never meet
// the host's socket declarations.
namespace zep::platform::winsock {

using SOCKET = uintptr_t;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int kAfInet = 2;
inline constexpr int kSockDgram = 2;
inline constexpr int kIpProtoUdp = 17;
inline constexpr int kSolSocket = 0xFFFF;
inline constexpr int kSoBroadcast = 0x20;

// Last-error values of the socket calls.
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

// An IPv4 endpoint; port and address in network byte order.
struct SOCKADDR_IN {
  int16_t sin_family;
  uint16_t sin_port;
  uint32_t sin_addr;
  char sin_zero[8];
};

// a.b.c.d and a port in network byte order.
constexpr uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16 | uint32_t{d} << 24;
}
constexpr uint16_t netPort(uint16_t port) { return static_cast<uint16_t>(port << 8 | port >> 8); }

// Starts the socket layer for this process (versions up to 2.2); 0 or WSAVERNOTSUPPORTED for a
// version below 1.1. Each successful start is matched by one WSACleanup.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
// The calling thread's last socket error.
int WSAGetLastError();

// A UDP socket (kAfInet, kSockDgram, 0 or kIpProtoUdp); INVALID_SOCKET with WSANOTINITIALISED
// before WSAStartup, WSAEAFNOSUPPORT / WSAESOCKTNOSUPPORT / WSAEPROTONOSUPPORT for other kinds.
SOCKET socket(int af, int type, int protocol);
// Binds the socket to a local address of the emulated network. SOCKET_ERROR with WSAENETDOWN
// when the network's owner does not run, WSAEADDRNOTAVAIL when it refuses the address,
// WSAENOTSOCK / WSAEFAULT / WSAEINVAL for a bad socket, address or length.
int bind(SOCKET s, const SOCKADDR_IN* address, int length);
// Sends one datagram (at most 65507 bytes) to the emulated network; the number of bytes sent, or
// SOCKET_ERROR with the errors of bind (an unbound socket is bound to any address first) and
// WSAEMSGSIZE for a datagram too long.
int sendto(SOCKET s, const char* data, int length, int flags, const SOCKADDR_IN* to, int toLength);
// Socket options are accepted and kept (SO_BROADCAST among them); WSAENOTSOCK for a bad socket.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
// Closes the socket; SOCKET_ERROR with WSAENOTSOCK for a bad one.
int closesocket(SOCKET s);

}  // namespace zep::platform::winsock
