// A fresh device, a fake radio driver, the headless window layer on a virtual clock and the
// program's resources: what every test of the client utility starts from.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "kav/kav_app.h"
#include "kav/kav_sheet.h"
#include "kav/resources/kav_resources.h"
#include "platform/clock.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "test_support/store_fixture.h"

namespace kav::testing {

class KavTest : public ::testing::Test {
 protected:
  zep::testing::TempDevice device_;
  zep::testing::FakeDriver driver_;
  zep::platform::VirtualClock clock_{1000};
  zep::ui::HeadlessUi ui_;

  void SetUp() override {
    zep::platform::installClock(&clock_);
    installKavResources();
    zep::ui::setScreenSize(240, 320);
  }

  void TearDown() override {
    sheet_.reset();
    app_.reset();
    for (HWND w : zep::ui::allWindows()) DestroyWindow(w);
    zep::ui::setScreenSize(0, 0);
    zep::platform::installClock(nullptr);
  }

  // The application object after its start-up steps.
  KavApp& startApp() {
    app_ = std::make_unique<KavApp>();
    app_->prepare();
    return *app_;
  }

  // The sheet built modeless on the prepared application, showing page `page`.
  KavSheet& openSheet(int page = 0) {
    if (!app_) startApp();
    sheet_ = std::make_unique<KavSheet>(*app_);
    EXPECT_NE(sheet_->create(nullptr, page), nullptr);
    return *sheet_;
  }

  // Puts the Spanish module on the device as \Windows\kav_es.dll.
  void installSpanish() {
    std::filesystem::copy_file(std::filesystem::path(ZEP_BIN_DIR) / "kav_es.dll",
                               device_.dir() / "fs" / "Windows" / "kav_es.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }

  void answerStatus(uint32_t cardState, uint32_t eapType = 0, uint32_t driverVersion = 0,
                    uint32_t radioType = 0) {
    StatusRecord s{};
    s.cardState = cardState;
    s.eapType = eapType;
    s.driverVersion = driverVersion;
    s.radioType = radioType;
    driver_.answerStatus(s);
  }

  std::unique_ptr<KavApp> app_;
  std::unique_ptr<KavSheet> sheet_;
};

}  // namespace kav::testing
