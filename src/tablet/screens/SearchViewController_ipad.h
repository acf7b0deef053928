#pragma once
// The root of the tablet's search tab: a keyword field between a voice button and a search button,
// and under a two-button menu two pages: the service's hot keywords (rows of five buttons) and a
// table that shows the search history or, while the user types, keyword tips from the service.
// A chosen keyword opens the keyword results (12 a page) and enters the history.
//
// The voice button shows the voice search screen ("VoiceViewController", made through the screen
// factory; nothing happens while no such screen is registered) as a 540 x 540 panel over a dimmed
// cover on the key window. The panel turns with the shell's "willRotateToInterfaceOrientation" and
// closes by its button, a tap on the cover, or a keyword the screen posts as "getVoiceResult".

#include <memory>
#include <string>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "screens/SearchLists.h"
#include "store/ShopRecordDao.h"

class SearchViewController_ipad : public kit::ViewController,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate,
                                  public kit::TextFieldDelegate,
                                  public kit::AlertViewDelegate {
 public:
  static constexpr const char* kHotKeywordsPath = "API/vanu_cookbook/get_cookbook_hotkey.php?s=1&l=10";
  static constexpr const char* kVoiceResultNotification = "getVoiceResult";
  static constexpr const char* kRotateNotification = "willRotateToInterfaceOrientation";
  static constexpr const char* kNoNetworkTitle = "您的网络好像出问题了!请检查网络!";
  static constexpr const char* kClearQuestion = "清除历史记录?";
  static constexpr int kPagerTag = 1001;
  static constexpr int kKeywordContainerTag = 301;
  static constexpr int kAccentLineTag = 101;
  static constexpr double kVoicePanelSide = 540;
  enum SearchMode : int { kModeNone = 0, kModeHistory = 1, kModeTips = 2 };

  SearchViewController_ipad();
  ~SearchViewController_ipad() override;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override { return kit::isLandscape(o); }

  // Pages and menu.
  void loadViewData(kit::Control& button);
  void moveToViewAtIndex(int index, bool animated);
  int centerViewIndex() const;
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;
  void scrollViewWillBeginDecelerating(kit::ScrollView& scrollView) override;

  // Hot keywords.
  // From the disk cache, else the service with the spinner turning; keywords that could not be had
  // (offline, no answer, a reply that is no list of them) give way to the retry view, whose tap asks
  // again, as does the tab shown again.
  void loadhotKeywords();
  void requestFinished(kit::HttpRequest& request);
  void addHotkeywordsToView();
  void hotKeywordAction(kit::Control& button);

  // History.
  void loadHistoryKeywords();
  void addHistoryKeyword(const std::string& keyword);
  void resetHistoryKeywordsView();

  // Tips, searching and editing.
  void resetKeywordTipsView();
  void keywordSearch(const std::string& text);
  void keywordSearch(const std::string& text, int start);
  void requestKeywordDone(kit::HttpRequest& request);
  void requestKeywordError(kit::HttpRequest& request);
  void cookSearchByKeyword(const std::string& keyword);
  void searchBtn();
  void textFieldDidBeginEditing(kit::TextField& field) override;
  bool shouldChangeCharacters(kit::TextField& field, kit::TextRange range, const std::string& replacement) override;
  bool textFieldShouldReturn(kit::TextField& field) override;
  void searchBarCancelButtonClicked();

  // The voice panel.
  void voice();
  void tapCover();
  void backFromVoicePanel();
  void willRotate(const kit::Notification& note);
  void getKeywordsFromVoice(const kit::Notification& note);

  // The table.
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView& table, kit::IndexPath ip) override;
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  int searchMode() const { return searchMode_; }
  int currentPageIndex() const { return currentPageIndex_; }
  const std::vector<std::string>& hotKeywords() const { return hotKeywords_; }
  const std::vector<std::string>& historyKeywords() const { return historyKeywords_; }
  const std::vector<std::string>& historyDate() const { return historyDate_; }
  const std::vector<std::string>& keywordTips() const { return tips_.tips(); }
  bool isLoadingMore() const { return tips_.loadingMore(); }
  // The last ask for tips, the typed text's or further ones, ended without any.
  bool tipsFailed() const { return tips_.failed(); }
  // A tips request was sent and has not ended (nor been cancelled).
  bool tipsPending() const { return searchRequest_ && !searchRequest_->isFinished(); }
  kit::TextField& searchBar() { return *searchBar_; }
  kit::Button& voiceButton() { return *voiceBtn_; }
  kit::Button& searchButton() { return *searchBtn_; }
  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::ScrollView& hotKeywordsView() { return *hotKeywordsView_; }
  kit::ActivityIndicator& hotKeywordsSpinner() { return *hotSpinner_; }
  bool hotKeywordsPending() const { return kwRequest_ && !kwRequest_->isFinished(); }
  kit::TableView& keywordTipsTableView() { return *keywordTipsTableView_; }
  // Turns while the typed text's tips load.
  kit::ActivityIndicator& tipsSpinner() { return *spinner_; }
  // The voice panel while it is up (its view on the key window), else nullptr.
  kit::ViewController* voiceScreen() const { return voiceScreen_.get(); }
  kit::View* voiceCover() const { return cover_.get(); }
  kit::Button* voiceCloseButton() const { return closeButton_.get(); }
  // The landscape orientation the panel stands upright in (3 or 4).
  int voicePanelOrientation() const { return panelOrientation_; }

 private:
  void setupMenuView();
  void setButtonTitleColor(int index);
  void slideLineViewToIndex(int index);
  void showAlertWithNoNetwork();
  void cancelTipsRequest();
  // An ask for tips ended without any (offline, no answer): nothing keeps loading, and the list
  // says so in their place or on the more row.
  void tipsFailedToCome();
  void endEditing();
  std::shared_ptr<kit::TableViewCell> tipsCell(kit::TableView& table, int row);
  std::shared_ptr<kit::View> keywordContainer() const;
  void hotKeywordsFailed();

  std::shared_ptr<kit::View> containView_, tagView_;
  std::shared_ptr<kit::TapGestureRecognizer> tap_;
  std::shared_ptr<kit::TextField> searchBar_;
  std::shared_ptr<kit::Button> voiceBtn_, searchBtn_;
  std::shared_ptr<kit::Button> menuButtons_[2];
  std::shared_ptr<kit::ScrollView> scrollView_, hotKeywordsView_;
  std::shared_ptr<kit::TableView> keywordTipsTableView_;
  std::shared_ptr<kit::ActivityIndicator> spinner_, hotSpinner_;
  std::shared_ptr<kit::View> hotRetryView_;
  std::unique_ptr<ShopRecordDao> shopRecord_;
  std::shared_ptr<kit::HttpRequest> kwRequest_, searchRequest_;
  std::vector<std::string> hotKeywords_, historyDate_, historyKeywords_;
  search_lists::TypedTips tips_;
  int searchMode_ = kModeNone;
  int currentPageIndex_ = 0;
  int oldPageIndex_ = 0;
  bool showDone_ = false;
  // The no-network alert of typing: once per editing session.
  bool typingAlertShown_ = false;
  kit::Rect oldKeywordTipsTableViewFrame_;
  kit::Rect oldscrollViewFrame_;

  std::shared_ptr<kit::ViewController> voiceScreen_;
  std::shared_ptr<kit::View> cover_;
  std::shared_ptr<kit::Button> closeButton_;
  kit::NotificationCenter::ObserverId voiceResultObserver_ = 0, rotateObserver_ = 0;
  int panelOrientation_ = 0;
};
