/*
 * Lays a toolbar and a two-row table over a stock action sheet, whose blank buttons serve only to
 * give it height. The constructor builds both views and makes the sheet the table's delegate and
 * data source; layoutSubviews then moves them to their real place. Every way out handled here
 * dismisses with index 0, so the index says nothing about the choice: that reaches the delegate
 * only through didSelectRow.
 */
#include "share/LoginTypeActionSheet.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/TableViewCell.h"

namespace {
std::vector<std::string> spacers(double height) {
  return std::vector<std::string>(static_cast<std::size_t>(LoginTypeActionSheet::spacerCount(height)), " ");
}

std::shared_ptr<kit::Button> barButton(const std::string& title, const kit::Rect& frame) {
  auto button = std::make_shared<kit::Button>(frame, kit::ButtonType::RoundedRect);
  button->setTitle(title);
  return button;
}
}  // namespace

// The fraction is dropped: height 260 leaves 220 and gives 4 spacers, 90 gives 1 and 89 none. The
// test against 50 also keeps a negative height from giving a negative count, which the cast in
// spacers would turn into a huge size.
int LoginTypeActionSheet::spacerCount(double height) {
  const int n = static_cast<int>(height - 40);
  return n >= 50 ? n / 50 : 0;
}

LoginTypeActionSheet::LoginTypeActionSheet(double height, const std::string& sheetTitle)
    : ActionSheet("", nullptr, "", "", spacers(height)), height_(height) {
  toolBar_ = makeToolbar(sheetTitle);
  addSubview(toolBar_);
  // This frame is provisional, as layoutSubviews sets it again from height_.
  tableView_ = std::make_shared<kit::TableView>(kit::Rect(0, kToolbarHeight, 320, height - kToolbarHeight),
                                                kit::TableViewStyle::Grouped);
  tableView_->setSeparatorColor(kit::Color::rgb(11, 48, 64));
  tableView_->setBackgroundPattern(kit::imageNamed("view-background-image.png"));
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  addSubview(tableView_);
}

std::shared_ptr<kit::View> LoginTypeActionSheet::makeToolbar(const std::string& sheetTitle) {
  auto bar = std::make_shared<kit::View>(kit::Rect(0, 0, 320, kToolbarHeight));
  bar->setBackgroundColor(kit::Color::black());
  auto cancel = barButton("取消", kit::Rect(6, 7, 50, 30));
  // The action captures a bare this, so the sheet's own life guard goes with it.
  cancel->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { docancel(); });
  bar->addSubview(cancel);
  auto title = std::make_shared<kit::Label>(kit::Rect(60, 0, 200, kToolbarHeight));
  title->setText(sheetTitle);
  title->setTextColor(kit::Color::white());
  title->setBackgroundColor(kit::Color::clear());
  title->setTextAlignment(kit::TextAlignment::Center);
  bar->addSubview(title);
  auto ok = barButton("确定", kit::Rect(264, 7, 50, 30));
  ok->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { done(); });
  bar->addSubview(ok);
  return bar;
}

// Both toolbar buttons just close the sheet; neither tells the delegate anything.
void LoginTypeActionSheet::done() { dismissWithClickedButtonIndex(0, true); }
void LoginTypeActionSheet::docancel() { dismissWithClickedButtonIndex(0, true); }

int LoginTypeActionSheet::numberOfRows(kit::TableView&, int) { return static_cast<int>(items_.size()); }

std::shared_ptr<kit::TableViewCell> LoginTypeActionSheet::cellForRow(kit::TableView& table, kit::IndexPath path) {
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "Cell");
  // Styling and text are set on every call because a reused cell may still show another row.
  cell->setBackgroundColor(kit::Color::white());
  auto& label = cell->textLabel();
  label.setTextColor(kit::Color::rgb(137, 34, 0));
  label.setBackgroundColor(kit::Color::clear());
  label.setFont(kit::Font::system(16));
  label.setText(items_[static_cast<std::size_t>(path.row)]);
  return cell;
}

// The sheet must be owned by a shared_ptr, or shared_from_this fails. The delegate is looked up
// after the dismissal, and is skipped if none is set or it has gone by then.
void LoginTypeActionSheet::didSelectRow(kit::TableView&, kit::IndexPath path) {
  auto keep = shared_from_this();  // the dismissal may drop the last owner
  dismissWithClickedButtonIndex(0, true);
  if (auto* d = switchDelegate_.get()) d->DidSwitchLoginType(path.row);
}

void LoginTypeActionSheet::layoutSubviews() {
  ActionSheet::layoutSubviews();  // places the spacer buttons and sizes the panel
  // The toolbar and the table sit at the top of the sheet's panel, over the spacers.
  const double top = bounds().maxY() - height_;
  toolBar_->setFrame(kit::Rect(0, top, 320, kToolbarHeight));
  tableView_->setFrame(kit::Rect(0, top + kToolbarHeight, 320, height_ - kToolbarHeight));
}
