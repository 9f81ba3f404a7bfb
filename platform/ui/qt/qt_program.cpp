#include "platform/ui/qt/qt_program.h"

#include <QApplication>

#include <memory>

#include "platform/ui/qt/qt_ui.h"

namespace zep::ui {

int runQtProgram(int& argc, char** argv, const std::function<int()>& body) {
  if (qEnvironmentVariable("ZEP_UI") == QLatin1String("headless")) return body();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QtUi ui;
  return body();
}

bool onOffscreenPlatform() {
  return QGuiApplication::instance() && QGuiApplication::platformName() == QLatin1String("offscreen");
}

}  // namespace zep::ui
