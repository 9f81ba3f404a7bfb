// The templates of the key, credential, certificate, name, password and About dialogs, laid out
// to fit every screen the utility runs on (240 x 320, 320 x 240 and larger; 1 DU = 1.5 px across,
// 1.625 px down): every dialog is at most 156 DU wide and 130 DU high, so it fits a 240 px screen
// with its caption. Labels have room for their translations.
#include <initializer_list>

#include "kav/dialog_ids.h"
#include "kav/resources/kav_resources.h"

namespace kav {
namespace {

namespace ui = zep::ui;
using ui::ControlKind;
using namespace dlg;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_VISIBLE;
constexpr DWORD kLabel = WS_VISIBLE;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefButton = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// The dialog checks its transmit-key buttons itself.
constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON;
constexpr DWORD kList =
    WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;

ui::ControlTemplate c(int id, ControlKind kind, const char16_t* text, RECT r, DWORD style) {
  ui::ControlTemplate t;
  t.id = id;
  t.kind = kind;
  t.text = text;
  t.rect = r;
  t.style = style;
  return t;
}

ui::DialogTemplate dialog(int id, const char16_t* caption, RECT r, DWORD style,
                          std::initializer_list<ui::ControlTemplate> controls) {
  ui::DialogTemplate t;
  t.id = id;
  t.caption = caption;
  t.rect = r;
  t.style = style;
  t.controls = controls;
  return t;
}

// OK and Cancel side by side at `top` of a dialog `width` DU wide.
ui::ControlTemplate okButton(int width, int top) {
  return c(IDOK, ControlKind::PushButton, u"OK", {width / 2 - 54, top, width / 2 - 4, top + 14},
           kDefButton);
}
ui::ControlTemplate cancelButton(int width, int top) {
  return c(IDCANCEL, ControlKind::PushButton, u"Cancel",
           {width / 2 + 4, top, width / 2 + 54, top + 14}, kButton);
}

}  // namespace

void addDialogTemplates(ui::ResourceModule& m) {
  auto add = [&m](ui::DialogTemplate t) { m.dialogs[t.id] = std::move(t); };

  add(dialog(kProfileNameTemplate, u"Profile Name", {0, 0, 150, 58}, kDialogStyle,
             {c(kProfileNameLabel, ControlKind::Static, u"Profile Name:", {5, 5, 145, 15}, kLabel),
              c(kEdit1, ControlKind::Edit, u"", {5, 17, 145, 29}, kEdit), okButton(150, 37),
              cancelButton(150, 37)}));

  add(dialog(kWepKeyTemplate, u"WEP Keys", {0, 0, 156, 134}, kDialogStyle,
             {c(kWepKeysLabel, ControlKind::Static, u"Keys (10/26 hex digits or 5/13 characters):",
                {4, 4, 152, 20}, kLabel),
              c(kNoId, ControlKind::Static, u"1:", {4, 24, 14, 34}, kLabel),
              c(kEdit1, ControlKind::Edit, u"", {16, 22, 152, 34}, kEdit),
              c(kNoId, ControlKind::Static, u"2:", {4, 38, 14, 48}, kLabel),
              c(kEdit2, ControlKind::Edit, u"", {16, 36, 152, 48}, kEdit),
              c(kNoId, ControlKind::Static, u"3:", {4, 52, 14, 62}, kLabel),
              c(kEdit3, ControlKind::Edit, u"", {16, 50, 152, 62}, kEdit),
              c(kNoId, ControlKind::Static, u"4:", {4, 66, 14, 76}, kLabel),
              c(kEdit4, ControlKind::Edit, u"", {16, 64, 152, 76}, kEdit),
              c(kTxKeyLabel, ControlKind::Static, u"Transmit Key:", {4, 82, 152, 92}, kLabel),
              c(kTx1, ControlKind::RadioButton, u"1", {4, 94, 36, 106}, kRadio | WS_GROUP),
              c(kTx2, ControlKind::RadioButton, u"2", {40, 94, 72, 106}, kRadio),
              c(kTx3, ControlKind::RadioButton, u"3", {76, 94, 108, 106}, kRadio),
              c(kTx4, ControlKind::RadioButton, u"4", {112, 94, 144, 106}, kRadio),
              okButton(156, 114), cancelButton(156, 114)}));

  add(dialog(kPskTemplate, u"Pre-Shared Key", {0, 0, 156, 66}, kDialogStyle,
             {c(kPskLabel, ControlKind::Static, u"Passphrase (8-63 characters) or 64 hex digits:",
                {4, 4, 152, 22}, kLabel),
              c(kEdit1, ControlKind::Edit, u"", {4, 24, 152, 36}, kEdit), okButton(156, 46),
              cancelButton(156, 46)}));

  // Labels take the left 72 DU (long enough for "PAC Password:", "User Cert:" and their
  // translations); the rows an EAP type does not show are closed up when the dialog opens.
  add(dialog(
      kCredentialsTemplate, u"Credentials", {0, 0, 156, 118}, kDialogStyle,
      {c(kUserLabel, ControlKind::Static, u"User:", {4, 6, 74, 16}, kLabel),
       c(kEdit1, ControlKind::Edit, u"", {76, 4, 152, 16}, kEdit),
       c(kPasswordLabel, ControlKind::Static, u"Password:", {4, 22, 74, 32}, kLabel),
       c(kEdit2, ControlKind::Edit, u"", {76, 20, 134, 32}, kEdit),
       c(kUserCertBrowse, ControlKind::PushButton, u"...", {136, 20, 152, 32}, kButton),
       c(kValidateServer, ControlKind::CheckBox, u"Validate server", {4, 36, 152, 46}, kCheck),
       c(kUseMsStore, ControlKind::CheckBox, u"Use MS store", {4, 49, 152, 59}, kCheck),
       c(kCaLabel, ControlKind::Static, u"CA cert:", {4, 64, 74, 74}, kLabel),
       c(kCaEdit, ControlKind::Edit, u"", {76, 62, 134, 74}, kEdit),
       c(kCaBrowse, ControlKind::PushButton, u"...", {136, 62, 152, 74}, kButton),
       c(kPacPasswordLabel, ControlKind::Static, u"PAC Password:", {4, 80, 74, 90}, kLabel),
       c(kEdit3, ControlKind::Edit, u"", {76, 78, 152, 90}, kEdit), okButton(156, 98),
       cancelButton(156, 98)}));

  // The label has room for two lines.
  add(dialog(kAdminPasswordTemplate, u"Admin Login", {0, 0, 150, 66}, kDialogStyle,
             {c(kAdminPasswordLabel, ControlKind::Static, u"Enter admin password:", {5, 5, 145, 23},
                kLabel),
              c(kAdminPassword, ControlKind::Edit, u"", {5, 25, 145, 37}, kEdit | ES_PASSWORD),
              okButton(150, 45), cancelButton(150, 45)}));

  // The notice scrolls; the copyright line has room for two lines.
  add(dialog(kAboutTemplate, u"About", {0, 0, 156, 130}, kDialogStyle,
             {c(kBuildVersion, ControlKind::Static, u"", {4, 4, 152, 14}, kLabel),
              c(kSdkVersion, ControlKind::Static, u"", {4, 16, 152, 26}, kLabel),
              c(kNotice, ControlKind::Edit, u"", {4, 30, 152, 86},
                WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY),
              c(kCopyright, ControlKind::Static, u"", {4, 89, 152, 109}, kLabel),
              c(IDOK, ControlKind::PushButton, u"OK", {53, 112, 103, 126}, kDefButton)}));

  add(dialog(kCertChooserTemplate, u"Certificates", {0, 0, 156, 130}, kDialogStyle,
             {c(kCertTabs, ControlKind::Tab, u"", {4, 4, 152, 96}, WS_VISIBLE | WS_TABSTOP),
              c(kCertList, ControlKind::ListView, u"", {4, 4, 152, 96}, kList),
              c(kFullTrustedStore, ControlKind::CheckBox, u"Use full trusted store",
                {4, 99, 152, 109}, kCheck),
              c(kSelect, ControlKind::PushButton, u"Select", {24, 112, 74, 126}, kDefButton),
              c(IDCANCEL, ControlKind::PushButton, u"Cancel", {82, 112, 132, 126}, kButton)}));

  // One tab of the chooser: the certificates of one store. Shown by the chooser, which fits it
  // into its tab control.
  add(dialog(kCertListPaneTemplate, u"", {0, 0, 144, 76}, WS_CHILD,
             {c(kCertList, ControlKind::ListView, u"", {0, 0, 144, 76}, kList)}));
}

}  // namespace kav
