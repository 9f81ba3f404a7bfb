/*
 * Counts each WM_KAV_REFRESH reaching the Status page; other messages go unhandled.
 */
#include "kav/kav_pages.h"

namespace kav {

INT_PTR StatusPage::onMessage(UINT message, WPARAM, LPARAM) {
  if (message != WM_KAV_REFRESH) return FALSE;
  ++refreshes_;
  return TRUE;
}

}  // namespace kav
