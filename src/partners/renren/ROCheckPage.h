#pragma once
// What both presentations of the order list share: a table of the user's stored orders (rows of
// 252 points, 194 for a repaired order, which has no repair button) under a Renren pay header,
// and the hand-over of an order to repair.

#include <memory>
#include <vector>

#include "kit/Guarded.h"
#include "kit/ui/TableView.h"
#include "partners/renren/ROCheckOrderCell.h"
#include "partners/renren/RenrenPayDelegates.h"

class ROCheckPage : public kit::TableViewDataSource, public kit::TableViewDelegate {
 public:
  ~ROCheckPage() override;

  kit::TableView* orderView() const { return orderView_.get(); }
  const std::vector<ROPayOrderInfo>& result() const { return result_; }
  void setResult(std::vector<ROPayOrderInfo> result) { result_ = std::move(result); }
  void setDelegate(kit::Guarded<RenrenCheckDialogDelegate> delegate) { delegate_ = delegate; }

  // The repair button of `cell` was pressed.
  void repairOrder(ROCheckOrderCell& cell);

  int numberOfRows(kit::TableView&, int) override { return static_cast<int>(result_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath path) override;
  double heightForRow(kit::TableView&, kit::IndexPath path) override;

  const kit::LifeGuard& checkLifeGuard() const { return checkLifeGuard_; }

 protected:
  void buildTable(kit::View& parent, const kit::Rect& frame);
  // After the repair was asked for: the dialog closes, the navigation page stays.
  virtual void didAskForRepair() = 0;

 private:
  std::shared_ptr<kit::TableView> orderView_;
  std::vector<ROPayOrderInfo> result_;
  kit::Guarded<RenrenCheckDialogDelegate> delegate_;
  kit::LifeGuard checkLifeGuard_;
};
