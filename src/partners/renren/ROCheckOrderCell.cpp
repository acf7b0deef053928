/*
 * Builds and fills one row of the order list. The constructor lays out six caption and value pairs
 * and the repair button at fixed heights, layoutSubviews stretches them to the row's real width,
 * and fill writes an order into the value labels. A press on the button goes up the responder
 * chain to the list that shows the cell, which works out from the cell which order is meant.
 */
#include "partners/renren/ROCheckOrderCell.h"

#include <ctime>

#include "partners/renren/ROCheckPage.h"

namespace {

constexpr double kRowWidth = 280;  // the order list's width on a phone; layoutSubviews follows the cell's

// "yyyy-MM-dd HH:mm:ss" in local time from whole seconds since 1970 (empty for anything else).
std::string localTimeText(const std::optional<std::string>& seconds) {
  // Digits followed by anything else, such as "12a", stop the parse before the end of the text and
  // give an empty result rather than a wrong time.
  if (!seconds || seconds->empty()) return {};
  char* end = nullptr;
  const long long value = std::strtoll(seconds->c_str(), &end, 10);
  if (*end != '\0') return {};
  const std::time_t when = static_cast<std::time_t>(value);
  std::tm local{};
  if (!localtime_r(&when, &local)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

// Fields sit 30 points apart from y 10 to y 160; the button starts at y 200, below the 194 points
// of a repaired row.
ROCheckOrderCell::ROCheckOrderCell() : kit::TableViewCell(kit::TableViewCellStyle::Default, kRenrenCheckOrderCellId) {
  orderNum_ = addField("订单号：", 10);
  tradingVolume_ = addField("金额：", 40);
  orderTime_ = addField("时间：", 70);
  orderStatus_ = addField("状态：", 100);
  serialNum_ = addField("流水号：", 130);
  description_ = addField("描述：", 160);
  description_->setNumberOfLines(2);
  description_->setFrame({80, 160, kRowWidth - 90, 24});
  repair_ = std::make_shared<kit::Button>(kit::Rect{kRowWidth - 100, 200, 90, 36}, kit::ButtonType::RoundedRect);
  repair_->setTitle("修复订单");
  repair_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { repairOrder(); });
  contentView().addSubview(repair_);
}

std::shared_ptr<ROCheckOrderCell> ROCheckOrderCell::loadFromInterfaceFile() {
  return std::make_shared<ROCheckOrderCell>();
}

std::shared_ptr<kit::Label> ROCheckOrderCell::addField(const char* caption, double y) {
  auto title = std::make_shared<kit::Label>(kit::Rect{10, y, 70, 24});
  title->setFont(kit::Font::system(14));
  title->setText(caption);
  contentView().addSubview(title);
  auto value = std::make_shared<kit::Label>(kit::Rect{80, y, kRowWidth - 90, 24});
  value->setFont(kit::Font::system(14));
  contentView().addSubview(value);
  return value;
}

void ROCheckOrderCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  // Values start at x 80 and keep 10 points free on the right, hence width - 90: a 320 point row
  // gives 230 point values and a button at x 220.
  const double width = bounds().width();
  for (kit::Label* value : {orderNum_.get(), tradingVolume_.get(), orderTime_.get(), orderStatus_.get(),
                            serialNum_.get(), description_.get()}) {
    kit::Rect frame = value->frame();
    frame.size.width = width - 90;
    value->setFrame(frame);
  }
  repair_->setFrame({width - 100, 200, 90, 36});
}

void ROCheckOrderCell::fill(const ROPayOrderInfo& order) {
  orderNum_->setText(order.orderNum.value_or(""));
  // An empty server status counts as absent, so the locally stored status shows instead.
  const bool serverStatus = order.serverOrderStatus && !order.serverOrderStatus->empty();
  orderStatus_->setText(serverStatus ? *order.serverOrderStatus : order.localOrderStatus.value_or(""));
  orderTime_->setText(localTimeText(order.orderTime));
  tradingVolume_->setText(order.tradingVolume.value_or("(null)") + "人人豆");
  description_->setText(order.description.value_or(""));
  serialNum_->setText(order.serialNum.value_or(""));
  // Set on every fill, because a reused cell may still carry the hidden state of its previous
  // order. The code must match the one heightForRow tests.
  repair_->setHidden(order.payStatusCode == "102");
}

void ROCheckOrderCell::repairOrder() {
  // The list is a second base of the page's controller, so a dynamic_cast finds it. Without a list
  // in the chain the press does nothing.
  for (kit::Responder* r = nextResponder(); r; r = r->nextResponder()) {
    if (auto* list = dynamic_cast<ROCheckPage*>(r)) {
      list->repairOrder(*this);
      return;
    }
  }
}
