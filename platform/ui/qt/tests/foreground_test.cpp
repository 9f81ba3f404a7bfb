// A request of another program of the device to bring one of our windows to the front is taken
// while the program is idle, without waiting for its own messages or timers.
#include <QElapsedTimer>

#include <unistd.h>
#include <fstream>

#include "platform/device.h"
#include "platform/ui/device_windows.h"
#include "test_support/qt_ui_test_support.h"

namespace zep::ui::testing {
namespace {

using QtForeground = QtUiTest;

TEST_F(QtForeground, AnIdleProgramTakesAFrontRequest) {
  platform::setDeviceDir(dir_.path().toStdString());
  ASSERT_TRUE(publishDeviceWindows(true));
  HWND wanted = makeForm();
  HWND other = createDialog(nullptr, kSmall, nullptr, {});
  ASSERT_TRUE(SetForegroundWindow(other));

  // What requestForeground of another process leaves for this one.
  const auto request =
      platform::deviceDir() / "run" / "ui" / ("front-" + std::to_string(::getpid()));
  std::ofstream(request) << reinterpret_cast<uintptr_t>(wanted);

  QElapsedTimer waited;
  waited.start();
  while (GetForegroundWindow() != wanted && waited.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  EXPECT_EQ(GetForegroundWindow(), wanted);
  EXPECT_FALSE(std::filesystem::exists(request));
  publishDeviceWindows(false);
}

}  // namespace
}  // namespace zep::ui::testing
