// The window table of the process: what the layer knows of each window and control. Internal to
// the layer and its backends; programs use the calls of window.h.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/window.h"

namespace zep::ui {

struct ListEntry {
  std::u16string text;
  LPARAM data = 0;
};

struct ListViewColumn {
  std::u16string text;
  int width = 0;
};

struct ListViewRow {
  std::vector<std::u16string> texts;  // item text, then subitems
  LPARAM data = 0;
  UINT state = 0;  // LVIS_SELECTED, LVIS_FOCUSED and the state image (check box) bits
  int image = 0;
};

struct Window {
  HWND hwnd = nullptr;
  HWND parent = nullptr;  // owner for top-level windows
  std::u16string className;
  bool isDialog = false;
  ControlKind kind = ControlKind::Static;
  int id = 0;
  int templateId = 0;
  std::u16string text;
  DWORD style = 0;
  RECT rect{};
  bool enabled = true;
  bool visible = true;
  int showCommand = SW_SHOW;
  WindowHandler handler;
  LONG_PTR userData = 0;
  LONG_PTR msgResult = 0;
  LONG_PTR dlgUser = 0;
  std::vector<HWND> children;
  HMENU menu = nullptr;
  HANDLE smallIcon = nullptr;

  // Modal state of a dialog.
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;

  // Button.
  int checked = 0;
  // Edit.
  UINT limit = 0x7FFFFFFE;
  char16_t passwordChar = 0;
  DWORD selStart = 0;
  DWORD selEnd = 0;
  // Combo and list boxes.
  std::vector<ListEntry> items;
  int curSel = -1;
  // List view.
  std::vector<ListViewColumn> columns;
  std::vector<ListViewRow> rows;
  DWORD exStyle = 0;
  // Tab control.
  std::vector<std::u16string> tabs;
  int curTab = -1;
  // Progress bar.
  int rangeMin = 0;
  int rangeMax = 100;
  int pos = 0;
  int step = 10;
  // Static picture.
  HANDLE image = nullptr;
};

// The window behind a handle, or null when the handle is not a live window of this process.
Window* findWindow(HWND hwnd);

// Carries out a control's own message; false when the control does not handle it.
bool controlMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace zep::ui
