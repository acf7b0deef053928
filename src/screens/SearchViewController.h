#pragma once
// The phone's search tab: a search field in a top bar, two pages under a two-button tab row (the
// service's hot keywords, and the user's search history), and, while the user types, keyword tips
// from the service in place of the history. Picking a hot keyword, a history row or a tip, or the
// search key, opens the keyword results and records the keyword in the history.
//
// Hot keywords are cached for a day (no request while the cache holds a good reply). While they load,
// their page shows a spinner only; a load that failed (no reply, a failure status, a reply that does
// not read) shows "加载失败，点击重试" there, which a tap, or the page or the tab shown again, loads
// anew. Each keystroke cancels the tips request before it. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "screens/CustScrollView.h"
#include "screens/SearchLists.h"
#include "store/ShopRecordDao.h"

class SearchViewController : public kit::ViewController,
                             public kit::TableViewDataSource,
                             public kit::TableViewDelegate,
                             public kit::SearchBarDelegate,
                             public kit::AlertViewDelegate,
                             public CustScrollViewDelegate {
 public:
  static constexpr const char* kHotKeywordsPath = "API/vanu_cookbook/get_cookbook_hotkey.php?s=1&l=10";
  static constexpr const char* kPlaceholder = "输入菜名、食材找菜谱";
  static constexpr const char* kHotTitle = "最爱搜索";
  static constexpr const char* kHistoryTitle = "历史搜索";
  static constexpr const char* kNoHistoryText = "暂无记录";
  static constexpr const char* kClearHistoryText = "清空所有";
  static constexpr const char* kClearQuestion = "清除所有记录?";
  static constexpr const char* kShowMoreTitle = "显示更多";
  static constexpr const char* kNoNetworkTitle = "您的网络好像出问题了!请检查网络!";
  static constexpr const char* kHotLoadFailedText = "加载失败，点击重试";
  // In place of the tips when they could not be had (a tap asks again).
  static constexpr const char* kTipsFailedText = "搜索提示加载失败，点击重试";
  static constexpr int kPagerTag = 1001;
  static constexpr int kHotKeywordsTag = 301;
  static constexpr int kIndicatorTag = 101;
  static constexpr double kHotRequestTimeoutSeconds = 90;

  enum SearchMode : int { kModeNone = 0, kModeHistory = 1, kModeTips = 2 };

  SearchViewController();
  ~SearchViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  // Shows the tab shell's bar, hides the navigation bar and reads the history again.
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- pages ----
  // A tab button: its tag less one is the page.
  void loadViewData(kit::Control& button);
  void moveToViewAtIndex(int index, bool animated);
  int centerViewIndex() const;

  // ---- hot keywords ----
  void loadhotKeywords();
  void get_topic_list();
  void requestFinished(kit::HttpRequest& request);
  void addHotkeywordsToView();
  void hotKeywordAction(kit::Control& button);

  // ---- history ----
  void loadHistoryKeywords();
  void addHistoryKeyword(const std::string& keyword);
  void resetHistoryKeywordsView();

  // ---- tips ----
  void resetKeywordTipsView();
  void keywordSearch(const std::string& text);
  void keywordSearch(const std::string& text, int start);
  void requestKeywordDone(kit::HttpRequest& request);
  void requestKeywordError(kit::HttpRequest& request);

  // Opens the results for a keyword and records it in the history.
  void cookSearchByKeyword(const std::string& keyword);

  // ---- editing ----
  bool searchBarShouldBeginEditing(kit::SearchBar&) override { return true; }
  void searchBarTextDidBeginEditing(kit::SearchBar& bar) override;
  void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(kit::SearchBar& bar) override;
  void addCustScrollView();
  void custScrollViewDismissSearchBar() override;
  void removeCustScrollFromSuperview();

  // ---- list ----
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView& table, kit::IndexPath ip) override;
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;
  void scrollViewWillBeginDecelerating(kit::ScrollView& scrollView) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  // "您的网络好像出问题了!请检查网络!" at most once each time the screen comes into view (the hot
  // keywords and the tips share it).
  void showAlertWithNoNetwork();

  // ---- state, for the shell and tests ----
  int searchMode() const { return searchMode_; }
  int currentPageIndex() const { return currentPageIndex_; }
  int oldPageIndex() const { return oldPageIndex_; }
  const std::vector<std::string>& hotKeywords() const { return hotKeywords_; }
  const std::vector<std::string>& historyKeywords() const { return historyKeywords_; }
  const std::vector<std::string>& historyDate() const { return historyDate_; }
  const std::vector<std::string>& keywordTips() const { return tips_.tips(); }
  int keywordTipsTotal() const { return tips_.total(); }
  bool isLoadingMore() const { return tips_.loadingMore(); }
  // A tips request was sent and has not ended (nor been cancelled).
  bool searchRequestPending() const { return tipsPending_; }
  bool tipsFailed() const { return tips_.failed(); }
  // A hot keyword request was sent and its answer (or failure) has not been handled yet.
  bool hotKeywordsPending() const { return kwRequest_ && !kwRequest_->isFinished(); }
  kit::SearchBar& searchBar() { return *searchBar_; }
  kit::Button& voiceButton() { return *voiceBtn_; }
  // The microphone: the voice search screen, over a hidden tab bar.
  void voice();
  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::ScrollView& hotKeywordsView() { return *hotKeywordsView_; }
  // Page 0's retry view (shown when the hot keywords could not be loaded) and its spinner.
  kit::View& hotRetryView() { return *hotRetryView_; }
  kit::ActivityIndicator& hotSpinner() { return *hotSpinner_; }
  kit::TableView& keywordTipsTableView() { return *keywordTipsTableView_; }
  kit::ActivityIndicator& spinner() { return *spinner_; }
  CustScrollView* custScroll() const { return custScroll_.get(); }
  kit::Button& tabButton(int page);

 private:
  // The store's history in place of the one listed, the list and its place in it left as they are.
  void refreshHistory();
  void setupMenuView();
  void setButtonTitleColor(int index);
  void slideLineViewToIndex(int index);
  void setupViews();
  void setupHotKeywordView();
  void setupKeywordTipsView();
  // The hot keywords' load ended without keywords: the retry view in their place.
  void hotKeywordsFailed();
  void endEditing();
  // The history and hot-keyword pages in their own places, with no tips over them.
  void showPages();
  void cancelTipsRequest();
  // A tips request that cannot be sent or failed: nothing keeps loading, and the list says so.
  void tipsFailedToCome();

  int searchMode_ = kModeNone;
  int currentPageIndex_ = 0;
  int oldPageIndex_ = 0;
  std::vector<std::string> hotKeywords_;
  std::vector<std::string> historyKeywords_;
  std::vector<std::string> historyDate_;
  search_lists::TypedTips tips_;
  bool tipsPending_ = false;
  bool showDone_ = false;
  std::shared_ptr<kit::HttpRequest> kwRequest_;
  std::shared_ptr<kit::HttpRequest> searchRequest_;
  std::unique_ptr<ShopRecordDao> shopRecord_;

  std::shared_ptr<kit::ActivityIndicator> spinner_;
  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::ScrollView> hotKeywordsView_;
  std::shared_ptr<kit::View> hotRetryView_;
  std::shared_ptr<kit::ActivityIndicator> hotSpinner_;
  std::shared_ptr<kit::TableView> keywordTipsTableView_;
  std::shared_ptr<kit::View> topBar_;
  std::shared_ptr<kit::SearchBar> searchBar_;
  std::shared_ptr<kit::Button> voiceBtn_;
  std::shared_ptr<kit::View> tagView_;
  std::shared_ptr<kit::Button> tabButtons_[2];
  std::shared_ptr<CustScrollView> custScroll_;
  kit::Rect oldscrollViewFrame_;
  kit::Rect oldKeywordTipsTableViewFrame_;
};
