// The five pages of the sheet in their three layouts, and the empty template of the sheet's
// invisible owner. Each page is written once: its controls (id, kind, text, style) and a form of
// rows saying which controls sit side by side; the layout of a screen places the form's panes in
// one column (portrait) or two (landscape) and flows each row into the column's width.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kav/resources/kav_resources.h"

namespace kav {
namespace {

namespace ui = zep::ui;
using ui::ControlKind;

// Styles by role.
constexpr DWORD kLabel = WS_VISIBLE;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDropList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kListBox = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kBar = WS_VISIBLE | WS_BORDER;
constexpr DWORD kHidden = ~WS_VISIBLE;  // masks a role's style for a control that starts hidden

// A control as every layout of its page holds it; listed in tab order.
struct PageControl {
  int id;
  ControlKind kind;
  const char16_t* text;
  DWORD style;
  int image = 0;
};

// A control's place in a row: its least width (0: from its text) and whether it takes a share of
// the room left over. Labels of a pane that are `aligned` all take the widest one's width, so the
// values beside them line up. A twin is a hidden control that trades places with this one.
struct Cell {
  int id;
  int minWidth = 0;
  bool grow = true;
  int height = 0;  // 0: the kind's height; kFill: what the column leaves
  int twin = 0;
  bool aligned = false;
};
constexpr int kFill = -1;

// Cells that stay on one line; a row breaks between its groups when the column is too narrow.
using Group = std::vector<Cell>;
using Row = std::vector<Group>;

// Rows kept together in one column; in landscape each pane gets a column, `weight` its share.
struct Pane {
  int weight;
  std::vector<Row> rows;
};

struct Page {
  UINT caption;                  // string id of the page's caption
  std::array<int, 3> templates;  // portrait, wide landscape, small landscape
  std::vector<PageControl> controls;
  std::vector<Pane> panes;
};

// Page geometry of a screen, in dialog units (1 DU ≈ 1.5 px across, ≈ 1.625 px down); the page
// is what is left below the sheet's tabs (~24 px).
struct Screen {
  RECT page;
  int columns;
  int margin;
  int gap;        // between cells and between columns
  int rowGap;     // between lines
  int paneGap;    // between panes stacked in one column
  int maxButton;  // widest a button grows (0: no limit)
};
constexpr Screen kPortrait{{0, 0, 160, 182}, 1, 4, 3, 3, 6, 0};  // 240 × 320 px
constexpr Screen kWide{{0, 0, 426, 280}, 2, 8, 8, 8, 10, 90};    // 640 × 480 px
constexpr Screen kSmall{{0, 0, 213, 132}, 2, 4, 4, 2, 4, 0};     // 320 × 240 px
constexpr std::array<const Screen*, 3> kScreens{&kPortrait, &kWide, &kSmall};

// A label in front of a value, as wide as the widest such label of its pane.
Cell label(int id) { return {id, 0, false, 0, 0, true}; }
// A control exactly as wide as its text.
Cell fixed(int id) { return {id, 0, false}; }

// The pages' controls and forms, in page order Main, Profile, Status, Diags, Global.
std::vector<Page> pages() {
  std::vector<Page> p;

  p.push_back({1,
               {132, 133, 167},
               {{1047, ControlKind::Static, u"Active Profile:", kLabel},
                {1087, ControlKind::ComboBox, u"", kDropList},
                {1122, ControlKind::Static, u"Status:", kLabel},
                {1081, ControlKind::Static, u"Down", kLabel},
                {1123, ControlKind::Static, u"Radio Type:", kLabel},
                {1104, ControlKind::Static, u"", kLabel},
                {1124, ControlKind::Static, u"Reg. Domain:", kLabel},
                {1043, ControlKind::Static, u"", kLabel},
                {1125, ControlKind::Static, u"Driver:", kLabel},
                {1045, ControlKind::Static, u"", kLabel},
                {1126, ControlKind::Static, u"KAV:", kLabel},
                {1046, ControlKind::Static, u"", kLabel},
                {1149, ControlKind::Static, u"Auto Profile:", kLabel},
                {1150, ControlKind::RadioButton, u"On", kRadio | WS_GROUP},
                {1151, ControlKind::RadioButton, u"Off", kRadio},
                {1037, ControlKind::PushButton, u"List", kButton | WS_GROUP},
                {1040, ControlKind::PushButton, u"Admin Login", kButton},
                {1039, ControlKind::PushButton, u"Disable Radio", kButton},
                {1031, ControlKind::PushButton, u"Import/Export", kButton},
                {1020, ControlKind::PushButton, u"About KAV", kButton}},
               {{5,
                 {{{{1047}}},
                  {{{1087, 80}}},
                  // The status line has room for two lines: its longer texts wrap.
                  {{{1122, 0, false, 16, 0, true}, {1081, 40, true, 16}}},
                  {{label(1123), {1104, 40}}},
                  {{label(1124), {1043, 40}}},
                  {{label(1125), {1045, 40}}},
                  {{label(1126), {1046, 40}}}}},
                {3,
                 {{{fixed(1149)}, {{1150}, {1151}}, {{1037}}},
                  {{{1040}}, {{1039}}},
                  {{{1031}}, {{1020}}}}}}});

  p.push_back({2,
               {129, 134, 168},
               {{1060, ControlKind::Static, u"Edit Profile:", kLabel},
                {1061, ControlKind::ComboBox, u"", kDropList},
                {1036, ControlKind::PushButton, u"New", kButton},
                {1034, ControlKind::PushButton, u"Rename", kButton},
                {1035, ControlKind::PushButton, u"Delete", kButton},
                {1089, ControlKind::PushButton, u"Scan", kButton},
                {1158, ControlKind::Static, u"Radio:", kLabel},
                {1028, ControlKind::ListBox, u"", kListBox},
                {1005, ControlKind::ComboBox, u"", kDropList},
                {1012, ControlKind::Edit, u"", kEdit & kHidden},
                {1157, ControlKind::Static, u"EAP Type:", kLabel},
                {1010, ControlKind::ComboBox, u"", kDropList},
                {1156, ControlKind::Static, u"Encryption:", kLabel},
                {1032, ControlKind::ComboBox, u"", kDropList},
                {1031, ControlKind::PushButton, u"WEP keys/PSKs", kButton},
                {1020, ControlKind::PushButton, u"Credentials", kButton},
                {1161, ControlKind::Static, u"Save Changes:", kLabel},
                {1037, ControlKind::PushButton, u"Commit", kButton}},
               {{1,
                 {{{fixed(1060)}, {{1061, 80}}},
                  {{{1036, 40}, {1034, 40}}, {{1035, 40}, {1089, 40}}},
                  {{{1158}}},
                  {{{1028, 60, true, kFill}}},
                  {{{1005, 60, true, 0, 1012}}}}},
                {1,
                 {{{label(1157), {1010, 46}}},
                  {{label(1156), {1032, 46}}},
                  {{{1031}}, {{1020}}},
                  {{fixed(1161), {1037, 36}}}}}}});

  p.push_back({3,
               {130, 136, 169},
               {{1047, ControlKind::Static, u"Profile: ", kLabel},
                {1069, ControlKind::Static, u"Status: ", kLabel},
                {1067, ControlKind::Static, u"Device Name: ", kLabel},
                {1154, ControlKind::Static, u"IP:", kLabel},
                {1080, ControlKind::Static, u"", kLabel},
                {1155, ControlKind::Static, u"MAC:", kLabel},
                {1079, ControlKind::Static, u"", kLabel},
                {1070, ControlKind::Static, u"AP Name: ", kLabel},
                {1152, ControlKind::Static, u"IP:", kLabel},
                {1078, ControlKind::Static, u"", kLabel},
                {1153, ControlKind::Static, u"MAC:", kLabel},
                {1077, ControlKind::Static, u"", kLabel},
                {1108, ControlKind::Static, u"Connection Channel:", kLabel},
                {1073, ControlKind::Static, u"", kLabel},
                {1074, ControlKind::Static, u"Bit Rate: ", kLabel},
                {1005, ControlKind::Static, u"Tx Power:  ", kLabel},
                {1117, ControlKind::Static, u"DTIM: ", kLabel},
                {1136, ControlKind::Static, u"Beacon Period:", kLabel},
                {1118, ControlKind::Static, u"", kLabel},
                {1121, ControlKind::Progress, u"", kBar},
                {1116, ControlKind::Progress, u"", kBar},
                {1135, ControlKind::Static, u"Pings", kLabel & kHidden},
                {1133, ControlKind::Bitmap, u"", (WS_VISIBLE | SS_BITMAP) & kHidden, 174},
                {1134, ControlKind::Bitmap, u"", (WS_VISIBLE | SS_BITMAP) & kHidden, 174}},
               {{1,
                 {{{{1047, 60}}},
                  {{{1069, 60}}},
                  {{{1067, 60}}},
                  {{label(1154), {1080, 72}}},
                  {{label(1155), {1079, 72}}},
                  {{{1070, 60}}},
                  {{label(1152), {1078, 72}}},
                  {{label(1153), {1077, 72}}}}},
                {1,
                 {{{fixed(1108), {1073, 12}}},
                  {{{1074, 64}}, {{1005, 64}}},
                  {{{1117, 40}}, {{fixed(1136), {1118, 16}}}},
                  {{{1121, 80}}},
                  {{{1116, 80}}},
                  {{fixed(1135), {1133, 8, false}, {1134, 8, false}}}}}}});

  p.push_back({4,
               {131, 135, 165},
               {{1093, ControlKind::Static, u"Profile: ---", kLabel},
                {1110, ControlKind::Static, u"IP Address:", kLabel},
                {1059, ControlKind::Static, u"", kLabel},
                {1012, ControlKind::Edit, u"", kEdit},
                {1005, ControlKind::ComboBox, u"", (kDropList & kHidden) | WS_DISABLED},
                {1053, ControlKind::PushButton, u"Start Ping", kButton},
                {1052, ControlKind::PushButton, u"(Re)connect", kButton},
                {1037, ControlKind::PushButton, u"Release/Renew", kButton},
                {1054, ControlKind::PushButton, u"Diagnostics", kButton},
                {1020, ControlKind::PushButton, u"Save To...", kButton},
                {1056, ControlKind::PushButton, u"Site Survey", kButton | WS_DISABLED},
                {1055, ControlKind::PushButton, u"Upd. Driver", (kButton & kHidden) | WS_DISABLED},
                {1057, ControlKind::ListBox, u"", kListBox}},
               {{3,
                 {{{{1093, 60}}},
                  {{label(1110), {1059, 64}}},
                  {{{1012, 56, true, 0, 1005}}, {{1053}}},
                  {{{1052}}, {{1037}}},
                  {{{1054}}, {{1020}}, {{1056, 0, true, 0, 1055}}}}},
                {2, {{{{1057, 80, true, kFill}}}}}}});

  p.push_back(
      {5,
       {141, 142, 166},
       {{1083, ControlKind::Static, u"Property:", kLabel},
        {1082, ControlKind::ListBox, u"", kListBox},
        {1159, ControlKind::Static, u"Value:", kLabel},
        {1084, ControlKind::ComboBox, u"", kDropList},
        {1012, ControlKind::Edit, u"", kEdit & kHidden},
        {1085, ControlKind::Static, u"Changing this setting will reset the connection.", kLabel},
        {1160, ControlKind::Static, u"Save Changes:", kLabel},
        {1020, ControlKind::PushButton, u"Commit", kButton}},
       {{1, {{{{1083}}}, {{{1082, 60, true, kFill}}}}},
        {1,
         {{{{1159}}},
          {{{1084, 60, true, 0, 1012}}},
          {{{1085, 60, true, 24}}},
          {{fixed(1160), {1020, 36}}}}}}});
  return p;
}

// Height of a control of this kind on one line.
int kindHeight(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
      return 14;
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::Progress:
      return 12;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      return 10;
    default:
      return 8;
  }
}

// Least width of a control from its text: about 4⅙ DU (6¼ px) a character, with room for a
// button's border or a radio button's circle. Statics wrap at blanks, so their text must fit.
int textWidth(const PageControl& c) {
  const int chars = static_cast<int>(std::char_traits<char16_t>::length(c.text));
  const int pad = c.kind == ControlKind::PushButton    ? 10
                  : c.kind == ControlKind::RadioButton ? 14
                                                       : 2;
  return (chars * 25 + 5) / 6 + pad;
}

// Places `page`'s form on `screen` and returns the controls with their rects, in tab order.
std::vector<ui::ControlTemplate> layOut(const Page& page, const Screen& screen) {
  auto control = [&](int id) -> const PageControl& {
    const auto it = std::find_if(page.controls.begin(), page.controls.end(),
                                 [id](const PageControl& c) { return c.id == id; });
    if (it == page.controls.end()) {
      std::fprintf(stderr, "kav: page %d places control %d it does not list\n", page.templates[0],
                   id);
      std::abort();
    }
    return *it;
  };
  // Least widths, the aligned labels of a pane at the widest one's.
  std::map<const Cell*, int> widths;
  for (const Pane& pane : page.panes) {
    int labels = 0;
    for (const Row& row : pane.rows)
      for (const Group& group : row)
        for (const Cell& c : group) {
          widths[&c] = c.minWidth ? c.minWidth : textWidth(control(c.id));
          if (c.aligned) labels = std::max(labels, widths[&c]);
        }
    for (const Row& row : pane.rows)
      for (const Group& group : row)
        for (const Cell& c : group)
          if (c.aligned) widths[&c] = labels;
  }
  auto width = [&](const Cell& c) { return widths.at(&c); };
  auto height = [&](const Cell& c) {
    return c.height > 0 ? c.height : kindHeight(control(c.id).kind);
  };

  // Columns: one for all panes, or one per pane sized by weight.
  const int inner = screen.page.right - screen.page.left - 2 * screen.margin;
  const int columns = std::min<int>(screen.columns, static_cast<int>(page.panes.size()));
  int totalWeight = 0;
  for (const Pane& pane : page.panes) totalWeight += pane.weight;

  struct Line {
    std::vector<const Cell*> cells;
    int height = 0;
    bool fill = false;
  };
  struct Column {
    int left = 0, width = 0;
    std::vector<std::vector<Line>> panes;
  };
  std::vector<Column> cols(columns);
  int left = screen.page.left + screen.margin;
  for (int i = 0; i < columns; ++i) {
    cols[i].left = left;
    cols[i].width = columns == 1
                        ? inner
                        : (inner - (columns - 1) * screen.gap) * page.panes[i].weight / totalWeight;
    left += cols[i].width + screen.gap;
  }

  // Rows into lines: a row's groups share a line while their least widths fit.
  for (size_t p = 0; p < page.panes.size(); ++p) {
    Column& col = cols[std::min<size_t>(p, columns - 1)];
    std::vector<Line> lines;
    for (const Row& row : page.panes[p].rows) {
      Line line;
      int used = 0;
      for (const Group& group : row) {
        int need = 0;
        for (const Cell& c : group) need += width(c) + (need ? screen.gap : 0);
        if (!line.cells.empty() && used + screen.gap + need > col.width) {
          lines.push_back(std::move(line));
          line = {};
          used = 0;
        }
        used += (used ? screen.gap : 0) + need;
        for (const Cell& c : group) {
          line.cells.push_back(&c);
          if (c.height == kFill)
            line.fill = true;
          else
            line.height = std::max(line.height, height(c));
        }
      }
      lines.push_back(std::move(line));
    }
    col.panes.push_back(std::move(lines));
  }

  std::vector<ui::ControlTemplate> placed;
  for (const Column& col : cols) {
    // The fill line takes what the other lines leave.
    int fixed = 0, count = 0;
    for (const auto& lines : col.panes)
      for (const Line& l : lines) fixed += l.fill ? 0 : l.height, ++count;
    const int avail = screen.page.bottom - screen.page.top - 2 * screen.margin;
    const int spacing = (count - 1) * screen.rowGap +
                        (static_cast<int>(col.panes.size()) - 1) * (screen.paneGap - screen.rowGap);
    const int fillHeight = avail - fixed - spacing;

    int y = screen.page.top + screen.margin;
    for (const auto& lines : col.panes) {
      for (const Line& l : lines) {
        const int h = l.fill ? fillHeight : l.height;
        // Growing cells share the line's room as evenly as their least widths allow: a cell that
        // needs more than an even share keeps its own width and the others share the rest.
        const int gaps = (static_cast<int>(l.cells.size()) - 1) * screen.gap;
        int room = col.width - gaps;
        std::vector<const Cell*> sharing;
        for (const Cell* c : l.cells) {
          if (c->grow)
            sharing.push_back(c);
          else
            room -= width(*c);
        }
        for (bool settled = false; !settled && !sharing.empty();) {
          settled = true;
          const int share = room / static_cast<int>(sharing.size());
          for (auto it = sharing.begin(); it != sharing.end(); ++it) {
            if (width(**it) > share) {
              room -= width(**it);
              sharing.erase(it);
              settled = false;
              break;
            }
          }
        }
        int x = col.left;
        size_t shared = 0;
        for (const Cell* c : l.cells) {
          int w = width(*c);
          if (std::find(sharing.begin(), sharing.end(), c) != sharing.end()) {
            const int n = static_cast<int>(sharing.size());
            w = ++shared == sharing.size() ? room - room / n * (n - 1)
                                           : room / n;  // last: rounding
            if (screen.maxButton && control(c->id).kind == ControlKind::PushButton)
              w = std::max(width(*c), std::min(w, screen.maxButton));
          }
          const int ch = c->height == kFill ? h : height(*c);
          const RECT r{x, y + (h - ch) / 2, x + w, y + (h - ch) / 2 + ch};
          for (int id : {c->id, c->twin}) {
            if (!id) continue;
            const PageControl& pc = control(id);
            ui::ControlTemplate t;
            t.id = pc.id;
            t.kind = pc.kind;
            t.text = pc.text;
            t.rect = r;
            t.style = pc.style;
            t.imageId = pc.image;
            placed.push_back(std::move(t));
          }
          x += w + screen.gap;
        }
        y += h + screen.rowGap;
      }
      y += screen.paneGap - screen.rowGap;
    }
  }

  // Tab order is the order of the page's control list.
  auto rank = [&](int id) {
    return std::find_if(page.controls.begin(), page.controls.end(),
                        [id](const PageControl& c) { return c.id == id; }) -
           page.controls.begin();
  };
  std::sort(placed.begin(), placed.end(),
            [&](const auto& a, const auto& b) { return rank(a.id) < rank(b.id); });
  return placed;
}

}  // namespace

// Adds the five page templates in each of the three layouts (129-136, 141, 142, 165-169) and the
// empty, hidden pop-up template 164 that owns the sheet.
void addPageTemplates(ui::ResourceModule& m) {
  ui::ResourceModule strings;  // the captions come from the string table
  addStrings(strings);
  for (const Page& page : pages()) {
    for (size_t layout = 0; layout < kScreens.size(); ++layout) {
      ui::DialogTemplate t;
      t.id = page.templates[layout];
      t.caption = *strings.string(page.caption);
      t.rect = kScreens[layout]->page;
      t.style = WS_CHILD;
      t.controls = layOut(page, *kScreens[layout]);
      m.dialogs.emplace(t.id, std::move(t));
    }
  }
  ui::DialogTemplate owner;
  owner.id = 164;
  owner.style = WS_POPUP;
  m.dialogs.emplace(owner.id, std::move(owner));
}

}  // namespace kav
