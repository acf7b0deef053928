#pragma once
// The quick share composer: the one-step share sheet of a recipe. Made for one target (its send
// type) with a ready text, it posts that text (with the recipe picture) at once to the chosen
// network, or first shows the network chooser, or first logs the user in to the community inline.
// One post, one progress notice, one result ("分享成功" / "分享失败,请重试!", or instead of the
// latter the alert that says why it failed), then half a second later it asks its delegate to remove
// it. It does not use the send queue.
//
// It can be left while its post runs (the tablet's close button, Escape, on the phone a tap on the
// screen's 返回 under its dimmed ground): the post goes on without it and its end is still told, a
// success in the status-bar notice, a failure in an alert (the one that says why, else
// "分享失败,请重试!"). So does a post whose opener lets the composer go. Its community log-in panel can
// be left while a log-in runs (×, Escape, a tap beside it, the tablet's close button), or closed under
// it (the tablet's settings and share popovers, which keep their screen and the composer in it, hidden):
// the log-in goes on without the composer, and its end is told: a success in the status-bar notice ("已登录VANU"),
// a failure in an alert that names the community ("登录VANU失败"), one that may have logged in
// (sent whole, never answered) as unknown ("登录结果未知"), as inside the panel; no post follows it.
// While its log-in waits, a spinner turns over the log-in button.
//
// On the phone its view covers the whole screen and the caller adds it to the application window
// (showOver); on the tablet it is 540 x 404 and lives in a popover or panel inside a navigation
// controller, with a close button on the right of its navigation bar.
//
// The delays (the chooser's slide, the sign-in hand-off, the removals) are measured on kit::Clock,
// so a test clock steps them. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"
#include "share/ShareInfo.h"
#include "share/VanuQuickLogin.h"
#include "share/VanuSignInTurn.h"
#include "share/send/QuickSendPoster.h"

class BlogQuickSendViewController;

// Who opened the composer. Every operation is optional (empty bodies); the composer holds its
// delegate weakly.
class BlogQuickSendViewDelegate {
 public:
  virtual ~BlogQuickSendViewDelegate() = default;
  // The composer is done (close button, half a second after a post's result, a chooser cancel, a
  // log-in of type kVanuLogIn): remove its view and let it go.
  virtual void removeBlogQuickSendView(BlogQuickSendViewController&) {}
  // A network was chosen whose account is not bound (0.2 s after the choice): log in, then share.
  virtual void sinaOAuthSignInView(BlogQuickSendViewController&) {}
  virtual void tencentSignInView(BlogQuickSendViewController&) {}
  virtual void qzoneSignInView(BlogQuickSendViewController&) {}
  // WeChat was chosen: the delegate sends it.
  virtual void shareToWeixin(BlogQuickSendViewController&) {}
  // A community log-in succeeded and was stored.
  virtual void vanuDidLogin(const std::string& /*userId*/) {}
};

class BlogQuickSendViewController : public kit::ViewController, public kit::TextFieldDelegate {
 public:
  // The target of the composer.
  enum SendType : int { kVanu = 0, kSina = 1, kTencent = 2, kQZone = 3, kVanuLogIn = 4, kChooser = 6 };
  // Chooser items, by tag.
  enum ItemTag : int { kItemVanu = 1, kItemSina, kItemTencent, kItemQZone, kItemWeixin, kItemCancel };
  // The community log-in panel's views.
  // The draft the log-in's name is kept as until a log-in succeeds (kit/ui/Drafts.h): whichever way
  // the panel is left, its next opening shows the name typed; the password is never kept.
  static constexpr const char* kNameDraft = "vanu.login.name";
  static constexpr int kTitleTag = 102, kNameFieldTag = 1000, kPasswordFieldTag = 1001, kLoginButtonTag = 202,
                       kLoginSpinnerTag = 203, kCloseButtonTag = 401;
  static constexpr double kTabletWidth = 540, kTabletHeight = 404;
  static constexpr double kChooserHeight = 212;
  // The longer side of a picture sent.
  static constexpr int kPictureSide = 500;
  static constexpr const char* kSucceeded = "分享成功";
  static constexpr const char* kFailed = "分享失败,请重试!";
  static constexpr const char* kMayHavePostedTitle = "分享结果未知";
  // The end of a community log-in whose panel was left.
  static constexpr const char* kLoggedInAlone = "已登录VANU";
  static constexpr const char* kLogInFailedAlone = "登录VANU失败";
  // Statistics events of a post started, by network.
  static constexpr int kEventVanu = 1123006, kEventSina = 1123007, kEventTencent = 1123008, kEventQZone = 1123009;

  static std::shared_ptr<BlogQuickSendViewController> create(int sendType, std::string content,
                                                             std::optional<kit::Image> image,
                                                             kit::Guarded<BlogQuickSendViewDelegate> delegate);
  static std::shared_ptr<BlogQuickSendViewController> create(int sendType, std::string content,
                                                             kit::Guarded<BlogQuickSendViewDelegate> delegate) {
    return create(sendType, std::move(content), std::nullopt, delegate);
  }
  BlogQuickSendViewController(int sendType, std::string content, std::optional<kit::Image> image,
                              kit::Guarded<BlogQuickSendViewDelegate> delegate);
  ~BlogQuickSendViewController() override;

  // Set by callers before the view loads.
  void setLinkString(std::string link) { linkString_ = std::move(link); }
  const std::string& linkString() const { return linkString_; }
  void setImagePath(std::string path) { imagePath_ = std::move(path); }
  const std::string& imagePath() const { return imagePath_; }
  void setItemInfo(CookItem item) { itemInfo_ = std::move(item); }
  const CookItem& itemInfo() const { return itemInfo_; }
  void setContent(std::string content) { content_ = std::move(content); }
  const std::string& content() const { return content_; }
  const std::optional<kit::Image>& image() const { return image_; }
  void setImage(std::optional<kit::Image> image) { image_ = std::move(image); }
  int sendType() const { return sendType_; }
  void setSendType(int type) { sendType_ = type; }
  kit::Guarded<BlogQuickSendViewDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<BlogQuickSendViewDelegate> delegate) { delegate_ = delegate; }
  // The share accounts as loaded at creation, and again at a post: sina, qq, qzone, vanu, weixin.
  const std::vector<ShareInfo>& shareInfo() const { return shareInfo_; }

  // Phone: adds the composer's view over `host` (the application window), loading it first.
  void showOver(kit::View& host);
  // Takes the composer's view out of whatever holds it.
  void removeView();

  void loadView() override;
  void viewDidLoad() override;

  // Posts to the current target (or asks for a log-in first).
  void share();
  // Posts three texts at once (community, Sina Weibo, Tencent Weibo) with the picture held.
  void shareVanuContent(const std::string& vanu, const std::string& sina, const std::string& qq);
  // A chooser item was tapped.
  void selected(int tag);
  // The close button.
  void close();
  void removeMe();
  void removeSelectedView();
  // The log-in panel's button (or the return key in the password field).
  void login();
  // A post's outcome: the result notice (none over an alert that told why it failed, or that the
  // post may have gone out), then removal half a second later.
  void sendStatus(const QuickSendPoster::Ending& ending);

  // A file holding the picture cache's copy of the picture at `url` (what setImagePath wants), or
  // "" when the cache has none. One file in tmp/, written again for each composer.
  static std::string pictureFileForUrl(const std::string& url);
  // The picture as sent: longer side kPictureSide pixels, aspect kept, JPEG at full quality.
  static std::optional<std::string> pictureJpeg(const kit::Image& image);
  static kit::Size scaledPictureSize(int width, int height);

  // What the composer shows (tests read these).
  kit::View* vanuSignInView() const { return vanuSignInView_.get(); }
  kit::View* tapView() const { return tapView_.get(); }
  kit::TextField* nameField() const { return nameField_.get(); }
  kit::TextField* passwordField() const { return passwordField_.get(); }
  bool isSending() const { return sending_; }
  // A post was started (under way, or ended and waiting for the removal): the composer has done its
  // one post, and an opener must not replace it with another.
  bool hasPosted() const { return posted_; }

  // kit::TextFieldDelegate
  bool textFieldShouldReturn(kit::TextField& field) override;

 private:
  void initShareInfo();
  bool accountOn(std::size_t index) const;
  bool vanuLoggedIn() const;
  static bool onTablet();

  // The chooser (BlogQuickSendPanels.cpp).
  void setupSelectedView();
  void setupSelectedView_iPad();
  std::shared_ptr<kit::Button> itemView(const kit::Rect& frame, int tag);
  void selectedViewAnimation();
  void removeChooserAtOnce();
  // The community log-in panel (BlogQuickSendPanels.cpp).
  void setupVanuSignInView();
  void setupVanuSignInViewForPad();
  std::shared_ptr<kit::TextField> makeField(const kit::Rect& frame, int tag, double fontSize);
  void setLoginControlsEnabled(bool enabled);
  // The back key: the composer's own way out, when it shows one.
  void leaveByBackKey();
  // A tap on the phone's ground beside the chooser, or over the screen's navigation bar during a post.
  void tapBeside(kit::Point inWindow);
  // Whether the screen under the composer shows its navigation bar at that point.
  bool overNavigationBar(kit::Point inWindow);
  // Leaves while the post runs: the post goes on without the composer.
  void leaveWhileSending();
  // Hands a running post to the poster's keeper, which tells its end (tellEndAlone).
  void carryOnPost();
  static void tellEndAlone(const QuickSendPoster::Ending& ending);
  // A post sent whole and never answered: it may be there already, and the alert names the recipe
  // and the network (it may come after the composer is gone); a resend is the user's choice.
  static void tellMayHavePosted(const QuickSendPoster::Ending& ending);
  // A fresh community log-in whose outcome comes back here.
  void makeVanuLogin();
  // Hands a running log-in to a keeper, which tells its end (the composer is going).
  void carryOnLogIn();
  // Whether the log-in panel is before the user: on the window, nothing above it hidden. A log-in
  // that ends while it is not (its popover closed) is told as one left.
  bool panelShows();
  // The end of a log-in with no panel on show, told over whatever shows.
  static void tellLoggedInAlone(const kit::Guarded<BlogQuickSendViewDelegate>& delegate, const std::string& userId);
  static void tellLogInFailure(VanuQuickLogin::Failure failure, const char* failedTitle);
  void vanuLoginSuccess(const std::string& userId);
  void vanuLoginFail(VanuQuickLogin::Failure failure);
  static bool isInputValide(const std::string& name, const std::string& password);

  void setupSendingView();
  void removeRightButton();
  void addTapRecognizer();
  void removeTapRecognizer();
  // The three sign-in hand-offs.
  void setupSinaOAuthSignInView();
  void setupQQSignInView();
  void setupQZoneSignInView();
  void shareToWeixin();
  QuickSendPoster& poster();

  kit::Guarded<BlogQuickSendViewDelegate> delegate_;
  int sendType_;
  std::string content_;
  std::optional<kit::Image> image_;
  std::string imagePath_;
  std::string linkString_;
  CookItem itemInfo_;
  std::vector<ShareInfo> shareInfo_;
  std::shared_ptr<kit::View> selectedView_;
  std::shared_ptr<kit::View> vanuSignInView_;
  std::shared_ptr<kit::TextField> nameField_, passwordField_;
  std::shared_ptr<kit::View> tapView_;
  std::shared_ptr<kit::TapGestureRecognizer> tapGesture_;
  std::shared_ptr<kit::BarButtonItem> closeItem_;
  std::unique_ptr<VanuQuickLogin> vanuLogin_;
  std::unique_ptr<QuickSendPoster> poster_;
  bool sending_ = false;
  bool posted_ = false;
  bool loggingIn_ = false;  // a community log-in under way: its button is off
};
