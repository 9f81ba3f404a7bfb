/*
 * Builds the five pages in the layout the screen calls for, adds them to the sheet in order, and
 * runs a 1500 ms timer. Each tick rereads the shared status and refreshes whichever of the Main,
 * Status or Diags pages is active. The pages live in a base class that is built before the sheet,
 * so they still exist while the sheet's destructor and WM_DESTROY handling run. Closing stops the
 * Diags ping and waits briefly for its worker.
 */
#include "kav/kav_sheet.h"

#include "configlib/config_store.h"
#include "kav/kav_app.h"
#include "kav/kav_ui.h"
#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

constexpr char kKavKey[] = "Software\\Vantor\\KAV";
// Ten waits of 20 ms, so WM_DESTROY waits at most about 200 ms for the ping worker.
constexpr int kPingWaits = 10;
constexpr DWORD kPingWaitMs = 20;

}  // namespace

KavSheetPages::KavSheetPages(KavApp& app, int screenWidth, int screenHeight)
    : screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      layout_(layoutForScreen(screenWidth, screenHeight)) {
  // The five template ids come in page order; indexes 0..4 must match the addPage order below,
  // because onRefreshTimer picks pages by their active index.
  const auto templates = pageTemplates(layout_);
  // Captions come from the language module when one is loaded, else from our own table.
  main_ = std::make_unique<MainPage>(app, templates[0], loadString(1));
  profile_ = std::make_unique<ProfilePage>(app, templates[1], loadString(2));
  status_ = std::make_unique<StatusPage>(app, templates[2], loadString(3));
  diags_ = std::make_unique<DiagsPage>(app, templates[3], loadString(4));
  global_ = std::make_unique<GlobalPage>(app, templates[4], loadString(5));
}

KavSheet::KavSheet(KavApp& app)
    : KavSheetPages(app, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
      PropertySheet(kSheetCaption),
      app_(app) {
  setIcon(LoadImageW(nullptr, MAKEINTRESOURCEW(kSheetIcon), IMAGE_ICON, 16, 16, 0));
  // The add order fixes the tab indexes that onRefreshTimer tests: Main 0, Status 2, Diags 3.
  addPage(main_.get());
  addPage(profile_.get());
  addPage(status_.get());
  addPage(diags_.get());
  addPage(global_.get());
}

// A sheet still open (a modeless one) is taken down while this object is whole, so its closing
// sequence runs.
KavSheet::~KavSheet() {
  if (hwnd() && IsWindow(hwnd())) DestroyWindow(hwnd());
}

void KavSheet::onInitialize() {
  // A screen at most 320 pixels wide starts the sheet force-minimized.
  if (screenWidth_ <= 320) ShowWindow(hwnd(), SW_FORCEMINIMIZE);
  app_.readStatus();
  SetTimer(hwnd(), kRefreshTimer, kRefreshPeriodMs, nullptr);

  uint32_t width = 0;
  uint32_t height = 0;
  // Only when both values read (ReadRegDword returns 0) does the sheet take that size at the
  // origin; the tab control then gets the full width and the client height.
  if (ReadRegDword(kKavKey, "screenWidth", &width) == 0 &&
      ReadRegDword(kKavKey, "screenHeight", &height) == 0) {
    MoveWindow(hwnd(), 0, 0, static_cast<int>(width), static_cast<int>(height), TRUE);
    RECT client{};
    GetClientRect(hwnd(), &client);
    MoveWindow(tabControl(), 0, 0, static_cast<int>(width), client.bottom - client.top, TRUE);
  }
}

void KavSheet::onRefreshTimer() {
  const int active = activeIndex();
  // Only Main, Status and Diags refresh; refreshBusy stays set through the read and the page
  // refresh, so a tick arriving while it is set does nothing.
  if ((active != 0 && active != 2 && active != 3) || app_.refreshBusy) return;
  app_.refreshBusy = true;
  app_.readStatus();
  if (active == 0) {
    main_->refresh();
  } else if (active == 3) {
    diags_->refresh();
  } else {
    // Status is posted rather than called, so its WM_KAV_REFRESH is handled later, after
    // refreshBusy is cleared.
    PostMessageW(status_->hwnd(), WM_KAV_REFRESH, 0, 0);
  }
  app_.refreshBusy = false;
}

INT_PTR KavSheet::onMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_TIMER:
      // Other timers fall through to the default handling.
      if (wParam != kRefreshTimer) return FALSE;
      onRefreshTimer();
      return TRUE;
    case WM_CLOSE:
      diags_->StopPing();
      return FALSE;  // the sheet closes as usual
    case WM_DESTROY:
      KillTimer(hwnd(), kRefreshTimer);
      diags_->StopPing();
      // The stop is requested first; if the worker still runs after the last wait, destruction
      // goes on anyway.
      for (int i = 0; i < kPingWaits && diags_->pingRunning(); ++i) Sleep(kPingWaitMs);
      return FALSE;
    default:
      return FALSE;
  }
}

bool KavSheet::preTranslateMessage(MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN) return false;
  // Enter on a focused button is reported as handled, so it goes no further; any other key passes
  // on.
  return zep::ui::windowClass(GetFocus()) == u"button";
}

}  // namespace kav
