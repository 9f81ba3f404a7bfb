#include "platform/ui/qt/qt_program.h"

#include <QApplication>

#include <filesystem>
#include <memory>

#include "platform/device.h"
#include "platform/ui/qt/qt_ui.h"

namespace zep::ui {
namespace {

// Qt keeps its run-time files in XDG_RUNTIME_DIR and complains on every start without one (as on
// a machine nobody logged in to): give it a private folder of the device's run/. Nothing is made
// outside a device folder that exists.
void ensureRuntimeDir() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  namespace fs = std::filesystem;
  const fs::path run = platform::deviceDir() / "run";
  std::error_code ec;
  if (!fs::is_directory(run, ec)) return;
  const fs::path dir = run / "xdg";
  fs::create_directory(dir, ec);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (!ec) qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.string()));
}

}  // namespace

int runQtProgram(int& argc, char** argv, const std::function<int()>& body) {
  if (qEnvironmentVariable("ZEP_UI") == QLatin1String("headless")) return body();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ensureRuntimeDir();
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QtUi ui;
  return body();
}

bool onOffscreenPlatform() {
  return QGuiApplication::instance() &&
         QGuiApplication::platformName() == QLatin1String("offscreen");
}

}  // namespace zep::ui
