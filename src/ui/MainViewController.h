#pragma once
// The root of the phone's first tab: recommended recipes, one per page of a horizontally paged view,
// with a page control, a button to the categories on the left and one to More on the right, and the
// shake button beside the page control.
//
// It shows the cached reply first (read and parsed off the main thread), then fetches a fresh one
// from the recipe service and keeps it in the disk cache for 7 days. Offline, or when the request
// fails or its reply does not read, cached recipes stay under a strip that says the load failed,
// and a tap on it loads again; with none, a retry view asks for a tap, and a failed request also
// alerts "网络请求失败!" once (over recipes shown the strip alone tells it). It reloads when the app comes
// back to the foreground ("UpdateWhenEnterForeground") and, after a failure, on the next change of
// connectivity. Pages are recycled: at most the shown page and its two neighbours are live; each
// time the screen shows again they ask once more for the pictures that failed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "model/CookItem.h"
#include "ui/MainCookView.h"
#include "ui/RequestUIViewController.h"

class DiskCache;

class MainViewController : public RequestUIViewController, public kit::ScrollViewDelegate, public MainCookViewDelegate {
 public:
  static constexpr const char* kServicePath = "API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10";
  static constexpr const char* kRetryText = "内容加载失败，点击页面重试!";
  static constexpr const char* kShakeTitle = "摇一摇";
  static constexpr double kRequestTimeoutSeconds = 30;

  MainViewController();
  ~MainViewController() override;

  // When the app last went to the background, in seconds since 1970 (the app delegate's
  // mainViewLastTime). After a return from the background a fresh list replaces the shown one
  // only when the clock is not earlier than this.
  std::function<double()> mainViewLastTime;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotate() override { return false; }

  // Navigation: each pushes its screen, when that screen exists, and records its event.
  void leftItemGo();      // categories
  void rightItemGop();    // More
  void iButtonPressed();  // shake
  void shopping();
  void search();
  void like();  // favourites

  // Shows the cached recipes, then asks the service for fresh ones (or reports being offline).
  void initResourceXml();
  void resRequestDidFinish(kit::HttpRequest& request);
  void resRequestDidFail(kit::HttpRequest& request);
  void networkReachabilityNotification();
  void updateWhenEnterForegroundNotification();

  // Paging.
  void setupViews();
  int centerViewIndex() const;
  void moveForward();
  void moveBack();
  void moveToViewAtIndex(int index, bool animated);
  void moveToIndex(int index);
  void spacePageControl();

  // Page and scroll delegates.
  void mainCookView(int itemIndex) override;
  void mainCookViewUser(int itemIndex) override;
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

  // What the screen shows (tests and the tab shell read these).
  const std::vector<CookItem>& cookItems() const { return cookItems_; }
  int numberShown() const { return numberShown_; }
  int currentPage() const { return currentPage_; }
  bool backFromBackground() const { return backFromBackground_; }
  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::PageControl& pageControl() { return *pageControl_; }
  kit::View& retryView() { return *retryView_; }
  kit::View& refreshFailedStrip() { return *refreshFailedStrip_; }
  kit::Button& shakeButton() { return *shakeButton_; }
  const std::vector<std::shared_ptr<MainCookView>>& subjectViews() const { return subjectViews_; }
  // The running request for fresh recipes, if any.
  const std::shared_ptr<kit::HttpRequest>& resourceRequest() const { return request_; }

 private:
  struct CachedReply;
  static CachedReply readCachedReply(DiskCache& cache, const std::string& wifiKey, const std::string& wwanKey,
                                     bool wantRecipes);
  void showCachedReply(CachedReply cached);
  void fetchFreshReply();
  void takeFreshRecipes(std::vector<CookItem> items);
  void dismissProgressOverlay();
  // A load that ended without fresh recipes: the retry view over an empty home, else the strip
  // over the recipes shown.
  void showLoadFailure();
  void retryAfterRefreshFailed();
  void pushScreen(const std::string& name, bool hidesTabBar);
  void pushScreen(const std::shared_ptr<kit::ViewController>& screen, bool hidesTabBar);

  void setScrollRectToVisible(const kit::Rect& rect, bool animated);
  void layoutScrollViewSubviews();
  // Puts the page of `index` and its neighbours in the paging view and returns the others to the pool.
  void showPagesAround(int index);
  void setupScrollViewContentSize();
  void enqueuePhotoViewAtIndex(int index);
  std::shared_ptr<MainCookView> dequeuePhotoView();
  void loadScrollViewWithPage(int page);
  int pageCount() const { return static_cast<int>(cookItems_.size()); }

  std::vector<CookItem> cookItems_;
  int numberShown_ = 0;
  int currentPage_ = 0;
  std::vector<std::shared_ptr<MainCookView>> subjectViews_;
  std::shared_ptr<kit::HttpRequest> request_;
  bool backFromBackground_ = false;
  bool reloadOnReachabilityChange_ = false;

  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::PageControl> pageControl_;
  std::shared_ptr<kit::View> retryView_;
  std::shared_ptr<kit::View> refreshFailedStrip_;
  std::shared_ptr<kit::Button> shakeButton_;
  std::shared_ptr<kit::ActivityIndicator> activityIndicator_;
};
