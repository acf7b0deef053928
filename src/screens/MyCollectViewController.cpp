#include "screens/MyCollectViewController.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "kit/Background.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "kit/Timer.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "screens/CookbookDetailViewController.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/Favourites.h"
#include "store/FileFix.h"
#include "store/LaterStartUpPasses.h"
#include "store/StoreWriteLock.h"
#include "ui/ExActionSheet.h"
#include "ui/MyBarButtonItem.h"
#include "ui/PTTabBarController.h"
#include "ui/ScreenSetup.h"
#include "ui/TableScreenRoot.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kNormalIdentifier = "myCell";
constexpr const char* kClearIdentifier = "clearCell";
constexpr const char* kNoneIdentifier = "noneCell";
constexpr const char* kUnreadableIdentifier = "unreadableCell";
constexpr const char* kRestoringIdentifier = "restoringCell";
constexpr const char* kClearingIdentifier = "clearingCell";
constexpr const char* kNotPutBackIdentifier = "notPutBackCell";
constexpr const char* kChefCookbookScreen = "ChefCookbookViewController";
constexpr double kEmptyRowInset = 88;
const kit::Color kTextGrey = kit::Color::grey(0.2);

void hideShellBar(const kit::ViewController& screen, bool hide) {
  if (auto* tabs = PTTabBarController::of(screen)) tabs->setHidesBottomBarWhenPushed(hide);
}

}  // namespace

// ---- cell -------------------------------------------------------------------------------------------

MyCollectCell::MyCollectCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
  auto selected = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 43});
  selected->setBackgroundColor(kit::Color::grey(240.0 / 255));
  setSelectedBackgroundView(selected);
  auto separator = std::make_shared<kit::ImageView>(kit::imageNamed("list_bottom.png"));
  separator->setFrame({11, 43, 298, 1});
  contentView().addSubview(separator);

  const bool deleteRow = this->reuseIdentifier() == kDeleteIdentifier;
  cbName_ = std::make_shared<kit::Label>(deleteRow ? kit::Rect{56, 7, 290, 30} : kit::Rect{10, 7, 290, 30});
  cbName_->setTextAlignment(kit::TextAlignment::Left);
  cbName_->setFont(kit::Font::system(16));
  cbName_->setTextColor(kTextGrey);
  cbName_->setBackgroundColor(kit::Color::clear());
  contentView().addSubview(cbName_);
  if (deleteRow) {
    deleteIcon_ = std::make_shared<ExButton>(kit::Rect{13, 7, 30, 30});
    deleteIcon_->setImage(kit::imageNamed("list_delete.png"));
    contentView().addSubview(deleteIcon_);
  } else {
    rightIcon_ = std::make_shared<kit::ImageView>(kit::imageNamed("arrow_right.png"));
    rightIcon_->setFrame({294, 15, 16, 16});
    contentView().addSubview(rightIcon_);
  }
}

// ---- screen -----------------------------------------------------------------------------------------

MyCollectViewController::MyCollectViewController(std::string nibName) : RequestUIViewController(std::move(nibName)) {
  setTitle(kTitle);
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), CookbookDetailViewController::kMyCollectChange,
      [this](const kit::Notification& note) { favouriteChanged(note); });
  // Escape and the back button end the management mode as "完成" does, before they leave the screen.
  kit::keys::onBackKeyWhile(
      *this, [this] { return isEditableMode_; }, [this] { manageDone(); });
}

MyCollectViewController::~MyCollectViewController() {
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
}

void MyCollectViewController::loadView() {
  setView(makeTableScreenRoot(kit::Application::currentFrame().size, tableView_));
}

void MyCollectViewController::viewDidLoad() {
  RequestUIViewController::viewDidLoad();
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string(kTitle)));
  tableView_->setBackgroundColor(kit::Color::grey(250.0 / 255));
  tableView_->setDelegate(this);
  if (laterStartUpPasses::underWay(CookItemArchive::kFavoriteFolder)) {
    // A launch whose pass over the favourites is under way: they are read once that is done.
    waiting_ = true;
    kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), laterStartUpPasses::kStageChanged,
                                                         [this](const kit::Notification&) {
                                                           if (waiting_) tableView_->reloadData();
                                                         });
    laterStartUpPasses::whenFinished(CookItemArchive::kFavoriteFolder, lifeGuard(), [this] {
      waiting_ = false;
      MyCollectDidChange();
    });
  } else if (items_.empty()) {
    readFavourites();
  }
  tableView_->setDataSource(this);
  if (!items_.empty() && !loading_) showManageButton();
}

void MyCollectViewController::viewWillAppear(bool animated) {
  RequestUIViewController::viewWillAppear(animated);
  hideShellBar(*this, false);
}

// The empty-list row is as tall as the table less 88 points: once the containers have sized the
// screen, the rows are measured again.
void MyCollectViewController::viewWillLayoutSubviews() {
  if (!tableView_ || tableView_->frame().height() == laidOutTableHeight_) return;
  laidOutTableHeight_ = tableView_->frame().height();
  if (items_.empty()) tableView_->reloadData();
}

void MyCollectViewController::goBack() {
  if (kit::NavigationController* nav = navigationController()) nav->popViewController(true);
}

void MyCollectViewController::showManageButton() {
  navigationItem().setRightBarButtonItem(
      MyBarButtonItem::navRightBarButtonItemWithTitle(kManageTitle, lifeGuard(), [this] { manage(); }));
}

void MyCollectViewController::removeRightButton() { navigationItem().setRightBarButtonItem(nullptr); }

void MyCollectViewController::manage() {
  // Nothing to manage (the last favourite went elsewhere): the list shows that it is empty.
  if (items_.empty()) {
    removeRightButton();
    tableView_->reloadData();
    return;
  }
  isEditableMode_ = true;
  tableView_->reloadData();
  navigationItem().setRightBarButtonItem(
      MyBarButtonItem::navRightBarButtonItemWithTitle(kDoneTitle, lifeGuard(), [this] { manageDone(); }));
}

void MyCollectViewController::manageDone() {
  isEditableMode_ = false;
  tableView_->reloadData();
  showManageButton();
}

// Thousands of favourites take the store a tenth of a second and more to read: the window shows the
// first screenful, read here, while a worker reads them all.
void MyCollectViewController::readFavourites() {
  load_.cancel();
  auto head = CookDataBase::query_collect_first(kReadAtOnce + 1);
  loading_ = head && head->size() > kReadAtOnce;
  if (loading_) head->pop_back();
  const bool readFailed = !head;
  items_ = std::move(head).value_or(std::vector<FavouriteRow>{});
  if (!loading_) {
    endRead(readFailed);
    return;
  }
  load_ = kit::runInBackground<std::optional<std::vector<FavouriteRow>>>(
      lifeGuard(), [](const kit::CancelFlag&) { return CookDataBase::query_collect_all(); },
      [this](std::optional<std::vector<FavouriteRow>> all) { restRead(std::move(all)); });
}

// The whole list in place of its first screenful; the first screenful stays when the store could no
// longer be read.
void MyCollectViewController::restRead(std::optional<std::vector<FavouriteRow>> all) {
  loading_ = false;
  const bool readFailed = !all;
  if (all) {
    // The screenful shown is let go of on a worker with the rest of what it replaces.
    kit::runDetached([shown = std::exchange(items_, std::move(*all))] {});
  }
  endRead(readFailed);
  showChangedList();
}

// A store that cannot be read is told as such, not shown as an empty list; once until it reads again.
// Their records away as a whole, the favourites listed cannot be opened: told as the shopping list
// tells its own, once until the folder is back.
void MyCollectViewController::endRead(bool readFailed) {
  // Records that cannot be looked in (no right to, a link whose target is gone) cannot be opened
  // either: told as those away are.
  const bool away =
      !items_.empty() && (recordsAway() || !CookItemArchive::recordsReadable(CookItemArchive::kFavoriteFolder));
  if (readFailed || away) unreadableText_ = unreadableText();
  if (readFailed && !unreadable_) tellFailure(unreadableText_);
  unreadable_ = readFailed;
  if (away && !recordsAwayTold_) tellFailure(unreadableText_);
  recordsAwayTold_ = away;
  notPutBack_ =
      !laterStartUpPasses::underWay(CookItemArchive::kFavoriteFolder) && CookDataBase::awaits_rebuild().value_or(false);
}

std::string MyCollectViewController::unreadableText() {
  auto fix = store::fileFix(CookDataBase::dataFilePath());
  if (!fix) fix = store::fileFix(kit::Paths::documents() / CookItemArchive::kFavoriteFolder, store::Kept::Folder);
  return fix ? "收藏无法读取，" + *fix : std::string(kUnreadable);
}

bool MyCollectViewController::recordsAway() {
  return CookItemArchive::recordsFolderAway(CookItemArchive::kFavoriteFolder);
}

// A launch's pass that makes the table again, or finishes a clear a kill cut short, says so in place
// of the list.
bool MyCollectViewController::restoring() const {
  const char* folder = CookItemArchive::kFavoriteFolder;
  return waiting_ && (laterStartUpPasses::rebuilding(folder) || laterStartUpPasses::finishesRemovals(folder));
}

void MyCollectViewController::MyCollectDidChange() {
  if (clearing_) {
    reloadAfterClear_ = true;
    return;
  }
  if (waiting_) return;  // read once the launch's pass is done
  readFavourites();
  showChangedList();
}

void MyCollectViewController::favouriteChanged(const kit::Notification& note) {
  const auto* id = note.info<std::string>(CookbookDetailViewController::kChangedFavouriteKey);
  const auto* added = note.info<bool>(CookbookDetailViewController::kFavouriteAddedKey);
  if (!id || !added || clearing_ || waiting_ || loading_ || unreadable_ || !tableView_) return MyCollectDidChange();
  std::optional<FavouriteRow> kept;
  if (*added) {
    auto read = CookDataBase::query_collect(*id);
    if (!read) return MyCollectDidChange();  // which tells that the store cannot be read
    kept = std::move(*read);
  }
  // Kept again, a favourite comes first, as the store lists it.
  std::erase_if(items_, [&](const FavouriteRow& row) { return row.cbId == *id; });
  if (kept) items_.insert(items_.begin(), std::move(*kept));
  showChangedList();
}

void MyCollectViewController::showChangedList() {
  if (!tableView_) return;  // the view loads later and shows the list then
  if (items_.empty()) {
    isEditableMode_ = false;
    removeRightButton();
  } else if (!isEditableMode_ && !loading_) {
    showManageButton();
  }
  tableView_->reloadData();
}

void MyCollectViewController::onViewChefCookBook() {
  auto screen = kit::ScreenFactory::make(kChefCookbookScreen);
  kit::NavigationController* nav = navigationController();
  if (!screen || !nav) return;  // the category screen is not part of this build yet
  hideShellBar(*this, true);
  nav->pushViewController(screen, true);
}

// ---- table ------------------------------------------------------------------------------------------

int MyCollectViewController::numberOfRows(kit::TableView&, int) {
  if (busy()) return restoring() ? 1 : 0;
  const int count = static_cast<int>(items_.size());
  if (isEditableMode_) return count == 0 ? 0 : count + 1;
  return count == 0 ? 1 : count;
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController::cellForRow(kit::TableView&, kit::IndexPath ip) {
  if (restoring()) return restoringCell(*tableView_, 14);
  return isEditableMode_ ? editableCell(ip) : unEditableCell(ip);
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController::restoringCell(kit::TableView& table, double fontSize) {
  if (!laterStartUpPasses::rebuilding(CookItemArchive::kFavoriteFolder))
    return noticeCell(table, kClearingIdentifier, kClearingText, fontSize);
  return noticeCell(table, kRestoringIdentifier, kRestoringText, fontSize);
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController::editableCell(kit::IndexPath ip) {
  const int count = static_cast<int>(items_.size());
  if (ip.row < count) {
    auto reused =
        std::dynamic_pointer_cast<MyCollectCell>(tableView_->dequeueReusableCell(MyCollectCell::kDeleteIdentifier));
    if (!reused) {
      reused = std::make_shared<MyCollectCell>(kit::TableViewCellStyle::Default, MyCollectCell::kDeleteIdentifier);
      reused->deleteIcon()->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                                      [this](kit::Control& sender) { deleteTapped(sender); });
    }
    const FavouriteRow& item = items_[static_cast<std::size_t>(ip.row)];
    reused->cbName().setText(item.cbName);
    reused->deleteIcon()->setTag(ip.row);
    reused->deleteIcon()->setInfo({{kIdKey, item.cbId}});
    return reused;
  }
  if (ip.row != count) return nullptr;
  auto cell = tableView_->dequeueReusableCell(kClearIdentifier);
  if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kClearIdentifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->textLabel().setTextAlignment(kit::TextAlignment::Center);
  cell->textLabel().setFont(kit::Font::system(16));
  cell->textLabel().setTextColor(kTextGrey);
  cell->textLabel().setText(kClearAllText);
  return cell;
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController::unEditableCell(kit::IndexPath ip) {
  if (items_.empty()) return emptyListCell();
  if (ip.row >= static_cast<int>(items_.size())) return nullptr;
  auto cell = std::dynamic_pointer_cast<MyCollectCell>(tableView_->dequeueReusableCell(kNormalIdentifier));
  if (!cell) cell = std::make_shared<MyCollectCell>(kit::TableViewCellStyle::Default, kNormalIdentifier);
  cell->cbName().setText(items_[static_cast<std::size_t>(ip.row)].cbName);
  return cell;
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController::unreadableCell(kit::TableView& table, double fontSize) {
  return noticeCell(table, kUnreadableIdentifier, unreadableText_.c_str(), fontSize);
}

std::shared_ptr<kit::TableViewCell> MyCollectViewController::notPutBackCell(kit::TableView& table, double fontSize) {
  return noticeCell(table, kNotPutBackIdentifier, kNotPutBackText, fontSize);
}

// A line in place of the list, centred in its row.
std::shared_ptr<kit::TableViewCell> MyCollectViewController::noticeCell(kit::TableView& table, const char* identifier,
                                                                        const char* text, double fontSize) {
  if (auto reused = table.dequeueReusableCell(identifier)) return reused;
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->contentView().setBackgroundColor(kit::Color::clear());
  cell->textLabel().setText(text);
  cell->textLabel().setNumberOfLines(0);  // a notice longer than the row is wide wraps
  cell->textLabel().setTextAlignment(kit::TextAlignment::Center);
  cell->textLabel().setFont(kit::Font::system(fontSize));
  cell->textLabel().setTextColor(kit::Color::grey(0.6));
  cell->textLabel().setBackgroundColor(kit::Color::clear());
  return cell;
}

// A store that cannot be read is no empty list: the screen says so, not "nothing collected yet".
std::shared_ptr<kit::TableViewCell> MyCollectViewController::emptyListCell() {
  if (unreadable_) return unreadableCell(*tableView_, 14);
  if (notPutBack_) return notPutBackCell(*tableView_, 14);
  if (auto reused = tableView_->dequeueReusableCell(kNoneIdentifier)) return reused;
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kNoneIdentifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->contentView().setBackgroundColor(kit::Color::clear());
  const kit::Point centre{tableView_->frame().width() / 2, tableView_->frame().height() / 2};

  auto button = std::make_shared<kit::Button>(kit::Rect{0, 0, 149, 35});
  button->setBackgroundImage(kit::imageNamed("view_chef_cookbook_bg.png"));
  button->setBackgroundImage(kit::imageNamed("view_chef_cookbook_bg_over.png"), kit::ControlState::Highlighted);
  button->setTitle(kViewChefCookbookTitle);
  button->setTitle(kViewChefCookbookTitle, kit::ControlState::Highlighted);
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { onViewChefCookBook(); });
  button->setCenter(centre);

  auto picture = std::make_shared<kit::ImageView>(kit::imageNamed("collect_none.png"));
  picture->setFrame({0, 0, 230, 65});
  picture->setCenter({centre.x, centre.y - 58});
  cell->contentView().addSubview(picture);
  cell->contentView().addSubview(button);
  return cell;
}

double MyCollectViewController::heightForRow(kit::TableView& table, kit::IndexPath) {
  if (restoring()) return table.frame().height() - kEmptyRowInset;
  if (isEditableMode_ || !items_.empty()) return kRowHeight;
  return table.frame().height() - kEmptyRowInset;
}

double MyCollectViewController::heightOfEveryRow(kit::TableView& table, int section) {
  return heightForRow(table, {section, 0});
}

bool MyCollectViewController::shouldHighlightRow(kit::TableView&, kit::IndexPath) {
  return isEditableMode_ || !items_.empty();
}

void MyCollectViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
  if (isEditableMode_)
    editableDidSelect(ip);
  else
    unEditableDidSelect(ip);
}

void MyCollectViewController::editableDidSelect(kit::IndexPath ip) {
  const int count = static_cast<int>(items_.size());
  if (count == 0) return;
  if (ip.row == count) {
    kit::AlertView::make("", kClearAllQuestion, this, "取消", {"确定"})->show();
  } else if (ip.row < count) {
    askToDelete(items_[static_cast<std::size_t>(ip.row)].cbId);
  }
}

void MyCollectViewController::unEditableDidSelect(kit::IndexPath ip) {
  if (ip.row >= static_cast<int>(items_.size())) return;
  openFavourite(items_[static_cast<std::size_t>(ip.row)].cbId);
}

void MyCollectViewController::openFavourite(const std::string& cbId) {
  auto record = CookItemArchive::restoreCookItemFromFavoriteWithCookID(cbId);
  // A favourite whose archive is not there, does not read or cannot be looked for (its folder away,
  // no right to look) stays listed, and says so: the archive may come back, and the user may remove
  // the favourite.
  if (!record) {
    const auto there = CookItemArchive::archivePresence(CookItemArchive::kFavoriteFolder, cbId);
    if (there && *there == kit::files::Presence::Absent) return tellFailure(kRecordMissing);
    const auto fix = store::fileFix(kit::Paths::documents() / CookItemArchive::kFavoriteFolder / cbId);
    return tellFailure(fix ? "这道菜谱的记录无法读取，" + *fix : std::string(kUnreadable));
  }
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  auto screen = kit::ScreenFactory::make(CookbookDetailViewController::kNibName);
  auto* detail = dynamic_cast<CookItemScreen*>(screen.get());
  if (!detail) return;
  detail->setupViewWithCookItem(*record);
  hideShellBar(*this, true);
  nav->pushViewController(screen, true);
}

void MyCollectViewController::deleteTapped(kit::Control& sender) {
  auto* button = dynamic_cast<ExButton*>(&sender);
  if (const auto* id = button ? exInfoValue<std::string>(button->info(), kIdKey) : nullptr) askToDelete(*id);
}

// The sheet keeps the recipe by id: rows shift while a deletion animates, an index would not stay
// true. Its question names the recipe, as the shopping list's does.
void MyCollectViewController::askToDelete(const std::string& cbId) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const FavouriteRow& item) { return item.cbId == cbId; });
  if (it == items_.end()) return;
  auto sheet = ExActionSheet::make(deleteQuestion(it->cbName), this, "取消", "", {"确定"});
  sheet->setInfo({{kIdKey, cbId}});
  sheet->showFromBarButtonItem(navigationItem().rightBarButtonItem(), true);
}

void MyCollectViewController::actionSheetClickedButton(kit::ActionSheet& sheet, int buttonIndex) {
  auto* asked = dynamic_cast<ExActionSheet*>(&sheet);
  if (!asked) return RequestUIViewController::actionSheetClickedButton(sheet, buttonIndex);
  if (buttonIndex != sheet.firstOtherButtonIndex()) return;
  if (const auto* id = exInfoValue<std::string>(asked->info(), kIdKey)) deleteFavourite(*id);
}

void MyCollectViewController::removeFavourite(const std::string& cbId, std::function<void(int row)> removed) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const FavouriteRow& item) { return item.cbId == cbId; });
  if (it == items_.end()) return;  // already gone (a change from the detail screen came first)
  // The recipe's archive goes with its row; while a start-up pass holds the store, after its batch
  // (store/StoreWriteLock.h), the row staying on the screen until then.
  CookItem favourite;
  favourite.cbId = cbId;
  (void)store::changeWhenFree(
      CookItemArchive::kFavoriteFolder, lifeGuard(),
      [favourite] { return favourites::makeFavourite(favourite, false); },
      [this, cbId, removed = std::move(removed)](bool made) {
        if (!made) return tellFailure(recordsAway() ? kDeleteFailedRecordsAway : kDeleteFailed);
        auto at =
            std::find_if(items_.begin(), items_.end(), [&](const FavouriteRow& item) { return item.cbId == cbId; });
        if (at == items_.end()) return;
        const int row = static_cast<int>(at - items_.begin());
        items_.erase(at);
        if (removed) removed(row);
      });
}

void MyCollectViewController::deleteFavourite(const std::string& cbId) {
  removeFavourite(cbId, [this](int row) {
    if (items_.empty()) {
      kit::callAfter(lifeGuard(), 100ms, [this] { delayToReloadData(); });
      return;
    }
    tableView_->beginUpdates();
    tableView_->deleteRows({{0, row}}, kit::TableViewRowAnimation::Top);
    tableView_->endUpdates();
    kit::callAfter(lifeGuard(), 500ms, [this] { delayToReloadData(); });
  });
}

void MyCollectViewController::delayToReloadData() {
  if (items_.empty()) {
    removeRightButton();
    isEditableMode_ = false;
  }
  tableView_->reloadData();
}

void MyCollectViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex == alert.firstOtherButtonIndex()) clearAll();
}

// The store takes every favourite on a worker: the window draws and takes input meanwhile. The
// favourites leave the screen at once; those the store kept come back, and the user is told.
void MyCollectViewController::clearAll() {
  clearing_ = true;
  clearedItems_ = std::exchange(items_, {});
  isEditableMode_ = false;
  removeRightButton();
  tableView_->reloadData();
  kit::ProgressPanel::showIn(&view(), false)->setLabelText(kClearingText);
  // In the store's queue, in the order the user asked: a favourite added before it is cleared with
  // the rest, one added after it stays.
  store::changeInTurn(
      CookItemArchive::kFavoriteFolder, lifeGuard(), [] { return favourites::removeAll(); },
      [this](bool cleared) { clearEnded(cleared); });
}

void MyCollectViewController::clearEnded(bool cleared) {
  clearing_ = false;
  kit::ProgressPanel::hideIn(&view(), false);
  std::vector<FavouriteRow> before = std::exchange(clearedItems_, {});
  if (!cleared) {
    tellFailure(recordsAway() ? kClearFailedRecordsAway : kClearFailed);
    // The favourites that went before one stayed leave the list too, when the store tells which.
    auto left = CookDataBase::query_collect_all();
    items_ = left ? std::move(*left) : std::move(before);
    isEditableMode_ = !items_.empty();
    if (isEditableMode_) manage();
    tableView_->reloadData();
    return;
  }
  // Thousands of rows are let go of on a worker: freeing them here would hold the window.
  kit::runDetached([before = std::move(before)] {});
  // What was added meanwhile is read again.
  if (std::exchange(reloadAfterClear_, false)) return MyCollectDidChange();
  tableView_->reloadData();
}

void MyCollectViewController::tellFailure(const std::string& message) {
  kit::AlertView::make("", message, {}, "确定")->show();
}
