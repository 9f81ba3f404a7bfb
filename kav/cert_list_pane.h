// The certificates of one store as list-view rows: the chooser's own list (user certificates) and
// each tab of its CA mode (CertListPane, template 216) are filled the same way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kav/dialog_buffers.h"
#include "platform/ui/dialog.h"

namespace kav {

// The rows of one list view: "No cert. selected" without hash first, then one row per
// certificate of the store with the issuer's and the subject's friendly display names, carrying
// the certificate's SHA-1 hash (row data: 1-based index into the hashes kept here).
class CertRows {
 public:
  // Sets up the columns "Issued By" and "Issued To" (each 21/44 of the list's width) and fills
  // the rows from system store `store` of the current user. False when the store could not be
  // opened; the list then holds only the row without hash.
  bool fill(HWND list, const char16_t* store);

  // The store the rows came from.
  const std::u16string& store() const { return store_; }

  // The selected row: nullopt when none is selected; else the hash it carries (nullopt inside
  // when it is the row without hash).
  std::optional<std::optional<CertHash>> selected() const;

  // Selects the row carrying `hash`, or the row without hash for an all-zero hash. False (nothing
  // selected) when no row matches.
  bool select(const CertHash& hash);

  // Forgets the rows' hashes (the list is going).
  void clear() { hashes_.clear(); }

  HWND list() const { return list_; }

 private:
  HWND list_ = nullptr;
  std::u16string store_;
  std::vector<CertHash> hashes_;
};

class CertListPane : public zep::ui::Dialog {
 public:
  // A pane listing system store `store` ("Root" or "CA"); built as a hidden child of the chooser.
  explicit CertListPane(std::u16string store);

  // True when the store was opened (after the pane was built).
  bool opened() const { return opened_; }
  CertRows& rows() { return rows_; }

 protected:
  BOOL onInitDialog() override;
  void onDestroy() override { rows_.clear(); }

 private:
  std::u16string storeName_;
  CertRows rows_;
  bool opened_ = false;
};

}  // namespace kav
