// kav: the client utility. Runs on the device's display through Qt; on a machine without one it
// runs on Qt's offscreen platform and, since nobody can use it there, takes a picture of every
// page and dialog into the device folder and ends.
//
//   kav [--device DIR] [--screenshots DIR] [--headless]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "kav/kav_app.h"
#include "kav/resources/kav_resources.h"
#include "kav/screenshot_tour.h"
#include "platform/device.h"
#include "platform/ui/device_windows.h"
#include "platform/ui/qt/qt_program.h"
#include "platform/ui/qt/qt_ui.h"

namespace {

// Takes "--screenshots DIR" out of argv.
std::optional<std::filesystem::path> takeScreenshotOption(int& argc, char** argv, bool& bad) {
  std::optional<std::filesystem::path> dir;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshots") == 0) {
      if (i + 1 >= argc) {
        bad = true;
        break;
      }
      dir = argv[++i];
    } else if (std::strncmp(argv[i], "--screenshots=", 14) == 0) {
      dir = argv[i] + 14;
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      setenv("ZEP_UI", "headless", 1);
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!zep::platform::takeDeviceOption(argc, argv, error)) {
    std::fprintf(stderr, "kav: %s\n", error.c_str());
    return 2;
  }
  if (!zep::platform::enterDevice(error)) {
    std::fprintf(stderr, "kav: %s\n", error.c_str());
    return 1;
  }
  bool bad = false;
  std::optional<std::filesystem::path> shots = takeScreenshotOption(argc, argv, bad);
  if (bad) {
    std::fprintf(stderr, "kav: --screenshots needs a folder\n");
    return 2;
  }

  return zep::ui::runQtProgram(argc, argv, [&]() -> int {
    kav::installKavResources();
    zep::ui::publishDeviceWindows(true);
    kav::KavApp app;

    zep::ui::QtUi* qt = zep::ui::installedQtUi();
    if (qt && !shots && zep::ui::onOffscreenPlatform() && !std::getenv("ZEP_UI_EXIT_AFTER_SHOW")) {
      shots = zep::platform::deviceDir() / "screenshots";
    }
    std::optional<kav::ScreenshotTour> tour;
    if (qt && shots) {
      std::error_code ec;
      std::filesystem::create_directories(*shots, ec);
      tour.emplace([&](HWND window, const std::string& name) {
        return qt->saveScreenshot(window, (*shots / (name + ".png")).string());
      });
      qt->setModalShownHook([&](HWND dialog) { tour->onModalShown(dialog); });
    }

    const int code = app.run();

    if (tour) {
      for (const auto& name : tour->failed()) {
        std::fprintf(stderr, "kav: could not write %s.png\n", name.c_str());
      }
      if (!tour->taken().empty()) {
        std::printf("kav: %zu screenshots in %s\n", tour->taken().size(), shots->c_str());
      }
    }
    return code;
  });
}
