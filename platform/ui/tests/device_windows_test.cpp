// The device-wide window lists: what this process publishes, and which lists of others count.
#include "platform/ui/device_windows.h"

#include <unistd.h>

#include <fstream>

#include "platform/device.h"
#include "platform/ui/tests/ui_test_support.h"

namespace zep::ui::testing {
namespace {

// Gives each test its own temporary device directory, laid out and made current after UiTest's
// setup, so list files written under run/ui by one test never reach another.
class WindowLists : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    char pattern[] = "/tmp/zep-uiwin-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::string error;
    platform::makeDeviceLayout(dir_, error);
    platform::setDeviceDir(dir_);
  }
  // Publishing is switched off before the base teardown and before the directory goes, because
  // turning it off deletes this process's own list file.
  void TearDown() override {
    publishDeviceWindows(false);
    UiTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes a list file under run/ui, as another process would, named by its pid; the directory
  // must already exist, because an ofstream that cannot open fails without an error here.
  void writeList(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "run" / "ui" / name) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(WindowLists, PublishesTopLevelWindowsOnlyWhileOn) {
  // The process's own list is named by its pid plus .json; for example, pid 4321 gives
  // run/ui/4321.json.
  const auto own = dir_ / "run" / "ui" / (std::to_string(::getpid()) + ".json");
  HWND form = makeForm();
  EXPECT_FALSE(std::filesystem::exists(own));
  ASSERT_TRUE(publishDeviceWindows(true));
  ASSERT_TRUE(std::filesystem::exists(own));
  // Rereads the whole file on each call, so each check sees the list after the last window change;
  // renaming and destroying update it without another publish call.
  auto read = [&] {
    std::ifstream in(own);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(read().find("\"title\":\"Form\""), std::string::npos);
  EXPECT_EQ(read().find("Admin Login"), std::string::npos);  // controls are not listed
  SetWindowTextW(form, u"Renamed");
  EXPECT_NE(read().find("Renamed"), std::string::npos);
  DestroyWindow(form);
  EXPECT_EQ(read().find("Renamed"), std::string::npos);
  EXPECT_TRUE(otherProcessWindows().empty());  // its own list is not another's
  publishDeviceWindows(false);
  EXPECT_FALSE(std::filesystem::exists(own));
}

TEST_F(WindowLists, ListsOfEndedProcessesAndDamagedListsDoNotCount) {
  std::filesystem::create_directories(dir_ / "run" / "ui");
  // The parent's pid names a live process, so its list counts. Only the first entry is well
  // formed: a string hwnd, a zero hwnd and a bare number are dropped, which leaves one window.
  const std::string parent = std::to_string(::getppid());  // alive
  writeList(
      parent + ".json",
      R"({"windows": [{"hwnd": 131072, "class": "#32770", "title": "Vantor Client Utility", "visible": true},
                            {"hwnd": "x"}, {"hwnd": 0}, 7]})");
  // No running process has a pid this large, so the Ghost list is ignored; 12x is not a plain
  // number and is skipped as well.
  writeList("999999999.json", R"({"windows": [{"hwnd": 131072, "title": "Ghost"}]})");
  writeList("12x.json", R"({"windows": [{"hwnd": 131072, "title": "Odd"}]})");
  const auto windows = otherProcessWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].title, u"Vantor Client Utility");
  HWND h = FindWindowW(nullptr, u"Vantor Client Utility");
  ASSERT_NE(h, nullptr);
  // foreignWindow maps the handle from FindWindowW back to the record, with the hwnd value from
  // the list; a window of this process gives nothing.
  const auto back = foreignWindow(h);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hwnd, 131072u);
  EXPECT_EQ(FindWindowW(nullptr, u"Ghost"), nullptr);
  EXPECT_FALSE(foreignWindow(makeForm()));
  // A list that no longer parses drops out entirely; its last good contents are not kept.
  writeList(parent + ".json", "{damaged");
  EXPECT_TRUE(otherProcessWindows().empty());
}

TEST_F(WindowLists, RequestToComeToTheFrontIsTakenByTheMessageLoop) {
  HWND form = makeForm();
  // The dialog created later takes the foreground, so the form can only come back through the
  // request.
  HWND later = createDialog(nullptr, kPasswordTemplate, nullptr, {});
  EXPECT_EQ(GetForegroundWindow(), later);
  ASSERT_TRUE(publishDeviceWindows(true));
  ASSERT_NE(foregroundRequestEvent(), nullptr);
  DeviceWindow self;
  self.pid = static_cast<uint32_t>(::getpid());
  self.hwnd = reinterpret_cast<uintptr_t>(form);
  // The request targets this process's own form, so the whole round trip of signalling and taking
  // runs in one process.
  EXPECT_TRUE(requestForeground(self));
  EXPECT_EQ(GetForegroundWindow(), later);  // not before the loop runs
  // The loop takes the pending request and activates the form; afterwards no request is left to
  // take.
  pumpMessages();
  EXPECT_EQ(GetForegroundWindow(), form);
  EXPECT_FALSE(takeForegroundRequest());
}

}  // namespace
}  // namespace zep::ui::testing
