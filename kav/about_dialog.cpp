#include "kav/about_dialog.h"

#include <cstdio>
#include <vector>

#include "configlib/companions.h"
#include "kav/dialog_ids.h"
#include "kav/dialog_support.h"
#include "kav/kav_app.h"
#include "kav/kav_ui.h"
#include "platform/byte_order.h"
#include "platform/registry.h"
#include "platform/ui/window.h"

namespace kav {
namespace {

using namespace dlg;

constexpr DWORD kBuildVersionMaxBytes = 4096;  // a longer value is not a version

// The BuildVersion text; empty when the key or a text value is missing.
std::u16string buildVersion() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantor", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  DWORD type = 0, size = 0;
  std::vector<BYTE> data;
  // The first query passes no buffer, so it only learns the type and byte size. The value is read
  // only when it is text of at most kBuildVersionMaxBytes; a larger value leaves data empty, and
  // the loop below then yields empty text.
  LONG r = RegQueryValueExW(key, u"BuildVersion", nullptr, &type, nullptr, &size);
  if (r == ERROR_SUCCESS && type == REG_SZ && size <= kBuildVersionMaxBytes) {
    data.resize(size);
    r = RegQueryValueExW(key, u"BuildVersion", nullptr, &type, data.data(), &size);
  }
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return {};
  std::u16string text;
  // Decodes little-endian UTF-16 pairs up to the first NUL. Both bounds are checked because the
  // second query may report a size other than the buffer's, and an odd last byte is dropped.
  for (DWORD i = 0; i + 1 < size && i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(zep::platform::loadLe16(&data[i]));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

std::u16string formatLibraryVersion(uint32_t version) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(version));
  std::u16string out;
  for (int i = 0; i < 8; ++i) {
    if (i > 0 && i % 2 == 0) out.push_back(u'.');
    out.push_back(static_cast<char16_t>(digits[i]));
  }
  return out;
}

AboutDialog::AboutDialog() : Dialog(kAboutTemplate) {}

BOOL AboutDialog::onInitDialog() {
  HWND d = hwnd();
  std::u16string build;
  if (languageLoaded()) {
    const KavApp* app = KavApp::current();
    // Without a running app, kUtilityVersion is used instead.
    build = loadString(kStrVersion) + (app ? app->utilityVersion : std::u16string(kUtilityVersion));
  } else if (const std::u16string v = buildVersion(); !v.empty()) {
    build = u"Build Version: " + v;
  }
  SetDlgItemTextW(d, kBuildVersion, build.c_str());

  uint32_t version = 0;
  const std::u16string sdk = GetLibraryVersion(&version) == ZEPERR_SUCCESS
                                 ? loadString(kStrSdkVersion) + formatLibraryVersion(version)
                                 : std::u16string();
  SetDlgItemTextW(d, kSdkVersion, sdk.c_str());
  SetDlgItemTextW(d, kNotice, loadString(kStrNoticeText).c_str());
  SetDlgItemTextW(d, kCopyright, loadString(kStrCopyright).c_str());
  relabelDialog(d, kStrAboutCaption);
  return TRUE;
}

}  // namespace kav
