#pragma once
// An earlier form of the search tab, kept for the leftover launcher screen: under a search bar, a
// two-tab button bar (recommended topics, search history) and one table that lists, by mode, the
// topics, the history or the tips of the text being typed. It opens no results: a row only fills
// the search field or asks for more tips. It shares the search history (and its schema) with the
// search tab.

#include <memory>
#include <string>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "net/SearchReplies.h"
#include "screens/CLMButtonBar.h"
#include "screens/CustScrollView.h"
#include "store/ShopRecordDao.h"

class SearchCookStoreViewController : public kit::ViewController,
                                      public kit::TableViewDataSource,
                                      public kit::TableViewDelegate,
                                      public kit::SearchBarDelegate,
                                      public kit::AlertViewDelegate,
                                      public CLMButtonBarDelegate,
                                      public CustScrollViewDelegate {
 public:
  static constexpr const char* kTopicPath = "API/zorvik/topic_list_utf8.xml";
  // The topics as first received, in the temporary folder; used instead of any later reply.
  static constexpr const char* kTopicFile = "API-Recommend-get_topic_list.plist";
  static constexpr const char* kPlaceholder = "请输入关键字";
  static constexpr const char* kNoHistoryText = "无历史记录";
  static constexpr const char* kClearHistoryText = "清空搜索记录";
  static constexpr const char* kClearQuestion = "清除所有记录?";
  static constexpr const char* kNoResultTitle = "暂无结果";
  static constexpr const char* kNoResultHint = "您可以换个关键词试试，或者";
  static constexpr const char* kFailureText = "找不到结果，请重试!";
  static constexpr const char* kShowMoreTitle = "显示更多";
  static constexpr double kTopicTimeoutSeconds = 90;

  // tableViewDataMode: what the table lists.
  enum DataMode : int { kNormalMode = 0, kSearchMode = 1 };
  // tableViewDataModeNormalMode: which list the normal mode shows.
  enum NormalMode : int { kHistoryList = 0, kTopicList = 1 };

  SearchCookStoreViewController();
  ~SearchCookStoreViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void goBack();

  // A tab of the bar was chosen: 0 topics, 1 history.
  void valueChange(CLMButtonBar& bar) override;

  void loadHotKeywords();
  void requestFinished(kit::HttpRequest& request);
  void loadHistoryKeywords();
  void keywordSearch(const std::string& keyword, int start);
  void keywordSearchMore();
  void requestKeywordDone(kit::HttpRequest& request);
  void requestKeywordError(kit::HttpRequest& request);

  void searchBarTextDidBeginEditing(kit::SearchBar& bar) override;
  void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(kit::SearchBar& bar) override;
  void searchBarCancelButtonClicked(kit::SearchBar& bar) override;
  void custScrollViewDismissSearchBar() override { cancelSearchBar(); }
  void cancelSearchBar();

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView& table, kit::IndexPath ip) override;
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void scrollViewWillBeginDecelerating(kit::ScrollView&) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  int tableViewDataMode() const { return tableViewDataMode_; }
  int tableViewDataModeNormalMode() const { return tableViewDataModeNormalMode_; }
  const std::vector<SearchReplies::Topic>& infoKeywords() const { return infoKeywords_; }
  const std::vector<std::string>& searRecordArr() const { return searRecordArr_; }
  const std::vector<std::string>& searRecordHistory() const { return searRecordHistory_; }
  int searRecordTotal() const { return searRecordTotal_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  // A topic request was sent and its answer (or failure) has not been handled yet.
  bool topicsPending() const { return topicRequest_ && !topicRequest_->isFinished(); }
  kit::SearchBar& searchBar() { return *searchBar_; }
  kit::TableView& tableView() { return *tableView_; }
  CLMButtonBar& buttonBar() { return *buttonBar_; }
  CustScrollView* custScroll() const { return custScroll_.get(); }

 private:
  enum class TipsState { Idle, Loading, Answered, Failed };

  void tableViewReload();
  void showOverlay();
  void removeOverlay();
  bool hasMoreRow() const;
  std::string topicFilePath() const;
  std::vector<SearchReplies::Topic> readTopicFile() const;
  void writeTopicFile(const std::vector<SearchReplies::Topic>& topics) const;

  int tableViewDataMode_ = kNormalMode;
  int tableViewDataModeNormalMode_ = kTopicList;
  std::vector<SearchReplies::Topic> infoKeywords_;
  std::vector<std::string> searRecordArr_;
  std::vector<std::string> searRecordHistory_;
  int searRecordTotal_ = 0;
  bool isLoadingMore_ = false;
  TipsState tipsState_ = TipsState::Idle;
  std::string searchStr_;
  std::unique_ptr<ShopRecordDao> shopRecord_;
  std::shared_ptr<kit::HttpRequest> topicRequest_;
  std::shared_ptr<kit::HttpRequest> tipsRequest_;

  std::shared_ptr<kit::SearchBar> searchBar_;
  std::shared_ptr<CLMButtonBar> buttonBar_;
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<kit::ActivityIndicator> spinner_;
  std::shared_ptr<CustScrollView> custScroll_;
};
