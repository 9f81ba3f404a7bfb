// Resource modules: their text form, string lookup with the language module in front of the
// program's own table, language modules read from the device, images, and the screen size.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/device.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/ui_language.h"

namespace zep::ui::testing {
namespace {

// Each test gets a fresh directory from mkdtemp, laid out as a device and set as the device
// directory; TearDown undoes the screen size, runs the base teardown and then removes the
// directory, ignoring any error.
class Resources : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array, not
    // a literal.
    char pattern[] = "/tmp/zep-ui-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::string error;
    platform::makeDeviceLayout(dir_, error);
    platform::setDeviceDir(dir_);
  }
  void TearDown() override {
    setScreenSize(0, 0);
    UiTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void writeDeviceFile(const std::string& name, const std::string& content) {
    // Files under fs/Windows are what loadLanguageModule finds at \Windows\<name>; binary mode
    // writes the bytes unchanged.
    std::ofstream(dir_ / "fs" / "Windows" / name, std::ios::binary) << content;
  }
  std::filesystem::path dir_;
};

// Ids in "strings" are decimal text; the edit's style 268435488 is WS_VISIBLE (268435456) plus
// ES_PASSWORD (32), which the device load test checks through EM_GETPASSWORDCHAR.
constexpr const char* kSpanish = R"({
  "name": "kav_es",
  "strings": {"1": "Principal", "788": "Perfil activo:", "513": "¡Entrada incorrecta!"},
  "dialogs": [{"id": 161, "caption": "Contraseña", "rect": [0, 0, 120, 60],
               "controls": [{"id": 1098, "kind": "edit", "style": 268435488, "rect": [5, 5, 100, 17]}]}],
  "menus": [{"id": 300, "items": [{"text": "Ver", "items": [{"id": 301, "text": "Detalles"}]}]}]
})";

TEST_F(Resources, ModuleTextFormReadsWholeOrNotAtAll) {
  const auto m = parseResourceModule(kSpanish);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, u"kav_es");
  ASSERT_NE(m->string(513), nullptr);
  EXPECT_EQ(*m->string(513), u"\u00A1Entrada incorrecta!");
  EXPECT_EQ(m->string(514), nullptr);
  ASSERT_NE(m->dialog(161), nullptr);
  EXPECT_EQ(m->dialog(161)->caption, u"Contrase\u00F1a");
  ASSERT_EQ(m->dialog(161)->controls.size(), 1u);
  EXPECT_EQ(m->dialog(161)->controls[0].kind, ControlKind::Edit);
  EXPECT_EQ(m->dialog(161)->controls[0].rect.right, 100);
  ASSERT_NE(m->menu(300), nullptr);
  EXPECT_EQ(m->menu(300)->items[0].items[0].id, 301u);
  // An empty object is a valid, empty module.
  EXPECT_TRUE(parseResourceModule("{}"));

  // Each entry holds one fault: bad JSON, a wrong top level, a non-numeric or too large string id,
  // wrong value types, a three-number rect, an unknown or missing control kind, menu items given
  // as an object; the last shows one bad member fails a module whose other members are fine.
  const char* damaged[] = {
      "",
      "not json",
      "[1, 2]",
      R"({"strings": {"abc": "x"}})",
      R"({"strings": {"70000": "x"}})",
      R"({"strings": {"1": 5}})",
      R"({"strings": []})",
      R"({"dialogs": [{"id": "161"}]})",
      R"({"dialogs": [{"id": 1, "rect": [0, 0, 1]}]})",
      R"({"dialogs": [{"id": 1, "controls": [{"id": 2, "kind": "slider"}]}]})",
      R"({"dialogs": [{"id": 1, "controls": [{"id": 2}]}]})",
      R"({"menus": [{"id": 1, "items": {"id": 2}}]})",
      R"({"strings": {"1": "ok"}, "dialogs": 3})",
  };
  for (const char* text : damaged) EXPECT_FALSE(parseResourceModule(text)) << text;
}

TEST_F(Resources, LanguageModuleComesFirstAndTheProgramTableFillsTheGaps) {
  HINSTANCE es =
      registerResourceModule(std::make_shared<ResourceModule>(*parseResourceModule(kSpanish)));
  struct Case {
    HINSTANCE language;
    UINT id;
    std::optional<std::u16string> text;
  };
  // Lookup tries the language module first, then the program table from testProgram; nullopt only
  // when neither has the id.
  const Case cases[] = {
      {es, 788, u"Perfil activo:"},
      {es, 2, u"Profile"},  // only the program has it
      {nullptr, 788, u"Active Profile:"},
      {es, 9999, std::nullopt},
      {reinterpret_cast<HINSTANCE>(uintptr_t{12345}), 1, u"Main"},  // unknown module: own table
  };
  for (const auto& c : cases) EXPECT_EQ(loadStringWithFallback(c.language, c.id), c.text) << c.id;

  char16_t buffer[8];
  // Eight characters leave room for 7 plus the terminator, so "Perfil activo:" comes back cut to
  // "Perfil " with a count of 7; "Profile" is exactly 7 and fits.
  EXPECT_EQ(LoadStringW(es, 788, buffer, 8), 7);
  EXPECT_EQ(std::u16string(buffer), u"Perfil ");
  EXPECT_EQ(LoadStringW(nullptr, 2, buffer, 8), 7);
  EXPECT_EQ(LoadStringW(es, 2, buffer, 8), 0);  // LoadStringW itself does not fall back
  // A miss still writes an empty string into the buffer.
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(LoadStringW(es, 1, buffer, 0), 0);
  EXPECT_TRUE(freeResourceModule(es));
  EXPECT_FALSE(freeResourceModule(es));
  // Once freed, the handle is unknown and lookups fall to the program table.
  EXPECT_EQ(loadStringWithFallback(es, 788), u"Active Profile:");
}

TEST_F(Resources, LanguageModulesLoadFromTheDeviceOrFailWithTheirCode) {
  writeDeviceFile("kav_es.dll", kSpanish);
  // The literal is split so the hex escape \x7f ends before the E, which would otherwise be read
  // as another hex digit.
  writeDeviceFile("kav_fr.dll",
                  "\x7f"
                  "ELF garbage");
  struct Case {
    const char16_t* path;
    DWORD error;
  };
  const Case cases[] = {{u"\\Windows\\kav_tw.dll", ERROR_FILE_NOT_FOUND},
                        {u"\\Windows\\kav_fr.dll", ERROR_BAD_EXE_FORMAT},
                        {u"\\Windows", ERROR_FILE_NOT_FOUND},
                        {u"\\Windows\\..\\x.dll", ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    // Cleared first so an error left by an earlier case cannot pass the check.
    SetLastError(0);
    EXPECT_EQ(loadLanguageModule(c.path), nullptr);
    EXPECT_EQ(GetLastError(), c.error) << platform::toUtf8(c.path);
  }
  // Matching ignores case: KAV_ES.DLL under \windows finds kav_es.dll.
  HINSTANCE es = loadLanguageModule(u"\\windows\\KAV_ES.DLL");
  ASSERT_NE(es, nullptr);
  EXPECT_EQ(loadStringWithFallback(es, 1), u"Principal");
  // Its templates build like the program's own.
  HWND d = createDialog(es, 161, nullptr, {});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(windowText(d), u"Contrase\u00F1a");
  EXPECT_EQ(SendDlgItemMessageW(d, 1098, EM_GETPASSWORDCHAR, 0, 0), u'*');
  freeResourceModule(es);
}

TEST_F(Resources, ImagesLoadByIdAndShowInStaticPictures) {
  auto m = std::make_shared<ResourceModule>();
  // 256 pixels for a 16 by 16 image.
  m->images[128] = {128, 16, 16, std::vector<uint32_t>(256, 0xFF0000FFu)};
  ControlTemplate picture = control(1300, ControlKind::Bitmap, u"", WS_VISIBLE);
  picture.imageId = 128;
  m->dialogs[1] = {1, u"About", {0, 0, 50, 50}, WS_POPUP | WS_VISIBLE, {picture}};
  setProgramResources(m);
  HANDLE icon = LoadImageW(nullptr, MAKEINTRESOURCEW(128), IMAGE_ICON, 16, 16, 0);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(imageId(icon), 128);
  EXPECT_EQ(imageResource(icon)->pixels.size(), 256u);
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(129), IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  HWND d = createDialog(nullptr, 1, nullptr, {});
  HANDLE shown =
      reinterpret_cast<HANDLE>(SendDlgItemMessageW(d, 1300, STM_GETIMAGE, IMAGE_BITMAP, 0));
  // The bitmap control shows its template's imageId as soon as the dialog is built.
  EXPECT_EQ(imageId(shown), 128);
  SendDlgItemMessageW(d, 1300, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(reinterpret_cast<HANDLE>(SendDlgItemMessageW(d, 1300, STM_GETIMAGE, IMAGE_BITMAP, 0)),
            icon);
  setProgramResources(nullptr);
  EXPECT_EQ(imageResource(icon)->width, 16);  // the handle keeps its image
  CloseHandle(icon);
  CloseHandle(shown);
}

TEST_F(Resources, ScreenSizeFromTheDeviceDescriptionUnlessSet) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);  // no description
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  // The rewrite takes effect on the next call, without any reload step.
  std::ofstream(dir_ / "device.json") << R"({"screen": {"width": 320, "height": 240}})";
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  std::ofstream(dir_ / "device.json") << R"({"screen": {"width": "wide", "height": -4}})";
  // A non-number width and a negative height fall back to the 240 by 320 default for both.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  // A size set in code wins over the description.
  setScreenSize(480, 640);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(99), 0);
}

TEST_F(Resources, UiLanguageOfTheDevice) {
  struct Case {
    const char* tag;
    LANGID id;
  };
  const Case tags[] = {{"es", 0x0C0A}, {"ES_mx", 0x080A}, {"zh-HK", 0x0C04},  {"zh-SG", 0x1004},
                       {"en", 0x0409}, {"pt-BR", 0x0416}, {"0x0C04", 0x0C04}, {"3082", 0x0C0A},
                       {"0x10000", 0}, {"0xZZ", 0},       {"klingon", 0},     {"", 0}};
  // Case and '_' do not matter, numbers in decimal or 0x hex pass through, and 0x10000 is over the
  // 16-bit range so yields 0.
  for (const auto& c : tags) EXPECT_EQ(languageIdOfTag(c.tag), c.id) << c.tag;

  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);  // no description
  // Tag or number from device.json; anything unknown, negative, too large or unreadable gives
  // 0x0409.
  const Case described[] = {{R"({"language": "es"})", 0x0C0A},  {R"({"language": 1028})", 0x0404},
                            {R"({"language": "xx"})", 0x0409},  {R"({"language": -3})", 0x0409},
                            {R"({"language": 70000})", 0x0409}, {"{damaged", 0x0409}};
  for (const auto& c : described) {
    std::ofstream(dir_ / "device.json") << c.tag;
    EXPECT_EQ(GetUserDefaultUILanguage(), c.id) << c.tag;
  }
}

}  // namespace
}  // namespace zep::ui::testing
