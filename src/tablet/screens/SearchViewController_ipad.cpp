#include "tablet/screens/SearchViewController_ipad.h"

#include <algorithm>
#include <cmath>

#include "kit/Log.h"
#include "kit/Timer.h"
#include "kit/ui/Keys.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/Utf8.h"
#include "kit/ui/Window.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/RecipeRequest.h"
#include "net/SearchReplies.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchKeyword.h"
#include "screens/SearchLists.h"
#include "screens/SearchListCells.h"
#include "screens/SearchRequests.h"
#include "screens/SearchViewController.h"
#include "screens/VoiceViewController.h"
#include "store/DiskCache.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/MyBarButtonItem.h"
#include "ui/RetryView.h"

using search_requests::dropRequest;
using search_requests::isOffline;

namespace {

const kit::Color kTextGrey = kit::Color::rgb(102, 102, 102);
const kit::Color kAccent = kit::Color::rgb(220, 104, 118);
const kit::Color kDivider = kit::Color::rgb(208, 208, 208);
const kit::Color kPageGrey = kit::Color::rgb(250, 250, 250);

constexpr kit::Rect kContentFrame{195, 114, 634, 462};
constexpr kit::Rect kPagerFrame{0, 200, 634, 262};
constexpr double kLineX[2] = {78, 395};
constexpr double kMenuRowHeight = 50;

// Hot keyword buttons: 90 x 28, five to a row at x = 60 .. 460, rows 38 points apart.
constexpr double kKeywordWidth = 90, kKeywordHeight = 28, kKeywordStep = 100, kKeywordRowStep = 38;

// The keyword field: its picture, and the text inside it, in the search row.
constexpr kit::Rect kFieldBackgroundFrame{72, 0, 440, 50};
constexpr kit::Rect kFieldFrame{92, 12, 415, 26};
constexpr double kFieldFontSize = 18;
// The list's rows start their text where the field's text starts.
constexpr double kRowTextX = kFieldFrame.origin.x - kFieldBackgroundFrame.origin.x;

// The shared list rows are the phone's 320 points: stretched to the tablet's list, in its type.
void fitRowToList(kit::TableViewCell& cell, double width) {
  auto* keyword = dynamic_cast<kit::Label*>(cell.contentView().viewWithTag(SearchListCells::kKeywordLabelTag));
  if (!keyword) return;
  keyword->setFont(kit::Font::system(kFieldFontSize));
  if (keyword->textAlignment() == kit::TextAlignment::Center)
    keyword->setFrame({0, 0, width, keyword->frame().height()});
  else
    keyword->setFrame({kRowTextX, 0, width - kRowTextX - 80, keyword->frame().height()});
  if (auto* date = cell.contentView().viewWithTag(SearchListCells::kDateLabelTag))
    date->setFrame({width - 72, 0, 62, date->frame().height()});
  for (const auto& v : cell.contentView().subviews())
    if (auto* line = dynamic_cast<kit::ImageView*>(v.get()); line && kit::imageName(line->image()) == "list_bottom.png")
      line->setFrame({11, line->frame().y(), width - 22, line->frame().height()});
}

}  // namespace

SearchViewController_ipad::SearchViewController_ipad() {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("搜索")));
  auto empty = std::make_shared<kit::BarButtonItem>();
  empty->setCustomView(std::make_shared<kit::View>());
  navigationItem().setLeftBarButtonItem(empty);  // no back button
}

SearchViewController_ipad::~SearchViewController_ipad() {
  tapCover();
  dropRequest(kwRequest_);
  dropRequest(searchRequest_);
  if (keywordTipsTableView_) {
    keywordTipsTableView_->setDataSource(nullptr);
    keywordTipsTableView_->setDelegate(nullptr);
  }
}

// ---- views ------------------------------------------------------------------------------------------

void SearchViewController_ipad::loadView() {
  const kit::Size size = kit::Application::currentFrame().size;
  auto root = std::make_shared<kit::View>(kit::Rect{{0, 0}, size});
  root->setBackgroundColor(kPageGrey);
  setView(root);
  auto tapLayer = std::make_shared<kit::View>(kit::Rect{{0, 0}, size});
  tap_ = std::make_shared<kit::TapGestureRecognizer>(
      lifeGuard(), [this](kit::GestureRecognizer&) { searchBarCancelButtonClicked(); });
  tap_->setEnabled(false);
  tapLayer->addGestureRecognizer(tap_);
  root->addSubview(tapLayer);
  containView_ = std::make_shared<kit::View>(kContentFrame);
  root->addSubview(containView_);

  auto searchRow = std::make_shared<kit::View>(kit::Rect{0, 0, 634, kMenuRowHeight});
  containView_->addSubview(searchRow);
  voiceBtn_ = std::make_shared<kit::Button>(kit::Rect{0, -1, 52, 52});
  voiceBtn_->setImage(kit::imageNamed("search_voice.png"));
  voiceBtn_->setImage(kit::imageNamed("search_voice_over.png"), kit::ControlState::Highlighted);
  voiceBtn_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { voice(); });
  searchRow->addSubview(voiceBtn_);
  auto fieldBackground = std::make_shared<kit::ImageView>(kFieldBackgroundFrame);
  fieldBackground->setImage(kit::imageNamed("search-bg_ipad.png"));
  searchRow->addSubview(fieldBackground);
  searchBar_ = std::make_shared<kit::TextField>(kFieldFrame);
  searchBar_->setFont(kit::Font::system(kFieldFontSize));
  searchBar_->setPlaceholder("输入菜名、食材找菜谱");
  searchBar_->setTextColor(kTextGrey);
  searchBar_->setDelegate(this);
  searchRow->addSubview(searchBar_);
  searchBtn_ = std::make_shared<kit::Button>(kit::Rect{512, 0, 100, 50});
  searchBtn_->setImage(kit::imageNamed("search_btn.png"));
  searchBtn_->setImage(kit::imageNamed("search_btn_over.png"), kit::ControlState::Highlighted);
  searchBtn_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { searchBtn(); });
  searchRow->addSubview(searchBtn_);

  setupMenuView();
  oldscrollViewFrame_ = kPagerFrame;
  scrollView_ = std::make_shared<kit::ScrollView>(kPagerFrame);
  scrollView_->setTag(kPagerTag);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setCanCancelContentTouches(false);
  scrollView_->setDelegate(this);
  scrollView_->setContentSize({kPagerFrame.width() * 2, kPagerFrame.height()});
  containView_->addSubview(scrollView_);
  hotKeywordsView_ = std::make_shared<kit::ScrollView>(kit::Rect{0, 0, 634, 262});
  hotKeywordsView_->setBackgroundColor(kPageGrey);
  hotKeywordsView_->setShowsHorizontalScrollIndicator(false);
  hotKeywordsView_->setDelegate(this);
  scrollView_->addSubview(hotKeywordsView_);
  // Both lie in the keywords' page, so the tips hide them with it.
  const kit::Size hotPage = hotKeywordsView_->bounds().size;
  hotSpinner_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  hotSpinner_->setCenter({hotPage.width / 2, hotPage.height / 2});
  hotKeywordsView_->addSubview(hotSpinner_);
  hotRetryView_ = ui::makeRetryView({{0, 0}, hotPage}, kPageGrey, SearchViewController::kHotLoadFailedText, lifeGuard(),
                                    [this] { loadhotKeywords(); });
  hotKeywordsView_->addSubview(hotRetryView_);
  oldKeywordTipsTableViewFrame_ = {634, 0, 634, 262};
  keywordTipsTableView_ = std::make_shared<kit::TableView>(oldKeywordTipsTableViewFrame_);
  keywordTipsTableView_->setBackgroundColor(kPageGrey);
  keywordTipsTableView_->setSeparatorStyleNone(true);
  keywordTipsTableView_->setShowsVerticalScrollIndicator(false);
  scrollView_->addSubview(keywordTipsTableView_);
  containView_->bringSubviewToFront(scrollView_.get());
  spinner_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  spinner_->setCenter({kContentFrame.width() / 2, kContentFrame.height() / 2 - 5});
  containView_->addSubview(spinner_);

  shopRecord_ = std::make_unique<ShopRecordDao>();
  shopRecord_->createDatabase();  // a store that does not open leaves the history empty
  keywordTipsTableView_->setDelegate(this);
  keywordTipsTableView_->setDataSource(this);
  moveToViewAtIndex(currentPageIndex_, false);
  loadHistoryKeywords();
}

void SearchViewController_ipad::setupMenuView() {
  tagView_ = std::make_shared<kit::View>(kit::Rect{0, 156, 634, 44});
  containView_->addSubview(tagView_);
  const char* titles[2] = {"最爱搜索", "历史搜索"};
  for (int i = 0; i < 2; ++i) {
    auto button = std::make_shared<kit::Button>(kit::Rect{317.0 * i, 0, 317, 44});
    button->setTag(i + 1);
    button->setTitle(titles[i]);
    button->titleLabel().setFont(kit::Font::system(20));
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& b) { loadViewData(b); });
    tagView_->addSubview(button);
    menuButtons_[i] = button;
  }
  auto divider = std::make_shared<kit::View>(kit::Rect{0, 43, 634, 1});
  divider->setBackgroundColor(kDivider);
  tagView_->addSubview(divider);
  auto accent = std::make_shared<kit::View>(kit::Rect{70, 42, 160, 2});
  accent->setTag(kAccentLineTag);
  accent->setBackgroundColor(kAccent);
  tagView_->addSubview(accent);
}

void SearchViewController_ipad::viewWillAppear(bool) {
  tabletShellHidesTabBar(false, true);
  // Keywords that could not be had are asked for again at each visit.
  if (isViewLoaded() && hotKeywords_.empty() && !hotKeywordsPending() && !hotRetryView_->isHidden()) loadhotKeywords();
}

// ---- pages and menu ---------------------------------------------------------------------------------

void SearchViewController_ipad::setButtonTitleColor(int index) {
  menuButtons_[0]->setTitleColor(index == 0 ? kAccent : kTextGrey);
  menuButtons_[1]->setTitleColor(index == 0 ? kTextGrey : kAccent);
}

void SearchViewController_ipad::slideLineViewToIndex(int index) {
  if (kit::View* line = tagView_->viewWithTag(kAccentLineTag)) {
    kit::View::animate(0.3, 0, kit::AnimationCurve::EaseOut, [line, index] {
      kit::Rect f = line->frame();
      f.origin.x = kLineX[index == 0 ? 0 : 1];
      line->setFrame(f);
    });
  }
  setButtonTitleColor(index);
  if (index != 0)
    loadHistoryKeywords();
  else
    loadhotKeywords();
}

void SearchViewController_ipad::loadViewData(kit::Control& button) {
  const int index = button.tag() - 1;
  if (index == currentPageIndex_) return;
  moveToViewAtIndex(index, true);
  oldPageIndex_ = index;
}

void SearchViewController_ipad::moveToViewAtIndex(int index, bool animated) {
  currentPageIndex_ = index;
  slideLineViewToIndex(index);
  if (index == 0)
    scrollView_->scrollRectToVisible(hotKeywordsView_->frame(), animated);
  else if (index == 1)
    scrollView_->scrollRectToVisible(keywordTipsTableView_->frame(), animated);
}

int SearchViewController_ipad::centerViewIndex() const {
  const double w = scrollView_->frame().width() - 20;
  return static_cast<int>(std::floor((scrollView_->contentOffset().x - w * 0.5) / w)) + 1;
}

void SearchViewController_ipad::scrollViewDidScroll(kit::ScrollView& scrollView) {
  if (scrollView.tag() != kPagerTag) return;
  const int index = centerViewIndex();
  if (index != currentPageIndex_ && (index == 0 || index == 1)) currentPageIndex_ = index;
}

void SearchViewController_ipad::scrollViewDidEndDecelerating(kit::ScrollView& scrollView) {
  if (scrollView.tag() != kPagerTag) return;
  oldPageIndex_ = centerViewIndex();
  if (oldPageIndex_ == 0 || oldPageIndex_ == 1) moveToViewAtIndex(oldPageIndex_, true);
}

void SearchViewController_ipad::scrollViewWillBeginDecelerating(kit::ScrollView&) {
  searchBar_->resignFirstResponder();
}

// ---- hot keywords -----------------------------------------------------------------------------------

std::shared_ptr<kit::View> SearchViewController_ipad::keywordContainer() const {
  for (const auto& child : hotKeywordsView_->subviews())
    if (child->tag() == kKeywordContainerTag) return child;
  return nullptr;
}

void SearchViewController_ipad::loadhotKeywords() {
  dropRequest(kwRequest_);
  hotRetryView_->setHidden(true);
  hotSpinner_->stopAnimating();
  hotKeywords_.clear();
  while (auto container = keywordContainer()) container->removeFromSuperview();
  std::vector<std::string> keywords;
  switch (search_lists::readCachedHotKeywords(kHotKeywordsPath, keywords)) {
    case search_lists::CachedHotKeywords::kFound:
      hotKeywords_ = std::move(keywords);
      addHotkeywordsToView();
      return;
    case search_lists::CachedHotKeywords::kDropped:  // a copy that does not parse is no copy
      kit::logText(kit::LogLevel::Warning, "parse err");
      [[fallthrough]];
    case search_lists::CachedHotKeywords::kNone:
      break;
  }
  const auto url = NetworkUtils::creatRequestUrl(kHotKeywordsPath);
  if (!url || isOffline()) {
    showAlertWithNoNetwork();
    return hotKeywordsFailed();
  }
  kwRequest_ = net::makeRecipeRequest(*url);
  kwRequest_->setTimeoutSeconds(SearchViewController::kHotRequestTimeoutSeconds);
  kwRequest_->onFinished = [this](kit::HttpRequest& r) { requestFinished(r); };
  kwRequest_->onFailed = [this](kit::HttpRequest&) { hotKeywordsFailed(); };
  kwRequest_->start(lifeGuard());
  hotSpinner_->startAnimating();
}

void SearchViewController_ipad::hotKeywordsFailed() {
  hotSpinner_->stopAnimating();
  hotRetryView_->setHidden(false);
}

void SearchViewController_ipad::requestFinished(kit::HttpRequest& request) {
  hotSpinner_->stopAnimating();
  if (request.responseStatusCode() != 200 || request.error()) return hotKeywordsFailed();
  std::vector<std::string> keywords;
  // A page that is no reply of the service's is a failure, never "no keywords".
  if (SearchReplies::parseHotKeywords(request.responseString(), keywords) != SearchReplies::kSuccess) {
    kit::logText(kit::LogLevel::Warning, "parse err");
    return hotKeywordsFailed();
  }
  hotKeywords_ = std::move(keywords);
  addHotkeywordsToView();
  DiskCache::sharedCache().setString(md5(request.url()), request.responseString(), DiskCache::kDefaultLifetime);
}

void SearchViewController_ipad::addHotkeywordsToView() {
  kit::logText(kit::LogLevel::Debug, "addHotkeywordsToView");
  if (hotKeywords_.empty()) return;
  while (auto old = keywordContainer()) old->removeFromSuperview();  // one set only, ever
  const double width = scrollView_->frame().width();
  auto container = std::make_shared<kit::View>();
  container->setTag(kKeywordContainerTag);
  double x = 20, y = 10;
  for (std::size_t i = 0; i < hotKeywords_.size(); ++i) {
    if (x + 80 > width) {
      y += kKeywordRowStep;
      x = 60;
    }
    if (i == 0) x += 40;
    auto button = std::make_shared<kit::Button>(kit::Rect{x, y, kKeywordWidth, kKeywordHeight});
    button->setTag(static_cast<int>(i));
    button->setTitle(hotKeywords_[i]);
    button->setTitleColor(kTextGrey);
    button->titleLabel().setFont(kit::Font::system(16));
    button->titleLabel().setLineBreakMode(kit::LineBreakMode::TailTruncation);
    button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, 5, 0, 5});
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& b) { hotKeywordAction(b); });
    container->addSubview(button);
    x += kKeywordStep;
  }
  const double height = std::max(y + kKeywordRowStep, scrollView_->frame().height());
  container->setFrame({0, 15, width, height});
  hotKeywordsView_->addSubview(container);
  hotKeywordsView_->setContentSize({width, height});
}

void SearchViewController_ipad::hotKeywordAction(kit::Control& button) {
  const int index = button.tag();
  if (index < 0 || index >= static_cast<int>(hotKeywords_.size())) return;
  cookSearchByKeyword(hotKeywords_[static_cast<std::size_t>(index)]);
}

void SearchViewController_ipad::showAlertWithNoNetwork() {
  if (showDone_) return;
  showDone_ = true;
  kit::AlertView::make(kNoNetworkTitle, "", nullptr, "确定")->show();
}

// ---- history ----------------------------------------------------------------------------------------

void SearchViewController_ipad::loadHistoryKeywords() {
  search_lists::readHistory(shopRecord_.get(), historyKeywords_, historyDate_);
  resetHistoryKeywordsView();
}

void SearchViewController_ipad::addHistoryKeyword(const std::string& keyword) {
  // The store binds the keyword as a value: a quote stays a quote. One already listed keeps its
  // place and date.
  if (!search_lists::addToHistory(shopRecord_.get(), keyword, historyKeywords_, historyDate_)) return;
  if (searchMode_ == kModeHistory) keywordTipsTableView_->reloadData();
}

void SearchViewController_ipad::resetHistoryKeywordsView() {
  searchMode_ = kModeHistory;
  hotKeywordsView_->setHidden(false);
  scrollView_->setFrame(oldscrollViewFrame_);
  scrollView_->setBackgroundColor(kit::Color::clear());
  keywordTipsTableView_->setFrame(oldKeywordTipsTableViewFrame_);
  keywordTipsTableView_->setContentOffset({0, 0}, false);
  keywordTipsTableView_->reloadData();
}

// ---- tips -------------------------------------------------------------------------------------------

void SearchViewController_ipad::resetKeywordTipsView() {
  searchMode_ = kModeTips;
  // The tips hang under the field, as wide as it; the hot keywords are put away meanwhile.
  hotKeywordsView_->setHidden(true);
  keywordTipsTableView_->setFrame(
      {kFieldBackgroundFrame.x(), 0, kFieldBackgroundFrame.width(), oldKeywordTipsTableViewFrame_.height() + 50});
  keywordTipsTableView_->reloadData();
  keywordTipsTableView_->setContentOffset({0, 0}, false);
  const kit::Rect pager = scrollView_->frame();
  scrollView_->setFrame({pager.x(), 50, pager.width(), oldscrollViewFrame_.height() + 50});
  scrollView_->setBackgroundColor(kPageGrey);
  scrollView_->setContentOffset({0, 0}, false);
  scrollView_->setScrollEnabled(false);
}

void SearchViewController_ipad::keywordSearch(const std::string& text) {
  tips_.startOver();
  spinner_->startAnimating();
  containView_->bringSubviewToFront(spinner_.get());
  keywordSearch(SearchKeyword::trimmed(text), 0);
  resetKeywordTipsView();
  searchBtn_->setEnabled(true);
}

void SearchViewController_ipad::keywordSearch(const std::string& text, int start) {
  const auto url = NetworkUtils::creatRequestUrl(SearchKeyword::tipsPath(text, start));
  if (!url || isOffline()) {
    cancelTipsRequest();
    tipsFailedToCome();
    // Once while the user types, not at every keystroke: the list says it at each.
    if (typingAlertShown_) return;
    typingAlertShown_ = true;
    kit::AlertView::make(kNoNetworkTitle, "", nullptr, "确定")->show();
    return;
  }
  cancelTipsRequest();
  searchRequest_ = net::makeRecipeRequest(*url);
  searchRequest_->onFinished = [this](kit::HttpRequest& r) { requestKeywordDone(r); };
  searchRequest_->onFailed = [this](kit::HttpRequest& r) { requestKeywordError(r); };
  searchRequest_->start(lifeGuard());
}

void SearchViewController_ipad::requestKeywordDone(kit::HttpRequest& request) {
  if (!tips_.takeReply(request.responseString())) {
    // A reply that does not read is a failure, not "no tips".
    kit::log(kit::LogLevel::Warning, "keyword tips unreadable: status %d, %zu bytes", request.responseStatusCode(),
             request.responseString().size());
  }
  spinner_->stopAnimating();
  keywordTipsTableView_->reloadData();
}

void SearchViewController_ipad::requestKeywordError(kit::HttpRequest&) { tipsFailedToCome(); }

void SearchViewController_ipad::tipsFailedToCome() {
  spinner_->stopAnimating();
  tips_.fail();
  keywordTipsTableView_->reloadData();
}

void SearchViewController_ipad::cancelTipsRequest() { dropRequest(searchRequest_); }

// ---- searching and editing ----------------------------------------------------------------------------

void SearchViewController_ipad::cookSearchByKeyword(const std::string& keyword) {
  auto results = std::make_shared<SearchCookListViewController>("CookbookListViewController_ipad");
  results->setupWithKeyword(keyword);
  if (auto* nav = navigationController()) nav->pushViewController(results, true);
  addHistoryKeyword(keyword);
}

void SearchViewController_ipad::searchBtn() {
  if (SearchKeyword::trimmed(searchBar_->text()).empty()) {
    kit::AlertView::make("搜索关键字不能为空", "", nullptr, "确定")->show();
    return;
  }
  textFieldShouldReturn(*searchBar_);
}

bool SearchViewController_ipad::textFieldShouldReturn(kit::TextField&) {
  // The return key checks and trims as the search button does.
  const std::string keyword = SearchKeyword::trimmed(searchBar_->text());
  if (keyword.empty()) {
    kit::AlertView::make("搜索关键字不能为空", "", nullptr, "确定")->show();
    return false;
  }
  searchBar_->resignFirstResponder();
  cookSearchByKeyword(keyword);
  searchBarCancelButtonClicked();
  return true;
}

void SearchViewController_ipad::textFieldDidBeginEditing(kit::TextField&) {
  spinner_->stopAnimating();
  tap_->setEnabled(true);
  typingAlertShown_ = false;
  cancelTipsRequest();
}

bool SearchViewController_ipad::shouldChangeCharacters(kit::TextField& field, kit::TextRange range,
                                                       const std::string& replacement) {
  std::string text = field.text();
  const std::size_t from = kit::utf8Offset(text, range.location);
  const std::size_t to = kit::utf8Offset(text, range.location + range.length);
  text.replace(from, to - from, replacement);
  if (!text.empty()) keywordSearch(text);
  return true;
}

void SearchViewController_ipad::searchBarCancelButtonClicked() {
  cancelTipsRequest();
  spinner_->stopAnimating();
  tap_->setEnabled(false);
  searchBar_->resignFirstResponder();
  scrollView_->setScrollEnabled(true);
  if (oldPageIndex_ != 0) scrollView_->setContentOffset({scrollView_->frame().width(), 0}, false);
  resetHistoryKeywordsView();
}

// ---- the voice panel --------------------------------------------------------------------------------

void SearchViewController_ipad::voice() {
  kit::logText(kit::LogLevel::Debug, "语音识别");
  kit::Window* window = kit::Window::keyWindow();
  if (voiceScreen_ || !window) return searchBarCancelButtonClicked();
  voiceScreen_ =
      kit::ScreenFactory::has("VoiceViewController") ? kit::ScreenFactory::make("VoiceViewController") : nullptr;
  if (!voiceScreen_) {
    kit::logText(kit::LogLevel::Warning, "no voice search screen");
    return searchBarCancelButtonClicked();
  }
  // The back key closes the listening dialog, else the panel as its close button and a tap beside it do.
  kit::keys::onBackKey(*voiceScreen_, [this] { backFromVoicePanel(); });
  auto& centre = kit::NotificationCenter::defaultCenter();
  voiceResultObserver_ = centre.addObserver(lifeGuard(), kVoiceResultNotification,
                                            [this](const kit::Notification& n) { getKeywordsFromVoice(n); });
  rotateObserver_ =
      centre.addObserver(lifeGuard(), kRotateNotification, [this](const kit::Notification& n) { willRotate(n); });
  const kit::Rect screen = kit::Screen::bounds();
  cover_ = std::make_shared<kit::View>(screen);
  cover_->setBackgroundColor(kit::Color::black());
  cover_->setAlpha(0);
  cover_->addGestureRecognizer(
      std::make_shared<kit::TapGestureRecognizer>(lifeGuard(), [this](kit::GestureRecognizer&) { tapCover(); }));
  window->addSubview(cover_);
  kit::View& panel = voiceScreen_->view();
  panel.setFrame({0, 0, kVoicePanelSide, kVoicePanelSide});
  panel.setCenter(cover_->center());
  panel.setBackgroundColor(kPageGrey);
  panel.setAlpha(0);
  // The kit lays windows out in the interface's own landscape coordinates, so the panel stands
  // upright as it is: it needs no quarter turn of its own, now or when the interface turns.
  if (auto* app = kit::Application::shared()) panelOrientation_ = static_cast<int>(app->statusBarOrientation());
  voiceScreen_->beginAppearanceTransition(true, false);
  window->addSubview(voiceScreen_->viewPtr());
  voiceScreen_->endAppearanceTransition();
  // Over the panel's top right corner, on the window rather than in the panel: the voice screen
  // lays its phrase list over the whole panel, which would hide a button inside it.
  const kit::Rect corner = panel.frame();
  closeButton_ = std::make_shared<kit::Button>(kit::Rect{corner.maxX() - 45, corner.minY(), 44, 44});
  closeButton_->setImage(kit::imageNamed("pop_close.png"));
  closeButton_->setImage(kit::imageNamed("pop_close_over.png"), kit::ControlState::Highlighted);
  closeButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { tapCover(); });
  closeButton_->setAlpha(0);
  window->addSubview(closeButton_);
  // The button lies on top of the window, over the panel: the back key finds it first.
  kit::keys::onBackKey(*closeButton_, [this] { backFromVoicePanel(); });
  kit::callAfter(lifeGuard(), std::chrono::milliseconds(100), [this] {
    if (!voiceScreen_) return;
    kit::View::animate(0.15, 0, kit::AnimationCurve::EaseIn, [this] {
      cover_->setAlpha(0.5);
      voiceScreen_->view().setAlpha(1.0);
      closeButton_->setAlpha(1.0);
    });
  });
  searchBarCancelButtonClicked();
}

void SearchViewController_ipad::willRotate(const kit::Notification& note) {
  if (!voiceScreen_) return;
  const int* to = note.info<int>("toInterfaceOrientation");
  const double* seconds = note.info<double>("duration");
  if (!to || (*to != 3 && *to != 4)) return;
  // Turned with the interface, in the same animation: upright in the new landscape.
  panelOrientation_ = *to;
  kit::View& panel = voiceScreen_->view();
  kit::View::animate(seconds ? *seconds : 0.3, 0, kit::AnimationCurve::EaseInOut,
                     [&panel] { panel.setTransform(kit::AffineTransform()); });
}

// One back key, one step: a listening dialog in the panel goes first, as its 取消 does.
void SearchViewController_ipad::backFromVoicePanel() {
  auto* voice = dynamic_cast<VoiceViewController*>(voiceScreen_.get());
  if (voice && voice->dialogShown())
    voice->cancelDialog();
  else
    tapCover();
}

void SearchViewController_ipad::tapCover() {
  if (!voiceScreen_) return;
  auto& centre = kit::NotificationCenter::defaultCenter();
  centre.removeObserver(voiceResultObserver_);
  centre.removeObserver(rotateObserver_);
  voiceScreen_->beginAppearanceTransition(false, false);
  voiceScreen_->view().removeFromSuperview();
  voiceScreen_->endAppearanceTransition();
  if (cover_) cover_->removeFromSuperview();
  if (closeButton_) closeButton_->removeFromSuperview();
  voiceScreen_.reset();
  cover_.reset();
  closeButton_.reset();
}

void SearchViewController_ipad::getKeywordsFromVoice(const kit::Notification& note) {
  tapCover();
  const std::string* keyword = note.objectAs<std::string>();
  if (keyword && !keyword->empty()) cookSearchByKeyword(*keyword);
}

// ---- the table --------------------------------------------------------------------------------------

int SearchViewController_ipad::numberOfRows(kit::TableView&, int) {
  if (searchMode_ == kModeTips) return tips_.rowCount();
  if (searchMode_ == kModeHistory) return static_cast<int>(historyKeywords_.size()) + 1;
  return 0;
}

double SearchViewController_ipad::heightForRow(kit::TableView& table, kit::IndexPath) {
  const bool empty = searchMode_ == kModeTips ? keywordTips().empty() : historyKeywords_.empty();
  return empty ? table.frame().height() : 44;
}

std::shared_ptr<kit::TableViewCell> SearchViewController_ipad::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  const int row = ip.row;
  const std::string number = std::to_string(row);
  const bool history = searchMode_ == kModeHistory;
  if (!history) return tipsCell(table, row);
  const std::vector<std::string>& list = historyKeywords_;
  if (list.empty()) return SearchListCells::cellForDataStatus(table, "暂无历史记录", table.frame().height());
  if (row > 0 && row == static_cast<int>(list.size())) {
    auto clear =
        SearchListCells::searchModeTableViewCell(table, "SearchModeClearHistoryCell_" + number, "清空历史", "", true);
    fitRowToList(*clear, table.frame().width());
    return clear;
  }
  const std::size_t at = static_cast<std::size_t>(row);
  auto cell = SearchListCells::searchModeTableViewCell(table, "SearchModeNormalCell_" + number, list.at(at),
                                                       historyDate_.at(at));
  fitRowToList(*cell, table.frame().width());
  return cell;
}

std::shared_ptr<kit::TableViewCell> SearchViewController_ipad::tipsCell(kit::TableView& table, int row) {
  if (tips_.isMoreRow(row))
    return SearchListCells::cellForMore(table, isLoadingMore(), tipsFailed(), SearchViewController::kShowMoreTitle);
  // With no tips, one row of the list's height: empty while they load, else the failure and its retry.
  if (tips_.isStatusRow(row))
    return SearchListCells::cellForDataStatus(table, tips_.statusText(), table.frame().height());
  auto cell = SearchListCells::searchModeTableViewCell(table, "SearchModeNormalCell_" + std::to_string(row),
                                                       keywordTips().at(static_cast<std::size_t>(row)), "");
  fitRowToList(*cell, table.frame().width());
  return cell;
}

void SearchViewController_ipad::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
  const int row = ip.row;
  const bool history = searchMode_ == kModeHistory;
  if (!history && tips_.isMoreRow(row)) {
    // "显示更多": the next tips, asked once at a time, shown "正在载入" meanwhile.
    if (!tips_.beginMore()) return;
    table.reloadData();
    keywordSearch(SearchKeyword::trimmed(searchBar_->text()), static_cast<int>(keywordTips().size()));
    return;
  }
  if (!history && tips_.isStatusRow(row)) {
    // The line that says the tips failed asks for them again.
    if (tipsFailed()) keywordSearch(searchBar_->text());
    return;
  }
  const std::vector<std::string>& list = history ? historyKeywords_ : keywordTips();
  if (list.empty()) return;
  if (history && row > 0 && row == static_cast<int>(list.size())) {
    kit::logText(kit::LogLevel::Debug, "清空记录");
    kit::AlertView::make("", kClearQuestion, this, "取消", {"确定"})->show();
    return;
  }
  if (row >= static_cast<int>(list.size())) return;
  kit::logText(kit::LogLevel::Debug, history ? "historyKeywords 菜谱列表搜索页 " : "keywordTips 菜谱列表搜索页 ");
  const std::string keyword = list[static_cast<std::size_t>(row)];
  if (history) {
    cookSearchByKeyword(keyword);
    return;
  }
  // A picked tip takes the place of the text it was picked for, and is searched as the return key
  // searches the field: editing ends, so the tips of the typed text do not stay under the tip.
  searchBar_->setText(keyword);
  textFieldShouldReturn(*searchBar_);
}

void SearchViewController_ipad::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (alert.message() != kClearQuestion || buttonIndex != alert.firstOtherButtonIndex()) return;
  if (shopRecord_) shopRecord_->deleteSearchRecord();
  historyKeywords_.clear();
  historyDate_.clear();  // the dates go with their keywords
  keywordTipsTableView_->reloadData();
}
