/*
 * Lays the base class's favourites out as rows of four picture cards and looks after their
 * pictures, delete badges and empty state. The table callbacks must agree on the same cases:
 * restoring, empty list, card rows, and the clear-all row that exists only while editing. Drawing
 * a card runs fillGrid and cardPicture, which try icons_, then the disk cache, then queue a
 * download; the end of the download fills icons_ or failed_ and reloads the table. asked_ keeps
 * those redraws from queueing a picture twice, until a new visit releases the failed ones.
 * Deleting goes from badge to sheet to store by recipe id, not by position.
 */
#include "tablet/screens/MyCollectViewController_ipad.h"

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "ui/ExActionSheet.h"
#include "ui/ExButton.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/PictureDownload.h"

namespace {

constexpr const char* kCardIdentifier = "myCell";
constexpr const char* kDeleteIdentifier = "deleteCell";
constexpr const char* kClearIdentifier = "clearCell";
constexpr const char* kNoneIdentifier = "noneCell";
constexpr const char* kCollectIdKey = "cbId";
// Four cards fill a width of 1024 evenly: the last starts at 36 + 3 * 244 = 768 and ends at 988,
// leaving the same 36 on the right. Cards are 24 apart.
constexpr double kGridSide = 220, kGridTop = 24, kFirstGridX = 36, kGridStep = 244;
// A badge starts 35 inside the card's right and bottom edges and so sticks out by 19. On the first
// card it spans 221 to 275 across, short of the next card at 280, and 209 to 263 down, inside the
// 264 row.
constexpr double kBadgeSide = 54, kBadgeInset = 35;
constexpr double kEmptyRowInset = 88;
constexpr unsigned kCategoryTab = 1;

// Rounds up, so a partly filled last row counts: 0 gives 0, 1 and 4 give 1, 5 gives 2. The 4 is
// written out here and has to change together with kPerRow.
int ceilQuarter(std::size_t n) { return static_cast<int>((n + 3) / 4); }

}  // namespace

MyCollectViewController_ipad::MyCollectViewController_ipad(std::string nibName)
    : MyCollectViewController(std::move(nibName)) {}

void MyCollectViewController_ipad::viewDidLoad() {
  MyCollectViewController::viewDidLoad();
  // Adds 12 above the first row; with the 24 inside the row, the first cards start 36 down, equal
  // to the side margin.
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, 1024, 12});
  header->setBackgroundColor(kit::Color::clear());
  tableView().setTableHeaderView(header);
}

void MyCollectViewController_ipad::viewWillAppear(bool animated) {
  tabletShellHidesTabBar(false, true);
  MyCollectViewController::viewWillAppear(animated);
  retryFailedPictures();
}

// A visit asks once more for the pictures whose load ended without one.
void MyCollectViewController_ipad::retryFailedPictures() {
  if (failed_.empty()) return;
  // Only failed digests leave asked_. Pictures already loaded or still on their way stay in it, so
  // the reload does not queue them again.
  for (const std::string& key : failed_) asked_.erase(key);
  failed_.clear();
  tableView().reloadData();  // the cards drawn ask again
}

bool MyCollectViewController_ipad::shouldAutorotateToInterfaceOrientation(kit::Orientation orientation) {
  return kit::isLandscape(orientation);
}

unsigned MyCollectViewController_ipad::supportedInterfaceOrientations() { return kit::OrientationMask::Landscape; }

// ---- table ------------------------------------------------------------------------------------------

int MyCollectViewController_ipad::cardRows() const { return ceilQuarter(items().size()); }

int MyCollectViewController_ipad::numberOfRows(kit::TableView&, int) {
  // A busy list shows no rows unless it is being restored, which takes one row for the notice.
  if (busy()) return restoring() ? 1 : 0;
  // The extra row is the clear-all button: 9 favourites give 3 card rows and a fourth row. Outside
  // editing an empty list still has one row, which emptyCell fills.
  if (isEditableMode()) return items().empty() ? 0 : cardRows() + 1;
  return items().empty() ? 1 : cardRows();
}

double MyCollectViewController_ipad::heightForRow(kit::TableView& table, kit::IndexPath ip) {
  if (restoring()) return table.frame().height() - kEmptyRowInset;
  // Has to split the rows at the same place as cellForRow: with 9 favourites, rows 0 to 2 are
  // cards and row 3 is the lower clear-all row.
  if (isEditableMode()) return ip.row < cardRows() ? kCardRowHeight : kClearRowHeight;
  return items().empty() ? table.frame().height() - kEmptyRowInset : kCardRowHeight;
}

double MyCollectViewController_ipad::heightOfEveryRow(kit::TableView& table, int section) {
  // Row 0 can speak for the whole table outside editing, because there is then either a single
  // notice row or nothing but card rows. Editing mixes two heights, hence the -1.
  return isEditableMode() ? -1 : heightForRow(table, {section, 0});
}

void MyCollectViewController_ipad::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController_ipad::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  // Tested before items(), so the notice is shown whatever the list holds at that moment. The
  // nullptr results below belong to rows that numberOfRows does not announce.
  if (restoring()) return restoringCell(table, 18);
  if (items().empty()) return isEditableMode() ? nullptr : emptyCell(table);
  if (ip.row < cardRows()) return cardCell(table, ip.row);
  return isEditableMode() && ip.row == cardRows() ? clearAllCell(table) : nullptr;
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController_ipad::cardCell(kit::TableView& table, int row) {
  const bool editing = isEditableMode();
  // Badges are added only when a cell is built, so the two modes need separate reuse identifiers.
  // With a shared one, editing could receive a cell without badges, or browsing one with them.
  const char* identifier = editing ? kDeleteIdentifier : kCardIdentifier;
  auto cell = table.dequeueReusableCell(identifier);
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(kit::Color::clear());
    cell->contentView().setBackgroundColor(kit::Color::clear());
    // All four positions are built even for a shorter row, since the cell may later be reused for
    // a full one; the loop further down hides the spare ones.
    for (int p = 0; p < kPerRow; ++p) {
      auto grid =
          std::make_shared<ImageTextGrid>(kit::Rect{kFirstGridX + kGridStep * p, kGridTop, kGridSide, kGridSide});
      grid->setTag(kFirstGridTag + p);
      grid->setDelegate(this);
      cell->contentView().addSubview(grid);
      if (!editing) continue;
      auto badge = std::make_shared<ExButton>(
          kit::Rect{grid->frame().maxX() - kBadgeInset, grid->frame().maxY() - kBadgeInset, kBadgeSide, kBadgeSide});
      badge->setTag(1 + p);
      badge->setImage(kit::imageNamed("collect_delete.png"));
      badge->setImage(kit::imageNamed("collect_delete_over.png"), kit::ControlState::Highlighted);
      badge->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                       [this](kit::Control& sender) { onDelete(sender); });
      cell->contentView().addSubview(badge);
    }
  }
  const int count = static_cast<int>(items().size());
  for (int p = 0; p < kPerRow; ++p) {
    // Row 2, position 1 is index 9. With 9 favourites that row shows index 8 alone and hides its
    // other three positions.
    const int index = kPerRow * row + p;
    auto* grid = dynamic_cast<ImageTextGrid*>(cell->contentView().viewWithTag(kFirstGridTag + p));
    auto* badge = dynamic_cast<ExButton*>(cell->contentView().viewWithTag(1 + p));
    if (grid) {
      // Set in both directions, because a reused cell may come from a last row where this position
      // was hidden.
      grid->setHidden(index >= count);
      if (index < count) fillGrid(*grid, index);
    }
    if (badge) {
      badge->setHidden(index >= count);
      // The badge names its recipe by id: an index goes stale when the list changes under the question.
      if (index < count) badge->setInfo({{kCollectIdKey, items()[static_cast<std::size_t>(index)].cbId}});
    }
  }
  return cell;
}

void MyCollectViewController_ipad::fillGrid(ImageTextGrid& grid, int index) {
  const FavouriteRow& item = items()[static_cast<std::size_t>(index)];
  // This lookup may start a download. A null picture here means the placeholder for now; the
  // reload after the download brings the card back through this method.
  const kit::Image picture = cardPicture(item.cbSmallPic);
  if (picture.isNull()) {
    // Each branch sets both the image and the ring, as a reused card still carries those of its
    // previous recipe.
    grid.imageView().setImage(kit::imageNamed("list_default.png"));
    // The ring turns only while the picture may still come.
    const bool coming = !item.cbSmallPic.empty() && !failed_.contains(md5(item.cbSmallPic));
    if (coming)
      grid.activityView().startAnimating();
    else
      grid.activityView().stopAnimating();
  } else {
    grid.imageView().setImage(picture);
    grid.activityView().stopAnimating();
  }
  grid.label().setText(item.cbName);
  // The favourites store keeps no chef mark (only id, name and picture): a kept favourite shows none.
  grid.setChefIcon(nullptr);
  // imageTextGridClicked reads this index back to find the recipe that was tapped.
  grid.setIndex(index);
  grid.layoutSubviews();
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController_ipad::clearAllCell(kit::TableView& table) {
  // The cell holds nothing that depends on the list, so a reused one is returned as it is.
  if (auto reused = table.dequeueReusableCell(kClearIdentifier)) return reused;
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kClearIdentifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->contentView().setBackgroundColor(kit::Color::clear());
  // Centred on a width of 1024: 417 + 190 / 2 = 512.
  auto button = std::make_shared<kit::Button>(kit::Rect{417, 25, 190, 48});
  button->setBackgroundImage(kit::imageNamed("collect_clear.png"));
  button->setBackgroundImage(kit::imageNamed("collect_clear_over.png"), kit::ControlState::Highlighted);
  button->setTitle(kClearAllText);
  button->setTitle(kClearAllText, kit::ControlState::Highlighted);
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { onClearAll(); });
  cell->contentView().addSubview(button);
  return cell;
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController_ipad::emptyCell(kit::TableView& table) {
  // The two special notices come first, so that a list which could not be read or put back is not
  // presented as simply empty.
  if (unreadable()) return unreadableCell(table, 18);
  if (notPutBack()) return notPutBackCell(table, 18);
  if (auto reused = table.dequeueReusableCell(kNoneIdentifier)) return reused;
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kNoneIdentifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->contentView().setBackgroundColor(kit::Color::clear());
  // Taken from the table's frame, not from the row, which is 88 shorter; the button therefore sits
  // 44 below the row's middle. The position is fixed when the cell is built.
  const kit::Point centre{table.frame().width() / 2, table.frame().height() / 2};

  auto picture = std::make_shared<kit::ImageView>(kit::imageNamed("collect_none.png"));
  picture->setFrame({0, 0, 460, 130});
  // The picture ends 35 above the centre and the button begins 24 above it, which leaves a gap of
  // 11.
  picture->setCenter({centre.x, centre.y - 100});
  auto button = std::make_shared<kit::Button>(kit::Rect{0, 0, 280, 48});
  button->setBackgroundImage(kit::imageNamed("collect_none_view_ipad.png"));
  button->setBackgroundImage(kit::imageNamed("collect_none_view_ipad_over.png"), kit::ControlState::Highlighted);
  button->setCenter(centre);
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { onViewChefCookBook(); });
  cell->contentView().addSubview(picture);
  cell->contentView().addSubview(button);
  return cell;
}

// ---- actions ----------------------------------------------------------------------------------------

void MyCollectViewController_ipad::imageTextGridClicked(ImageTextGrid& grid) {
  const int index = grid.index();
  // The card keeps the index it was last drawn with, so one beyond the end of a list that has
  // since shrunk is ignored.
  if (index < 0 || index >= static_cast<int>(items().size())) return;
  openFavourite(items()[static_cast<std::size_t>(index)].cbId);
}

void MyCollectViewController_ipad::onViewChefCookBook() {
  if (auto* shell = leveyTabBarController()) shell->setSelectedIndex(kCategoryTab);
}

void MyCollectViewController_ipad::onDelete(kit::Control& badge) {
  auto* button = dynamic_cast<ExButton*>(&badge);
  if (!button) return;
  // The tablet's sheet shows no cancel button: the second "取消" is the visible way out.
  auto sheet = ExActionSheet::make(kDeleteQuestion, this, "取消", "", {"确定", "取消"});
  // The recipe id travels with the sheet, because the badge may be refilled for another recipe
  // before the question is answered.
  sheet->setInfo(button->info());
  kit::NavigationController* nav = navigationController();
  if (kit::Device::isTablet())
    sheet->showFromToolbar(nav ? &nav->view() : &view());
  else
    sheet->showFromBarButtonItem(navigationItem().rightBarButtonItem(), true);
}

void MyCollectViewController_ipad::actionSheetClickedButton(kit::ActionSheet& sheet, int buttonIndex) {
  auto* asked = dynamic_cast<ExActionSheet*>(&sheet);
  // Sheets of another type are left to the base class.
  if (!asked) return MyCollectViewController::actionSheetClickedButton(sheet, buttonIndex);
  // Only "确定", the first of the other buttons, deletes; the visible "取消" after it ends here.
  if (buttonIndex != sheet.firstOtherButtonIndex()) return;
  const auto* id = exInfoValue<std::string>(asked->info(), kCollectIdKey);
  if (!id) return;
  // The card stays when the store kept the favourite.
  removeFavourite(*id, [this](int) {
    // Goes by the list itself, not by the callback's argument. Once the last favourite is gone,
    // editing must end before the reload: numberOfRows gives an empty list no row while editing,
    // and the empty state would not appear.
    if (items().empty()) {
      removeRightButton();
      setEditableMode(false);
    }
    tableView().reloadData();
  });
}

void MyCollectViewController_ipad::onClearAll() {
  kit::AlertView::make("", kClearAllQuestion, this, "取消", {"确定"})->show();
}

// ---- card pictures ----------------------------------------------------------------------------------

kit::Image MyCollectViewController_ipad::getImageByUrl(const std::string& url) {
  if (url.empty()) return {};
  // The same digest keys icons_, asked_, failed_ and the disk cache.
  const std::string key = md5(url);
  if (auto it = icons_.find(key); it != icons_.end()) return it->second;
  // A picture read from the disk cache is decoded once and kept in memory.
  auto bytes = DiskCache::sharedCache().dataForKey(key);
  if (!bytes) return {};
  auto picture = kit::Image::decode(*bytes);
  // Bytes that do not decode are not remembered, so cardPicture treats the picture as missing and
  // can still download it.
  if (!picture || picture->isNull()) return {};
  icons_[key] = *picture;
  return *picture;
}

// Only a card about to be drawn looks for its picture: a long list costs no more than the cards shown.
kit::Image MyCollectViewController_ipad::cardPicture(const std::string& url) {
  kit::Image picture = getImageByUrl(url);
  if (!picture.isNull() || url.empty()) return picture;
  const std::string key = md5(url);
  // Each finished download reloads the table and draws the waiting cards again. Without this test,
  // every such redraw would queue their pictures once more.
  if (!asked_.contains(key)) downloadImage(url, key);
  return picture;
}

void MyCollectViewController_ipad::downloadImage(const std::string& url, const std::string& identify) {
  // Marked before the request is queued, so a redraw while it is under way already finds the
  // digest.
  asked_.insert(identify);
  queuePictureDownload(
      url, identify, kRequestTimeoutSeconds, [this](kit::HttpRequest& r) { downloadImageFinish(r); },
      [this](kit::HttpRequest& r) { downloadImageFail(r); });
}

void MyCollectViewController_ipad::downloadImageFinish(kit::HttpRequest& request) {
  picturedownload::finishDownload(lifeGuard(), request, [this](const std::string& identify, kit::Image picture) {
    // Shown upright, as drawn: the pixels flagged "up" at scale 1.
    if (picture.isNull())
      failed_.insert(identify);
    else
      icons_[identify] = picture.withOrientation(0).withScale(1);
    // Needed after either outcome: the card finds its picture in icons_, or finds its digest in
    // failed_ and stops the ring.
    tableView().reloadData();
  });
}

void MyCollectViewController_ipad::downloadImageFail(kit::HttpRequest& request) {
  picturedownload::failDownload(request);
  // The digest stays in asked_ as well, so the reload below shows the still placeholder instead of
  // asking again at once.
  failed_.insert(request.userInfo().at("identify"));
  tableView().reloadData();
}
