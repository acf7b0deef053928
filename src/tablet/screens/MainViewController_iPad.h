#pragma once
// The root of the tablet's first tab: the recommended recipes as a horizontal row of 370 x 600
// cards (MainCookView_iPad), 383 points apart.
//
// It shows the cached reply first, then asks the service for a fresh list, and keeps the shown
// row unless the fresh list starts with another recipe. A fetch that ends without a fresh list
// (offline, failed, a reply that does not read) leaves the retry panel over an empty row, and the
// alert "网络请求失败!" once for a failed request; over a row shown, a strip at its top that says
// the load failed, whose tap loads again. A card opens the recipe's detail screen,
// its author the tablet chef page; "更多" opens the settings panel in a popover. The screen reloads
// when the app returns to the foreground. Each layout pass places the cards of pages
// pageIndex - 1 to pageIndex + 2, and of any page beyond them that is in view: every page in view
// has its card. A card is made when its page is first needed, and once a swipe settles the cards
// that no pass places leave the row to serve the next pages that need one. Each time the screen
// shows again the cards on the row ask once more for the pictures that failed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ScrollView.h"
#include "model/CookItem.h"
#include "tablet/screens/MainCookView_iPad.h"
#include "tablet/screens/MoreViewDelegate.h"
#include "ui/HeldProgressHud.h"
#include "ui/MainCookView.h"
#include "ui/RequestUIViewController.h"

class MainViewController_iPad : public RequestUIViewController,
                                public kit::ScrollViewDelegate,
                                public MainCookViewDelegate,
                                public MoreViewDelegate,
                                public kit::PopoverDelegate {
 public:
  static constexpr const char* kServicePath = "API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10";
  static constexpr const char* kRetryText = "内容加载失败，点击页面重试!";
  static constexpr double kRequestTimeoutSeconds = 15;
  static constexpr double kCardWidth = 370;
  static constexpr double kCardHeight = 600;
  static constexpr double kStride = 383;
  static constexpr double kMargin = 13;
  static constexpr double kPopoverWidth = 540;
  static constexpr double kPopoverHeight = 550;

  MainViewController_iPad();
  ~MainViewController_iPad() override;

  // When the app last went to the background, in seconds since 1970 (the app delegate's).
  std::function<double()> mainViewLastTime;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override { return kit::isLandscape(o); }

  // The phone home's buttons, kept so that a control on this screen can open their screens: the
  // categories, the shake screen, the phone shopping list, search and favourites. Each pushes its
  // screen on this tab's stack (nothing, while that screen is not registered) and records its event.
  void leftItemGo();
  void iButtonPressed();
  void shopping();
  void search();
  void like();

  void rightItemGop();
  void dismissPopoverView() override;
  bool popoverControllerShouldDismissPopover(kit::Popover&) override { return true; }

  void reloadResourceXml();
  void initResourceXml();
  void resRequestDidFinish(kit::HttpRequest& request);
  void resRequestDidFail(kit::HttpRequest& request);
  // A fetch that failed with a status other than 200 is made again. Nothing subscribes it to the
  // network's changes: after a failure the retry panel (or the return to the foreground) loads again.
  void networkReachabilityNotification();
  void updateWhenEnterForegroundNotification();

  void setupViews();
  int centerViewIndex() const;
  // One card on or back: the row scrolls so that card stands first (nothing past either end).
  void moveForward();
  void moveBack();
  void moveToViewAtIndex(int index, bool animated);
  void mainCookView(int itemIndex) override;
  void mainCookViewUser(int itemIndex) override;
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

  const std::vector<CookItem>& cookItems() const { return cookItems_; }
  int numberOfCookItems() const { return numberOfCookItems_; }
  int pageIndex() const { return pageIndex_; }
  bool backFromBackground() const { return backFromBackground_; }
  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::View& retryView() { return *retryView_; }
  kit::View& refreshFailedStrip() { return *refreshFailedStrip_; }
  const std::vector<std::shared_ptr<MainCookView_iPad>>& subjectViews() const { return subjectViews_; }
  kit::Popover* popoverController() const { return popoverController_.get(); }

 private:
  // The retry panel over an empty row, else the strip over the row shown.
  void showLoadFailure();
  void retryAfterRefreshFailed();
  void takeRecipes(std::vector<CookItem> items);
  bool mayReplaceShownRow() const;
  struct PageRange {
    int first, last;
  };
  // The pages a layout pass places: pageIndex - 1 to pageIndex + 2 and every page in view.
  PageRange laidOutPages() const;
  void layoutScrollViewSubviews();
  void setupScrollViewContentSize();
  // Takes the cards that no layout pass places now off the row (those outside pages index - 1 to
  // index + 1 and out of view); they wait there for a page that needs a card. Nothing calls it: a
  // card once made stays on the row, one per recipe, until the row is rebuilt.
  void enqueuePhotoViewAtIndex(int index);
  void scrollToPage(int page);
  std::shared_ptr<MainCookView_iPad> dequeuePhotoView();
  void loadScrollViewWithPage(int page);
  int count() const { return static_cast<int>(cookItems_.size()); }
  void pushScreen(const std::shared_ptr<kit::ViewController>& screen);
  void pushScreen(const std::string& name, int event);

  std::vector<CookItem> cookItems_;
  int numberOfCookItems_ = 0;
  int pageIndex_ = 0;
  bool backFromBackground_ = false;
  bool reloadOnReachabilityChange_ = false;  // a fetch failed with a status other than 200
  // A slot per recipe: its card, or null until the page is first needed.
  std::vector<std::shared_ptr<MainCookView_iPad>> subjectViews_;
  std::shared_ptr<kit::HttpRequest> request_;
  std::unique_ptr<kit::Popover> popoverController_;
  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::View> retryView_;
  std::shared_ptr<kit::View> refreshFailedStrip_;
  std::shared_ptr<kit::ActivityIndicator> activityView_;
  HeldProgressHud overlay_;
};
