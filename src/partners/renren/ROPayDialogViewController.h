#pragma once
// The Renren pay (or repair) page in a pop-up dialog, and on a full-screen page. The navigation
// page can be swapped in over another page (change()), and then loads in otherChangeOption().

#include "partners/renren/ROBaseDialogViewController.h"
#include "partners/renren/ROBaseNavigationViewController.h"
#include "partners/renren/ROPayPage.h"

class ROPayDialogViewController : public ROBaseDialogViewController, public ROPayPage {
 public:
  void viewDidLoad() override;
  void show() override;
  void close() override;
  void updateSubviewOrientation() override;

 protected:
  void closePage() override { close(); }
  bool closesOnLoadFailure() const override { return true; }
  void didFinishPage() override { updateSubviewOrientation(); }
};

class ROPayNavigationViewController : public ROBaseNavigationViewController, public ROPayPage {
 public:
  void viewDidLoad() override;
  void show() override;
  void close() override;
  // Portrait only.
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override { return kit::isPortrait(o); }
  void otherChangeOption(ROBaseNavigationViewController& previous) override;

 protected:
  void closePage() override { close(); }
  bool closesOnLoadFailure() const override { return false; }
};
