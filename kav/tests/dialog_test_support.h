// What the tests of the key, credential and certificate dialogs share: reading a dialog's
// controls back, and profiles with secrets written by the library's own accessors.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "configlib/config_records.h"
#include "configlib/credentials.h"
#include "kav/dialog_ids.h"
#include "platform/ui/controls.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "test_support/kav_fixture.h"
#include "test_support/store_fixture.h"

namespace kav::testing {

inline std::u16string text(HWND d, int id) { return zep::ui::dlgItemText(d, id); }
inline char16_t echo(HWND d, int id) {
  return static_cast<char16_t>(SendDlgItemMessageW(d, id, EM_GETPASSWORDCHAR, 0, 0));
}
inline unsigned limit(HWND d, int id) {
  return static_cast<unsigned>(SendDlgItemMessageW(d, id, EM_GETLIMITTEXT, 0, 0));
}
inline bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
inline bool shown(HWND d, int id) { return IsWindowVisible(GetDlgItem(d, id)) != 0; }
inline bool checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
inline bool open(HWND d) { return IsWindow(d) && IsWindowVisible(d); }

// A secret-area text as stored (up to its NUL, within the field).
inline std::string stored(const ConfigRecord& rec, SecretField field) {
  const auto* p = reinterpret_cast<const char*>(SecretBytes(&rec, field));
  return std::string(p, ::strnlen(p, field.width));
}

inline ConfigRecord profileWith(uint32_t wepType, uint32_t eapType, const char* name = "Office") {
  ConfigRecord rec = zep::testing::makeProfile(name, "corp");
  rec.WEPType = wepType;
  rec.EAPType = eapType;
  return rec;
}

}  // namespace kav::testing
