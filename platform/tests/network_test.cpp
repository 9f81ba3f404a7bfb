// The device's network helpers: the adapter table its owner publishes, and UDP sockets whose
// datagrams go to the owner of the emulated network (here a recording server), never to a real
// network.
#include "platform/network.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/device.h"
#include "platform/stream_device.h"

namespace {

namespace fs = std::filesystem;
namespace ws = zep::platform::winsock;
using zep::platform::AdapterEntry;

// Fixture that gives each test a fresh temporary folder as the device folder, so the adapter table
// and the network socket path it uses are never shared with another test. The destructor removes
// the folder through the error_code overload, so a failed removal does not throw.
class NetworkTest : public ::testing::Test {
 protected:
  NetworkTest() {
    char pattern[] = "/tmp/zep-net-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    zep::platform::setDeviceDir(dir_);
  }
  ~NetworkTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// Builds one adapter entry whose name, description, MAC, mask and gateway are always the same;
// only the IP address varies, so tests tell entries apart by address.
AdapterEntry radioAdapter(const std::string& ip) {
  AdapterEntry a;
  a.name = "ZEPMX20R11";
  a.description = "ZEPMX20R1 802.11abgn Wireless LAN Adapter";
  a.mac = {0x00, 0x17, 0x23, 0x0a, 0x0b, 0x0c};
  a.ip = ip;
  a.mask = "255.255.255.0";
  a.gateway = "192.0.2.1";
  return a;
}

TEST_F(NetworkTest, AdapterListFollowsThePublishedTable) {
  DWORD size = 0;
  // A null size pointer is refused before the table is looked at. With a size pointer but no table
  // published, the answer is ERROR_NO_DATA rather than a size.
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));

  // The second entry carries awkward values: a name holding a tab, which is the table file's field
  // separator, a 300-character description longer than the fixed field, and index 2.
  AdapterEntry second = radioAdapter("198.51.100.7");
  second.name = "USB2\tX";  // a tab cannot break the table
  second.description = std::string(300, 'd');
  second.index = 2;
  ASSERT_TRUE(zep::platform::publishAdapters({radioAdapter("0.0.0.0"), second}));
  // A size of 10 is too small for even one record, so the call reports overflow and writes back
  // the size it needs: two entries of one IP_ADAPTER_INFO each.
  size = 10;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 2 * sizeof(IP_ADAPTER_INFO));
  std::vector<IP_ADAPTER_INFO> list(2);
  DWORD small = sizeof(IP_ADAPTER_INFO);
  // Room for one record is still too small for two, even with a real buffer passed.
  EXPECT_EQ(GetAdaptersInfo(list.data(), &small), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  ASSERT_EQ(GetAdaptersInfo(list.data(), &size), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_STREQ(list[0].AdapterName, "ZEPMX20R11");
  EXPECT_STREQ(list[0].Description, "ZEPMX20R1 802.11abgn Wireless LAN Adapter");
  EXPECT_STREQ(list[0].IpAddressList.IpAddress.String, "0.0.0.0");
  EXPECT_EQ(list[0].AddressLength, 6u);
  EXPECT_EQ(list[0].Address[5], 0x0c);
  // Entries are chained through Next inside the caller's own buffer, and CurrentIpAddress points
  // back into the same record's address list. The buffer must therefore outlive any use of these
  // pointers.
  EXPECT_EQ(list[0].Next, &list[1]);
  EXPECT_EQ(list[0].CurrentIpAddress, &list[0].IpAddressList);
  // The tab in the name comes back as a space.
  EXPECT_STREQ(list[1].AdapterName, "USB2 X");
  // The over-long description is cut short rather than refused, and the rest of the record still
  // reads correctly.
  EXPECT_EQ(std::strlen(list[1].Description), MAX_ADAPTER_DESCRIPTION_LENGTH + 3);
  EXPECT_STREQ(list[1].IpAddressList.IpAddress.String, "198.51.100.7");
  EXPECT_STREQ(list[1].GatewayList.IpAddress.String, "192.0.2.1");
  EXPECT_EQ(list[1].Next, nullptr);

  // A new table is seen at once, also when it has the same size as the old one.
  ASSERT_TRUE(zep::platform::publishAdapters({radioAdapter("192.0.2.100")}));
  // The size is exactly one record. The new table has one entry, so this call must succeed with no
  // overflow.
  size = sizeof(IP_ADAPTER_INFO);
  ASSERT_EQ(GetAdaptersInfo(list.data(), &size), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_STREQ(list[0].IpAddressList.IpAddress.String, "192.0.2.100");
  ASSERT_TRUE(zep::platform::publishAdapters({radioAdapter("192.0.2.101")}));
  ASSERT_EQ(GetAdaptersInfo(list.data(), &size), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_STREQ(list[0].IpAddressList.IpAddress.String, "192.0.2.101");

  // After withdrawal the answer goes back to ERROR_NO_DATA, even though the buffer is large
  // enough.
  zep::platform::withdrawAdapters();
  EXPECT_EQ(GetAdaptersInfo(list.data(), &size), static_cast<DWORD>(ERROR_NO_DATA));
}

TEST_F(NetworkTest, GarbledTableLinesAreSkipped) {
  // The table file is written by hand here, so its parent folder has to be made first; a fresh
  // device folder has none.
  fs::create_directories(zep::platform::adapterTablePath().parent_path());
  std::ofstream(zep::platform::adapterTablePath())
      << "too\tfew\tfields\n"
      << "A\tB\tzz:00\t1\t71\t1\t0.0.0.0\t0\t0\t0\n"    // bad MAC
      << "A\tB\t00:11\tone\t71\t1\t0.0.0.0\t0\t0\t0\n"  // bad index
      << "Good\tZEP x\t00:11:22:33:44:55\t3\t71\t0\t192.0.2.9\t255.255.255.0\t0.0.0.0\t0.0.0.0\n"
      << std::string(5000, 'x') << "\n";
  // readAdapters drops each malformed line on its own, including the 5000-character one, instead
  // of failing the whole file; only the line named Good survives.
  const auto adapters = zep::platform::readAdapters();
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].name, "Good");
  EXPECT_EQ(adapters[0].index, 3u);
  EXPECT_FALSE(adapters[0].dhcpEnabled);
}

// The emulated network's owner, recording what it is sent.
struct NetworkOwner {
  // Taken by the server's callback when it records a request, and by the test when it reads the
  // record at the end.
  std::mutex mutex;
  // Every request received, as its code and a copy of its input bytes, in arrival order.
  std::vector<std::pair<DWORD, std::vector<uint8_t>>> seen;
  // Decides whether bind requests are answered with success; every other request code succeeds.
  bool acceptBind = true;
  zep::platform::StreamDeviceServer server;

  NetworkOwner() {
    std::string error;
    // Listens at the path the socket layer connects to, so the socket calls below reach this
    // callback. A failed start fails the test and shows the server's error text.
    EXPECT_TRUE(server.startAt(
        zep::platform::networkStackSocketPath(),
        [this](DWORD code, std::span<const uint8_t> in, std::span<uint8_t>) {
          std::lock_guard lock(mutex);
          seen.push_back({code, {in.begin(), in.end()}});
          zep::platform::StreamAnswer a;
          // Only a bind can be refused. The lastError set here reaches the caller through
          // WSAGetLastError, as the refused bind below shows.
          a.result = code != zep::platform::kNetBind || acceptBind;
          a.lastError = a.result ? 0 : ws::WSAEADDRNOTAVAIL;
          return a;
        },
        error))
        << error;
  }
};

TEST_F(NetworkTest, DatagramsGoToTheNetworksOwner) {
  // Before WSAStartup, creating a socket fails with WSANOTINITIALISED.
  EXPECT_EQ(ws::socket(ws::kAfInet, ws::kSockDgram, 0), ws::INVALID_SOCKET);
  EXPECT_EQ(ws::WSAGetLastError(), ws::WSANOTINITIALISED);
  ws::WSADATA data;
  ASSERT_EQ(ws::WSAStartup(0x0202, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(ws::socket(ws::kAfInet, 1, 0), ws::INVALID_SOCKET);  // stream sockets are not offered

  ws::SOCKADDR_IN local{};
  local.sin_family = ws::kAfInet;
  // The bind address is checked again at the end, inside both the owner's bind request and the
  // send header.
  local.sin_addr = ws::ipv4(10, 0, 0, 255);
  ws::SOCKET s = ws::socket(ws::kAfInet, ws::kSockDgram, ws::kIpProtoUdp);
  ASSERT_NE(s, ws::INVALID_SOCKET);
  // Nobody owns the network yet.
  EXPECT_EQ(ws::bind(s, &local, sizeof local), ws::SOCKET_ERROR);
  // With no server listening at the socket path, bind fails as WSAENETDOWN.
  EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENETDOWN);

  // From here on the server is running. The first bind reaches it and is refused through
  // acceptBind; the second is accepted.
  NetworkOwner owner;
  owner.acceptBind = false;
  EXPECT_EQ(ws::bind(s, &local, sizeof local), ws::SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEADDRNOTAVAIL);
  owner.acceptBind = true;
  ASSERT_EQ(ws::bind(s, &local, sizeof local), 0);

  const std::vector<char> payload(1472, 'A');
  ws::SOCKADDR_IN to{};
  to.sin_family = ws::kAfInet;
  to.sin_addr = ws::ipv4(255, 255, 255, 255);
  // A 1472-byte datagram is taken whole. A 70000-byte one is refused locally with WSAEMSGSIZE and
  // never reaches the owner.
  EXPECT_EQ(ws::sendto(s, payload.data(), 1472, 0, &to, sizeof to), 1472);
  EXPECT_EQ(ws::sendto(s, payload.data(), 70000, 0, &to, sizeof to), ws::SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEMSGSIZE);
  EXPECT_EQ(ws::closesocket(s), 0);
  // A second close of the same socket is treated as an unknown socket.
  EXPECT_EQ(ws::closesocket(s), ws::SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOTSOCK);
  EXPECT_EQ(ws::WSACleanup(), 0);

  std::lock_guard lock(owner.mutex);
  // Three requests arrive: the refused bind, the accepted bind and the one send. The bind made
  // before the owner existed, the oversized send and the closes add nothing.
  ASSERT_EQ(owner.seen.size(), 3u);
  zep::platform::NetBindRequest bind;
  // The second recorded request is the accepted bind; its bytes begin with a NetBindRequest.
  std::memcpy(&bind, owner.seen[1].second.data(), sizeof bind);
  EXPECT_EQ(bind.address, ws::ipv4(10, 0, 0, 255));
  EXPECT_EQ(owner.seen[2].first, zep::platform::kNetSendTo);
  // A send request is the fixed header followed directly by the payload, so its size is the header
  // size plus 1472.
  ASSERT_EQ(owner.seen[2].second.size(), sizeof(zep::platform::NetSendToHeader) + 1472);
  zep::platform::NetSendToHeader header;
  std::memcpy(&header, owner.seen[2].second.data(), sizeof header);
  EXPECT_EQ(header.fromAddress, ws::ipv4(10, 0, 0, 255));
  EXPECT_EQ(header.toAddress, ws::ipv4(255, 255, 255, 255));
  // The last byte being the payload's 'A' shows the payload sits right after the header, at the
  // end of the request.
  EXPECT_EQ(owner.seen[2].second.back(), 'A');
}

}  // namespace
