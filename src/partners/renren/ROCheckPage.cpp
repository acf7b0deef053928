/*
 * Feeds a table from the stored orders and passes a chosen order to the delegate. A presentation
 * calls buildTable once its view exists; the table then asks for cells and heights by row, both
 * read from the same result vector. A press comes back through repairOrder, which maps the cell to
 * its row, tells the delegate and then lets the presentation react.
 */
#include "partners/renren/ROCheckPage.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Pictures.h"

namespace {
constexpr double kRowHeight = 252;
constexpr double kRepairedRowHeight = 194;
}  // namespace

ROCheckPage::~ROCheckPage() = default;

void ROCheckPage::buildTable(kit::View& parent, const kit::Rect& frame) {
  orderView_ = std::make_shared<kit::TableView>(frame);
  orderView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, frame.width(), 32});
  header->setBackgroundColor({0, 94 / 255.0, 172 / 255.0, 1});
  auto logo = std::make_shared<kit::ImageView>(kit::imageNamed("PayLogo.png"));
  logo->setFrame({0, 0, 98, 32});
  header->addSubview(logo);
  orderView_->setTableHeaderView(header);
  // The parent view shares ownership of the table, so its links back to this page are tied to the
  // page's own life guard.
  orderView_->setDelegate(kit::Guarded<kit::TableViewDelegate>(this, checkLifeGuard_.token()));
  orderView_->setDataSource(kit::Guarded<kit::TableViewDataSource>(this, checkLifeGuard_.token()));
  parent.addSubview(orderView_);
}

std::shared_ptr<kit::TableViewCell> ROCheckPage::cellForRow(kit::TableView& table, kit::IndexPath path) {
  if (path.row < 0 || path.row >= static_cast<int>(result_.size())) return nullptr;
  auto cell = std::dynamic_pointer_cast<ROCheckOrderCell>(table.dequeueReusableCell(kRenrenCheckOrderCellId));
  if (!cell) cell = ROCheckOrderCell::loadFromInterfaceFile();
  cell->fill(result_[static_cast<std::size_t>(path.row)]);
  return cell;
}

double ROCheckPage::heightForRow(kit::TableView&, kit::IndexPath path) {
  if (path.row < 0 || path.row >= static_cast<int>(result_.size())) return kRowHeight;
  // Must agree with the cell's rule for hiding the button, or a visible button would fall outside
  // the shorter row.
  return result_[static_cast<std::size_t>(path.row)].payStatusCode == "102" ? kRepairedRowHeight : kRowHeight;
}

void ROCheckPage::repairOrder(ROCheckOrderCell& cell) {
  const auto path = orderView_ ? orderView_->indexPathForCell(cell) : std::nullopt;
  if (!path || path->row >= static_cast<int>(result_.size())) return;
  // A copy, since the delegate may call setResult during the call and replace the vector.
  const ROPayOrderInfo order = result_[static_cast<std::size_t>(path->row)];
  if (RenrenCheckDialogDelegate* d = delegate_.get()) d->renrenRepairOrder(order, *this);
  didAskForRepair();
}
