/*
 * Lays out a recipe's steps as table rows, working out row heights and cell frames separately but
 * through the same text measurement, so the two must be changed together. Cells are handed out
 * blank, filled just before display and then arranged by their own layout pass. Pictures are
 * looked up by URL, first in a map in memory, then in the disk cache, with a placeholder when both
 * miss. A download notification puts its picture in that map and reloads the table, which sends
 * the rows through the same lookup.
 */
#include "tablet/screens/StepShowViewController_iPad.h"

#include <algorithm>
#include <optional>

#include "kit/EventLoop.h"
#include "kit/ui/Font.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "screens/CookbookDetailViewController.h"
#include "store/DiskCache.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/MyBarButtonItem.h"

namespace {

constexpr const char* kCellIdentifier = "Cell";
constexpr double kRowPadding = 28;

// Shared by the detail label and textHeight. If the two used different fonts, the measured heights
// would no longer fit the drawn text.
kit::Font stepFont() { return kit::Font::system(24); }

}  // namespace

// ---- the cell ---------------------------------------------------------------------------------------

StepTableViewCell_iPad::StepTableViewCell_iPad(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  // The frames given here are only starting values; layoutSubviews replaces all four of them
  // according to whether the row has a picture.
  makeImageView_ = std::make_shared<kit::ImageView>(kit::Rect{14, 14, 400, 300});
  makeImageView_->setBackgroundColor(kit::Color::rgb(234, 234, 234));
  orderLabel_ = std::make_shared<kit::Label>(kit::Rect{420, 14, 30, 30});
  orderLabel_->setBackgroundColor(kit::Color::rgb(239, 94, 111));
  orderLabel_->setTextColor(kit::Color::white());
  orderLabel_->setTextAlignment(kit::TextAlignment::Center);
  orderLabel_->setFont(kit::Font::system(20));
  // Half of the label's 30 point side, which turns the square into a disc once clipping is on.
  orderLabel_->setCornerRadius(15);
  orderLabel_->setClipsToBounds(true);
  detailLabel_ = std::make_shared<kit::Label>(kit::Rect{475, 35, 520, 60});
  detailLabel_->setTextColor(kit::Color::rgb(102, 102, 102));
  detailLabel_->setTextAlignment(kit::TextAlignment::Left);
  detailLabel_->setLineBreakMode(kit::LineBreakMode::CharacterWrap);
  detailLabel_->setNumberOfLines(0);
  detailLabel_->setFont(stepFont());
  detailLabel_->setBackgroundColor(kit::Color::clear());
  line_ = std::make_shared<kit::ImageView>(kit::Rect{14, 0, 1004, 1});
  line_->setImage(kit::imageNamed("list_bottom.png"));
  contentView().addSubview(makeImageView_);
  contentView().addSubview(orderLabel_);
  contentView().addSubview(detailLabel_);
  contentView().addSubview(line_);
}

// Picks one of two arrangements by whether the image view holds an image, so willDisplayCell must
// set the image first. The rule's position follows heightForRow: text 100 high without a picture
// puts it at 127 in a row of 128, and text 200 high beside a picture puts it at 327 in a row of
// 328.
void StepTableViewCell_iPad::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  double ruleY = 0;
  if (makeImageView_->image().isNull()) {
    // The image view has a grey background, so it is shrunk to nothing; otherwise a grey box would
    // lie behind the text of a row without a picture.
    makeImageView_->setFrame({});
    orderLabel_->setFrame({14, 14, 30, 30});
    const double h =
        StepShowViewController_iPad::textHeight(detailLabel_->text(), StepShowViewController_iPad::kTextWidth);
    detailLabel_->setFrame({58, 14, StepShowViewController_iPad::kTextWidth, h});
    ruleY = h + 27;
  } else {
    makeImageView_->setFrame({14, 14, 400, 300});
    orderLabel_->setFrame({433, 14, 30, 30});
    const double h = StepShowViewController_iPad::textHeight(detailLabel_->text(),
                                                             StepShowViewController_iPad::kTextWidthBesidePicture);
    detailLabel_->setFrame({475, 14, StepShowViewController_iPad::kTextWidthBesidePicture, h});
    ruleY = h > 300 ? h + 27 : 327;
  }
  line_->setFrame({14, ruleY, 996, 1});
}

// ---- the screen -------------------------------------------------------------------------------------

StepShowViewController_iPad::StepShowViewController_iPad(std::string nibName)
    : kit::ViewController(std::move(nibName)), placeholder_(kit::imageNamed("detail_big.png")) {}

double StepShowViewController_iPad::textHeight(const std::string& text, double width) {
  // A step without text adds no height of its own, which leaves its row with the padding or the
  // picture alone.
  if (text.empty()) return 0;
  return kit::measureText(text, stepFont(), {width, 0}, kit::LineBreakMode::WordWrap).height;
}

void StepShowViewController_iPad::loadView() {
  tableView_ = std::make_shared<kit::TableView>(kit::Rect{0, 0, 1024, 644});
  tableView_->setBackgroundColor(kit::Color::grey(250 / 255.0));
  tableView_->setSeparatorStyleNone(true);
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  setView(tableView_);
}

// The notification is captured by copy, so the call queued for the main thread does not depend on
// a reference to the poster's object.
void StepShowViewController_iPad::viewDidLoad() {
  // The detail screen posts from its picture workers: the table is touched on the main thread.
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), CookbookDetailViewController::kStepImageDownloaded,
      [this](const kit::Notification& note) { kit::runOnMain(lifeGuard(), [this, note] { imageDownload(note); }); });
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("步骤")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  kit::keys::onPageKeys(*this, [this](int step) { turnStep(step); });
}

void StepShowViewController_iPad::viewWillAppear(bool) { tabletShellHidesTabBar(true, true); }

void StepShowViewController_iPad::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// The step before or after the one at the top of the list, brought to the top: the list's pages are
// its steps.
void StepShowViewController_iPad::turnStep(int step) {
  // An empty list has to be turned away here, because the clamp below would otherwise get an upper
  // bound of -1, under its lower bound of 0.
  const int count = static_cast<int>(items_.size());
  if (count == 0 || !tableView_) return;
  // One point below the offset lies inside the top row even when the list rests exactly on a row
  // boundary. If no row is found there, counting starts from row 0.
  const std::optional<kit::IndexPath> top = tableView_->indexPathForRowAt({0, tableView_->contentOffset().y + 1});
  // Steps past either end stay on the end row: with 5 steps and row 4 at the top, a step of 1
  // gives 5, which is clamped back to 4.
  const int target = std::clamp((top ? top->row : 0) + step, 0, count - 1);
  tableView_->scrollToRow({0, target}, kit::TableViewScrollPosition::Top, false);
}

int StepShowViewController_iPad::numberOfRows(kit::TableView&, int) { return static_cast<int>(items_.size()); }

// Returns the cell without any step data, whether new or reused; willDisplayCell supplies the
// content.
std::shared_ptr<kit::TableViewCell> StepShowViewController_iPad::cellForRow(kit::TableView& table, kit::IndexPath) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<StepTableViewCell_iPad>(kCellIdentifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  return cell;
}

double StepShowViewController_iPad::heightForRow(kit::TableView&, kit::IndexPath ip) {
  const CookItemStep& step = items_.at(static_cast<std::size_t>(ip.row));
  // Decides by the step's picture URL, not by whether the picture has arrived. A row waiting for
  // its download therefore already has its final height.
  if (step.makingImages.empty()) return textHeight(step.makingDetail, kTextWidth) + kRowPadding;
  // Beside a picture the text runs 520 points wide, so that is the width it is measured at.
  const double t = textHeight(step.makingDetail, kTextWidthBesidePicture) + kRowPadding;
  // The picture sets the height while text and padding fit within it: text 200 high makes 228,
  // which is under 300, so the row is 328.
  return t > kPictureHeight ? t + kRowPadding : kPictureHeight + kRowPadding;
}

void StepShowViewController_iPad::willDisplayCell(kit::TableView&, kit::TableViewCell& cell, kit::IndexPath ip) {
  auto* stepCell = dynamic_cast<StepTableViewCell_iPad*>(&cell);
  if (!stepCell) return;
  const CookItemStep& step = items_.at(static_cast<std::size_t>(ip.row));
  stepCell->orderLabel().setText(std::to_string(ip.row + 1));
  stepCell->detailLabel().setText(step.makingDetail);
  // A null image clears what a reused cell showed before and selects the full-width text layout. A
  // step with a URL gets at least the placeholder.
  stepCell->makeImageView().setImage(step.makingImages.empty() ? kit::Image() : pictureFor(step.makingImages));
  // A reused cell may keep its size while its text or picture changes, so the layout is asked for
  // explicitly.
  stepCell->setNeedsLayout();
}

kit::Image StepShowViewController_iPad::pictureFor(const std::string& url) {
  if (auto it = images_.find(url); it != images_.end()) return it->second;
  // The disk cache is keyed by the MD5 of the URL, while the map uses the URL itself.
  if (auto bytes = DiskCache::sharedCache().dataForKey(md5(url))) {
    if (auto picture = kit::Image::decode(*bytes); picture && !picture->isNull()) {
      kit::Image fitted = CookbookDetailViewController::fitImageToSize(*picture, {kPictureWidth, kPictureHeight});
      images_[url] = fitted;
      return fitted;
    }
  }
  // The placeholder is not put in the map, so a later display of the row looks for the real
  // picture again.
  return placeholder_;
}

void StepShowViewController_iPad::imageDownload(const kit::Notification& note) {
  const std::string* url = note.info<std::string>("url");
  const kit::Image* picture = note.objectAs<kit::Image>();
  // Notifications without a URL or a usable picture are dropped before they can replace a stored
  // picture or cause a reload.
  if (!url || url->empty() || !picture || picture->isNull()) return;
  images_[*url] = CookbookDetailViewController::fitImageToSize(*picture, {kPictureWidth, kPictureHeight});
  ++pictureReloads_;
  if (tableView_) tableView_->reloadData();
}
