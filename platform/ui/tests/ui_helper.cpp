// A second program for the device-window tests: shows a window titled argv[1] (and a later one
// titled "Other"), publishes them, tells the test it is ready, and waits for a request to bring
// the first to the front. Exit code 0 when that window ended up in front, 2 when no request came,
// 3 when another window is in front.
#include <memory>

#include "platform/kernel_objects.h"
#include "platform/text.h"
#include "platform/ui/device_windows.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

int main(int argc, char** argv) {
  using namespace zep::ui;
  if (argc < 2) return 1;
  auto m = std::make_shared<ResourceModule>();
  m->dialogs[1] = {1, zep::platform::toUtf16(argv[1]), {0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, {}};
  m->dialogs[2] = {2, u"Other", {0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, {}};
  setProgramResources(m);
  HWND first = createDialog(nullptr, 1, nullptr, {});
  createDialog(nullptr, 2, nullptr, {});
  if (!publishDeviceWindows(true)) return 1;
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, 0, u"ZepUiReady");
  if (!ready) return 1;
  SetEvent(ready);
  const DWORD waited = WaitForSingleObject(foregroundRequestEvent(), 20000);
  pumpMessages();
  const int rc = waited != WAIT_OBJECT_0 ? 2 : GetForegroundWindow() == first ? 0 : 3;
  publishDeviceWindows(false);
  return rc;
}
