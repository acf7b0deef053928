/*
 * Drives one table through three lists (topics, history, tips) chosen by two mode fields that the
 * row methods read. Loaders set the modes, change the backing vector and reload the table; replies
 * arrive later through request callbacks and reload it again. Topics come from a file in the
 * temporary folder when it exists, otherwise from the reply, which is then stored. Tips come in
 * pages, the count already listed being the offset of the next page. loadView has to build the
 * views before viewDidLoad attaches the table and starts the topic load.
 */
#include "screens/SearchCookStoreViewController.h"

#include <algorithm>
#include <unordered_set>

#include "kit/KeyedArchive.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/ui/Font.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "model/DateStr.h"
#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"
#include "net/RecipeRequest.h"
#include "screens/SearchCookStoreCell.h"
#include "screens/SearchKeyword.h"
#include "screens/SearchListCells.h"
#include "screens/SearchRequests.h"
#include "ui/MyBarButtonItem.h"
#include "ui/PTTabBarController.h"

using search_requests::dropRequest;
using search_requests::isOffline;

namespace {

constexpr double kBarHeight = 44;
// 77 + 359 = 436, so the table ends at the bottom edge of the root view.
const kit::Rect kTableFrame{0, 77, 320, 359};
// While editing, the table moves up to the search bar's lower edge, over the button bar, and
// reaches down to 480 instead of 436, as the navigation bar is hidden at the same time.
const kit::Rect kEditingTableFrame{0, 44, 320, 436};
const kit::Rect kOverlayFrame{0, 44, 320, 436};
constexpr const char* kNoNetworkTitle = "您的网络好像出问题了!请检查网络!";

// Both texts are constant, so a reused cell goes back unchanged and only a new one is filled.
std::shared_ptr<kit::TableViewCell> noResultCell(kit::TableView& table) {
  auto cell = table.dequeueReusableCell("NoResCell");
  if (cell) return cell;
  cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Subtitle, "NoResCell");
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->textLabel().setText(SearchCookStoreViewController::kNoResultTitle);
  cell->detailTextLabel().setText(SearchCookStoreViewController::kNoResultHint);
  return cell;
}

}  // namespace

SearchCookStoreViewController::SearchCookStoreViewController() {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("搜索")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
}

// The request callbacks capture this and the table points back here as delegate and data source,
// so both ties are cut. The table is null when loadView never ran.
SearchCookStoreViewController::~SearchCookStoreViewController() {
  dropRequest(topicRequest_);
  dropRequest(tipsRequest_);
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

void SearchCookStoreViewController::loadView() {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 436});
  root->setBackgroundPattern(kit::imageNamed("view-background-image.png"));
  setView(root);
  searchBar_ = std::make_shared<kit::SearchBar>(kit::Rect{0, 0, 320, kBarHeight});
  searchBar_->setPlaceholder(kPlaceholder);
  searchBar_->setDelegate(this);
  root->addSubview(searchBar_);
  buttonBar_ = std::make_shared<CLMButtonBar>(std::vector<std::string>{"最爱搜索", "历史搜索"}, this,
                                              kit::Rect{0, kBarHeight, 320, 38});
  root->addSubview(buttonBar_);
  tableView_ = std::make_shared<kit::TableView>(kTableFrame);
  tableView_->setBackgroundColor(kit::Color::clear());
  root->addSubview(tableView_);
  spinner_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  spinner_->setCenter(kTableFrame.center());
  root->addSubview(spinner_);
}

void SearchCookStoreViewController::viewDidLoad() {
  shopRecord_ = std::make_unique<ShopRecordDao>();
  shopRecord_->createDatabase();
  // Both are attached before the first load, because loadHotKeywords reloads the table at once.
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  loadHotKeywords();
}

void SearchCookStoreViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// Topics are emptied whichever tab was chosen, so the topic list stays blank until requestFinished
// fills it. The loader called at the end sets the mode.
void SearchCookStoreViewController::valueChange(CLMButtonBar& bar) {
  infoKeywords_.clear();
  // The next list may be shorter than the one scrolled through, so it starts from the top.
  tableView_->setContentOffset({0, 0}, false);
  if (bar.selectedIndex() == 0) {
    loadHotKeywords();
  } else {
    loadHistoryKeywords();
  }
}

void SearchCookStoreViewController::tableViewReload() { tableView_->reloadData(); }

// ---- topics -------------------------------------------------------------------------------------

std::string SearchCookStoreViewController::topicFilePath() const { return (kit::Paths::tmp() / kTopicFile).string(); }

// Tolerates a damaged file: an unreadable or non-array archive gives an empty list, an entry that
// is no dictionary is skipped, and a missing or non-string field becomes an empty string.
std::vector<SearchReplies::Topic> SearchCookStoreViewController::readTopicFile() const {
  std::vector<SearchReplies::Topic> topics;
  auto stored = kit::unarchiveFromFile(topicFilePath());
  const kit::Array* array = stored ? stored->asArray() : nullptr;
  if (!array) return topics;
  for (const kit::Value& entry : *array) {
    const kit::Dictionary* topic = entry.asDictionary();
    if (!topic) continue;
    auto text = [&](const char* key) {
      auto it = topic->find(key);
      const std::string* value = it == topic->end() ? nullptr : it->second.asString();
      return value ? *value : std::string();
    };
    topics.push_back({text("keyword"), text("detail")});
  }
  return topics;
}

// The keys must match those readTopicFile looks up. A failed write costs only a warning, as the
// caller still holds the topics it is about to show.
void SearchCookStoreViewController::writeTopicFile(const std::vector<SearchReplies::Topic>& topics) const {
  kit::Array array;
  for (const auto& topic : topics)
    array.push_back(kit::Dictionary{{"keyword", topic.keyword}, {"detail", topic.detail}});
  if (!kit::archiveToFile(topicFilePath(), array)) kit::logText(kit::LogLevel::Warning, "topic list not stored");
}

// Switches the table to the topic list at once, with whatever infoKeywords_ holds, and leaves the
// filling to requestFinished. The earlier request is given up before a new one takes its place.
void SearchCookStoreViewController::loadHotKeywords() {
  dropRequest(topicRequest_);
  tableViewDataMode_ = kNormalMode;
  tableViewDataModeNormalMode_ = kTopicList;
  tableViewReload();
  auto url = NetworkUtils::creatRequestUrl(kTopicPath);
  if (!url) return;  // offline: the topics stay as they are
  topicRequest_ = net::makeRecipeRequest(*url);
  topicRequest_->setTimeoutSeconds(kTopicTimeoutSeconds);
  topicRequest_->onFinished = [this](kit::HttpRequest& r) { requestFinished(r); };
  // A failed topic request changes nothing on screen; unlike the tips, the topics have no status
  // row.
  topicRequest_->onFailed = [](kit::HttpRequest&) {};
  topicRequest_->start(lifeGuard());
}

// A stored file wins over the reply, whose body is then not even parsed, so the first stored list
// stays in use for as long as the file exists. An empty or unsuccessful result leaves the shown
// list untouched.
void SearchCookStoreViewController::requestFinished(kit::HttpRequest& request) {
  // The overloads taking an error code report trouble through it instead of throwing; a failed
  // existence check counts as no file.
  std::error_code ignored;
  std::vector<SearchReplies::Topic> topics;
  if (std::filesystem::exists(topicFilePath(), ignored)) {
    topics = readTopicFile();
  } else {
    const int code = SearchReplies::parseTopicList(request.responseString(), topics);
    if (code == SearchReplies::kMalformed) {
      std::filesystem::remove(topicFilePath(), ignored);
      return;
    }
    if (code != SearchReplies::kSuccess) return;
    // An empty list is not stored, since the file would then keep later, fuller replies from being
    // used.
    if (!topics.empty()) writeTopicFile(topics);
  }
  if (topics.empty()) return;
  // The answer may come while history or tips are shown; the topics are then only kept, because
  // the reload draws by the current mode.
  infoKeywords_ = std::move(topics);
  tableViewReload();
}

// ---- history ------------------------------------------------------------------------------------

void SearchCookStoreViewController::loadHistoryKeywords() {
  tableViewDataMode_ = kNormalMode;
  tableViewDataModeNormalMode_ = kHistoryList;
  // Rebuilt from the store on each call, so that keywords searched since the last visit appear.
  searRecordHistory_.clear();
  if (shopRecord_) {
    // Oldest first, as this screen always listed them.
    auto records = shopRecord_->selectSearchRecord();
    // Walks the records backwards: C, B, A from the store is listed as A, B, C.
    for (auto it = records.rbegin(); it != records.rend(); ++it) searRecordHistory_.push_back(it->shopName);
  }
  tableViewReload();
}

// ---- tips ---------------------------------------------------------------------------------------

void SearchCookStoreViewController::keywordSearch(const std::string& keyword, int start) {
  const bool offline = isOffline();
  if (offline) kit::AlertView::make(kNoNetworkTitle, "", nullptr, "确定")->show();
  auto url = offline ? std::nullopt : NetworkUtils::creatRequestUrl(SearchKeyword::tipsPath(keyword, start));
  if (!url) {
    // Further tips that cannot be asked for end here: the more row says so rather than loading on.
    if (isLoadingMore_) {
      isLoadingMore_ = false;
      tipsState_ = TipsState::Failed;
      tableViewReload();
    }
    // A search that cannot be sent leaves the mode, the listed tips and the total as they were.
    return;
  }
  tableViewDataMode_ = kSearchMode;
  // Offset 0 means a new search and starts from nothing; a further page keeps the listed tips for
  // requestKeywordDone to append to.
  if (start == 0) {
    searRecordArr_.clear();
    searRecordTotal_ = 0;
  }
  // Set before the reload below, because with no tips listed the status row is drawn from this
  // state: blank while loading instead of an earlier failure text.
  tipsState_ = TipsState::Loading;
  spinner_->startAnimating();
  dropRequest(tipsRequest_);
  tipsRequest_ = net::makeRecipeRequest(*url);
  tipsRequest_->onFinished = [this](kit::HttpRequest& r) { requestKeywordDone(r); };
  tipsRequest_->onFailed = [this](kit::HttpRequest& r) { requestKeywordError(r); };
  tipsRequest_->start(lifeGuard());
  // The overlay lies over the table and would dim the tips.
  removeOverlay();
  tableViewReload();
}

// The listed count is the offset, so 10 tips on screen ask for those from 10 on. The flag goes
// first: it makes the more row show loading, blocks a second tap in didSelectRow and tells
// keywordSearch that a page it cannot send was a further one.
void SearchCookStoreViewController::keywordSearchMore() {
  isLoadingMore_ = true;
  tableViewReload();
  keywordSearch(searchStr_, static_cast<int>(searRecordArr_.size()));
}

void SearchCookStoreViewController::requestKeywordDone(kit::HttpRequest& request) {
  std::vector<std::string> tips;
  int total = searRecordTotal_;
  if (SearchReplies::parseKeywordTips(request.responseString(), tips, total) == SearchReplies::kSuccess) {
    searRecordTotal_ = total;
    // Filters repeats both against the listed tips and within the reply: with a, b listed and b,
    // c, c received, only c is appended. The reply's order is kept.
    std::unordered_set<std::string> listed(searRecordArr_.begin(), searRecordArr_.end());
    for (auto& tip : tips) {
      // The insert copies the tip into the set, so it can still be moved into the list afterwards.
      if (listed.insert(tip).second) searRecordArr_.push_back(std::move(tip));
    }
    tipsState_ = TipsState::Answered;
  } else {
    // Tips already listed stay. If more are expected, the last row shows the failure and a tap on
    // it asks again.
    tipsState_ = TipsState::Failed;
  }
  // Cleared before the reload, which draws the more row from this flag.
  isLoadingMore_ = false;
  spinner_->stopAnimating();
  tableViewReload();
}

// Ends in the same state as a reply with an unsuccessful code, keeping the tips listed so far.
void SearchCookStoreViewController::requestKeywordError(kit::HttpRequest&) {
  spinner_->stopAnimating();
  tipsState_ = TipsState::Failed;
  isLoadingMore_ = false;
  tableViewReload();
}

// ---- editing ------------------------------------------------------------------------------------

void SearchCookStoreViewController::searchBarTextDidBeginEditing(kit::SearchBar& bar) {
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(true);
  // This frame, the hidden bars and the cancel button are undone together in cancelSearchBar; a
  // change added here needs its counterpart there.
  tableView_->setFrame(kEditingTableFrame);
  bar.setShowsCancelButton(true);
  // With tips already listed the overlay is left out, so that they stay readable and can be
  // tapped.
  if (searRecordArr_.empty()) showOverlay();
}

// Asks for tips on each change. The text is kept as typed for later pages, since tipsPath does the
// trimming. Blank text sends nothing and leaves the table alone.
void SearchCookStoreViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
  searchStr_ = text;
  if (!SearchKeyword::trimmed(text).empty()) keywordSearch(text, 0);
}

void SearchCookStoreViewController::searchBarSearchButtonClicked(kit::SearchBar& bar) {
  const std::string keyword = bar.text();
  if (SearchKeyword::trimmed(keyword).empty()) return;  // nothing to search for
  searchStr_ = keyword;
  keywordSearch(keyword, 0);
  // The keyword enters the history whether or not the tips request could be sent.
  if (shopRecord_) shopRecord_->addSearchRecord(keyword, DateStr::dateTimeNow("yyyy-MM-dd"));
  cancelSearchBar();
}

void SearchCookStoreViewController::searchBarCancelButtonClicked(kit::SearchBar&) { cancelSearchBar(); }

// Returns the screen to its state before editing; the Search button, the Cancel button and the
// overlay's dismissal all end here. Mode and tips are not touched, so found tips remain listed in
// the smaller table.
void SearchCookStoreViewController::cancelSearchBar() {
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(false);
  tableView_->setFrame(kTableFrame);
  searchBar_->setShowsCancelButton(false);
  searchBar_->textField().resignFirstResponder();
  removeOverlay();
}

void SearchCookStoreViewController::showOverlay() {
  // Taking away a previous overlay first keeps repeated calls from stacking several.
  removeOverlay();
  custScroll_ = std::make_shared<CustScrollView>(kOverlayFrame);
  custScroll_->setBackgroundColor(kit::Color::black());
  custScroll_->setAlpha(0.5);
  custScroll_->setDelegate(this);
  view().addSubview(custScroll_);
}

void SearchCookStoreViewController::removeOverlay() {
  if (custScroll_) custScroll_->removeFromSuperview();
  custScroll_.reset();
}

// Puts the keyboard away without ending the editing layout: the bars, the frame and the cancel
// button stay as they are.
void SearchCookStoreViewController::scrollViewWillBeginDecelerating(kit::ScrollView&) {
  searchBar_->textField().resignFirstResponder();
}

// ---- rows ---------------------------------------------------------------------------------------

bool SearchCookStoreViewController::hasMoreRow() const {
  // With 10 tips listed out of 24 there is a more row, with 24 of 24 none. An empty list has none
  // either, as the status row takes its place.
  return !searRecordArr_.empty() && searRecordTotal_ > static_cast<int>(searRecordArr_.size());
}

// The counts must agree with the row tests in cellForRow and didSelectRow. 10 of 24 tips give 11
// rows, the last asking for more; 3 history entries give 4, the last clearing them. Empty tips or
// history give one status row, while empty topics give no row.
int SearchCookStoreViewController::numberOfRows(kit::TableView&, int) {
  if (tableViewDataMode_ == kSearchMode) {
    if (searRecordArr_.empty()) return 1;  // the status row
    return static_cast<int>(searRecordArr_.size()) + (hasMoreRow() ? 1 : 0);
  }
  if (tableViewDataModeNormalMode_ == kTopicList) return static_cast<int>(infoKeywords_.size());
  return searRecordHistory_.empty() ? 1 : static_cast<int>(searRecordHistory_.size()) + 1;
}

double SearchCookStoreViewController::heightForRow(kit::TableView& table, kit::IndexPath ip) {
  if (tableViewDataMode_ == kNormalMode && tableViewDataModeNormalMode_ == kTopicList &&
      ip.row < static_cast<int>(infoKeywords_.size())) {
    return SearchCookStoreCell::rowHeight(infoKeywords_[static_cast<std::size_t>(ip.row)].detail);
  }
  // The lone status row fills the whole table, and cellForRow passes the same height for its
  // label.
  if (tableViewDataMode_ == kSearchMode && searRecordArr_.empty()) return table.frame().height();
  return 44;
}

std::shared_ptr<kit::TableViewCell> SearchCookStoreViewController::cellForRow(kit::TableView& table,
                                                                              kit::IndexPath ip) {
  const int row = ip.row;
  if (tableViewDataMode_ == kSearchMode) {
    if (searRecordArr_.empty()) {
      // Only a successful answer without tips earns the no-result cell; a failure gets its own
      // text, and while loading the row is blank under the spinner.
      if (tipsState_ == TipsState::Answered) return noResultCell(table);
      const std::string status = tipsState_ == TipsState::Failed ? kFailureText : "";
      return SearchListCells::cellForDataStatus(table, status, table.frame().height());
    }
    if (row >= static_cast<int>(searRecordArr_.size())) {
      return SearchListCells::cellForMore(table, isLoadingMore_, tipsState_ == TipsState::Failed, kShowMoreTitle);
    }
    return SearchListCells::searchModeTableViewCell(table, "CellIdentifier",
                                                    searRecordArr_[static_cast<std::size_t>(row)], "");
  }
  if (tableViewDataModeNormalMode_ == kTopicList) {
    // The identifier names the position, as in CellIdentifier_0_3, so a cell is reused only for
    // its own row. Its topic is still set each time, because the list may have been replaced.
    const std::string id = "CellIdentifier_" + std::to_string(ip.section) + "_" + std::to_string(row);
    auto cell = std::dynamic_pointer_cast<SearchCookStoreCell>(table.dequeueReusableCell(id));
    if (!cell) cell = std::make_shared<SearchCookStoreCell>(id);
    const auto& topic = infoKeywords_[static_cast<std::size_t>(row)];
    cell->setTopic(topic.keyword, topic.detail);
    return cell;
  }
  if (searRecordHistory_.empty()) return SearchListCells::cellForDataStatus(table, kNoHistoryText, 44);
  if (row >= static_cast<int>(searRecordHistory_.size())) {
    return SearchListCells::searchModeTableViewCell(table, "SearchHistoryCell", kClearHistoryText, "", true);
  }
  return SearchListCells::searchModeTableViewCell(table, "SearchHistoryCell",
                                                  searRecordHistory_[static_cast<std::size_t>(row)], "");
}

void SearchCookStoreViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
  const int row = ip.row;
  if (tableViewDataMode_ == kSearchMode) {
    // A tap on the status row of an empty list does nothing: 0 < 0 is false and hasMoreRow needs
    // at least one tip.
    if (row < static_cast<int>(searRecordArr_.size())) {
      const std::string& tip = searRecordArr_[static_cast<std::size_t>(row)];
      kit::logText(kit::LogLevel::Info, tip);
      searchBar_->setText(tip);
    } else if (hasMoreRow() && !isLoadingMore_) {
      keywordSearchMore();
    }
    return;
  }
  if (tableViewDataModeNormalMode_ == kTopicList) {
    if (row < static_cast<int>(infoKeywords_.size()))
      searchBar_->setText(infoKeywords_[static_cast<std::size_t>(row)].keyword);
    return;
  }
  if (searRecordHistory_.empty()) return;
  if (row >= static_cast<int>(searRecordHistory_.size())) {
    // Nothing is deleted yet; alertViewClickedButton does that once the question is confirmed.
    kit::AlertView::make("", kClearQuestion, this, "取消", {"确定"})->show();
    return;
  }
  searchBar_->setText(searRecordHistory_[static_cast<std::size_t>(row)]);
}

void SearchCookStoreViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  // The question's text identifies the alert, and any button but the confirming one leaves the
  // history alone.
  if (alert.message() != kClearQuestion || buttonIndex != alert.firstOtherButtonIndex()) return;
  if (shopRecord_) shopRecord_->deleteSearchRecord();
  // The list in memory is emptied along with the store, so the reload falls back to the single
  // no-history row.
  searRecordHistory_.clear();
  tableViewReload();
}
