// Stream devices between a caller and a server of the same device folder: what travels, what the
// caller gets back, and servers that vanish, answer short or not at all.
#include "platform/stream_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device.h"

namespace {

namespace fs = std::filesystem;
using zep::platform::StreamAnswer;

// Builds an answer from three fields and leaves the remaining StreamAnswer fields at their
// defaults.
StreamAnswer answerOf(bool result, DWORD error, DWORD returned) {
  StreamAnswer a;
  a.result = result;
  a.lastError = error;
  a.returned = returned;
  return a;
}
using zep::platform::StreamDeviceServer;

class StreamDeviceTest : public ::testing::Test {
 protected:
  StreamDeviceTest() {
    char pattern[] = "/tmp/zep-dev-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    zep::platform::setDeviceDir(dir_);
  }
  ~StreamDeviceTest() override {
    // The timeout goes back to 10000 ms after each test, so a shortened timeout does not carry
    // into the next test.
    zep::platform::setStreamDeviceTimeoutMs(10000);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Opens read-write with OPEN_EXISTING, which only succeeds while some server serves the name.
  HANDLE open(const char16_t* name = u"SSI1:") {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  fs::path dir_;
};

// A server that answers every request with `answer` after recording it; the answer's bytes are
// the input reversed, written over the start of the output.
struct Recorder {
  // Copies of the control code, input and output as they arrived, taken before the handler writes
  // its answer bytes.
  struct Seen {
    DWORD code;
    std::vector<uint8_t> in, out;
  };
  // Guards seen, because another thread may read it while requests arrive, as the stopper thread
  // in the stopping test does.
  std::mutex mutex;
  std::vector<Seen> seen;
  StreamAnswer answer = answerOf(true, 0, 0);

  zep::platform::StreamHandler handler() {
    return [this](DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out) {
      std::lock_guard lock(mutex);
      seen.push_back({code, {in.begin(), in.end()}, {out.begin(), out.end()}});
      // Stops at the shorter span: input {1,2,3} into a 6-byte output gives {3,2,1} in the first
      // three bytes and leaves the rest as they were.
      for (size_t i = 0; i < in.size() && i < out.size(); ++i) out[i] = in[in.size() - 1 - i];
      return answer;
    };
  }
};

TEST_F(StreamDeviceTest, OpeningFailsWhenNobodyServes) {
  // Cleared first, so the following check proves the failed open itself set ERROR_FILE_NOT_FOUND.
  SetLastError(0);
  EXPECT_EQ(open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A path that is not a device name fails with ERROR_PATH_NOT_FOUND, and a null name with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CreateFileW(u"\\Windows\\x.txt", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(CreateFileW(nullptr, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(StreamDeviceTest, RequestCarriesCodeInputAndOutputAndReturnsTheAnswer) {
  Recorder rec;
  rec.answer = answerOf(true, 1234, 3);
  StreamDeviceServer server;
  std::string error;
  ASSERT_TRUE(server.start(u"SSI1:", rec.handler(), error)) << error;
  // The server's socket sits at run/dev/SSI1 under the device folder, without the name's colon.
  EXPECT_TRUE(fs::exists(dir_ / "run" / "dev" / "SSI1"));

  HANDLE h = open(u"ssi1:");  // device names ignore case
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const uint8_t in[3] = {1, 2, 3};
  uint8_t out[6] = {9, 9, 9, 9, 9, 9};
  // Preset to 77 so the check proves it is overwritten with the answer's 3.
  DWORD returned = 77;
  EXPECT_EQ(DeviceIoControl(h, 0xFFFEDA44u, in, sizeof in, out, sizeof out, &returned, nullptr), 1);
  EXPECT_EQ(returned, 3u);
  // The answer's lastError is set even on a successful request.
  EXPECT_EQ(GetLastError(), 1234u);
  // The handler's reversed input lands in the first three bytes; the remaining 9s are untouched.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{3, 2, 1, 9, 9, 9}));
  // A second request on the same handle; no input, refused.
  rec.answer = answerOf(false, ERROR_NOT_SUPPORTED, 0);
  EXPECT_EQ(DeviceIoControl(h, 7, nullptr, 0, out, sizeof out, &returned, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(CloseHandle(h), 1);
  // A second close of the same handle fails, since the first one released it.
  EXPECT_EQ(CloseHandle(h), 0);

  ASSERT_EQ(rec.seen.size(), 2u);
  EXPECT_EQ(rec.seen[0].code, 0xFFFEDA44u);
  EXPECT_EQ(rec.seen[0].in, (std::vector<uint8_t>{1, 2, 3}));
  // The caller's output contents reach the server as well, not only the input.
  EXPECT_EQ(rec.seen[0].out, std::vector<uint8_t>(6, 9));  // the output buffer travels too
  EXPECT_TRUE(rec.seen[1].in.empty());

  server.stop();
  // Stopping removes the socket file, and later opens fail.
  EXPECT_FALSE(fs::exists(dir_ / "run" / "dev" / "SSI1"));
  EXPECT_EQ(open(), INVALID_HANDLE_VALUE);
}

TEST_F(StreamDeviceTest, ReturnedSizeIsBoundedByTheOutputAndLargeBuffersTravelWhole) {
  Recorder rec;
  // The answer claims 1<<30 returned bytes; the call still succeeds, but returned is capped at the
  // output's 16004.
  rec.answer = answerOf(true, 0, 1u << 30);
  StreamDeviceServer server;
  std::string error;
  ASSERT_TRUE(server.start(u"SSI1:", rec.handler(), error)) << error;
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The i*7 pattern makes each input byte position recognisable, so comparing the whole recorded
  // input shows all 200000 bytes arrived in order.
  std::vector<uint8_t> in(200000), out(16004, 0xAB);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);
  DWORD returned = 0;
  ASSERT_EQ(DeviceIoControl(h, 1, in.data(), static_cast<DWORD>(in.size()), out.data(),
                            static_cast<DWORD>(out.size()), &returned, nullptr),
            1);
  EXPECT_EQ(returned, out.size());
  // The reversed answer puts the last input byte first, showing answer bytes reached the caller.
  EXPECT_EQ(out[0], in.back());
  EXPECT_EQ(rec.seen.at(0).in, in);
  CloseHandle(h);
}

TEST_F(StreamDeviceTest, BadArgumentsAndHandles) {
  Recorder rec;
  StreamDeviceServer server;
  std::string error;
  ASSERT_TRUE(server.start(u"SSI1:", rec.handler(), error)) << error;
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A null input with a nonzero size, or a null output with a nonzero size, fails with
  // ERROR_INVALID_PARAMETER without reaching the server, as the empty seen at the end shows.
  EXPECT_EQ(DeviceIoControl(h, 1, nullptr, 4, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DeviceIoControl(h, 1, nullptr, 0, nullptr, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
  // A closed handle fails with ERROR_INVALID_HANDLE.
  EXPECT_EQ(DeviceIoControl(h, 1, nullptr, 0, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(rec.seen.empty());
}

// Servers that misbehave in the middle of a request: the caller gets a failed request, its output
// untouched, and the handle refuses further requests.
TEST_F(StreamDeviceTest, ServerThatHangsUpStallsOrAnswersGarbageFailsTheRequest) {
  // Short enough that the stall case ends quickly with ERROR_TIMEOUT.
  zep::platform::setStreamDeviceTimeoutMs(300);
  struct Case {
    const char* what;
    StreamAnswer answer;
    DWORD error;
  };
  StreamAnswer hangUp;
  hangUp.hangUp = true;
  StreamAnswer stall;
  stall.stall = true;
  StreamAnswer shortAnswer;
  shortAnswer.sendRaw = true;
  shortAnswer.raw = {0x4E, 0x41, 0x53, 0x5A, 1, 0, 0, 0};  // half a header
  StreamAnswer garbled;
  garbled.sendRaw = true;
  garbled.raw.assign(16 + 8, 0x5A);  // whole length, wrong marker
  StreamAnswer lying;                // right marker, returned size beyond the output
  lying.sendRaw = true;
  lying.raw = {0x4E, 0x41, 0x53, 0x5A, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"hang up", hangUp, ERROR_GEN_FAILURE},
      {"stall", stall, ERROR_TIMEOUT},
      {"short", shortAnswer, ERROR_GEN_FAILURE},
      {"garbled", garbled, ERROR_GEN_FAILURE},
      {"returned beyond the output", lying, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    rec.answer = c.answer;
    StreamDeviceServer server;
    std::string error;
    ASSERT_TRUE(server.start(u"SSI1:", rec.handler(), error)) << error;
    HANDLE h = open();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    const uint8_t in[2] = {1, 2};
    DWORD returned = 5;
    // returned is preset to 5 and out to all 7s, so the checks prove a failed request zeroes
    // returned and leaves the output as it was.
    EXPECT_EQ(DeviceIoControl(h, 1, in, sizeof in, out, sizeof out, &returned, nullptr), 0);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(8, 7));
    // The same handle refuses a further request after the failure.
    EXPECT_EQ(DeviceIoControl(h, 1, in, sizeof in, out, sizeof out, &returned, nullptr), 0);
    CloseHandle(h);
    // The server goes on serving other callers.
    rec.answer = answerOf(true, 0, 0);
    HANDLE again = open();
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeviceIoControl(again, 1, in, sizeof in, out, sizeof out, &returned, nullptr), 1);
    CloseHandle(again);
  }
}

TEST_F(StreamDeviceTest, ServerStoppingUnderAWaitingCallerFailsItsRequest) {
  // The timeout is longer than the test needs, so the failure must come from the stop:
  // ERROR_GEN_FAILURE, not ERROR_TIMEOUT.
  zep::platform::setStreamDeviceTimeoutMs(5000);
  Recorder rec;
  rec.answer.stall = true;
  auto server = std::make_unique<StreamDeviceServer>();
  std::string error;
  ASSERT_TRUE(server->start(u"SSI1:", rec.handler(), error)) << error;
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Waits, under the recorder's lock, until the handler has recorded the request, then stops the
  // server while the caller is still waiting on the stalled answer.
  std::thread stopper([&] {
    while (true) {
      {
        std::lock_guard lock(rec.mutex);
        if (!rec.seen.empty()) break;
      }
      std::this_thread::yield();
    }
    server->stop();
  });
  uint8_t out[4] = {};
  EXPECT_EQ(DeviceIoControl(h, 1, nullptr, 0, out, sizeof out, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  stopper.join();
  CloseHandle(h);
}

TEST_F(StreamDeviceTest, OneServerPerDeviceAndStaleSocketsAreReplaced) {
  Recorder rec;
  StreamDeviceServer first, second;
  std::string error;
  ASSERT_TRUE(first.start(u"SSI1:", rec.handler(), error)) << error;
  // A second server for a name that is already served is refused, and so is a name without the
  // trailing colon.
  EXPECT_FALSE(second.start(u"SSI1:", rec.handler(), error));
  EXPECT_FALSE(second.start(u"SSI1", rec.handler(), error));  // not a device name
  first.stop();

  // A socket left by a server that died: bound, never listening.
  const fs::path stale = dir_ / "run" / "dev" / "SSI1";
  // A socket bound but never listening leaves a file that nobody accepts on: opening fails, yet a
  // new server can still start on that name and replace it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  EXPECT_EQ(open(), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(second.start(u"SSI1:", rec.handler(), error)) << error;
  HANDLE h = open();
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(StreamDeviceTest, DeviceFoldersWithLongPathsWork) {
  // Two 60-character folders push the socket path past 108 bytes, the size of sun_path on Linux,
  // yet starting and opening still work.
  const fs::path deep = dir_ / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  zep::platform::setDeviceDir(deep);
  Recorder rec;
  rec.answer = answerOf(true, 0, 0);
  StreamDeviceServer server;
  std::string error;
  ASSERT_TRUE(server.start(u"UIO1:", rec.handler(), error)) << error;
  EXPECT_GT(server.socketPath().string().size(), 108u);
  HANDLE h = open(u"UIO1:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A request with no input or output buffers at all succeeds.
  EXPECT_EQ(DeviceIoControl(h, 5, nullptr, 0, nullptr, 0, nullptr, nullptr), 1);
  CloseHandle(h);
}

}  // namespace
