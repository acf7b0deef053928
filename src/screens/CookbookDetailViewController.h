#pragma once
// The recipe detail screen: main picture, making time, effects, brief, ingredients, numbered steps
// with pictures and tips with tappable links, over a dock of buttons (favourite, reminder, shopping
// list, share). Opened by name ("CookbookDetailViewController", see ui/ScreenSetup.h) from every screen
// that lists recipes.
//
// Pictures come through the screen's own download queue (one at a time) and the disk cache; they
// are decoded and fitted on workers, never on the main thread. Step pictures and the main picture
// are downloaded only on Wi-Fi or with "download-image-wwan" on; otherwise a tap on the main
// picture loads it. The favourite and shopping-list buttons keep the stores and their archives in
// step and tell the other screens ("MyCollectChange", "ListChangeFromDetail"); the screen follows
// "ListChangeFromList" and "MyCollectChange" from them in turn. A tapped step, the step header's
// button or turning the phone to landscape opens the step viewer.
//
// The share button opens the quick share composer's network chooser over the app window (phone) or
// in a popover over the screen (tablet); the screen is the composer's delegate: it removes it,
// starts the log-ins a share needs and opens the composer again once one succeeded, and sends
// WeChat its message (CookbookDetailSharing.cpp). As the delegate of a share screen laid over the app
// window on a cover, it takes both off the window once the share screen has sent (tapCover).
//
// On the tablet the screen has its own layout (CookbookDetailTabletLayout.cpp): the main picture and
// the dock in a column at the left, the brief, the shared time and effects row, ingredients, steps
// and tips in a scroll view beside them; the tablet's step list stands in for the step viewer.
//
// What the notifications carry: "ListChangeFromDetail" has the CookItem as object. Of
// "ListChangeFromList" the screen reads the object (a CookItem or std::shared_ptr<CookItem>) and
// userInfo "items" (std::vector of either). "MyCollectChange" names the recipe whose favourite it
// changed in userInfo "cbId" (std::string) and "added" (bool: kept, or given up); one that names
// none (as older posters send it) says only that the favourites changed.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/NetworkQueue.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "model/CookbookDetail.h"
#include "screens/CookbookDetailViews.h"
#include "screens/RecipeShareSignIn.h"
#include "share/SendViewDelegate.h"
#include "share/send/BlogQuickSendViewController.h"
#include "ui/BriefView.h"
#include "ui/DSURLView.h"
#include "ui/ScreenSetup.h"

class CookbookDetailViewController : public kit::ViewController,
                                     public CookItemScreen,
                                     public DSURLViewDelegate,
                                     public BlogQuickSendViewDelegate,
                                     public SendViewDelegate,
                                     public kit::PopoverDelegate {
 public:
  static constexpr const char* kNibName = "CookbookDetailViewController";
  // The tablet's layout, whatever name the screen was asked for.
  static constexpr const char* kTabletNibName = "CookbookDetailViewController_ipad";
  static constexpr const char* kStartPageKey = "start-page";
  static constexpr const char* kDownloadOnMobileKey = "download-image-wwan";
  static constexpr const char* kStepImageDownloaded = "StepImageDownloaded";
  static constexpr const char* kMyCollectChange = "MyCollectChange";
  static constexpr const char* kChangedFavouriteKey = "cbId";
  static constexpr const char* kFavouriteAddedKey = "added";
  static constexpr const char* kListChangeFromDetail = "ListChangeFromDetail";
  static constexpr const char* kListChangeFromList = "ListChangeFromList";
  static constexpr const char* kPopToFinalPage = "pop_to_final_page";
  static constexpr const char* kRetryText = "加载失败，点击刷新";
  static constexpr const char* kOfflineAlert = "您的网络好像出问题了!请检查网络!";
  static constexpr const char* kFavouriteFailed = "收藏失败，未能保存";
  static constexpr const char* kUnfavouriteFailed = "取消收藏失败，未能保存";
  static constexpr const char* kListFailed = "加入清单失败，未能保存";
  static constexpr const char* kUnlistFailed = "移出清单失败，未能保存";
  // Over a dock button whose change waits for its store (a clear or a start-up pass holds it).
  static constexpr const char* kChangeWaitingText = "稍后保存";
  static constexpr int kEventShown = 112006;
  enum DockTag : int { kFavoriteTag = 1000, kAlarmTag = 1001, kAddTag = 1002, kShareTag = 1003 };
  static constexpr int kRetryLabelTag = 100;
  static constexpr int kLoadingTag = 1005;
  static constexpr double kWidth = 320;
  static constexpr double kMainPictureHeight = 225;
  static constexpr double kDockHeight = 49;
  // The tablet's column at the left: the main picture over the dock.
  static constexpr double kTabletColumnWidth = 432;
  static constexpr double kTabletPictureWidth = 420;
  static constexpr double kTabletPictureHeight = 316;
  static constexpr double kTabletDockHeight = 60;
  static constexpr double kSharePopoverWidth = 540, kSharePopoverHeight = 404;

  explicit CookbookDetailViewController(std::string nibName = kNibName);
  ~CookbookDetailViewController() override;

  // Entries: the shake screen hands a detail record, every other screen a list record.
  void setupViewWith(const std::optional<CookbookDetail>& detail);
  void setupViewWithCookItem(const CookItem& item) override;
  const CookbookDetail& cb() const { return cb_; }
  const CookItem& cookItem() const { return cookItem_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;
  // The tablet's content height follows the scroll view's height (known only once the screen is in
  // its stack).
  void viewWillLayoutSubviews() override;
  // The phone stays upright (turning it opens the step viewer); the tablet turns between landscapes.
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation orientation) override;
  unsigned supportedInterfaceOrientations() override { return 0; }

  // Picture fitting, shared with the step viewer: the centred crop of `image` with the aspect of
  // `size`, scaled to it (to twice it on a double-density phone; see the .cpp).
  static kit::Image fitImageToSize(const kit::Image& image, kit::Size size);
  static kit::Rect calculateNewSizeFitTo(const kit::Image& image, kit::Size size);
  // Whether pictures may be downloaded now: Wi-Fi, or mobile data with "download-image-wwan" on.
  static bool downloadGateOpen();

  // Layout (CookbookDetailLayout.cpp).
  void loadCookbookView(const CookbookDetail& detail);
  void layoutScrollView();
  void loadCookbookViewForiPad(const CookbookDetail& detail);
  static kit::Size getSizeOfText(const std::string& text, const kit::Font& font, double width, int lines);

  // Actions.
  void goBack();
  void dockButtonPressed(kit::Control& sender);
  void handleAddButtonEvents();
  void clickOnbriefView();
  void tapOnStepList();
  void tapOnStepListFromStepView(const kit::View& stepView);
  void changeOrientation();
  void popToMe();
  void urlWasClicked(DSURLView& view, const std::string& urlString) override;

  // Sharing (CookbookDetailSharing.cpp).
  void sharePanel();
  // Opens the quick share composer for `sendType` over the app window; offline, the alert instead.
  // Neither this nor shareForIpad replaces a composer that has posted (quickSendHasPosted).
  void share(int sendType);
  void sharePanelForIpad();
  // The same composer in a new 540 x 404 popover over the screen (any earlier one goes). No offline
  // alert here: a post that cannot go ends in the composer's own failure notice.
  void shareForIpad(int sendType);
  // A tap beside the popover closes it, except while the composer is on a network (types 0 to 3):
  // a post or a log-in under way is not thrown away by a stray tap.
  bool popoverControllerShouldDismissPopover(kit::Popover& popover) override;
  // The share popover while it is up (tablet), else null.
  kit::Popover* sharePopover() const;
  // "最近学做了一道<name>，味道好极了，…<link>" and the recipe's page.
  static std::string shareText(const CookItem& item);
  static std::string recipeLink(const CookItem& item);
  // The log-ins started for a share, once there was one.
  RecipeShareSignIn* shareSignInStarted() const { return shareSignIn_.get(); }
  void removeBlogQuickSendView(BlogQuickSendViewController& composer) override;
  void sinaOAuthSignInView(BlogQuickSendViewController& composer) override;
  void tencentSignInView(BlogQuickSendViewController& composer) override;
  void qzoneSignInView(BlogQuickSendViewController& composer) override;
  void shareToWeixin(BlogQuickSendViewController& composer) override;
  // Takes what lies over the app off the key window: its topmost view, then the new topmost one (a
  // panel and the cover under it). The window's root screen and presented screens are never taken:
  // with less over the app, less goes.
  void tapCover();
  // A share screen opened over this one has sent: its panel and cover go (tapCover).
  void sendViewDidSend(bool sent) override;

  // Main picture (CookbookDetailPictures.cpp).
  void clickOnMainImage();
  void downloadMainImage();
  void addMainImgviewTap();
  void removeMainImgviewtap();
  void addLoadingAnimation();
  void removeLoadingAnimation();

  // What the screen shows (tests read these).
  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::View& dock() { return *dock_; }
  kit::Button& favoriteButton() { return *favoriteButton_; }
  kit::Button& alarmButton() { return *alarmButton_; }
  kit::Button& addButton() { return *addButton_; }
  kit::ImageView* cookbookImageView() const { return cookbookImageView_.get(); }
  const std::vector<std::shared_ptr<CookbookDetailPrepareView>>& prepareArray() const { return prepareArray_; }
  CookbookDetailHeaderView* stepHeader() const { return stepHeader_.get(); }
  DSURLView* tipsLabel() const { return tipsLabel_.get(); }
  BriefView* briefView() const { return briefView_.get(); }
  bool toggles() const { return toggles_; }
  // Downloads queued or running.
  std::size_t queuedDownloads() const { return queue_ ? queue_->requestsCount() : 0; }

 private:
  // Layout steps.
  double addMainPicture(double y);
  // The main picture view shows the cached picture, starts its download, or waits for a tap.
  void showMainPicture();
  // A step view with its number, text, picture and tap; the layout sizes and places it.
  std::shared_ptr<CookbookDetailStepView> makeStepView(std::size_t index, const kit::Rect& frame);
  static std::string joinEffects(const std::vector<std::string>& effects);
  static std::string joinTips(const std::vector<std::string>& tips);
  void clearContent();

  // Tablet layout steps (CookbookDetailTabletLayout.cpp).
  void loadTabletView();
  double addTabletBrief(double y);
  double addTabletInfoRow(double y);
  std::shared_ptr<CookbookDetailHeaderView> addTabletHeader(double y, const std::string& icon,
                                                            const std::string& title);
  double addTabletIngredients(double y);
  double addTabletSteps(double y);
  double addTabletTips(double y);
  void finishTabletContentSize(double y);
  // A grey row with an icon and a text (making time, effects); returns its label.
  std::shared_ptr<kit::Label> addInfoRow(double y, const std::string& icon, const std::string& text);
  double addBrief(double y);
  double addIngredients(double y);
  double addSteps(double y);
  double addTips(double y);
  void finishContentSize(double y);
  std::shared_ptr<CookbookDetailHeaderView> addHeader(double y, const std::string& icon, const std::string& title);
  void addSeparator(kit::View& to, const kit::Rect& frame);
  void showStepPicture(CookbookDetailStepView& view, const std::string& url);

  // Pictures.
  enum class PictureKind { Step, Main };
  void addImageUrlToQueue(const std::string& url, PictureKind kind, std::weak_ptr<kit::ImageView> target,
                          std::weak_ptr<kit::View> entrance);
  void requestFinished(kit::HttpRequest& request, PictureKind kind, std::weak_ptr<kit::ImageView> target,
                       std::weak_ptr<kit::View> entrance);
  void requestFailed(kit::HttpRequest& request, PictureKind kind);
  void showCachedPicture(const std::shared_ptr<kit::ImageView>& target, const std::string& url, kit::Size fit,
                         const kit::Image& placeholder);
  void cancelDownloads();

  // Buttons and notifications.
  // A dock picture by its phone name ("favorite"): the tablet has its own.
  static kit::Image dockPicture(const std::string& name);
  void refreshFavoriteButton();
  void refreshAddButton();
  // `held`: whether the store holds the recipe, nullopt when it cannot tell.
  void showDockState(kit::Button& button, std::optional<bool> held);
  // The button's picture for a store that holds the recipe or not, kept as what the button shows.
  void showHeld(kit::Button& button, bool held);
  // What the store of the records in Documents/folder holds of the recipe, as `read` says; nullopt
  // while the store's start-up pass or a clear of it is under way, or when the store cannot tell.
  static std::optional<bool> storeSays(const char* folder, const std::function<std::optional<bool>()>& read);
  void whenPassDone(const char* folder, std::function<void()> refresh);
  static constexpr double kUnknownStateAlpha = 0.4;
  void toggleFavorite();
  // What a press's change came to (made, or refused by the store), once the store made it.
  void favouriteChanged(bool wasFavourite, bool made);
  void listChanged(bool wasListed, bool made);
  void showChangeWaiting(kit::Button& button);
  // False when no change of the button waited.
  bool endChangeWaiting(const kit::Button& button);
  static constexpr double kWaitingWordHeight = 16;
  static void tellNotSaved(const char* message);
  void listChangeFromList(const kit::Notification& note);
  void pushStepViewer();
  // The tablet's step list ("StepShowViewController_iPad") in place of the paged viewer.
  void pushTabletStepList();
  void stopOrientationObservation();
  void removeQuickSend();
  bool quickSendHasPosted() const;
  // The composer again for `sendType` after a log-in, where this idiom shows it.
  void shareAgain(int sendType);
  RecipeShareSignIn& shareSignIn();

  CookbookDetail cb_;
  CookItem cookItem_;
  std::unique_ptr<kit::NetworkQueue> queue_;

  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::View> dock_;
  std::shared_ptr<kit::Button> favoriteButton_, alarmButton_, addButton_, shareButton_;
  std::shared_ptr<kit::ImageView> cookbookImageView_;
  std::shared_ptr<kit::Label> makeTimeView_, effectListView_;
  std::shared_ptr<BriefView> briefView_;
  std::shared_ptr<CookbookDetailHeaderView> prepareHeader_, stepHeader_, tipsHeader_;
  std::vector<std::shared_ptr<CookbookDetailPrepareView>> prepareArray_;
  std::vector<std::shared_ptr<CookbookDetailStepView>> stepArray_;
  std::shared_ptr<DSURLView> tipsLabel_;
  std::shared_ptr<kit::TapGestureRecognizer> mainImgviewTap_;
  bool toggles_ = false;
  // Where the tablet's content ends (below the tips), once laid out.
  std::optional<double> tabletContentEnd_;
  kit::NotificationCenter::ObserverId orientationObserver_ = 0;
  std::shared_ptr<BlogQuickSendViewController> quickSend_;
  // The tablet's share popover; it holds the composer (inside a navigation controller).
  std::shared_ptr<kit::Popover> popoverController_;
  // The stores whose start-up pass or clear the dock waits for, to show their buttons again.
  std::set<std::string> awaitedPasses_;
  // What each dock button (by tag) shows: whether the recipe is a favourite, or on the list. A press
  // acts on it, whatever the store holds by then: a press on 已加入 removes, never adds.
  std::map<int, bool> shownHeld_;
  // The word over each dock button (by tag) whose change waits for its store.
  std::map<int, std::shared_ptr<kit::Label>> waitingWords_;
  std::unique_ptr<RecipeShareSignIn> shareSignIn_;
};
