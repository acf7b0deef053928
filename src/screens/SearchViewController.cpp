/*
 * Runs a search screen of two swipeable pages, hot keywords and history, over which tips for the
 * typed text are laid. One table serves history and tips: searchMode_ decides which list its rows
 * come from, and the frames saved in setupViews let it move between the two layouts. Typing goes
 * from searchBarTextDidChange through keywordSearch to requestKeywordDone or requestKeywordError,
 * both of which end in a table reload. A picked or entered keyword goes to cookSearchByKeyword,
 * which pushes the results and records it. custScroll_ exists for as long as editing lasts, even
 * while it is hidden.
 */
#include "screens/SearchViewController.h"

#include <algorithm>
#include <cmath>

#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"
#include "net/RecipeRequest.h"
#include "net/SearchReplies.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchKeyword.h"
#include "screens/SearchLists.h"
#include "screens/SearchListCells.h"
#include "screens/SearchRequests.h"
#include "ui/RetryView.h"
#include "store/DiskCache.h"
#include "ui/PTTabBarController.h"

using search_requests::dropRequest;
using search_requests::isOffline;

namespace {

// Height of the search bar and of the tab row alike, so the pager below them starts at 2 * 44 =
// 88.
constexpr double kBarHeight = 44;
constexpr double kVoiceRoom = 52;  // right of the field: where the voice button sits
constexpr double kEditSeconds = 0.2;
constexpr double kIndicatorSeconds = 0.3;
// Left edges of the two 100-point tab buttons; the indicator slides between the same positions, so
// the index must be 0 or 1.
constexpr double kTabButtonX[2] = {60, 160};
const kit::Color kSearchBackground = kit::Color::grey(250.0 / 255.0);
const kit::Color kLineGrey = kit::Color::grey(177.0 / 255.0);
const kit::Color kAccent = kit::Color::rgb(220, 104, 118);
const kit::Color kTabGrey = kit::Color::grey(0.4);

// Hot keyword buttons: 90 x 28, three to a row from (20, 10), rows 38 points apart.
constexpr double kKeywordLeft = 20, kKeywordTop = 10, kKeywordStep = 100, kKeywordRowStep = 38;
constexpr double kKeywordWidth = 90, kKeywordHeight = 28, kKeywordRightLimit = 300;

// The screen less the status bar.
kit::Rect applicationFrame() {
  // Without an application object the area is taken as 320 x 460; the worked figures further down
  // use that size.
  if (auto* app = kit::Application::shared()) return app->applicationFrame();
  return {0, 20, 320, 460};
}

}  // namespace

SearchViewController::SearchViewController() {
  // An empty custom view on the left: no back button when the home screen pushes this screen.
  auto empty = std::make_shared<kit::BarButtonItem>();
  empty->setCustomView(std::make_shared<kit::View>());
  navigationItem().setLeftBarButtonItem(empty);
  // Escape in the search field ends the editing as a tap on the grey overlay does.
  kit::keys::onBackKeyWhile(
      *this, [this] { return custScroll_ != nullptr; }, [this] { endEditing(); });
}

// The request callbacks capture this, so both requests are dropped before the members go. The
// table is held by a shared pointer and could outlive the screen, hence its data source and
// delegate are cleared as well.
SearchViewController::~SearchViewController() {
  dropRequest(kwRequest_);
  dropRequest(searchRequest_);
  if (keywordTipsTableView_) {
    keywordTipsTableView_->setDataSource(nullptr);
    keywordTipsTableView_->setDelegate(nullptr);
  }
}

// ---- views --------------------------------------------------------------------------------------

void SearchViewController::loadView() {
  const kit::Rect frame = applicationFrame();
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, frame.width(), frame.height()});
  root->setBackgroundColor(kSearchBackground);
  // The root is set before the setup methods run, because they read view() for their sizes and add
  // their subviews to it.
  setView(root);
  const double width = frame.width();

  topBar_ = std::make_shared<kit::View>(kit::Rect{0, 0, width, kBarHeight});
  topBar_->setBackgroundPattern(kit::imageNamed("navigationBg.png"));
  root->addSubview(topBar_);
  searchBar_ = std::make_shared<kit::SearchBar>(kit::Rect{0, 0, width - kVoiceRoom, kBarHeight});
  searchBar_->setPlaceholder(kPlaceholder);
  searchBar_->setBackgroundHidden(true);
  searchBar_->setDelegate(this);
  topBar_->addSubview(searchBar_);
  voiceBtn_ = std::make_shared<kit::Button>(kit::Rect{width - 49, 7, 40, 30});
  voiceBtn_->setImage(kit::imageNamed("voice.png"), kit::ControlState::Normal);
  voiceBtn_->setImage(kit::imageNamed("voice_over.png"), kit::ControlState::Highlighted);
  voiceBtn_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { voice(); });
  topBar_->addSubview(voiceBtn_);

  setupMenuView();
  setupViews();

  spinner_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  spinner_->setCenter({width / 2, frame.height() / 2 - 5});
  root->addSubview(spinner_);
}

// Builds the row of two tabs below the search bar. The buttons carry the tags 1 and 2, from which
// loadViewData works out the page, and are also kept in tabButtons_ so that setButtonTitleColor
// can recolour them.
void SearchViewController::setupMenuView() {
  const double width = view().bounds().width();
  tagView_ = std::make_shared<kit::View>(kit::Rect{0, kBarHeight, width, kBarHeight});
  view().addSubview(tagView_);
  const char* titles[2] = {kHotTitle, kHistoryTitle};
  for (int i = 0; i < 2; ++i) {
    auto button = std::make_shared<kit::Button>(kit::Rect{kTabButtonX[i], 6, 100, 38});
    button->setTag(i + 1);
    button->setTitle(titles[i]);
    button->titleLabel().setFont(kit::Font::system(14));
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& b) { loadViewData(b); });
    tagView_->addSubview(button);
    tabButtons_[i] = button;
  }
  auto bottomLine = std::make_shared<kit::View>(kit::Rect{0, kBarHeight - 1, width, 1});
  bottomLine->setBackgroundColor(kLineGrey);
  tagView_->addSubview(bottomLine);
  // The grey line spans both buttons, x 60 to 260; the accent indicator added after it covers the
  // half of the current tab.
  auto tabLine = std::make_shared<kit::View>(kit::Rect{60, kBarHeight - 2, 200, 2});
  tabLine->setBackgroundColor(kLineGrey);
  tagView_->addSubview(tabLine);
  auto indicator = std::make_shared<kit::View>(kit::Rect{kTabButtonX[0], kBarHeight - 2, 100, 2});
  indicator->setTag(kIndicatorTag);
  indicator->setBackgroundColor(kAccent);
  tagView_->addSubview(indicator);
  setButtonTitleColor(currentPageIndex_);
}

void SearchViewController::setButtonTitleColor(int index) {
  for (int i = 0; i < 2; ++i) tabButtons_[i]->setTitleColor(i == index ? kAccent : kTabGrey);
}

// Moves the indicator under the tab of the given page and recolours the titles. It changes neither
// currentPageIndex_ nor the scroll offset; those belong to the callers.
void SearchViewController::slideLineViewToIndex(int index) {
  kit::View* indicator = tagView_->viewWithTag(kIndicatorTag);
  if (!indicator) return;
  kit::View::animate(kIndicatorSeconds, 0, kit::AnimationCurve::EaseOut, [indicator, index] {
    kit::Rect f = indicator->frame();
    f.origin.x = kTabButtonX[index];
    indicator->setFrame(f);
  });
  setButtonTitleColor(index);
}

kit::Button& SearchViewController::tabButton(int page) {
  // tabButtons_ is filled only while the view is being built, so the view is asked for before the
  // array is read.
  view();
  return *tabButtons_[page];
}

// Builds the pager and its two pages. With a 320 x 460 area the pager is 320 x 323 at y 88, and
// its content is 640 wide. The pager must have its frame before the pages are set up, as both take
// their size from it.
void SearchViewController::setupViews() {
  const kit::Rect frame = applicationFrame();
  scrollView_ = std::make_shared<kit::ScrollView>(kit::Rect{0, 2 * kBarHeight, frame.width(), frame.height() - 137});
  scrollView_->setTag(kPagerTag);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setDelegate(this);
  view().addSubview(scrollView_);
  const kit::Size page = scrollView_->frame().size;
  scrollView_->setContentSize({page.width * 2, page.height});
  setupHotKeywordView();
  setupKeywordTipsView();
  // These two frames are the layout of the pages at rest. resetKeywordTipsView derives the tips
  // layout from them and resetHistoryKeywordsView puts them back, so neither builds on a frame
  // that was already changed.
  oldscrollViewFrame_ = scrollView_->frame();
  oldKeywordTipsTableViewFrame_ = keywordTipsTableView_->frame();
}

void SearchViewController::setupHotKeywordView() {
  const kit::Size page = scrollView_->frame().size;
  hotKeywordsView_ = std::make_shared<kit::ScrollView>(kit::Rect{0, 0, page.width, page.height});
  hotKeywordsView_->setTag(kHotKeywordsTag);
  hotKeywordsView_->setShowsHorizontalScrollIndicator(false);
  // The same delegate as the pager's; the scroll callbacks tell the two apart by tag.
  hotKeywordsView_->setDelegate(this);
  scrollView_->addSubview(hotKeywordsView_);
  hotSpinner_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  hotSpinner_->setCenter({page.width / 2, page.height / 2});
  // Both lie in the keywords' page, so the tips hide them with it.
  hotKeywordsView_->addSubview(hotSpinner_);
  hotRetryView_ = ui::makeRetryView({0, 0, page.width, page.height}, kSearchBackground, kHotLoadFailedText, lifeGuard(),
                                    [this] { loadhotKeywords(); });
  hotKeywordsView_->addSubview(hotRetryView_);
}

// Places the table on the second page, at x 320 for a 320-point pager, where it lists the history.
// For tips the same table is moved to x 0. Its delegate and data source are set later, in
// viewDidLoad, once the store exists.
void SearchViewController::setupKeywordTipsView() {
  const kit::Size page = scrollView_->frame().size;
  keywordTipsTableView_ = std::make_shared<kit::TableView>(kit::Rect{page.width, 0, page.width, page.height});
  keywordTipsTableView_->setSeparatorStyleNone(true);
  keywordTipsTableView_->setBackgroundColor(kit::Color::clear());
  scrollView_->addSubview(keywordTipsTableView_);
}

void SearchViewController::viewDidLoad() {
  shopRecord_ = std::make_unique<ShopRecordDao>();
  shopRecord_->createDatabase();  // a store that does not open leaves the history empty
  keywordTipsTableView_->setDelegate(this);
  keywordTipsTableView_->setDataSource(this);
  // Selecting the page loads its data; the other page's data is loaded here.
  moveToViewAtIndex(currentPageIndex_, false);
  // Both pages are filled at the start because a swipe shows the neighbour before the deceleration
  // callback loads anything.
  if (currentPageIndex_ == 0) {
    loadHistoryKeywords();
  } else {
    loadhotKeywords();
  }
}

void SearchViewController::viewWillAppear(bool) {
  // Undoes the true that voice and cookSearchByKeyword set before they push a screen.
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(false);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
  // The voice search records its keywords in the store behind this screen's back.
  refreshHistory();
  // Keywords that could not be had are asked for again at each visit.
  if (isViewLoaded() && hotKeywords_.empty() && !hotKeywordsPending() && !hotRetryView_->isHidden()) loadhotKeywords();
}

void SearchViewController::viewWillDisappear(bool) {
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void SearchViewController::viewDidDisappear(bool) {
  showDone_ = false;  // one no-network alert each time the screen comes into view
}

// ---- pages --------------------------------------------------------------------------------------

void SearchViewController::loadViewData(kit::Control& button) {
  // Tags 1 and 2 become pages 0 and 1. A tap on the current tab does nothing, so it does not
  // reload the page either.
  const int index = button.tag() - 1;
  if (index == currentPageIndex_ || index < 0 || index > 1) return;
  moveToViewAtIndex(index, true);
  // Kept apart from currentPageIndex_, which scrollViewDidScroll may change at any moment:
  // showPages goes by this value to find the page to return to after the tips.
  oldPageIndex_ = index;
}

// Selects a page: moves the indicator, reloads that page's data and scrolls to it. Page 0 reads
// the hot keywords anew, from the cache when it has them; page 1 reads the history from the store.
// The index must be 0 or 1.
void SearchViewController::moveToViewAtIndex(int index, bool animated) {
  currentPageIndex_ = index;
  slideLineViewToIndex(index);
  if (index == 0) {
    loadhotKeywords();
  } else {
    loadHistoryKeywords();
  }
  const kit::Size page = scrollView_->frame().size;
  scrollView_->scrollRectToVisible({page.width * index, 0, page.width, page.height}, animated);
}

// Gives the page nearest the middle of the pager, changing over a little before halfway. For a
// 320-point pager the width used is 300: offset 0 gives floor(-0.5) + 1 = 0, offset 150 gives 1
// and offset 320 still 1. Pulling past the ends can give -1 or 2, so callers check the range.
int SearchViewController::centerViewIndex() const {
  const double width = scrollView_->frame().width() - 20;
  return static_cast<int>(std::floor((scrollView_->contentOffset().x - width / 2) / width)) + 1;
}

// Keeps the tabs in step with the finger during a swipe. Only the heading changes here; the page's
// data is loaded once the swipe has come to rest, in scrollViewDidEndDecelerating.
void SearchViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
  if (scrollView.tag() != kPagerTag) return;
  const int index = centerViewIndex();
  if (index < 2 && index >= 0 && index != currentPageIndex_) {
    currentPageIndex_ = index;
    slideLineViewToIndex(index);
  }
}

void SearchViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView) {
  if (scrollView.tag() != kPagerTag) return;
  const int index = centerViewIndex();
  oldPageIndex_ = index;
  if (index < 2 && index >= 0) moveToViewAtIndex(index, true);
}

void SearchViewController::scrollViewWillBeginDecelerating(kit::ScrollView&) {
  // No tag is checked, so a fling in the hot keywords puts the keyboard away as well as one in the
  // pager. Editing itself goes on: the overlay and the tips stay until endEditing.
  searchBar_->textField().resignFirstResponder();
}

// ---- hot keywords -------------------------------------------------------------------------------

void SearchViewController::loadhotKeywords() {
  // Ends a load still under way first, so that its reply cannot add a second set of buttons to the
  // page cleared below.
  dropRequest(kwRequest_);
  hotRetryView_->setHidden(true);
  hotSpinner_->stopAnimating();
  hotKeywords_.clear();
  // Loops over a copy of the subviews, since removeFromSuperview changes the list being walked.
  // Only direct children that are buttons go, as those are what addHotkeywordsToView adds.
  for (const auto& child : std::vector<std::shared_ptr<kit::View>>(hotKeywordsView_->subviews())) {
    if (dynamic_cast<kit::Button*>(child.get())) child->removeFromSuperview();
  }
  get_topic_list();
}

// Shows the cached keywords if they can be read and otherwise asks the service. Each way out
// leaves the page with either its buttons, the retry view or a running spinner. loadhotKeywords
// calls it after clearing the page, since addHotkeywordsToView only adds buttons.
void SearchViewController::get_topic_list() {
  std::vector<std::string> keywords;
  switch (search_lists::readCachedHotKeywords(kHotKeywordsPath, keywords)) {
    case search_lists::CachedHotKeywords::kFound:
      hotKeywords_ = std::move(keywords);
      addHotkeywordsToView();
      return;
    case search_lists::CachedHotKeywords::kDropped:  // a copy that does not parse is no copy
    case search_lists::CachedHotKeywords::kNone:
      break;
  }
  auto url = NetworkUtils::creatRequestUrl(kHotKeywordsPath);
  if (!url || isOffline()) {
    showAlertWithNoNetwork();
    // The alert may be held back by showDone_, but the retry view is shown each time.
    return hotKeywordsFailed();
  }
  kwRequest_ = net::makeRecipeRequest(*url);
  kwRequest_->setTimeoutSeconds(kHotRequestTimeoutSeconds);
  // Both callbacks are in place before start, and dropRequest clears them again, so a dropped
  // request no longer reaches this screen.
  kwRequest_->onFinished = [this](kit::HttpRequest& r) { requestFinished(r); };
  kwRequest_->onFailed = [this](kit::HttpRequest&) { hotKeywordsFailed(); };
  kwRequest_->start(lifeGuard());
  hotSpinner_->startAnimating();
}

void SearchViewController::hotKeywordsFailed() {
  hotSpinner_->stopAnimating();
  hotRetryView_->setHidden(false);
}

// Takes the reply only with status 200, no error and a body that parses; anything else leads to
// the retry view. The keywords are parsed into a local list, so hotKeywords_ stays empty after a
// failure, which viewWillAppear relies on to ask again.
void SearchViewController::requestFinished(kit::HttpRequest& request) {
  hotSpinner_->stopAnimating();
  if (request.responseStatusCode() != 200 || request.error()) return hotKeywordsFailed();
  std::vector<std::string> keywords;
  // A page that is no reply of the service's (a captive portal's) is a failure, never "no keywords".
  if (SearchReplies::parseHotKeywords(request.responseString(), keywords) != SearchReplies::kSuccess)
    return hotKeywordsFailed();
  hotKeywords_ = std::move(keywords);
  addHotkeywordsToView();
  // Stored only after the parse succeeded, so an unreadable page does not enter the cache. The key
  // is the md5 of the address, the same form readCachedHotKeywords uses to remove a bad entry.
  DiskCache::sharedCache().setString(md5(request.url()), request.responseString(), DiskCache::kDefaultLifetime);
}

// Lays the buttons out row by row from the top left. With four keywords the first three stand at x
// 20, 120 and 220 with y 10, and the fourth at (20, 48).
void SearchViewController::addHotkeywordsToView() {
  double x = kKeywordLeft, y = kKeywordTop;
  for (std::size_t i = 0; i < hotKeywords_.size(); ++i) {
    if (i > 0) {
      x += kKeywordStep;
      // The test uses 80 rather than the button's width of 90: at x 220 the sum is exactly 300, so
      // the third button stays in its row, while 320 + 80 = 400 starts a new one.
      if (x + 80 > kKeywordRightLimit) {
        x = kKeywordLeft;
        y += kKeywordRowStep;
      }
    }
    auto button = std::make_shared<kit::Button>(kit::Rect{x, y, kKeywordWidth, kKeywordHeight});
    // The tag is the position in hotKeywords_, which hotKeywordAction uses to find the keyword, so
    // buttons and list have to be replaced together.
    button->setTag(static_cast<int>(i));
    button->setTitle(hotKeywords_[i]);
    button->setTitleColor(kit::Color::grey(0.6));
    button->titleLabel().setFont(kit::Font::system(14));
    button->titleLabel().setLineBreakMode(kit::LineBreakMode::TailTruncation);
    button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, 5, 0, 5});  // the title within (5, 0, 80, 28)
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& b) { hotKeywordAction(b); });
    hotKeywordsView_->addSubview(button);
  }
  const double page = scrollView_->frame().height();
  const double bottom = hotKeywords_.empty() ? 0 : y + kKeywordHeight + 10;
  // At least one page high, even with no keywords. Four keywords end at 48 + 28 + 10 = 86, so a
  // 323-point page keeps its own height.
  hotKeywordsView_->setContentSize({hotKeywordsView_->frame().width(), std::max(bottom, page)});
}

void SearchViewController::hotKeywordAction(kit::Control& button) {
  const int index = button.tag();
  if (index < 0 || index >= static_cast<int>(hotKeywords_.size())) return;
  cookSearchByKeyword(hotKeywords_[static_cast<std::size_t>(index)]);
}

void SearchViewController::showAlertWithNoNetwork() {
  // Asks for hot keywords and for tips share this flag, so whichever fails first offline uses up
  // the one alert until viewDidDisappear clears it.
  if (showDone_) return;
  kit::AlertView::make(kNoNetworkTitle, "", nullptr, "确定")->show();
  showDone_ = true;
}

// ---- history ------------------------------------------------------------------------------------

void SearchViewController::loadHistoryKeywords() {
  search_lists::readHistory(shopRecord_.get(), historyKeywords_, historyDate_);
  resetHistoryKeywordsView();
}

// Reads the history without touching the layout, unlike loadHistoryKeywords, which would throw the
// screen out of the tips. In tips mode the table is left alone, as its rows then come from tips_.
void SearchViewController::refreshHistory() {
  search_lists::readHistory(shopRecord_.get(), historyKeywords_, historyDate_);
  if (searchMode_ == kModeHistory) keywordTipsTableView_->reloadData();
}

void SearchViewController::addHistoryKeyword(const std::string& keyword) {
  if (!search_lists::addToHistory(shopRecord_.get(), keyword, historyKeywords_, historyDate_)) return;
  // In tips mode there is nothing to redraw yet; the new keyword appears when
  // resetHistoryKeywordsView reloads the table at the end of editing.
  if (searchMode_ == kModeHistory) keywordTipsTableView_->reloadData();
}

// Returns the table and pager to the layout at rest and the table to the history rows. searchMode_
// changes before the reload, because the row callbacks choose their list by it. The pager's offset
// and its scrolling are left to showPages.
void SearchViewController::resetHistoryKeywordsView() {
  searchMode_ = kModeHistory;
  scrollView_->setFrame(oldscrollViewFrame_);
  keywordTipsTableView_->setFrame(oldKeywordTipsTableViewFrame_);
  keywordTipsTableView_->setBackgroundColor(kit::Color::clear());
  hotKeywordsView_->setHidden(false);
  keywordTipsTableView_->setContentOffset({0, 0}, false);
  keywordTipsTableView_->reloadData();
  scrollView_->setBackgroundColor(kit::Color::clear());
}

// ---- tips ---------------------------------------------------------------------------------------

void SearchViewController::resetKeywordTipsView() {
  // Set before the reload below, so that the table asks for tip rows and not for history rows.
  searchMode_ = kModeTips;
  // The pager moves up by 44 points and both heights grow by 44, so the lower edge stays put: from
  // y 88 and height 323 to y 44 and height 367, ending at 411 either way.
  kit::Rect list = oldKeywordTipsTableViewFrame_;
  list.origin.x = 0;
  list.size.height += kBarHeight;
  keywordTipsTableView_->setFrame(list);
  // The tips lie over page 0: the hot keywords go out of sight, so that no text is drawn over text.
  keywordTipsTableView_->setBackgroundColor(kSearchBackground);
  hotKeywordsView_->setHidden(true);
  keywordTipsTableView_->reloadData();
  keywordTipsTableView_->setContentOffset({0, 0}, false);
  kit::Rect pager = oldscrollViewFrame_;
  pager.origin.y = kBarHeight;
  pager.size.height += kBarHeight;
  scrollView_->setFrame(pager);
  scrollView_->setBackgroundColor(kSearchBackground);
  scrollView_->setContentOffset({0, 0}, false);
  // The table now fills page 0, so a sideways swipe would uncover an empty second page. showPages
  // allows scrolling again.
  scrollView_->setScrollEnabled(false);
  // Hidden but not removed: custScroll_ still marks that editing is going on, which the back key
  // handler tests, and requestKeywordDone may show it again.
  if (custScroll_) custScroll_->setHidden(true);
}

// Starts over with the first page of tips for a new text. It serves both each change of the text
// and the retry on the status row; startOver clears an earlier failure, so the status row is blank
// while the tips load.
void SearchViewController::keywordSearch(const std::string& text) {
  tips_.startOver();
  // Started before the ask, because an offline ask fails within the call and stops the spinner
  // there; started afterwards it would keep turning.
  spinner_->startAnimating();
  view().bringSubviewToFront(spinner_.get());
  keywordSearch(SearchKeyword::trimmed(text), 0);
  resetKeywordTipsView();
}

// Asks for the tips from position start on, 0 being the first page. The caller prepares tips_
// beforehand, with startOver for a new text or beginMore for a further page; this method only
// sends the request or reports the failure.
void SearchViewController::keywordSearch(const std::string& text, int start) {
  auto url = NetworkUtils::creatRequestUrl(SearchKeyword::tipsPath(text, start));
  if (!url || isOffline()) {
    // Every keystroke asks again: one alert for the screen's appearance, and nothing left turning.
    cancelTipsRequest();
    showAlertWithNoNetwork();
    tipsFailedToCome();
    return;
  }
  // The previous request goes before the new one is made, so a late reply to an older text cannot
  // add its tips to the list of the newer one.
  cancelTipsRequest();
  searchRequest_ = net::makeRecipeRequest(*url);
  searchRequest_->onFinished = [this](kit::HttpRequest& r) { requestKeywordDone(r); };
  searchRequest_->onFailed = [this](kit::HttpRequest& r) { requestKeywordError(r); };
  searchRequest_->start(lifeGuard());
  tipsPending_ = true;
}

void SearchViewController::requestKeywordDone(kit::HttpRequest& request) {
  tipsPending_ = false;
  if (!tips_.takeReply(request.responseString())) {
    // A reply that does not read is a failure, not "no tips": say so rather than show an empty list.
    kit::log(kit::LogLevel::Warning, "keyword tips unreadable: status %d, %zu bytes", request.responseStatusCode(),
             request.responseString().size());
  }
  spinner_->stopAnimating();
  // A reply that reads but brings no tips leaves an empty list, so the dark overlay returns and a
  // tap on it ends the editing. After a failure it stays hidden, or it would lie over the row that
  // offers the retry.
  if (keywordTips().empty() && !tips_.failed() && custScroll_) custScroll_->setHidden(false);
  keywordTipsTableView_->reloadData();
}

void SearchViewController::requestKeywordError(kit::HttpRequest&) {
  tipsPending_ = false;
  tipsFailedToCome();
}

// The common end for an offline ask and for a request that failed. Tips already listed stay, since
// fail changes only the loading and failed marks.
void SearchViewController::tipsFailedToCome() {
  spinner_->stopAnimating();
  // The load-more row goes back from loading to a retry; with no tips shown, the line that says
  // they failed takes their place.
  tips_.fail();
  keywordTipsTableView_->reloadData();
}

// Drops the request without marking the tips as failed, so that a request given up on purpose
// shows no error. The spinner is left to the caller.
void SearchViewController::cancelTipsRequest() {
  dropRequest(searchRequest_);
  tipsPending_ = false;
}

// ---- results ------------------------------------------------------------------------------------

void SearchViewController::voice() {
  auto screen = kit::ScreenFactory::make("VoiceViewController");
  if (!screen) return;
  // Set before the push so that it is in force when the new screen comes in.
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(true);
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// Opens the results for a keyword and then records it in the history. The hot keywords, the
// history rows, the tips and the search key all come through here; the last two also call
// endEditing afterwards.
void SearchViewController::cookSearchByKeyword(const std::string& keyword) {
  auto results = std::make_shared<SearchCookListViewController>("CookbookListViewController");
  results->setupWithKeyword(keyword);
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(true);
  if (auto* nav = navigationController()) nav->pushViewController(results, true);
  addHistoryKeyword(keyword);
}

// ---- editing ------------------------------------------------------------------------------------

void SearchViewController::searchBarTextDidBeginEditing(kit::SearchBar&) {
  spinner_->stopAnimating();
  cancelTipsRequest();
  const double width = view().bounds().width();
  // The field takes the whole bar; the microphone leaves it, so that it never lies over the field.
  kit::View::animate(kEditSeconds, 0, kit::AnimationCurve::EaseOut, [this, width] {
    searchBar_->setFrame({0, 0, width, kBarHeight});
    kit::Rect voice = voiceBtn_->frame();
    // Puts the button just past the right edge while it fades; endEditing brings it back to width
    // - 49, the place loadView gave it.
    voice.origin.x = width;
    voiceBtn_->setFrame(voice);
    voiceBtn_->setAlpha(0);
  });
  addCustScrollView();
}

void SearchViewController::addCustScrollView() {
  // Removing the old overlay first keeps it to one at a time, however often editing begins or the
  // text is emptied. The new one is visible and on top, even if the old one had been hidden for
  // the tips.
  removeCustScrollFromSuperview();
  const kit::Rect b = view().bounds();
  // Starts below the search bar, so the field stays bright and can still be tapped.
  custScroll_ = std::make_shared<CustScrollView>(kit::Rect{0, kBarHeight, b.width(), b.height() - kBarHeight});
  custScroll_->setBackgroundColor(kit::Color::black());
  custScroll_->setAlpha(0.5);
  custScroll_->setDelegate(this);
  view().addSubview(custScroll_);
}

void SearchViewController::removeCustScrollFromSuperview() {
  if (custScroll_) custScroll_->removeFromSuperview();
  custScroll_.reset();
}

void SearchViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
  if (text.empty()) {
    // No text, no tips: the pages come back under the overlay, as when editing began.
    cancelTipsRequest();
    spinner_->stopAnimating();
    tips_.startOver();
    showPages();
    addCustScrollView();
  } else {
    keywordSearch(text);
  }
}

void SearchViewController::searchBarSearchButtonClicked(kit::SearchBar& bar) {
  // Trimming only serves the test for an empty text; the search and the history get the text as it
  // was typed.
  const std::string keyword = bar.text();
  // Nothing to search for: the field keeps the keyboard.
  if (SearchKeyword::trimmed(keyword).empty()) return;
  searchBar_->textField().resignFirstResponder();
  cookSearchByKeyword(keyword);
  endEditing();
}

void SearchViewController::custScrollViewDismissSearchBar() { endEditing(); }

// Leaves editing from any state: the search key, a picked tip, a tap on the overlay or the back
// key. The tips request goes first, so that no reply arrives for a list that has gone back to
// history. Removing the overlay also switches off the back key handler.
void SearchViewController::endEditing() {
  cancelTipsRequest();
  spinner_->stopAnimating();
  const double width = view().bounds().width();
  kit::View::animate(kEditSeconds, 0, kit::AnimationCurve::EaseOut, [this, width] {
    searchBar_->setFrame({0, 0, width - kVoiceRoom, kBarHeight});
    kit::Rect voice = voiceBtn_->frame();
    voice.origin.x = width - 49;
    voiceBtn_->setFrame(voice);
    voiceBtn_->setAlpha(1);
  });
  searchBar_->textField().resignFirstResponder();
  showPages();
  removeCustScrollFromSuperview();
}

// Leaves the tips layout. The pager was set to offset 0 for the tips, so only a return to the
// second page needs a new offset. The frame's width can be read before the layout is reset, as the
// tips change only the pager's y and height.
void SearchViewController::showPages() {
  scrollView_->setScrollEnabled(true);
  if (oldPageIndex_ != 0) scrollView_->setContentOffset({scrollView_->frame().width(), 0}, false);
  resetHistoryKeywordsView();
}

// ---- list ---------------------------------------------------------------------------------------

int SearchViewController::numberOfRows(kit::TableView&, int) {
  // The extra row is the clear-all row, or the status row when there is no history: three keywords
  // give 4 rows with the clear-all row at 3, and none gives 1.
  if (searchMode_ == kModeHistory) return static_cast<int>(historyKeywords_.size()) + 1;
  if (searchMode_ == kModeTips) return tips_.rowCount();
  return 0;
}

double SearchViewController::heightForRow(kit::TableView& table, kit::IndexPath) {
  // The lone status row takes the whole height of the table, so its text stands in the middle of
  // the page.
  if (searchMode_ == kModeHistory && historyKeywords_.empty()) return table.frame().height();
  return 44;
}

// Builds the cell for a row of the current mode. The row number is part of the identifier of
// keyword cells, so a cell is reused only for the same row and kind. The special rows are dealt
// with first, since the lookups after them need a row that lies within the list.
std::shared_ptr<kit::TableViewCell> SearchViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  const int row = ip.row;
  const std::string number = std::to_string(row);
  if (searchMode_ == kModeHistory) {
    if (historyKeywords_.empty())
      return SearchListCells::cellForDataStatus(table, kNoHistoryText, table.frame().height());
    if (row >= static_cast<int>(historyKeywords_.size())) {
      return SearchListCells::searchModeTableViewCell(table, "SearchModeClearHistoryCell_" + number, kClearHistoryText,
                                                      "", true);
    }
    return SearchListCells::searchModeTableViewCell(table, "SearchModeHistoryCell_" + number,
                                                    historyKeywords_[static_cast<std::size_t>(row)],
                                                    historyDate_[static_cast<std::size_t>(row)]);
  }
  if (tips_.isMoreRow(row)) return SearchListCells::cellForMore(table, isLoadingMore(), tipsFailed(), kShowMoreTitle);
  if (tips_.isStatusRow(row)) return SearchListCells::cellForDataStatus(table, tips_.statusText(), 44);
  return SearchListCells::searchModeTableViewCell(table, "SearchModeNormalCell_" + number,
                                                  keywordTips().at(static_cast<std::size_t>(row)), "");
}

// Acts on a tapped row, testing the kinds in the same order as cellForRow so that a tap means what
// the row shows. A history row searches at once, the clear-all row asks first, and the
// empty-history row does nothing.
void SearchViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
  const int row = ip.row;
  if (searchMode_ == kModeHistory) {
    if (historyKeywords_.empty()) return;
    if (row >= static_cast<int>(historyKeywords_.size())) {
      kit::AlertView::make("", kClearQuestion, this, "取消", {"确定"})->show();
      return;
    }
    cookSearchByKeyword(historyKeywords_[static_cast<std::size_t>(row)]);
    return;
  }
  if (searchMode_ != kModeTips) return;
  if (tips_.isMoreRow(row)) {
    if (!tips_.beginMore()) return;  // the next tips are on their way
    // Reloaded before the ask, so the row shows its spinner; an offline ask fails within the next
    // call and reloads the table again with the retry.
    table.reloadData();
    // The count of tips held is the start of the next page: with 10 listed, the ask starts at 10.
    keywordSearch(searchBar_->text(), static_cast<int>(keywordTips().size()));
    return;
  }
  if (tips_.isStatusRow(row)) {
    // The status row is also there while the tips load and when there are none; only after a
    // failure does a tap ask again, from the first page.
    if (tipsFailed()) keywordSearch(searchBar_->text());
    return;
  }
  if (row >= static_cast<int>(keywordTips().size())) return;
  // As with the search key: editing ends, so that the screen shows its pages again on the way back.
  // The field shows what was searched, the picked tip rather than the text it was picked for.
  const std::string tip = keywordTips()[static_cast<std::size_t>(row)];
  searchBar_->setText(tip);
  cookSearchByKeyword(tip);
  endEditing();
}

// Clears the history once the question is confirmed. The alert is recognised by its message, and
// the cancel button falls out through the index test. The store and both lists are emptied
// together, so the reload shows the status row instead of stale keywords.
void SearchViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (alert.message() != kClearQuestion || buttonIndex != alert.firstOtherButtonIndex()) return;
  if (shopRecord_) shopRecord_->deleteSearchRecord();
  historyKeywords_.clear();
  historyDate_.clear();
  keywordTipsTableView_->reloadData();
}
