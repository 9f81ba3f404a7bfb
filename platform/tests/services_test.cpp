// Service handles: which handles the service host is asked with, and what a caller gets back.
#include "platform/services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/device.h"
#include "platform/stream_device.h"

namespace {

namespace fs = std::filesystem;

class ServicesTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary device folder and points the platform at it, so sockets from
  // one test never reach another; mkdtemp fills in the XXXXXX in place, which is why the pattern
  // is a writable array.
  ServicesTest() {
    char pattern[] = "/tmp/zep-svc-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    zep::platform::setDeviceDir(dir_);
  }
  // The host is stopped before its folder is removed; removal errors go into ec so teardown never
  // throws.
  ~ServicesTest() override {
    host_.stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Serves "KAV0:" and answers deregistration with `accept` (refusals carry error 1062).
  void serve(bool accept) {
    std::string error;
    ASSERT_TRUE(host_.start(
        u"KAV0:",
        [this, accept](DWORD code, std::span<const uint8_t>, std::span<uint8_t>) {
          // Every request is counted and its control code kept, so a test can prove that nothing
          // reached the host, or that exactly the deregistration did.
          lastCode_ = code;
          ++requests_;
          zep::platform::StreamAnswer a;
          a.result = accept;
          a.lastError = accept ? 0 : 1062;
          return a;
        },
        error))
        << error;
  }
  fs::path dir_;
  zep::platform::StreamDeviceServer host_;
  std::atomic<DWORD> lastCode_{0};
  std::atomic<int> requests_{0};
};

TEST_F(ServicesTest, NoServiceNoHandle) {
  char16_t dll[8] = u"junk";
  DWORD size = 8;
  EXPECT_EQ(GetServiceHandle(u"KAV0:", dll, &size), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A failed lookup still empties the caller's name buffer, overwriting the "junk" placed there.
  EXPECT_EQ(dll[0], u'\0');
}

TEST_F(ServicesTest, OnlyServiceHandlesAreDeregistered) {
  serve(true);
  HANDLE device =
      CreateFileW(u"KAV0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  // A device handle from CreateFileW on the same name is not a service handle: it is refused with
  // ERROR_INVALID_HANDLE before anything reaches the host, as requests_ staying 0 shows.
  EXPECT_FALSE(DeregisterService(device));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DeregisterService(nullptr));
  EXPECT_EQ(requests_, 0);

  // Null name buffer and size are accepted when the caller does not want the name.
  HANDLE service = GetServiceHandle(u"KAV0:", nullptr, nullptr);
  ASSERT_NE(service, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(DeregisterService(service));
  EXPECT_EQ(requests_, 1);
  EXPECT_EQ(lastCode_, kIoctlServiceDeregister);
  CloseHandle(service);
  CloseHandle(device);
}

TEST_F(ServicesTest, HostRefusalReachesTheCaller) {
  serve(false);
  HANDLE service = GetServiceHandle(u"KAV0:", nullptr, nullptr);
  ASSERT_NE(service, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeregisterService(service));
  // The host's lastError of a refused request becomes the caller's GetLastError.
  EXPECT_EQ(GetLastError(), 1062u);
  CloseHandle(service);
  // A closed handle is no longer a service handle.
  EXPECT_FALSE(DeregisterService(service));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
