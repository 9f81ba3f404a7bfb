// The client utility's resources: the pages hold their documented controls in all three layouts,
// the layouts fit their screens, the texts agree with the string table, and the Spanish module
// carries every string with the same format specifiers, line breaks and edge blanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kav/resources/kav_resources.h"
#include "platform/text.h"

namespace kav {
namespace {

namespace ui = zep::ui;
using ui::ControlKind;

// One part of the module, built on its own (kavResources() would abort the whole run on a clash).
ui::ResourceModule part(void (*add)(ui::ResourceModule&)) {
  ui::ResourceModule m;
  add(m);
  return m;
}

// The strings the dialogs own; until their part is in, the Spanish module may carry them alone.
bool dialogsOwn(UINT id) {
  static const std::set<UINT> ids = {
      513,  515,  516,  517,  546,  2049, 2050, 2053, 2055, 2056, 2057, 2058, 2059, 2060,
      2061, 2062, 2063, 2068, 2306, 2308, 2309, 2311, 2070, 2071, 2072, 2073, 2074, 2075,
      2076, 2077, 2078, 2079, 2080, 2081, 2082, 2083, 2084, 2085, 2086, 2087, 2088};
  return ids.contains(id);
}

// Screens of the three layouts in pixels; the sheet's tabs take about 24 pixels at the top.
struct ScreenSize {
  int width, height;
};
constexpr std::array<ScreenSize, 3> kScreens = {{{240, 320}, {640, 480}, {320, 240}}};
constexpr int kTabsHeight = 24;

struct Expected {
  int id;
  ControlKind kind;
};
struct Relabel {
  int control;
  UINT string;
};
struct PageCase {
  const char* name;
  const char16_t* caption;
  std::array<int, 3> templates;  // portrait, landscape wider than 320 px, landscape up to 320 px
  std::vector<Expected> controls;
  std::vector<Relabel> relabels;  // controls a language module re-labels, with their string
};

// Failure messages name the page.
void PrintTo(const PageCase& page, std::ostream* os) { *os << page.name; }

constexpr auto S = ControlKind::Static;
constexpr auto B = ControlKind::PushButton;
constexpr auto R = ControlKind::RadioButton;
constexpr auto C = ControlKind::ComboBox;
constexpr auto L = ControlKind::ListBox;
constexpr auto E = ControlKind::Edit;
constexpr auto P = ControlKind::Progress;
constexpr auto G = ControlKind::Bitmap;

const std::vector<PageCase>& pageCases() {
  static const std::vector<PageCase> cases = {
      {"Main",
       u"Main",
       {132, 133, 167},
       {{1087, C}, {1081, S}, {1104, S}, {1043, S}, {1045, S}, {1046, S}, {1040, B},
        {1039, B}, {1031, B}, {1020, B}, {1150, R}, {1151, R}, {1037, B}, {1047, S},
        {1122, S}, {1123, S}, {1124, S}, {1125, S}, {1126, S}, {1149, S}},
       {{1047, 788},
        {1020, 787},
        {1039, 789},
        {1122, 791},
        {1123, 792},
        {1124, 793},
        {1125, 794},
        {1126, 795},
        {1031, 796},
        {1037, 797},
        {1149, 798},
        {1150, 799},
        {1151, 800},
        {1040, 785},
        {1081, 770}}},
      {"Profile",
       u"Profile",
       {129, 134, 168},
       {{1061, C},
        {1036, B},
        {1034, B},
        {1035, B},
        {1089, B},
        {1028, L},
        {1005, C},
        {1012, E},
        {1010, C},
        {1032, C},
        {1031, B},
        {1020, B},
        {1037, B},
        {1060, S},
        {1156, S},
        {1157, S},
        {1158, S},
        {1161, S}},
       {{1020, 1025},
        {1031, 1026},
        {1034, 1027},
        {1035, 1028},
        {1036, 1029},
        {1037, 1031},
        {1060, 1032},
        {1156, 1033},
        {1158, 1034},
        {1161, 1035},
        {1089, 1030},
        {1157, 1036}}},
      {"Status",
       u"Status",
       {130, 136, 169},
       {{1047, S}, {1069, S}, {1067, S}, {1154, S}, {1080, S}, {1155, S}, {1079, S}, {1070, S},
        {1152, S}, {1078, S}, {1153, S}, {1077, S}, {1108, S}, {1073, S}, {1074, S}, {1005, S},
        {1117, S}, {1136, S}, {1118, S}, {1121, P}, {1116, P}, {1135, S}, {1133, G}, {1134, G}},
       {{1108, 1281},
        {1154, 1282},
        {1155, 1283},
        {1152, 1282},
        {1153, 1283},
        {1135, 1284},
        {1136, 1285}}},
      {"Diags",
       u"Diags",
       {131, 135, 165},
       {{1093, S},
        {1110, S},
        {1059, S},
        {1012, E},
        {1053, B},
        {1052, B},
        {1037, B},
        {1054, B},
        {1020, B},
        {1057, L},
        {1055, B},
        {1056, B},
        {1005, C}},
       {{1093, 1543},
        {1110, 1541},
        {1053, 1544},
        {1052, 1539},
        {1037, 1540},
        {1054, 1537},
        {1020, 1538}}},
      {"Global",
       u"Global",
       {141, 142, 166},
       {{1082, L}, {1084, C}, {1012, E}, {1020, B}, {1085, S}, {1083, S}, {1159, S}, {1160, S}},
       {{1020, 1793}, {1083, 1794}, {1159, 1796}, {1160, 1797}, {1085, 1795}}},
  };
  return cases;
}

class PageTemplates : public ::testing::TestWithParam<PageCase> {
 protected:
  static const ui::ResourceModule& pages() {
    static const ui::ResourceModule m = part(addPageTemplates);
    return m;
  }
  static const ui::ResourceModule& strings() {
    static const ui::ResourceModule m = part(addStrings);
    return m;
  }
  static const ui::ResourceModule& images() {
    static const ui::ResourceModule m = part(addImages);
    return m;
  }
};

bool visible(const ui::ControlTemplate& c) { return (c.style & WS_VISIBLE) != 0; }

bool overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_P(PageTemplates, EveryLayoutHoldsTheDocumentedControls) {
  const PageCase& page = GetParam();
  const ui::DialogTemplate* first = pages().dialog(page.templates[0]);
  ASSERT_NE(first, nullptr);
  for (int id : page.templates) {
    SCOPED_TRACE(id);
    const ui::DialogTemplate* t = pages().dialog(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, page.caption);
    EXPECT_TRUE(t->style & WS_CHILD);
    EXPECT_FALSE(t->style & (WS_VISIBLE | WS_POPUP));
    std::set<int> ids;
    for (const auto& c : t->controls)
      EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id << " twice";
    for (const Expected& e : page.controls) {
      const auto n = std::count_if(t->controls.begin(), t->controls.end(),
                                   [&](const ui::ControlTemplate& c) { return c.id == e.id; });
      ASSERT_EQ(n, 1) << "control " << e.id;
      const auto c = std::find_if(t->controls.begin(), t->controls.end(),
                                  [&](const ui::ControlTemplate& c) { return c.id == e.id; });
      EXPECT_EQ(c->kind, e.kind) << "control " << e.id;
    }
    // The same controls, texts and styles in the same (tab) order as the portrait layout.
    ASSERT_EQ(t->controls.size(), first->controls.size());
    for (size_t i = 0; i < t->controls.size(); ++i) {
      const auto &a = t->controls[i], &b = first->controls[i];
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.text, b.text);
      EXPECT_EQ(a.style, b.style);
      EXPECT_EQ(a.imageId, b.imageId);
    }
  }
}

TEST_P(PageTemplates, LayoutsFitTheirScreensWithoutOverlaps) {
  const PageCase& page = GetParam();
  for (size_t layout = 0; layout < kScreens.size(); ++layout) {
    const ui::DialogTemplate* t = pages().dialog(page.templates[layout]);
    ASSERT_NE(t, nullptr);
    SCOPED_TRACE(t->id);
    // Dialog units: about 1.5 pixels across and 1.625 down.
    EXPECT_LE((t->rect.right - t->rect.left) * 3 / 2, kScreens[layout].width);
    EXPECT_LE((t->rect.bottom - t->rect.top) * 13 / 8 + kTabsHeight, kScreens[layout].height);
    for (const auto& c : t->controls) {
      EXPECT_LT(c.rect.left, c.rect.right) << "control " << c.id;
      EXPECT_LT(c.rect.top, c.rect.bottom) << "control " << c.id;
      EXPECT_TRUE(c.rect.left >= t->rect.left && c.rect.right <= t->rect.right &&
                  c.rect.top >= t->rect.top && c.rect.bottom <= t->rect.bottom)
          << "control " << c.id << " leaves the page";
    }
    // Only controls that trade places (same rect, one of them hidden) may overlap.
    for (size_t i = 0; i < t->controls.size(); ++i) {
      for (size_t j = i + 1; j < t->controls.size(); ++j) {
        const auto &a = t->controls[i], &b = t->controls[j];
        if (!overlap(a.rect, b.rect)) continue;
        EXPECT_TRUE(sameRect(a.rect, b.rect) && (!visible(a) || !visible(b)))
            << "controls " << a.id << " and " << b.id << " overlap";
      }
    }
  }
}

TEST_P(PageTemplates, TextsAgreeWithTheStringTable) {
  // Without a language module the template's texts stay, so they must be the table's.
  const PageCase& page = GetParam();
  for (int id : page.templates) {
    const ui::DialogTemplate* t = pages().dialog(id);
    ASSERT_NE(t, nullptr);
    for (const Relabel& r : page.relabels) {
      const auto c = std::find_if(t->controls.begin(), t->controls.end(),
                                  [&](const ui::ControlTemplate& c) { return c.id == r.control; });
      ASSERT_NE(c, t->controls.end()) << "template " << id << " control " << r.control;
      const std::u16string* text = strings().string(r.string);
      ASSERT_NE(text, nullptr) << "string " << r.string;
      EXPECT_EQ(c->text, *text) << "template " << id << " control " << r.control;
    }
  }
}

TEST_P(PageTemplates, StylesSuitTheControlKinds) {
  const ui::DialogTemplate* t = pages().dialog(GetParam().templates[0]);
  ASSERT_NE(t, nullptr);
  const auto& cs = t->controls;
  for (size_t i = 0; i < cs.size(); ++i) {
    const auto& c = cs[i];
    SCOPED_TRACE(c.id);
    switch (c.kind) {
      case ControlKind::Static:
      case ControlKind::GroupBox:
      case ControlKind::Progress:
        EXPECT_FALSE(c.style & WS_TABSTOP);
        break;
      case ControlKind::Bitmap:
        EXPECT_FALSE(c.style & WS_TABSTOP);
        EXPECT_EQ(c.style & SS_BITMAP, SS_BITMAP);
        EXPECT_NE(images().image(c.imageId), nullptr) << "image " << c.imageId;
        break;
      case ControlKind::ComboBox:
        EXPECT_EQ(c.style & CBS_DROPDOWNLIST, CBS_DROPDOWNLIST);
        EXPECT_TRUE(c.style & WS_TABSTOP);
        break;
      case ControlKind::ListView:
        EXPECT_EQ(c.style & LVS_TYPEMASK, LVS_REPORT);
        EXPECT_TRUE(c.style & WS_TABSTOP);
        break;
      case ControlKind::RadioButton: {
        // A group starts at its first radio button, and the control after its last one starts
        // the next group, so the two radio buttons of a page never join other controls.
        const bool firstOfRun = i == 0 || cs[i - 1].kind != ControlKind::RadioButton;
        EXPECT_EQ((c.style & WS_GROUP) != 0, firstOfRun);
        if (i + 1 < cs.size() && cs[i + 1].kind != ControlKind::RadioButton) {
          EXPECT_TRUE(cs[i + 1].style & WS_GROUP) << "after " << c.id;
        }
        break;
      }
      default:
        EXPECT_TRUE(c.style & WS_TABSTOP);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTemplates, ::testing::ValuesIn(pageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KavOwnerTemplate, IsAnEmptyHiddenPopUp) {
  const ui::ResourceModule m = part(addPageTemplates);
  const ui::DialogTemplate* t = m.dialog(164);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->style & WS_POPUP);
  EXPECT_FALSE(t->style & (WS_VISIBLE | WS_CHILD));
  EXPECT_TRUE(t->controls.empty());
}

// The strings of the Global page's value lists, loaded into 22-character buffers.
bool globalValue(UINT id) {
  return (id >= 1820 && id <= 1866) || id == 1878 || id == 1879 || (id >= 1882 && id <= 1887);
}

// Texts fit the buffers the pages and dialogs load them into: 200 characters, the Global page's
// values 22.
void expectTextsFit(const std::map<UINT, std::u16string>& strings) {
  for (const auto& [id, text] : strings) {
    EXPECT_LT(text.size(), 200u) << "string " << id;
    if (globalValue(id)) {
      EXPECT_LT(text.size(), 22u) << "string " << id;
    }
    EXPECT_FALSE(text.empty()) << "string " << id;
  }
}

TEST(KavStrings, LeaveTheDialogsTheirOwnIdsAndFitTheirBuffers) {
  const ui::ResourceModule m = part(addStrings);
  for (const auto& [id, text] : m.strings) EXPECT_FALSE(dialogsOwn(id)) << "string " << id;
  expectTextsFit(m.strings);
  expectTextsFit(part(addDialogStrings).strings);
}

TEST(KavImages, AreWholePicturesOfTheirSize) {
  const ui::ResourceModule m = part(addImages);
  ASSERT_NE(m.image(128), nullptr);
  EXPECT_EQ(m.image(128)->width, 16);  // the sheet's small icon
  EXPECT_EQ(m.image(128)->height, 16);
  for (const auto& [id, image] : m.images) {
    SCOPED_TRACE(id);
    EXPECT_EQ(image.id, id);
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
    EXPECT_TRUE(std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) {
      return (p >> 24) >= 0x80;
    })) << "nothing solid enough to see";
  }
}

TEST(KavImages, PingDotsAreSixDistinctPicturesOfOneSize) {
  const ui::ResourceModule m = part(addImages);
  for (int a = 172; a <= 177; ++a) {
    ASSERT_NE(m.image(a), nullptr) << a;
    for (int b = 172; b < a; ++b) {
      EXPECT_EQ(m.image(a)->width, m.image(b)->width);
      EXPECT_EQ(m.image(a)->height, m.image(b)->height);
      EXPECT_NE(m.image(a)->pixels, m.image(b)->pixels) << a << " and " << b;
    }
  }
}

TEST(KavResources, BuildWithNoIdDefinedTwice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A clash aborts the build of the module; run it apart so that a clash fails only this test.
  EXPECT_EXIT(
      {
        const auto m = kavResources();
        std::exit(m && m->dialog(132) && m->dialog(164) && m->string(1) && m->image(128) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The Spanish module as built beside the programs.
class SpanishModule : public ::testing::Test {
 protected:
  static std::string fileText() {
    std::ifstream in(std::filesystem::path(ZEP_BIN_DIR) / "kav_es.dll", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void SetUp() override {
    text_ = fileText();
    ASSERT_FALSE(text_.empty()) << "no kav_es.dll in " << ZEP_BIN_DIR;
    auto m = ui::parseResourceModule(text_);
    ASSERT_TRUE(m.has_value()) << "kav_es.dll does not read as a module";
    es_ = std::move(*m);
    english_ = part(addStrings);
    for (auto& [id, text] : part(addDialogStrings).strings) english_.strings.emplace(id, text);
  }
  std::string text_;
  ui::ResourceModule es_, english_;
};

TEST_F(SpanishModule, ReadsWithItsNameAndEachIdOnce) {
  EXPECT_EQ(es_.name, u"kav_es.dll");
  // A key given twice would be read as its last copy; count the keys in the text.
  const std::regex key("\"[0-9]+\"\\s*:");
  const auto keys =
      std::distance(std::sregex_iterator(text_.begin(), text_.end(), key), std::sregex_iterator());
  EXPECT_EQ(static_cast<size_t>(keys), es_.strings.size());
  expectTextsFit(es_.strings);
}

TEST_F(SpanishModule, CarriesExactlyTheProgramsStringIds) {
  for (const auto& [id, text] : english_.strings)
    EXPECT_NE(es_.string(id), nullptr) << "string " << id << " is not translated";
  for (const auto& [id, text] : es_.strings)
    EXPECT_TRUE(english_.string(id) || dialogsOwn(id))
        << "string " << id << " is not the program's";
}

TEST_F(SpanishModule, RelabelledTextsFitTheirControls) {
  // At the window font a character takes about 4 DU; a static wraps at blanks and shows only its
  // first line, a button cuts its text, so a translated label must fit the control's width.
  const ui::ResourceModule pages = part(addPageTemplates);
  for (const PageCase& page : pageCases()) {
    for (int id : page.templates) {
      const ui::DialogTemplate* t = pages.dialog(id);
      ASSERT_NE(t, nullptr);
      for (const Relabel& r : page.relabels) {
        const auto c =
            std::find_if(t->controls.begin(), t->controls.end(),
                         [&](const ui::ControlTemplate& c) { return c.id == r.control; });
        const std::u16string* spanish = es_.string(r.string);
        if (c == t->controls.end() || !spanish || c->text.size() > 40) continue;  // notices wrap
        const int border = c->kind == ControlKind::PushButton    ? 8
                           : c->kind == ControlKind::RadioButton ? 12
                                                                 : 0;
        EXPECT_LE(static_cast<int>(spanish->size()) * 4 + border, c->rect.right - c->rect.left)
            << "template " << id << " control " << r.control << " \""
            << zep::platform::toUtf8(*spanish) << "\"";
      }
    }
  }
}

// The printf specifiers of a text in order ("%%" included, as it must stay too).
std::vector<std::string> specifiers(const std::u16string& text) {
  static const std::regex specifier("%[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l|z)?[diouxXcsSfeEgGp%]");
  const std::string utf8 = zep::platform::toUtf8(text);
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), specifier);
       it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// Blanks a text starts or ends with (pages append values after "Status: " and the like).
std::pair<size_t, size_t> edgeBlanks(const std::u16string& text) {
  const size_t lead = text.find_first_not_of(u' ');
  if (lead == std::u16string::npos) return {text.size(), 0};
  return {lead, text.size() - 1 - text.find_last_not_of(u' ')};
}

size_t countOf(const std::u16string& text, std::u16string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(SpanishModule, KeepsSpecifiersLineBreaksAndEdgeBlanks) {
  for (const auto& [id, english] : english_.strings) {
    const std::u16string* spanish = es_.string(id);
    if (!spanish) continue;  // reported by CarriesExactlyTheProgramsStringIds
    SCOPED_TRACE("string " + std::to_string(id));
    EXPECT_EQ(specifiers(*spanish), specifiers(english));
    EXPECT_EQ(countOf(*spanish, u"\n"), countOf(english, u"\n"));
    EXPECT_EQ(countOf(*spanish, u"\r\n"), countOf(english, u"\r\n"));
    EXPECT_EQ(edgeBlanks(*spanish), edgeBlanks(english));
  }
}

TEST(KavTextChecks, FindSpecifiersAndEdgeBlanks) {
  // The helpers above decide the Spanish checks; make sure they see what they must.
  EXPECT_EQ(specifiers(u"v%1d.%02d.%02d"), (std::vector<std::string>{"%1d", "%02d", "%02d"}));
  EXPECT_EQ(specifiers(u"%d tries, %d good %d%% success"),
            (std::vector<std::string>{"%d", "%d", "%d", "%%"}));
  EXPECT_EQ(specifiers(u"[%d in KAV] %s"), (std::vector<std::string>{"%d", "%s"}));
  EXPECT_TRUE(specifiers(u"100 dBm").empty());
  EXPECT_EQ(edgeBlanks(u"Tx Power:  "), (std::pair<size_t, size_t>{0, 2}));
  EXPECT_EQ(edgeBlanks(u" frag"), (std::pair<size_t, size_t>{1, 0}));
}

}  // namespace
}  // namespace kav
