#pragma once
// A Renren web page (log-in or widget) on a full-screen page under its own navigation bar. The
// payment module may swap another page in over it (change()), which then hears otherChangeOption().

#include "partners/renren/ROBaseNavigationViewController.h"
#include "partners/renren/ROWebDialog.h"

class ROWebNavigationViewController : public ROBaseNavigationViewController, public ROWebDialog {
 public:
  ROWebNavigationViewController();
  void viewDidLoad() override;
  void show() override;
  void close() override;
  void updateSubviewOrientation();
  void selfChangeOption(ROBaseNavigationViewController& next) override;

 protected:
  bool isNavigationPage() const override { return true; }
  void closeDialog() override { close(); }
};
