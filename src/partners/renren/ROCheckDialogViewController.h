#pragma once
// The order list in a pop-up dialog (it closes once a repair is asked for) and on a full-screen
// page (it stays; the pay module swaps the repair page in over it).

#include "partners/renren/ROBaseDialogViewController.h"
#include "partners/renren/ROBaseNavigationViewController.h"
#include "partners/renren/ROCheckPage.h"

class ROCheckDialogViewController : public ROBaseDialogViewController, public ROCheckPage {
 public:
  void viewDidLoad() override { buildTable(view(), fitOrientationFrame()); }

 protected:
  void didAskForRepair() override { close(); }
};

class ROCheckNavigationViewController : public ROBaseNavigationViewController, public ROCheckPage {
 public:
  explicit ROCheckNavigationViewController(std::vector<ROPayOrderInfo> result) { setResult(std::move(result)); }
  void viewDidLoad() override {
    const kit::Rect frame = view().frame();
    buildTable(view(), {0, 44, frame.width(), frame.height() - 44});
  }
  // The page swapped in over this list loads itself, then the list goes.
  void selfChangeOption(ROBaseNavigationViewController& next) override {
    next.otherChangeOption(*this);
    close();
  }

 protected:
  void didAskForRepair() override {}
};
