#include "screens/ListViewController.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>
#include <unordered_set>

#include "kit/Timer.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Popover.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "model/StringHelper.h"
#include "screens/CookbookDetailViewController.h"
#include "kit/Paths.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/FileFix.h"
#include "store/DiskCache.h"
#include "store/LaterStartUpPasses.h"
#include "store/StoreWriteLock.h"
#include "ui/ExActionSheet.h"
#include "ui/ExButton.h"
#include "ui/MyBarButtonItem.h"
#include "ui/PTTabBarController.h"
#include "ui/ScreenSetup.h"
#include "ui/TopStripPopover.h"

namespace {

using namespace std::chrono_literals;

constexpr double kEmptyRowShare = 0.6;
constexpr double kSharePopoverWidth = 540, kSharePopoverHeight = 550;

// The sizes of the list on each idiom. The recipes' boxes are 300 points wide in 320-point rows on
// the phone, 600 points wide on the tablet; the table stands so that the boxes are in the middle of
// the screen.
struct ListSizes {
  double headHeight, ingredientHeight, closingHeight, sectionHeaderHeight, boxWidth;
  kit::Rect headName, deleteButton, dash, strike, closingPicture;
  double ingredientFont;
};
constexpr ListSizes kPhoneSizes{
    45, 45, 10, 0, 300, {10, 8, 260, 30}, {255, 0, 45, 45}, {10, 0, 280, 1}, {8, 22, 284, 1}, {0, 0, 300, 10}, 14};
constexpr ListSizes kTabletSizes{
    50, 65, 20, 40, 600, {50, 10, 300, 30}, {549, 0, 50, 50}, {0, 0, 600, 1}, {0, 31, 600, 4}, {-1, 0, 602, 20}, 16};
const kit::Color kTabletBorder = kit::Color::rgb(227, 224, 219);
// The phone's table sits 10 points in, so that its 300-point boxes stand in the 320-point screen's middle.
constexpr double kPhoneTableInset = 10;

const ListSizes& sizes() { return kit::Device::isTablet() ? kTabletSizes : kPhoneSizes; }
const kit::Color kHeadText = kit::Color::grey(133.0 / 255);
const kit::Color kTickedText = kit::Color::grey(0.6);
const kit::Color kOpenText = kit::Color::grey(0.4);

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

void hideShellBar(const kit::ViewController& screen, bool hide) {
  if (auto* tabs = PTTabBarController::of(screen)) tabs->setHidesBottomBarWhenPushed(hide);
}

std::shared_ptr<kit::ImageView> picture(const char* name, const kit::Rect& frame, int tag = 0) {
  auto view = std::make_shared<kit::ImageView>(kit::imageNamed(name));
  view->setFrame(frame);
  view->setTag(tag);
  return view;
}

std::shared_ptr<kit::Label> label(const kit::Rect& frame, double fontSize, kit::TextAlignment alignment, int tag = 0) {
  auto view = std::make_shared<kit::Label>(frame);
  view->setFont(kit::Font::system(fontSize));
  view->setTextAlignment(alignment);
  view->setBackgroundColor(kit::Color::clear());
  view->setTag(tag);
  return view;
}

template <class T>
T& part(kit::TableViewCell& cell, int tag) {
  return dynamic_cast<T&>(*cell.contentView().viewWithTag(tag));
}

// The recipe a "ListChangeFromDetail" carries.
const CookItem* recipeOf(const kit::Notification& note) {
  if (const auto* item = note.objectAs<CookItem>()) return item;
  if (const auto* shared = note.objectAs<std::shared_ptr<CookItem>>()) return shared->get();
  return nullptr;
}

}  // namespace

// The tablet loads the same screen from its own interface file.
ListViewController::ListViewController(std::string nibName)
    : kit::ViewController(kit::Device::isTablet() && nibName == kNibName ? std::string("ListViewController_iPad")
                                                                         : std::move(nibName)),
      queue_(std::make_unique<kit::NetworkQueue>(kConcurrentDownloads)) {
  setTitle(kTitle);
  queue_->setCancelsAllOnFailure(false);  // one picture that fails takes no other with it
}

ListViewController::~ListViewController() { kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard()); }

void ListViewController::loadView() {
  const kit::Rect frame = kit::Application::currentFrame();
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, frame.width(), frame.height()});
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  root->setBackgroundColor(kit::Color::grey(250.0 / 255));
  if (kit::Device::isTablet()) {
    // The boxes' column, kept in the middle when the screen turns.
    const double inset = (frame.width() - kTabletSizes.boxWidth) / 2;
    tableView_ = std::make_shared<kit::TableView>(kit::Rect{inset, 0, kTabletSizes.boxWidth, frame.height()});
    tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight | kit::Autoresizing::FlexibleLeftMargin |
                                    kit::Autoresizing::FlexibleRightMargin);
  } else {
    tableView_ = std::make_shared<kit::TableView>(kit::Rect{kPhoneTableInset, 0, frame.width(), frame.height()});
    tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
  }
  root->addSubview(tableView_);
  setView(root);
}

void ListViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), CookbookDetailViewController::kListChangeFromDetail,
                                                       [this](const kit::Notification& note) { listChange(note); });
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string(kTitle)));
  tableView_->setBackgroundColor(kit::Color::grey(250.0 / 255));
  tableView_->setSeparatorStyleNone(true);
  tableView_->setSeparatorColor(kit::Color::clear());
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  // A launch whose pass over the list is still under way (a table made again, a clear a kill cut
  // short): the list is read once that is done.
  loading_ = true;
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), laterStartUpPasses::kStageChanged,
                                                       [this](const kit::Notification&) { refreshTable(); });
  laterStartUpPasses::whenFinished(CookItemArchive::kListFolder, lifeGuard(), [this] { loadList(); });
}

void ListViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  hideShellBar(*this, false);
  // It is about to go into the window: what changed while it was away is shown now.
  if (std::exchange(tableStale_, false)) tableView_->reloadData();
}

bool ListViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  return kit::Device::isTablet() ? kit::isLandscape(o) : o == kit::Orientation::Portrait;
}

void ListViewController::goBack() {
  if (kit::NavigationController* nav = navigationController()) nav->popViewController(true);
}

// ---- the list ---------------------------------------------------------------------------------------

int ListViewController::restoreAllList() {
  load_.cancel();
  auto entries = CookbookDBTools::listedEntries();
  const std::vector<CookItem> none;
  const std::vector<CookItem>& listed = entries ? *entries : none;
  showRead(readRecords(listed, 0, listed.size(), nullptr), !entries, false);
  return static_cast<int>(items_.size());
}

// A row whose archive is not there, or does not read, stays: the archive may come back (its folder
// away, no right to read it), and only the user removes an entry. It shows its name, says so when
// opened, and can be deleted.
ListViewController::RecordsRead ListViewController::readRecords(const std::vector<CookItem>& entries, std::size_t from,
                                                                std::size_t to, const kit::CancelFlag* flag) {
  RecordsRead read;
  for (std::size_t i = from; i < to; ++i) {
    if (flag && flag->isCancelled()) break;
    auto record = CookItemArchive::restoreCookItemFromListWithCookID(entries[i].cbId);
    if (!record) {
      read.unread.push_back(entries[i].cbId);
      if (recordMissing(entries[i].cbId)) read.missing.push_back(entries[i].cbId);
      record = entries[i];
    }
    read.ids.insert(record->cbId);
    read.items.push_back(std::move(*record));
  }
  return read;
}

// The first screenful is read here, so that the screen's first frame shows it; the rows and archives
// of the rest on a worker.
void ListViewController::loadList() {
  load_.cancel();
  auto head = CookbookDBTools::listedEntries(kReadAtOnce + 1);
  const bool more = head && head->size() > kReadAtOnce;
  if (more) head->pop_back();
  const std::vector<CookItem> none;
  const std::vector<CookItem>& shown = head ? *head : none;
  showRead(readRecords(shown, 0, shown.size(), nullptr), !head, more);
  if (!more) return;
  load_ = kit::runInBackground<std::optional<RecordsRead>>(
      lifeGuard(),
      [](const kit::CancelFlag& flag) -> std::optional<RecordsRead> {
        const auto entries = CookbookDBTools::listedEntries();
        if (!entries) return std::nullopt;
        return readRecords(*entries, std::min(kReadAtOnce, entries->size()), entries->size(), &flag);
      },
      [this](std::optional<RecordsRead> rest) { appendRead(std::move(rest)); });
}

void ListViewController::showRead(RecordsRead read, bool storeUnread, bool more) {
  items_ = std::move(read.items);
  shownIds_ = std::move(read.ids);
  unreadIds_ = {read.unread.begin(), read.unread.end()};
  missingIds_ = {read.missing.begin(), read.missing.end()};
  loading_ = more;
  if (!more) endLoad(storeUnread);
  showListControls();
  refreshTable();
}

// The rest of a long list; nullopt when the store could no longer be read. The entries shown so far
// go in front of the rest, which the worker gathered: the window does not wait for thousands of moves.
void ListViewController::appendRead(std::optional<RecordsRead> rest) {
  if (rest) {
    for (auto shown = items_.rbegin(); shown != items_.rend(); ++shown) rest->items.push_front(std::move(*shown));
    items_.swap(rest->items);
    rest->ids.insert(shownIds_.begin(), shownIds_.end());
    shownIds_.swap(rest->ids);
    unreadIds_.insert(rest->unread.begin(), rest->unread.end());
    missingIds_.insert(rest->missing.begin(), rest->missing.end());
  }
  loading_ = false;
  endLoad(!rest);
  showListControls();
  refreshTable();
}

// What cannot be read is told as such, not shown as an empty list; once until it reads again.
// Records that are not there are told as missing, not as a fault of access: once until they are
// back or their entries deleted.
void ListViewController::endLoad(bool storeUnread) {
  const bool readFailed = storeUnread || unreadIds_.size() > missingIds_.size();
  if (readFailed) unreadableText_ = unreadableText(storeUnread);
  if (readFailed && !unreadable_) tellFailure(unreadableText_);
  unreadable_ = readFailed;
  const bool missing = !missingIds_.empty();
  if (missing && !missingTold_ && !readFailed) tellFailure(kRecordsMissingText);
  missingTold_ = missing;
  notPutBack_ =
      !laterStartUpPasses::underWay(CookItemArchive::kListFolder) && CookbookDBTools::awaitsRebuild().value_or(false);
}

// Whether the entry's archive is surely not there: its folder was read, and it is not in it. A
// folder away as a whole, or one that cannot be looked in, cannot tell.
bool ListViewController::recordMissing(const std::string& cbId) {
  const auto there = CookItemArchive::archivePresence(CookItemArchive::kListFolder, cbId);
  return there && *there == kit::files::Presence::Absent;
}

void ListViewController::refreshTable() {
  if (!view().window()) {
    tableStale_ = true;
    return;
  }
  tableStale_ = false;
  tableView_->reloadData();
}

void ListViewController::showListControls() {
  // 清空 acts on what shows; the footer (its 叫TA回家吃饭) stays while the list holds recipes or may
  // hold them: a list that cannot be read is not an empty one.
  const bool clear = !clearing_ && !items_.empty();
  const bool footer = !clearing_ && (!items_.empty() || unreadable_);
  if (!clear)
    navigationItem().setRightBarButtonItem(nullptr);
  else if (!navigationItem().rightBarButtonItem())
    navigationItem().setRightBarButtonItem(
        MyBarButtonItem::navRightBarButtonItemWithTitle(kClearTitle, lifeGuard(), [this] { deleteAll(); }));
  // Made once: laying out the footer's text for every change would cost each add more than the add.
  if (!footer)
    tableView_->setTableFooterView(nullptr);
  else if (!tableView_->tableFooterView())
    tableView_->setTableFooterView(footerView());
}

std::size_t ListViewController::indexOf(const std::string& cbId) const {
  if (!shownIds_.contains(cbId)) return kNotFound;  // no walk over thousands for a recipe not shown
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].cbId == cbId) return i;
  return kNotFound;
}

std::pair<std::string, std::string> ListViewController::splitIngredient(const std::string& line) {
  const auto colon = line.find(':');
  if (colon == std::string::npos) return {line, ""};
  return {line.substr(0, colon), line.substr(colon + 1)};
}

// ---- table ------------------------------------------------------------------------------------------

int ListViewController::numberOfSections(kit::TableView&) {
  return items_.empty() ? 1 : static_cast<int>(items_.size());
}

int ListViewController::numberOfRows(kit::TableView&, int section) {
  if (items_.empty()) return 1;
  return static_cast<int>(items_[static_cast<std::size_t>(section)].preparesList.size()) + 2;
}

ListViewController::RowKind ListViewController::kindOf(kit::IndexPath ip) const {
  if (items_.empty() || ip.section >= static_cast<int>(items_.size())) return RowKind::Empty;
  if (ip.row == 0) return RowKind::Head;
  const int ingredients = static_cast<int>(items_[static_cast<std::size_t>(ip.section)].preparesList.size());
  return ip.row <= ingredients ? RowKind::Ingredient : RowKind::Closing;
}

std::shared_ptr<kit::TableViewCell> ListViewController::cellForRow(kit::TableView&, kit::IndexPath ip) {
  switch (kindOf(ip)) {
    case RowKind::Head:
      return headCell(ip);
    case RowKind::Ingredient:
      return ingredientCell(ip);
    case RowKind::Closing:
      return closingCell();
    case RowKind::Empty:
      return emptyCell();
  }
  return emptyCell();
}

std::shared_ptr<kit::TableViewCell> ListViewController::headCell(kit::IndexPath ip) {
  auto cell = tableView_->dequeueReusableCell(kHeadRow);
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kHeadRow);
    kit::View& content = cell->contentView();
    const ListSizes& size = sizes();
    content.addSubview(picture("shop_list_top.png", {0, 0, size.boxWidth, size.headHeight}));
    auto name = label(size.headName, 16, kit::TextAlignment::Left, kNameTag);
    name->setTextColor(kHeadText);
    content.addSubview(name);
    content.addSubview(picture("arrow_right.png", {0, 15, 16, 16}, kArrowTag));
    auto remove = std::make_shared<ExButton>(size.deleteButton);
    remove->setTag(kDeleteButtonTag);
    remove->setImage(kit::imageNamed("shop_delete.png"));
    remove->setImage(kit::imageNamed("shop_delete_over.png"), kit::ControlState::Highlighted);
    remove->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& b) { deleteCookItem(b); });
    content.addSubview(remove);
  }
  const CookItem& item = items_[static_cast<std::size_t>(ip.section)];
  auto& name = part<kit::Label>(*cell, kNameTag);
  name.setText(item.cbName);
  const double textWidth =
      std::min(name.sizeThatFits({name.frame().width(), name.frame().height()}).width, name.frame().width());
  auto& arrow = part<kit::ImageView>(*cell, kArrowTag);
  arrow.setFrame({name.frame().x() + textWidth + 5, 15, 16, 16});
  part<ExButton>(*cell, kDeleteButtonTag).setInfo({{kIndexKey, ip}, {kIdKey, item.cbId}});
  return cell;
}

std::shared_ptr<kit::TableViewCell> ListViewController::ingredientCell(kit::IndexPath ip) {
  auto cell = tableView_->dequeueReusableCell(kIngredientRow);
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kIngredientRow);
    cell->setBackgroundColor(kit::Color::clear());
    const double width = tableView_->frame().width();
    const ListSizes& size = sizes();
    kit::View& content = cell->contentView();
    content.addSubview(picture("shop_list_dash.png", size.dash, kDashTag));
    add2linesToCell(*cell);
    const double h = size.ingredientHeight;
    const bool tablet = kit::Device::isTablet();
    content.addSubview(label(tablet ? kit::Rect{50, 1, 500, 64} : kit::Rect{10, 0, width - 30, h}, size.ingredientFont,
                             kit::TextAlignment::Left, kNameTag));
    content.addSubview(label(tablet ? kit::Rect{0, 1, 538, 64} : kit::Rect{15, 0, width - 45, h}, size.ingredientFont,
                             kit::TextAlignment::Right, kAmountTag));
    auto strike = std::make_shared<kit::View>(size.strike);
    strike->setBackgroundColor(kit::Color::grey(149.0 / 255));
    strike->setTag(kStrikeTag);
    content.addSubview(strike);
  }
  const CookItem& item = items_[static_cast<std::size_t>(ip.section)];
  const std::string& line = item.preparesList[static_cast<std::size_t>(ip.row - 1)];
  const bool ticked = std::find(item.doneList.begin(), item.doneList.end(), line) != item.doneList.end();
  const auto [nameText, amountText] = splitIngredient(line);
  for (auto [tag, text] : {std::pair{kNameTag, &nameText}, std::pair{kAmountTag, &amountText}}) {
    auto& text_label = part<kit::Label>(*cell, tag);
    text_label.setText(*text);
    text_label.setTextColor(ticked ? kTickedText : kOpenText);
  }
  cell->contentView().viewWithTag(kStrikeTag)->setHidden(!ticked);
  cell->contentView().viewWithTag(kDashTag)->setHidden(ip.row == 1);
  return cell;
}

void ListViewController::add2linesToCell(kit::TableViewCell& cell) {
  if (kit::Device::isTablet()) {
    for (double x : {0.0, 599.0}) {
      auto border = std::make_shared<kit::View>(kit::Rect{x, 0, 1, kTabletSizes.ingredientHeight});
      border->setBackgroundColor(kTabletBorder);
      cell.contentView().addSubview(border);
    }
    return;
  }
  const double width = tableView_->frame().width();
  cell.contentView().addSubview(picture("shop_list_left.png", {0, 0, 2, kPhoneSizes.ingredientHeight}));
  cell.contentView().addSubview(picture("shop_list_right.png", {width - 22, 0, 2, kPhoneSizes.ingredientHeight}));
}

std::shared_ptr<kit::TableViewCell> ListViewController::closingCell() {
  if (auto reused = tableView_->dequeueReusableCell(kClosingRow)) return reused;
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kClosingRow);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->contentView().addSubview(picture("shop_list_bottom.png", sizes().closingPicture));
  return cell;
}

std::shared_ptr<kit::TableViewCell> ListViewController::emptyCell() {
  auto cell = tableView_->dequeueReusableCell(kEmptyRow);
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kEmptyRow);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto text = label({0, 0, sizes().boxWidth, kit::Application::currentFrame().height() * kEmptyRowShare}, 14,
                      kit::TextAlignment::Center);
    text->setTextColor(kHeadText);
    text->setNumberOfLines(0);  // a notice longer than the row is wide wraps
    text->setTag(kEmptyTextTag);
    cell->contentView().addSubview(text);
  }
  if (auto* text = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kEmptyTextTag)))
    text->setText(emptyRowText());
  return cell;
}

std::string ListViewController::unreadableText(bool storeUnread) const {
  const auto folder = kit::Paths::documents() / CookItemArchive::kListFolder;
  std::optional<std::string> fix;
  if (storeUnread) {
    fix = store::fileFixOrCheck(CookbookDBTools::dbPath());
  } else {
    fix = store::fileFix(folder, store::Kept::Folder);
    for (auto id = unreadIds_.begin(); !fix && id != unreadIds_.end(); ++id)
      if (!missingIds_.contains(*id)) fix = store::fileFix(folder / *id);
  }
  return fix ? std::string("购物清单无法读取，") + *fix : std::string(kUnreadableText);
}

std::string ListViewController::emptyRowText() const {
  const bool rebuilding = loading_ && laterStartUpPasses::rebuilding(CookItemArchive::kListFolder);
  if (rebuilding) return kRestoringText;
  // A launch finishing a clear a kill cut short says so on the screen it empties.
  if (loading_ && laterStartUpPasses::finishesRemovals(CookItemArchive::kListFolder)) return kClearingText;
  if (loading_ || clearing_) return "";
  return unreadable_ ? unreadableText_ : notPutBack_ ? kNotPutBackText : kEmptyText;
}

double ListViewController::heightForRow(kit::TableView&, kit::IndexPath ip) { return heightOf(kindOf(ip)); }

double ListViewController::heightOf(RowKind kind) const {
  switch (kind) {
    case RowKind::Head:
      return sizes().headHeight;
    case RowKind::Ingredient:
      return sizes().ingredientHeight;
    case RowKind::Closing:
      return sizes().closingHeight;
    case RowKind::Empty:
      break;
  }
  return kit::Application::currentFrame().height() * kEmptyRowShare;
}

// A recipe's rows are measured in one answer, from their kinds: the table measures row by row only
// the recipes it shows, and a reload of thousands stays short.
double ListViewController::heightForRowsInSection(kit::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(items_.size())) return -1;
  const auto ingredients = static_cast<double>(items_[static_cast<std::size_t>(section)].preparesList.size());
  return heightOf(RowKind::Head) + ingredients * heightOf(RowKind::Ingredient) + heightOf(RowKind::Closing);
}

double ListViewController::heightForHeader(kit::TableView&, int) { return sizes().sectionHeaderHeight; }

// The phone's sections have no header: no view is made for each of thousands.
std::shared_ptr<kit::View> ListViewController::viewForHeader(kit::TableView&, int) {
  if (sizes().sectionHeaderHeight <= 0) return nullptr;
  return std::make_shared<kit::View>(kit::Rect{0, 0, tableView_->frame().width(), sizes().sectionHeaderHeight});
}

bool ListViewController::shouldHighlightRow(kit::TableView&, kit::IndexPath ip) {
  const RowKind kind = kindOf(ip);
  return kind == RowKind::Head || kind == RowKind::Ingredient;
}

void ListViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  switch (kindOf(ip)) {
    case RowKind::Ingredient:
      table.deselectRow(ip, false);
      toggleIngredient(ip);
      break;
    case RowKind::Head:
      table.deselectRow(ip, true);
      openDetail(items_[static_cast<std::size_t>(ip.section)]);
      break;
    case RowKind::Closing:
    case RowKind::Empty:
      break;
  }
}

// The tick shows at once and is written to the recipe's archive through the store's queue: at once,
// or after the start-up pass's batch that holds the store (store/StoreWriteLock.h), ticks kept in
// the order made. When it cannot be written (a full disk, a list that cannot be read) the tick is
// taken back, so what the screen shows is what a restart will show, and the user is told.
void ListViewController::toggleIngredient(kit::IndexPath ip) {
  CookItem& item = items_[static_cast<std::size_t>(ip.section)];
  const std::string line = item.preparesList[static_cast<std::size_t>(ip.row - 1)];
  auto ticked = std::find(item.doneList.begin(), item.doneList.end(), line);
  if (ticked != item.doneList.end())
    item.doneList.erase(ticked);
  else
    item.doneList.push_back(line);
  tableView_->reloadRows({ip}, kit::TableViewRowAnimation::None);
  (void)store::changeWhenFree(
      CookItemArchive::kListFolder, lifeGuard(), [item] { return CookbookDBTools::saveTicks(item); },
      [this, id = item.cbId, line](bool saved) {
        if (!saved) tickNotSaved(id, line);
      });
}

void ListViewController::tickNotSaved(const std::string& cbId, const std::string& line) {
  const std::size_t at = indexOf(cbId);
  if (at != kNotFound) {
    CookItem& item = items_[at];
    auto ticked = std::find(item.doneList.begin(), item.doneList.end(), line);
    if (ticked != item.doneList.end())
      item.doneList.erase(ticked);
    else
      item.doneList.push_back(line);
    const auto row = std::find(item.preparesList.begin(), item.preparesList.end(), line);
    if (row != item.preparesList.end())
      tableView_->reloadRows({{static_cast<int>(at), static_cast<int>(row - item.preparesList.begin()) + 1}},
                             kit::TableViewRowAnimation::None);
  }
  tellFailure(kTickFailed);
}

void ListViewController::openDetail(const CookItem& item) {
  if (missingIds_.contains(item.cbId)) return tellFailure(kRecordMissingText);
  if (unreadIds_.contains(item.cbId)) {
    const auto fix = store::fileFix(kit::Paths::documents() / CookItemArchive::kListFolder / item.cbId);
    return tellFailure(fix ? "这道菜谱的记录无法读取，" + *fix : std::string(kUnreadableText));
  }
  kit::NavigationController* nav = navigationController();
  auto screen = kit::ScreenFactory::make(CookbookDetailViewController::kNibName);
  auto* detail = dynamic_cast<CookItemScreen*>(screen.get());
  if (!nav || !detail) return;
  hideShellBar(*this, true);
  detail->setupViewWithCookItem(item);
  nav->pushViewController(screen, true);
}

// ---- deleting ---------------------------------------------------------------------------------------

void ListViewController::deleteCookItem(kit::Control& sender) {
  auto* button = dynamic_cast<ExButton*>(&sender);
  const auto* id = button ? exInfoValue<std::string>(button->info(), kIdKey) : nullptr;
  const std::size_t at = id ? indexOf(*id) : kNotFound;
  if (at == kNotFound) return;
  auto sheet = ExActionSheet::make("确定删除 " + items_[at].cbName + " ?", this, "取消", "", {"确定"});
  sheet->setInfo({{kIdKey, *id}});
  if (!kit::Device::isTablet()) return sheet->showFromBarButtonItem(navigationItem().rightBarButtonItem(), true);
  // The tablet points the sheet at the bottom of the navigation stack, where its toolbar would be.
  kit::NavigationController* nav = navigationController();
  sheet->showFromToolbar(nav ? &nav->view() : nullptr);
}

void ListViewController::actionSheetClickedButton(kit::ActionSheet& sheet, int buttonIndex) {
  auto* asked = dynamic_cast<ExActionSheet*>(&sheet);
  if (!asked || buttonIndex != sheet.firstOtherButtonIndex()) return;
  if (const auto* id = exInfoValue<std::string>(asked->info(), kIdKey)) deleteRecipe(*id);
}

// Others hear of the deletion once the store has made it (at once, or after the start-up pass's
// batch that holds the store: store/StoreWriteLock.h): a recipe that could not be deleted is still on
// the list everywhere.
void ListViewController::deleteRecipe(const std::string& cbId) {
  const std::size_t at = indexOf(cbId);
  if (at == kNotFound) return;  // already gone (the detail screen took it off first)
  (void)store::changeWhenFree(
      CookItemArchive::kListFolder, lifeGuard(),
      [item = items_[at]] { return CookbookDBTools::makeListed(item, false); },
      [this, cbId](bool deleted) { recipeDeleted(cbId, deleted); });
}

void ListViewController::recipeDeleted(const std::string& cbId, bool deleted) {
  if (!deleted) return tellFailure(recordsAway() ? kDeleteFailedRecordsAway : kDeleteFailed);
  const std::size_t at = indexOf(cbId);
  if (at == kNotFound) return;
  const CookItem item = items_[at];
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kListChangeFromList, item);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  shownIds_.erase(item.cbId);
  if (items_.empty()) {
    kit::callAfter(lifeGuard(), 100ms, [this] { delayToReloadData(); });
    return;
  }
  tableView_->beginUpdates();
  tableView_->deleteSections({static_cast<int>(at)}, kit::TableViewRowAnimation::Top);
  tableView_->endUpdates();
  kit::callAfter(lifeGuard(), 500ms, [this] { delayToReloadData(); });
}

void ListViewController::delayToReloadData() {
  tableView_->reloadData();
  showListControls();
}

void ListViewController::deleteAll() { kit::AlertView::make("", kDeleteAllQuestion, this, "取消", {"确定"})->show(); }

void ListViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex == alert.firstOtherButtonIndex()) clearList();
}

// The store takes every entry on a worker: the window draws and takes input meanwhile. The entries
// leave the screen at once, a panel says the clear is under way, and when one stays the list shows
// what the store kept. The entries taken off the screen go to the worker too: gathering thousands of
// them for the notification, and freeing them, would hold the window.
void ListViewController::clearList() {
  load_.cancel();
  loading_ = false;
  clearing_ = true;
  auto before = std::make_shared<std::pair<std::deque<CookItem>, std::unordered_set<std::string>>>(
      std::exchange(items_, {}), std::exchange(shownIds_, {}));
  showListControls();
  refreshTable();
  kit::ProgressPanel::showIn(&view(), false)->setLabelText(kClearingText);
  // In the store's queue, in the order the user asked: an add asked for before it is cleared with
  // the rest, one asked for after it stays.
  auto result = std::make_shared<ClearResult>();
  store::changeInTurn(
      CookItemArchive::kListFolder, lifeGuard(),
      [before, result] {
        result->cleared = CookbookDBTools::deleteAllCookItemFromListDB();
        auto& [items, ids] = *before;
        result->before.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        ids.clear();
        return result->cleared;
      },
      [this, result](bool) { clearEnded(result->cleared, std::move(result->before)); });
}

void ListViewController::clearEnded(bool cleared, std::vector<CookItem> before) {
  clearing_ = false;
  kit::ProgressPanel::hideIn(&view(), false);
  if (!cleared) {
    tellFailure(recordsAway() ? kClearFailedRecordsAway : kClearFailed);
    // The entries that went before one stayed leave the screen too, when the store tells which.
    if (CookbookDBTools::listedCookbookIDs()) return loadList();
    items_.assign(std::make_move_iterator(before.begin()), std::make_move_iterator(before.end()));
    for (const CookItem& item : items_) shownIds_.insert(item.cbId);
  } else {
    kit::Notification note{CookbookDetailViewController::kListChangeFromList, {}, {}};
    note.userInfo["items"] = std::move(before);
    kit::NotificationCenter::defaultCenter().post(note);
    // Thousands of records are let go of on a worker: freeing them here would hold the window.
    kit::runDetached([note = std::move(note)] {});
    // What was added meanwhile is read again.
    if (std::exchange(reloadAfterClear_, false)) return loadList();
  }
  showListControls();
  refreshTable();
}

void ListViewController::CookItemRemoveFromList(const std::string& cbId) {
  const std::size_t at = indexOf(cbId);
  if (at == kNotFound) return;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  shownIds_.erase(cbId);
  unreadIds_.erase(cbId);
  missingIds_.erase(cbId);
  showListControls();
  refreshTable();
}

// Every tick was written to its archive when it was made, so only what changed is read: an added
// recipe's archive, nothing for a removal. A list that could not be read, or is being read or
// cleared, is read whole once that is over.
void ListViewController::listChange(const kit::Notification& note) {
  if (clearing_) {
    reloadAfterClear_ = true;
    return;
  }
  const CookItem* item = recipeOf(note);
  if (item && !CookbookDBTools::checkIfInListDB(*item)) return CookItemRemoveFromList(item->cbId);
  if (!item || loading_ || unreadable_) {
    if (!laterStartUpPasses::underWay(CookItemArchive::kListFolder)) loadList();
    return;
  }
  recipeListed(*item);
}

// A recipe already listed keeps its place (its archive was written again, its ticks kept); a new
// one comes first, as the store lists it.
void ListViewController::recipeListed(const CookItem& item) {
  auto record = CookItemArchive::restoreCookItemFromListWithCookID(item.cbId);
  missingIds_.erase(item.cbId);
  if (!record) {
    unreadIds_.insert(item.cbId);
    if (recordMissing(item.cbId)) missingIds_.insert(item.cbId);
    endLoad(false);
  } else {
    unreadIds_.erase(item.cbId);
  }
  CookItem shown = record ? std::move(*record) : item;
  if (const std::size_t at = indexOf(item.cbId); at != kNotFound) {
    items_[at] = std::move(shown);
  } else {
    shownIds_.insert(item.cbId);
    items_.push_front(std::move(shown));
  }
  showListControls();
  refreshTable();
}

void ListViewController::tellFailure(const std::string& message) {
  kit::AlertView::make("", message, {}, "确定")->show();
}

bool ListViewController::recordsAway() { return CookItemArchive::recordsFolderAway(CookItemArchive::kListFolder); }

// ---- footer and sharing -----------------------------------------------------------------------------

std::shared_ptr<kit::View> ListViewController::footerView() {
  auto footer = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 90});
  footer->setBackgroundColor(kit::Color::clear());
  auto text = label({0, 0, 0, 30}, 10, kit::TextAlignment::Left);
  text->setTextColor(kit::Color::grey(110.0 / 255));  // dark enough to read on the list's near-white
  text->setText(kFooterText);
  const double textWidth = text->sizeThatFits({320, 30}).width;
  const double left = (footer->frame().width() - (11 + 5 + textWidth)) / 2;
  footer->addSubview(picture("shop_love_tips.png", {left, 11, 11, 9}));
  text->setFrame({left + 16, 0, textWidth, 30});
  footer->addSubview(text);
  footer->addSubview(loveNoticeButton({105, 30, 110, 30}, "shop_love_notice.png", "shop_love_notice_over.png"));
  return footer;
}

std::shared_ptr<kit::Button> ListViewController::loveNoticeButton(const kit::Rect& frame, const char* picture,
                                                                  const char* pressedPicture) {
  auto button = std::make_shared<kit::Button>(frame);
  button->setImage(kit::imageNamed(picture));
  button->setImage(kit::imageNamed(pressedPicture), kit::ControlState::Highlighted);
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { onLoveNotice(); });
  return button;
}

// The share screen, by name (this layer cannot reach the partner clients it sends through), with
// no recipe and no picture; WeChat gets the newest recipe's picture and address.
void ListViewController::onLoveNotice() {
  auto screen =
      kit::ScreenFactory::has("SendViewController") ? kit::ScreenFactory::make("SendViewController") : nullptr;
  auto* share = dynamic_cast<ShareScreen*>(screen.get());
  if (!share) return;
  share->setWeixinImage(getShareToWeixinImage());
  share->setWeixinUrl(getShareToWeixinUrl());
  auto nav = std::make_shared<kit::NavigationController>(screen);
  if (!kit::Device::isTablet()) {
    presentViewController(nav, true);
    // The screen covers the button that opened it, and its network strip may lie where a double
    // click's second click lands (in the popover, the popover holds presses).
    kit::holdPressesAfterShowing(nav->view());
    return;
  }
  share->setCloseAction([self = kit::Guarded<ListViewController>(this)] {
    if (auto* list = self.get()) list->sendViewClose();
  });
  // A popover still up from an earlier tap goes with its screen.
  popoverController_ = presentTopStripPopover(nav, {kSharePopoverWidth, kSharePopoverHeight}, view());
}

kit::Popover* ListViewController::sharePopover() const {
  return popoverController_ && popoverController_->isPopoverVisible() ? popoverController_.get() : nullptr;
}

void ListViewController::sendViewClose() {
  if (popoverController_) popoverController_->dismissPopoverAnimated(false);
}

kit::Image ListViewController::getShareToWeixinImage() const {
  if (items_.empty()) return {};
  auto bytes = DiskCache::sharedCache().dataForKey(md5(items_.front().cbMiddlePic));
  if (!bytes) return {};
  auto image = kit::Image::decode(*bytes);
  return image ? *image : kit::Image{};
}

std::string ListViewController::getShareToWeixinUrl() const {
  return items_.empty() ? std::string{} : items_.front().cbMiddlePic;
}
