// The Main page's radio switch with the radio programs on the device: they do the work, the page
// only waits for them and never falls back to the library's own radio calls.
#include <chrono>
#include <filesystem>
#include <thread>

#include "configlib/config_store.h"

#include "test_support/kav_fixture.h"

namespace kav::testing {
namespace {

class RadioPrograms : public KavTest {
 protected:
  void SetUp() override {
    KavTest::SetUp();
    for (const char* name : {"zepWLANon", "zepWLANoff"}) {
      std::filesystem::create_symlink(
          std::filesystem::path(ZEP_BIN_DIR) / name,
          device_.dir() / "fs" / "Windows" / (std::string(name) + ".exe"));
    }
  }
};

TEST_F(RadioPrograms, SwitchStartsTheProgramAndWaits) {
  answerStatus(2);
  openSheet();
  HWND page = sheet_->mainPage().hwnd();
  for (const char16_t* after : {u"Enable Radio", u"Disable Radio"}) {
    driver_.clear();
    const uint64_t slept = clock_.sleptMs();
    zep::ui::userClick(page, main_ids::kRadioButton);
    EXPECT_EQ(clock_.sleptMs() - slept, 1500u) << "one wait for the program, nothing else";
    EXPECT_TRUE(driver_.requests(kIoctlRadioState).empty()) << "the program switched the radio";
    // The program stores the state it set. The virtual wait ends before the real program does,
    // so the test waits for it; the next refresh then shows what it stored.
    const uint32_t wanted = after == std::u16string_view(u"Enable Radio") ? 0 : 1;
    uint32_t stored = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ReadConfigDword(-1, "RadioState", &stored) != 0 || stored != wanted) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_EQ(stored, wanted);
    zep::ui::advanceTime(clock_, 1500);
    EXPECT_EQ(zep::ui::dlgItemText(page, main_ids::kRadioButton), after);
  }
}

}  // namespace
}  // namespace kav::testing
