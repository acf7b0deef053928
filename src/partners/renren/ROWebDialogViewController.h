#pragma once
// A Renren web page (log-in or widget) in a pop-up dialog. The creator sets params, delegate and
// serverURL, then calls show(); the dialog owns itself until it closes.

#include "partners/renren/ROBaseDialogViewController.h"
#include "partners/renren/ROWebDialog.h"

class ROWebDialogViewController : public ROBaseDialogViewController, public ROWebDialog {
 public:
  ROWebDialogViewController();
  void viewDidLoad() override;
  void show() override;
  void close() override;
  // The page hears the orientation (landscape or not) as an attribute of its body.
  void updateSubviewOrientation() override;

 protected:
  bool isNavigationPage() const override { return false; }
  void closeDialog() override { close(); }
  void didFinishPage() override { updateSubviewOrientation(); }
};
