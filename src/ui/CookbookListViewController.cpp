/*
 * Runs a recipe list as table rows of picture grids, closed by a row for further pages, or
 * replaced by one full-height row when empty or failed. A load raises isLoadingNew_ or
 * isLoadingMore_, then shows a cached page or sends a request; ask numbers it, and a reply acts on
 * the list only while isCurrent holds. finishPage lowers the flag and redraws. items_, listedIds_,
 * iconsScanned_ and total_ describe one list and are reset together in clearItems. Pictures are
 * tracked apart from recipes, by the md5 of their address, and reload the table as they arrive.
 */
#include "ui/CookbookListViewController.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "kit/Background.h"
#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/RecipeListReply.h"
#include "net/VanuUtils.h"
#include "store/DiskCache.h"
#include "ui/MoreTableCell.h"
#include "ui/PictureDownload.h"
#include "ui/RetryView.h"
#include "ui/ScreenSetup.h"

namespace {

const kit::Color kTableBackground = kit::Color::rgb(250, 250, 250);
const kit::Color kEmptyTextColour = kit::Color::rgb(154, 152, 155);
constexpr int kEmptyLabelTag = 2001;

}  // namespace

CookbookListViewController::CookbookListViewController(std::string nibName)
    : RequestUIViewController(std::move(nibName)) {}

CookbookListViewController::~CookbookListViewController() {
  // The table outlives nothing of ours: it must not ask a half-destroyed screen for rows.
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

const CookbookListViewController::GridLayout& CookbookListViewController::gridLayout() {
  static const GridLayout phone{kRecipesPerRow,         kPageSize, kGridRowHeight,      kMoreRowHeight, kGridSize,
                                {kGridX[0], kGridX[1]}, kGridY,    kHeaderSpacerHeight, {320, 460}};
  // The columns step by 244, a grid of 220 and a gap of 24, so the last one ends at 768 + 220 =
  // 988, leaving 36 at the right as at the left. The row height is gridY plus the grid, 24 + 220,
  // and a page of 12 fills three rows.
  static const GridLayout tablet{4, 12, 244, 100, 220, {36, 280, 524, 768}, 24, 12, {1024, 644}};
  return kit::Device::isTablet() ? tablet : phone;
}

void CookbookListViewController::loadView() {
  auto root = std::make_shared<kit::View>(kit::Rect{{0, 0}, gridLayout().viewSize});
  root->setBackgroundColor(kTableBackground);
  tableView_ = std::make_shared<kit::TableView>(root->bounds());
  tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  tableView_->setSeparatorStyleNone(true);
  root->addSubview(tableView_);

  // Added after the table so that it draws above it.
  spinner_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  spinner_->setCenter(root->bounds().center());
  // With all four margins flexible the spinner stays centred when the view is resized.
  spinner_->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleRightMargin |
                                kit::Autoresizing::FlexibleTopMargin | kit::Autoresizing::FlexibleBottomMargin);
  root->addSubview(spinner_);
  setView(root);
}

void CookbookListViewController::viewDidLoad() {
  RequestUIViewController::viewDidLoad();
  kit::TableView& table = tableView();
  if (hasRefreshHeader_ && !refreshHeader_) {
    const kit::Rect b = table.bounds();
    // Placed one table height above the content, so it comes into sight only as the list is pulled
    // down.
    refreshHeader_ = std::make_shared<kit::RefreshTableHeaderView>(kit::Rect{0, -b.height(), b.width(), b.height()});
    table.addSubview(refreshHeader_);
    refreshHeader_->refreshLastUpdatedDate();
  }
  // A list that already has recipes needs no spinner.
  if (hasSpinner_ && items_.empty()) spinner().startAnimating();
  table.setBackgroundColor(kTableBackground);
  headerSpacer_ = std::make_shared<kit::View>(kit::Rect{0, 0, table.bounds().width(), gridLayout().headerSpacerHeight});
  headerSpacer_->setBackgroundColor(kit::Color::clear());
  table.setTableHeaderView(headerSpacer_);
  table.setDelegate(this);
  table.setDataSource(this);
}

// Builds the view on first use, so recipes can be set up before the screen is shown. Code that
// must not force the view to load tests tableView_ instead.
kit::TableView& CookbookListViewController::tableView() {
  if (!tableView_) view();
  return *tableView_;
}

kit::ActivityIndicator& CookbookListViewController::spinner() {
  if (!spinner_) view();
  return *spinner_;
}

// ---- rows ---------------------------------------------------------------------------------------

int CookbookListViewController::gridRowCount() const {
  const int n = static_cast<int>(items_.size());
  const int perRow = gridLayout().recipesPerRow;
  // Rounds up: on the tablet 13 recipes give (13 + 3) / 4 = 4 rows, the last holding one recipe,
  // and none give 0.
  return (n + perRow - 1) / perRow;
}

bool CookbookListViewController::canLoadMore() const {
  return !isLoadingMore_ && !items_.empty() && total_ > static_cast<int>(items_.size());
}

int CookbookListViewController::numberOfRows(kit::TableView&, int) {
  // On the tablet, 24 recipes of a total of 30 make 6 grid rows and the more row, 7 in all.
  const int n = static_cast<int>(items_.size());
  // A short list never offers more, whatever the service's total says.
  if (total_ > n && n >= gridLayout().pageSize) return gridRowCount() + 1;
  // An empty list at rest has one row for its message; while its first page loads it has none,
  // which leaves the spinner alone on the screen.
  if (total_ == 0 && !isLoadingNew_) return 1;
  return gridRowCount();
}

std::shared_ptr<kit::TableViewCell> CookbookListViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  // heightForRow makes the same tests in the same order, and the two must change together. Past
  // the grid rows, row 0 can only be the message of an empty list; a later row is the more row.
  if (ip.row < gridRowCount() && !items_.empty()) return gridCell(table, ip.row);
  if (ip.row != 0) return moreCell(table);
  return emptyCell(table);
}

double CookbookListViewController::heightForRow(kit::TableView& table, kit::IndexPath ip) {
  if (ip.row < gridRowCount() && !items_.empty()) return gridLayout().rowHeight;
  if (ip.row != 0) return gridLayout().moreRowHeight;
  // The full height of the table matches the label that emptyCell makes, so the message stands in
  // the middle.
  return table.frame().height();
}

void CookbookListViewController::didSelectRow(kit::TableView&, kit::IndexPath ip) {
  if (items_.empty() && loadFailed_ && !isLoadingNew_) {
    // Cleared before the retry, because pullDownToRefresh may fail at once, offline for instance,
    // and set it again; clearing it afterwards would lose that failure.
    loadFailed_ = false;
    pullDownToRefresh();
    // No pull shows this load: the spinner does.
    if (isLoadingNew_) spinner().startAnimating();
    return;
  }
  // The message row of an empty list also gets here, since gridRowCount() is then 0. An override
  // of pullUpToRefresh has to refuse that case, as canLoadMore does.
  if (ip.row == gridRowCount()) pullUpToRefresh();
}

std::shared_ptr<kit::TableViewCell> CookbookListViewController::gridCell(kit::TableView& table, int row) {
  auto cell = table.dequeueReusableCell(kGridCellId);
  // The grids are made once with the cell and found again by tag when the cell is reused.
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kGridCellId);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(kit::Color::clear());
    const GridLayout& layout = gridLayout();
    for (int i = 0; i < layout.recipesPerRow; ++i) {
      const double x = layout.gridX[static_cast<std::size_t>(i)];
      auto grid = std::make_shared<ImageTextGrid>(kit::Rect{x, layout.gridY, layout.gridSize, layout.gridSize});
      grid->setTag(kFirstGridTag + i);
      grid->setDelegate(this);
      cell->contentView().addSubview(grid);
    }
  }
  const int n = static_cast<int>(items_.size());
  const int perRow = gridLayout().recipesPerRow;
  for (int i = 0; i < perRow; ++i) {
    auto* grid = dynamic_cast<ImageTextGrid*>(cell->contentView().viewWithTag(kFirstGridTag + i));
    if (!grid) continue;
    const int index = row * perRow + i;
    // Set both ways, because a reused cell may come from a full row or a partly filled one. On the
    // tablet with 13 recipes, row 3 shows index 12 and hides the places for 13 to 15.
    grid->setHidden(index >= n);
    if (index < n)
      showGrid(*grid, index);
    else
      grid->activityView().stopAnimating();  // an empty place in the last row waits for nothing
  }
  return cell;
}

void CookbookListViewController::showGrid(ImageTextGrid& grid, int index) {
  const CookItem& item = items_[static_cast<std::size_t>(index)];
  // A null picture means not decoded yet, not downloaded yet, or failed. The call may start a
  // decode, which reloads the table when it ends.
  const kit::Image picture = getImageByUrl(item.cbSmallPic);
  if (picture.isNull()) {
    grid.imageView().setImage(kit::imageNamed(kPlaceholderPicture));
    // The ring turns only while the picture may still come.
    const bool coming = !item.cbSmallPic.empty() && !picturesFailed_.contains(md5(item.cbSmallPic));
    if (coming)
      grid.activityView().startAnimating();
    else
      grid.activityView().stopAnimating();
  } else {
    grid.imageView().setImage(picture);
    grid.activityView().stopAnimating();
  }
  grid.label().setText(item.cbName);
  // Clicks report this index, so it must follow the recipe shown now and not the one the reused
  // cell showed before.
  grid.setIndex(index);
  grid.setNeedsLayout();
}

std::shared_ptr<kit::TableViewCell> CookbookListViewController::moreCell(kit::TableView& table) {
  auto cell = std::dynamic_pointer_cast<MoreTableCell>(table.dequeueReusableCell(kMoreCellId));
  if (!cell) {
    cell = std::make_shared<MoreTableCell>(kit::TableViewCellStyle::Default, kMoreCellId);
    cell->setBackgroundColor(kit::Color::clear());
  }
  cell->setLoadingMore(isLoadingMore_);
  // A page under way takes precedence over an earlier failure.
  if (!isLoadingMore_ && moreFailed_) cell->showLoadFailed();
  return cell;
}

std::shared_ptr<kit::TableViewCell> CookbookListViewController::emptyCell(kit::TableView& table) {
  auto cell = table.dequeueReusableCell(kEmptyCellId);
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kEmptyCellId);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(kit::Color::clear());
    auto label = std::make_shared<kit::Label>(kit::Rect{{0, 0}, table.frame().size});
    label->setTag(kEmptyLabelTag);
    label->setFont(kit::Font::system(16));
    label->setTextColor(kEmptyTextColour);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setBackgroundColor(kit::Color::clear());
    cell->contentView().addSubview(label);
  }
  // Set on each use: a reused cell may still carry the other message.
  if (auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kEmptyLabelTag)))
    label->setText(loadFailed_ ? kLoadFailedText : kEmptyResultText);
  return cell;
}

void CookbookListViewController::pushRecipeDetail(int index) {
  // The index comes from a grid, and the list behind it can have been replaced by a shorter one.
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  auto screen = kit::ScreenFactory::make("CookbookDetailViewController");
  auto* detail = dynamic_cast<CookItemScreen*>(screen.get());
  kit::NavigationController* nav = navigationController();
  if (!detail || !nav) return;
  // The screen gets its recipe before it is pushed; a screen that is not a CookItemScreen is not
  // shown.
  detail->setupViewWithCookItem(items_[static_cast<std::size_t>(index)]);
  nav->pushViewController(screen, true);
}

// ---- pull gestures ------------------------------------------------------------------------------

void CookbookListViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
  if (refreshHeader_) refreshHeader_->followDrag(scrollView.contentOffset().y);
}

void CookbookListViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
  const double y = scrollView.contentOffset().y;
  if (refreshHeader_ && kit::RefreshTableHeaderView::shouldRefresh(y)) {
    // The header opens before the load starts: a load that ends at once closes it through
    // finishPage, and opening it afterwards would leave it open.
    refreshHeader_->beginLoading(scrollView);
    pullDownToRefresh();
  } else if (y > scrollView.contentSize().height - scrollView.frame().height()) {
    pullUpToRefresh();
  }
}

// Passing false opens the header without a drag, as retryRefresh does.
void CookbookListViewController::hiddenRefreshHeader(bool hide) {
  if (!refreshHeader_) return;
  if (hide) {
    refreshHeader_->endLoading(tableView());
  } else {
    refreshHeader_->beginLoading(tableView());
  }
}

// ---- replies ------------------------------------------------------------------------------------

int CookbookListViewController::parseBlogList(std::string_view reply, std::vector<CookItem>& array, int& total) {
  return RecipeListReply::parseBlogList(reply, array, total);
}

std::vector<CookItem> CookbookListViewController::removeDuplicate(std::vector<CookItem> records) const {
  // Drops recipes already listed and repeats within the batch, keeping the first of each: with 1
  // and 2 listed, a batch of 2, 3, 3, 4 leaves 3 and 4.
  std::unordered_set<std::string> seen;
  std::erase_if(records,
                [&](const CookItem& item) { return listedIds_.contains(item.cbId) || !seen.insert(item.cbId).second; });
  return records;
}

void CookbookListViewController::clearItems() {
  // The picture sets are left alone: they are keyed by address, so a picture already decoded
  // serves the new list too.
  items_.clear();
  listedIds_.clear();
  // This is an index into items_. Left at its old value it would make downloadIcons skip new
  // recipes and retryFailedPictures read past a shorter list.
  iconsScanned_ = 0;
  total_ = 0;
  moreFailed_ = false;
  // A further page asked of the records dropped would extend a list that is gone: its reply is dropped.
  isLoadingMore_ = false;
  nextPageAsked_ = 0;
}

void CookbookListViewController::replaceRecords(std::vector<CookItem> records) {
  // Clearing comes first; otherwise removeDuplicate would reject each recipe that the old list
  // also held.
  clearItems();
  appendRecords(std::move(records));
}

void CookbookListViewController::appendRecords(std::vector<CookItem> records) {
  for (auto& item : removeDuplicate(std::move(records))) {
    listedIds_.insert(item.cbId);
    items_.push_back(std::move(item));
  }
}

// ---- pages under way -----------------------------------------------------------------------------

void CookbookListViewController::setIsLoadingNew(bool on) {
  isLoadingNew_ = on;
  // Remembers which flag was raised last, for the time when both are up.
  if (on) startingPage_ = Page::First;
  // Lowering the flag also forgets the request's number, so a reply still on its way is dropped.
  if (!on) firstPageAsked_ = 0;
}

void CookbookListViewController::setIsLoadingMore(bool on) {
  isLoadingMore_ = on;
  if (on) startingPage_ = Page::Next;
  if (!on) nextPageAsked_ = 0;
}

CookbookListViewController::Page CookbookListViewController::pageBeingStarted() const {
  // With both pages loading, the flag raised last names the one being started. With neither flag
  // up the answer is Next, so a first page needs setIsLoadingNew(true) beforehand.
  if (isLoadingNew_ && isLoadingMore_) return startingPage_;
  return isLoadingNew_ ? Page::First : Page::Next;
}

CookbookListViewController::PageAsk CookbookListViewController::ask(Page page) {
  // Both kinds of page draw on one counter, so a higher number means asked later, whichever the
  // kind. showPageOf relies on that to compare a failed further page with a first page.
  const PageAsk asked{page, ++pagesAsked_};
  (page == Page::First ? firstPageAsked_ : nextPageAsked_) = asked.number;
  return asked;
}

bool CookbookListViewController::isCurrent(const PageAsk& asked) const {
  // If a first page was asked as 3 and again as 4, the reply to 3 no longer matches and is
  // ignored.
  return asked.number == (asked.page == Page::First ? firstPageAsked_ : nextPageAsked_);
}

void CookbookListViewController::showPage(std::vector<CookItem> records, int total) {
  // For records already at hand. Taking a new number outdates a request for the same page that is
  // still under way.
  showPageOf(ask(pageBeingStarted()), std::move(records), total);
}

void CookbookListViewController::showPageOf(const PageAsk& asked, std::vector<CookItem> records, int total) {
  // An appended page changes the table from the last grid row on (its free place may fill); the
  // rows above stay as they are.
  const bool first = asked.page == Page::First;
  // Counted before the records are added. On the tablet 14 recipes make 4 rows, so the redraw
  // starts at row 3, whose two free places may fill. An empty list gives 0, a full reload.
  const int changedFrom = first ? 0 : std::max(0, gridRowCount() - 1);
  if (first) {
    // A further page that failed after this page was asked still failed: the more row keeps saying so.
    const bool moreFailedSince = moreFailed_ && moreFailedAsk_ > asked.number;
    // moreFailedSince has to be read before this call, which resets moreFailed_. If the first page
    // was asked as 5 and a further page asked as 6 has failed meanwhile, 6 > 5 keeps the failure
    // on show.
    replaceRecords(std::move(records));
    moreFailed_ = moreFailedSince;
    // Only a new list ends the strip that says a refresh of the list failed.
    showRefreshFailure(false);
  } else {
    appendRecords(std::move(records));
    moreFailed_ = false;
  }
  // Set after replaceRecords, which zeroes it.
  total_ = total;
  loadFailed_ = false;
  finishPage(asked.page, changedFrom);
  downloadIcons();
}

void CookbookListViewController::endLoading() {
  // finishPage below ends only the first page, so the further page is ended by hand here.
  isLoadingMore_ = false;
  nextPageAsked_ = 0;
  finishPage(Page::First, 0);
}

void CookbookListViewController::endLoadingWithFailure() { endPageWithFailure(ask(pageBeingStarted())); }

void CookbookListViewController::endPageWithFailure(const PageAsk& asked) {
  // A failed refresh leaves the old recipes in place, so the message row cannot appear and the
  // strip tells of the failure instead.
  const bool refreshOfShownList = asked.page == Page::First && !items_.empty();
  loadFailed_ = true;
  if (asked.page == Page::Next) {
    // The more row, back from loading, says the page failed rather than offering it as if untried.
    moreFailed_ = true;
    // Kept so that a first page arriving later can tell whether it was asked before this failure.
    moreFailedAsk_ = asked.number;
  }
  // A full reload, since the text of the message row or of the more row has changed.
  finishPage(asked.page, 0);
  if (refreshOfShownList) showRefreshFailure(true);
}

void CookbookListViewController::endPageOffline(const std::string& path, bool refreshesBehind) {
  // Worked out before showCachedPage, which lowers the loading flag and fills items_.
  const bool refresh = pageBeingStarted() == Page::First && (refreshesBehind || !items_.empty());
  if (!showCachedPage(path)) return endLoadingWithFailure();
  // Showing a cached first page has just taken the strip down, so it goes up again afterwards: the
  // list is there, but it was not refreshed.
  if (refresh) showRefreshFailure(true);
}

void CookbookListViewController::refreshFailed() {
  // A page under way tells its own ending.
  if (items_.empty() || isLoadingNew_ || isLoadingMore_) return;
  showRefreshFailure(true);
}

void CookbookListViewController::showRefreshFailure(bool show) {
  if (!tableView_ || (!show && !refreshFailedStrip_)) return;
  if (show && !refreshFailedStrip_) {
    refreshFailedStrip_ = ui::makeRefreshFailedStrip({0, 0}, tableView_->bounds().width(), kTableBackground,
                                                     lifeGuard(), [this] { retryRefresh(); });
    refreshFailedStrip_->setHidden(false);
  }
  // The strip stands in for the table's own header (the spacer, or a page's own) and gives it back.
  kit::View* current = tableView_->tableHeaderView();
  // Without this comparison a second show would save the strip as the header to give back, and the
  // real header would be lost.
  if (show && current != refreshFailedStrip_.get()) {
    headerUnderStrip_ = current ? current->shared_from_this() : nullptr;
    tableView_->setTableHeaderView(refreshFailedStrip_);
  } else if (!show && current == refreshFailedStrip_.get()) {
    // Given back only while the strip is still the header; one that a page has set in the meantime
    // stays.
    tableView_->setTableHeaderView(std::move(headerUnderStrip_));
    headerUnderStrip_ = nullptr;
  }
}

void CookbookListViewController::retryRefresh() {
  if (isLoadingNew_) return;
  showRefreshFailure(false);
  // The strip is already down here, so that a retry failing at once can put it up again.
  pullDownToRefresh();
  if (!isLoadingNew_) return;  // ended at once (offline, from the cache)
  // Shown as a pull shows its load, or by the spinner where the list has no pull header.
  if (refreshHeader_) {
    hiddenRefreshHeader(false);
  } else {
    spinner().startAnimating();
  }
}

void CookbookListViewController::finishPage(Page page, int changedFromRow) {
  // The flags go down before the reload, because numberOfRows and moreCell read them while the
  // table redraws.
  if (page == Page::First) {
    isLoadingNew_ = false;
    firstPageAsked_ = 0;
  } else {
    isLoadingMore_ = false;
    nextPageAsked_ = 0;
  }
  // The spinner and the pull header show a first page's load: one still under way keeps them.
  if (spinner_ && !isLoadingNew_) spinner_->stopAnimating();
  if (tableView_) {
    if (changedFromRow == 0) {
      tableView_->reloadData();
    } else {
      // Redraws from the last grid row that was there before; the rows above are not touched.
      tableView_->reloadRowsFrom(changedFromRow);
    }
  }
  if (!isLoadingNew_) hiddenRefreshHeader(true);
}

void CookbookListViewController::cacheReply(const kit::HttpRequest& request) {
  auto key = request.userInfo().find("blogUrl");
  // Without a key the reply is not stored. requestCookBook and requestAndCacheInbackground supply
  // the md5 of the address.
  if (key == request.userInfo().end() || key->second.empty()) return;
  const auto lifetime = std::chrono::seconds(static_cast<long long>(xmlDefaultTimeoutInterval_));
  DiskCache::sharedCache().setString(key->second, request.responseString(), lifetime);
}

// ---- the disk cache -----------------------------------------------------------------------------

std::optional<std::pair<std::string, std::string>> CookbookListViewController::cachedBody(const std::string& path) {
  // Replies are stored by full address, and one path gives two of them, so both are looked up. The
  // pair returned holds the key first and the body second.
  return VanuUtils::getCachedEntry({NetworkUtils::creatRequestWIFI(path), NetworkUtils::creatRequestWWAN(path)});
}

// On success the load has ended through showPage. On false nothing has changed, the loading flag
// included, and the caller must go on to a request or a failure.
bool CookbookListViewController::showCachedPage(const std::string& path) {
  const auto cached =
      VanuUtils::getCachedData({NetworkUtils::creatRequestWIFI(path), NetworkUtils::creatRequestWWAN(path)});
  std::vector<CookItem> records;
  int total = 0;
  if (!cached || parseBlogList(*cached, records, total) != RecipeListReply::kSuccess) {
    kit::logText(kit::LogLevel::Info, "parse err or no cache data");
    return false;
  }
  showPage(std::move(records), total);
  return true;
}

// Unlike showCachedPage this removes an entry that does not parse, for which it needs the key that
// cachedBody returns.
bool CookbookListViewController::showCachedFirstPage(const std::string& path) {
  const auto cached = cachedBody(path);
  if (!cached) return false;
  std::vector<CookItem> records;
  int total = 0;
  if (parseBlogList(cached->second, records, total) == RecipeListReply::kSuccess) {
    showPage(std::move(records), total);
    return true;
  }
  kit::logText(kit::LogLevel::Warning, "parse err");
  DiskCache::sharedCache().removeCacheForKey(cached->first);
  return false;
}

// ---- requests -----------------------------------------------------------------------------------

void CookbookListViewController::requestCookBook(const std::string& url, bool indicator) {
  // The kind of page and its number are fixed now and copied into both callbacks; by the time of
  // the reply the flags may speak of another page.
  const PageAsk asked = ask(pageBeingStarted());
  auto request = createRequest(
      url, [this, asked](kit::HttpRequest& r) { pageReplied(r, asked); },
      [this, asked](kit::HttpRequest& r) { pageFailed(r, asked); }, kRequestTimeoutSeconds, {{"blogUrl", md5(url)}});
  kit::logText(kit::LogLevel::Info, url);
  request->start(lifeGuard());
  if (indicator) spinner().startAnimating();
  // A first page under way shows only that: the empty row ("nothing found", or the failure of a load
  // before) goes until the page ends.
  if (isLoadingNew_ && items_.empty() && tableView_) tableView_->reloadData();
}

// Takes no page number and raises no flag, so the list stays usable meanwhile; the reply gives way
// to a page load under way.
void CookbookListViewController::requestAndCacheInbackground(const std::string& url) {
  auto request = createRequest(
      url, [this](kit::HttpRequest& r) { blogRequestInbackgroundFinished(r); },
      [this](kit::HttpRequest& r) { blogRequestInbackgroundFailed(r); }, kRequestTimeoutSeconds,
      {{"blogUrl", md5(url)}});
  kit::log(kit::LogLevel::Info, "requestAndCacheInbackground %s", url.c_str());
  request->start(lifeGuard());
}

// A reply is read by the page it answers. One asked again since, or a further page of a list
// replaced since, is dropped: the later ask tells.
void CookbookListViewController::pageReplied(kit::HttpRequest& request, const PageAsk& asked) {
  std::vector<CookItem> records;
  int total = 0;
  // A request can finish and still carry an error status, which counts as a failed page.
  if (request.responseStatusCode() != 200 || request.error()) {
    if (isCurrent(asked)) endPageWithFailure(asked);
    return;
  }
  if (parseBlogList(request.responseString(), records, total) != RecipeListReply::kSuccess) {
    // A good reply with no recipe says "nothing found"; a bad one says nothing and counts as failed.
    kit::logText(kit::LogLevel::Warning, "parse err");
    if (isCurrent(asked)) endPageWithFailure(asked);
    return;
  }
  // Cached even when the page is no longer waited for: the reply is still good for its own
  // address.
  cacheReply(request);
  if (isCurrent(asked)) showPageOf(asked, std::move(records), total);
}

void CookbookListViewController::pageFailed(kit::HttpRequest& request, const PageAsk& asked) {
  if (request.error()) kit::log(kit::LogLevel::Warning, "list request failed: %s", request.error()->describe().c_str());
  // An outdated request is logged, but raises no alert and leaves the list as it is.
  if (!isCurrent(asked)) return;
  showAlertWhenFail();
  endPageWithFailure(asked);
}

void CookbookListViewController::blogRequestInbackgroundFinished(kit::HttpRequest& request) {
  if (request.responseStatusCode() != 200 || request.error()) return refreshFailed();
  std::vector<CookItem> records;
  int total = 0;
  if (parseBlogList(request.responseString(), records, total) != RecipeListReply::kSuccess) {
    kit::logText(kit::LogLevel::Warning, "parse err");
    return refreshFailed();
  }
  // Stored whether or not the screen changes, so the next visit can start from it.
  cacheReply(request);
  // Only a list whose first recipe changed is worth disturbing the user for.
  if (items_.empty() || records.empty() || records.front().cbId == items_.front().cbId || isLoadingNew_ ||
      isLoadingMore_) {
    return;
  }
  kit::logText(kit::LogLevel::Info, "后台获取数据并刷新了界面");
  // No page is under way at this point, so finishPage has nothing to end; replacing, total, redraw
  // and downloads are done directly.
  replaceRecords(std::move(records));
  total_ = total;
  tableView().reloadData();
  downloadIcons();
}

void CookbookListViewController::blogRequestInbackgroundFailed(kit::HttpRequest& request) {
  if (request.error()) {
    kit::log(kit::LogLevel::Warning, "list refresh failed: %s", request.error()->describe().c_str());
  }
  refreshFailed();
}

// ---- pictures -----------------------------------------------------------------------------------

kit::Image CookbookListViewController::getImageByUrl(const std::string& url) {
  if (url.empty()) return {};
  const std::string key = md5(url);
  if (auto found = icons_.find(key); found != icons_.end()) return found->second;
  // picturesAsked_ keeps repeated redraws from starting the same decode again. The caller gets a
  // null picture for now and finds the real one in icons_ after the reload.
  if (!picturesAsked_.contains(key) && DiskCache::sharedCache().hasCacheForKey(key)) decodeCachedPicture(key);
  return {};
}

void CookbookListViewController::decodeCachedPicture(const std::string& key) {
  // Marked before the worker starts, so that rows drawn meanwhile do not start a second one.
  picturesAsked_.insert(key);
  DiskCache* cache = &DiskCache::sharedCache();  // the home of now, not of when the worker runs
  kit::runInBackground<kit::Image>(
      lifeGuard(),
      [cache, key](const kit::CancelFlag&) {
        // The entry may have left the cache since it was checked; that and bytes that do not
        // decode both come back as a null picture.
        auto bytes = cache->dataForKey(key);
        if (!bytes) return kit::Image();
        auto picture = kit::Image::decode(*bytes);
        return picture ? *picture : kit::Image();
      },
      [this, key](kit::Image picture) {
        keepPicture(key, std::move(picture));
        if (tableView_) tableView_->reloadData();
      });
}

void CookbookListViewController::keepPicture(const std::string& key, kit::Image picture) {
  // A null picture marks the key as failed, which stops the ring in showGrid. The key stays in
  // picturesAsked_ until retryFailedPictures frees it.
  if (picture.isNull())
    picturesFailed_.insert(key);
  else
    icons_[key] = std::move(picture);
}

void CookbookListViewController::pictureFailed(const std::string& key) {
  picturesFailed_.insert(key);
  if (tableView_) tableView_->reloadData();
}

void CookbookListViewController::viewWillAppear(bool animated) {
  RequestUIViewController::viewWillAppear(animated);
  // Pictures that failed get another try whenever the screen appears.
  retryFailedPictures();
}

void CookbookListViewController::retryFailedPictures() {
  if (picturesFailed_.empty()) return;
  std::unordered_set<std::string> failed;
  // The swap empties the member set, so the rings may turn again and new failures are gathered
  // separately from those being retried.
  failed.swap(picturesFailed_);
  // While a key counts as asked, getImageByUrl will not decode it and the loop below would skip
  // it.
  for (const std::string& key : failed) picturesAsked_.erase(key);
  // A picture the disk cache holds is decoded again as its grid shows; the others are downloaded.
  DiskCache& cache = DiskCache::sharedCache();
  // Recipes from iconsScanned_ on have not been looked at yet; they belong to downloadIcons.
  for (std::size_t i = 0; i < iconsScanned_; ++i) {
    const std::string& url = items_[i].cbSmallPic;
    if (url.empty()) continue;
    const std::string key = md5(url);
    // downloadImage marks the key as asked, so two recipes sharing one failed picture start a
    // single download.
    if (!failed.contains(key) || picturesAsked_.contains(key) || cache.hasCacheForKey(key)) continue;
    downloadImage(url, key);
  }
  // The redraw calls getImageByUrl for the rows shown, which starts the decoding of pictures held
  // in the cache.
  if (tableView_) tableView_->reloadData();
}

void CookbookListViewController::downloadIcons() {
  // Records before iconsScanned_ were looked at when they arrived; each picture is asked for once.
  DiskCache& cache = DiskCache::sharedCache();
  // The counter carries on from the last call: with 12 recipes scanned and 12 more appended, only
  // 12 to 23 are looked at.
  for (; iconsScanned_ < items_.size(); ++iconsScanned_) {
    const std::string& url = items_[iconsScanned_].cbSmallPic;
    if (url.empty()) continue;
    const std::string key = md5(url);
    // A picture held on disk is left for getImageByUrl to decode when its grid is drawn.
    if (icons_.contains(key) || picturesAsked_.contains(key) || cache.hasCacheForKey(key)) continue;
    downloadImage(url, key);
  }
}

void CookbookListViewController::downloadImage(const std::string& url, const std::string& identify) {
  // Marked before queueing, so a later recipe with the same picture does not queue it twice.
  picturesAsked_.insert(identify);
  queuePictureDownload(
      url, identify, kRequestTimeoutSeconds, [this](kit::HttpRequest& r) { downloadImageFinish(r); },
      [this](kit::HttpRequest& r) { downloadImageFail(r); });
}

void CookbookListViewController::downloadImageFinish(kit::HttpRequest& request) {
  picturedownload::finishDownload(lifeGuard(), request, [this](const std::string& identify, kit::Image picture) {
    // `identify` is the md5 key that downloadImage was given, so the picture lands where
    // getImageByUrl looks for it.
    keepPicture(identify, std::move(picture));
    tableView().reloadData();
  });
}

void CookbookListViewController::downloadImageFail(kit::HttpRequest& request) {
  picturedownload::failDownload(request);
  // at() throws when the entry is absent, so this handler suits only requests that carry
  // "identify".
  pictureFailed(request.userInfo().at("identify"));
}
