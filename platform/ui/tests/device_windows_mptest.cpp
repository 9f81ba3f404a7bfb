// Top-level windows of another process of the device: found by title and class, and brought to
// the front (how a second copy of a program hands over to the first).
#include "platform/ui/device_windows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/device.h"
#include "platform/kernel_objects.h"
#include "platform/process.h"
#include "platform/ui/window.h"

namespace zep::ui::testing {
namespace {

class DeviceWindows : public ::testing::Test {
 protected:
  DeviceWindows() {
    char pattern[] = "/tmp/zep-uiwin-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::string error;
    platform::makeDeviceLayout(dir_, error);
    platform::setDeviceDir(dir_);
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::filesystem::create_symlink(bin / "ui_helper", dir_ / "fs" / "Windows" / "ui_helper.exe");
  }
  ~DeviceWindows() override {
    platform::terminateStartedProcesses();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

TEST_F(DeviceWindows, FoundByTitleAndBroughtToTheFront) {
  HANDLE ready = CreateEventW(nullptr, 1, 0, u"ZepUiReady");
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Vantor Client Utility"), nullptr);  // nobody publishes yet
  std::u16string args = u"\"Vantor Client Utility\"";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"ui_helper.exe", args.data(), nullptr, nullptr, 0, 0, nullptr,
                             nullptr, nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);

  HWND found = FindWindowW(nullptr, u"Vantor Client Utility");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(IsWindow(found));  // not a window of this process
  EXPECT_EQ(FindWindowW(u"#32770", u"Other"), FindWindowW(nullptr, u"Other"));
  EXPECT_EQ(FindWindowW(u"button", u"Vantor Client Utility"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Vantor"), nullptr);
  const auto windows = otherProcessWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].pid, pi.dwProcessId);
  EXPECT_TRUE(windows[0].visible);

  EXPECT_TRUE(SetForegroundWindow(found));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  // Gone with its process.
  EXPECT_EQ(FindWindowW(nullptr, u"Vantor Client Utility"), nullptr);
  EXPECT_FALSE(SetForegroundWindow(found));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(ready);
}

}  // namespace
}  // namespace zep::ui::testing
