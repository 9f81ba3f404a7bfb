/*
 * Implements the open and save file dialogs by handing a FileDialogRequest to the backend and
 * copying its chosen device path back into the caller's OPENFILENAMEW. run() does both; it adds
 * the default extension on save, checks existence on open with OFN_FILEMUSTEXIST, and computes the
 * name and extension offsets. Failure reasons live in a per-thread value that CommDlgExtendedError
 * reads.
 */
#include "platform/ui/file_dialog.h"

#include <filesystem>

#include "platform/device_path.h"
#include "platform/ui/backend.h"

namespace {

// Reset at the start of every call, so 0 after FALSE means cancelled.
thread_local DWORD tDialogError = 0;

// Copies a filter list up to its double NUL and keeps one NUL after the last entry, so
// "Text\0*.txt\0\0" gives "Text\0*.txt\0".
std::u16string untilDoubleNul(LPCWSTR text) {
  std::u16string out;
  if (!text) return out;
  for (size_t i = 0; text[i] || text[i + 1]; ++i) out.push_back(text[i]);
  if (!out.empty()) out.push_back(0);
  return out;
}

BOOL run(OPENFILENAMEW* ofn, bool save) {
  tDialogError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return 0;
  zep::ui::FileDialogRequest request;
  request.owner = ofn->hwndOwner;
  request.save = save;
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : u"";
  request.filter = untilDoubleNul(ofn->lpstrFilter);
  request.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : u"";
  request.initialName = ofn->lpstrFile;
  request.defaultExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : u"";
  auto answer = zep::ui::backend().fileDialog(request);
  if (!answer || answer->empty()) return 0;
  std::u16string path = *answer;
  const size_t slash = path.find_last_of(u"\\/");
  const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of(u'.');
  // A dot inside a folder name is not an extension: in \a.b\c the dot lies before the name start
  // and is dropped.
  if (dot != std::u16string::npos && dot < nameStart) dot = std::u16string::npos;
  // Example: \Docs\note with defaultExt txt has nameStart 6 and becomes \Docs\note.txt, with
  // nFileOffset 6 and nFileExtension 11.
  if (save && dot == std::u16string::npos && !request.defaultExt.empty()) {
    dot = path.size();
    path += u"." + request.defaultExt;
  }
  // A path that does not resolve to an existing host file leaves the error at 0, so the caller
  // sees a cancel.
  if (!save && (ofn->Flags & OFN_FILEMUSTEXIST)) {
    const auto host = zep::platform::resolveDevicePath(path);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) return 0;
  }
  // The +1 keeps room for the terminating NUL.
  if (path.size() + 1 > ofn->nMaxFile) {
    tDialogError = FNERR_BUFFERTOOSMALL;
    return 0;
  }
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  ofn->nFileOffset = static_cast<WORD>(nameStart);
  // Without an extension the offset points at the terminating NUL.
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos ? path.size() : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    // The title is cut to fit its buffer with its NUL, whereas a path too long for lpstrFile fails
    // the call.
    const std::u16string title = path.substr(nameStart, ofn->nMaxFileTitle - 1);
    std::copy(title.begin(), title.end(), ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[title.size()] = 0;
  }
  return 1;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return run(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return run(ofn, true); }
DWORD CommDlgExtendedError() { return tDialogError; }
