// A program on runQtProgram for the program tests: prints the Qt platform it got ("none" without
// Qt) and whether a QtUi is the backend; with the argument "modal" it runs a small dialog modally
// and exits with its result.
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_program.h"
#include "platform/ui/qt/qt_ui.h"

int main(int argc, char** argv) {
  using namespace zep::ui;
  const bool modal = argc > 1 && std::strcmp(argv[1], "modal") == 0;
  return runQtProgram(argc, argv, [&]() -> int {
    const QString platform =
        QGuiApplication::instance() ? QGuiApplication::platformName() : QStringLiteral("none");
    std::printf("platform=%s qtui=%d\n", qPrintable(platform), installedQtUi() ? 1 : 0);
    std::fflush(stdout);
    if (!modal) return 0;
    auto m = std::make_shared<ResourceModule>();
    ControlTemplate ok;
    ok.id = IDOK;
    ok.kind = ControlKind::PushButton;
    ok.text = u"OK";
    ok.rect = {4, 4, 50, 18};
    ok.style = WS_VISIBLE | WS_TABSTOP;
    m->dialogs[1] = {1, u"Probe", {0, 0, 80, 30}, WS_POPUP | WS_CAPTION | WS_VISIBLE, {ok}};
    setProgramResources(m);
    return static_cast<int>(runModalDialog(nullptr, 1, nullptr, {}));
  });
}
