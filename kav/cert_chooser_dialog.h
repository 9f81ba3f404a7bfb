// The certificate chooser (template 174), opened by the "..." buttons of the Credentials dialog:
// mode 1 picks the CA certificate from the "Root" and "CA" stores (or the full trusted store),
// mode 2 the user certificate from "MY".
#pragma once

#include <array>
#include <memory>

#include "kav/cert_list_pane.h"
#include "kav/dialog_buffers.h"
#include "platform/ui/dialog.h"

namespace kav {

inline constexpr int kChooseCaCert = 1;
inline constexpr int kChooseUserCert = 2;

class CertChooserDialog : public zep::ui::Dialog {
 public:
  // Chooses into `buffers`: mode 1 the CA flags (MS store, full trusted store, specific
  // certificate), caHash and caDisplayName; mode 2 installedUserCert, userCertHash and
  // userCertName. Nothing there changes unless the dialog ends with Select (IDOK); a store that
  // cannot be opened ("Error opening certificate store") or a chosen certificate no longer in its
  // store ("Selected certificate not found") leaves them as they were.
  CertChooserDialog(int mode, DialogBuffers& buffers);

  // The list view of tab `tab` (mode 1: 0 "Root", 1 "Middle") or, in mode 2, the one list.
  HWND listOf(int tab) const;

 protected:
  BOOL onInitDialog() override;
  void onCommand(int id, int code, HWND control) override;
  LRESULT onNotify(NMHDR* header) override;
  void onDestroy() override;

 private:
  void showTab(int tab);
  void select();
  void setListsEnabled(bool enabled);
  CertRows* currentRows();

  int mode_;
  DialogBuffers& b_;
  std::array<std::unique_ptr<CertListPane>, 2> panes_;
  CertRows ownRows_;          // mode 2
  bool fullTrusted_ = false;  // this run's choice of the full trusted store (mode 1)
};

}  // namespace kav
