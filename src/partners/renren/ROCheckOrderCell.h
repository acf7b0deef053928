#pragma once
// One stored order in the order list: number, amount ("%@人人豆"), time, status, serial number and
// description, and a repair button on orders that have not been repaired. Built in code (the
// layout of the interface file "ROCheckOrderCell").

#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "partners/renren/ROPayOrderInfo.h"

inline constexpr const char* kRenrenCheckOrderCellId = "RenrenCheckOrderCell";

class ROCheckOrderCell : public kit::TableViewCell {
 public:
  ROCheckOrderCell();
  // The cell as the interface file "ROCheckOrderCell" lays it out.
  static std::shared_ptr<ROCheckOrderCell> loadFromInterfaceFile();
  void fill(const ROPayOrderInfo& order);
  void layoutSubviews() override;
  // The repair button's action: the first order list up the responder chain hears it.
  void repairOrder();

  kit::Label& orderNum() { return *orderNum_; }
  kit::Label& tradingVolume() { return *tradingVolume_; }
  kit::Label& orderTime() { return *orderTime_; }
  kit::Label& orderStatus() { return *orderStatus_; }
  kit::Label& serialNum() { return *serialNum_; }
  kit::Label& description() { return *description_; }
  kit::Button& repair() { return *repair_; }

 private:
  std::shared_ptr<kit::Label> addField(const char* caption, double y);

  std::shared_ptr<kit::Label> orderNum_, tradingVolume_, orderTime_, orderStatus_, serialNum_, description_;
  std::shared_ptr<kit::Button> repair_;
};
