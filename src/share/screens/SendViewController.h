#pragma once
// The share screen ("分享"): the user writes a short text, picks the networks it goes to in a strip of
// five network buttons, and sends. WeChat, when picked, is handed its message first (a picture
// message through the WeChat app); the other picked networks (Tencent Weibo, Sina Weibo, the community
// microblog, QQ Zone) become one job of the send queue, whose result the screen shows (a failure in
// the queue's one alert: the note and the networks' reasons). The phone presents it modally in a
// navigation controller, the tablet in a 540 x 550 popover.
//
// Which networks are bound and picked lives in the share-account store; the screen keeps its five
// records (index 0 Sina Weibo, 1 Tencent Weibo, 2 QQ Zone, 3 the community, 4 WeChat) and writes each
// change through at once. A screen shows the results of the jobs it started only. Main thread only.
//
// One press, one post: from a press on 分享 until its job has ended (WeChat's hand-off until its
// answer or wechat.answer_wait_seconds, the 0.3 s before the job is queued, the job under way)
// another press does nothing, and while the progress overlay shows, a cover over the window takes
// every press but the close button's (and Escape). A share outlives its screen: closed during the
// hand-off or the 0.3 s, the job is queued at once (WeChat's silence still told,
// WeixinAnswerWait.h); closed while the job runs, the queue tells its end (the status-bar notice or
// the "发送失败" alert). After a job that failed somewhere, the networks that posted are no longer
// picked on this screen (the stored choice stays for later shares), so a retry goes only where it
// failed; WeChat, once it took its message, likewise. An account an expiry unbinds during a send shows
// unbound at once.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/Value.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"
#include "share/SendViewDelegate.h"
#include "share/ShareInfo.h"
#include "share/ShareJobBuilder.h"
#include "share/WeixinAlerts.h"
#include "share/atfriends/WeiboFriend.h"
#include "share/send/BlogQuickSendViewController.h"
#include "share/send/PartnerAccountBinding.h"
#include "share/screens/PressCover.h"
#include "share/send/SendBlogOperationQueue.h"
#include "ui/ScreenSetup.h"

namespace kit {
struct Notification;
}

class SendViewController;
class WeiboFriendViewCtl;
struct SendLayout;

class SendViewController : public kit::ViewController,
                           public ShareScreen,
                           public kit::TextViewDelegate,
                           public kit::ScrollViewDelegate,
                           public kit::AlertViewDelegate,
                           public BlogQuickSendViewDelegate,
                           public WeiboFriend {
 public:
  static constexpr const char* kNibName = "SendViewController";
  static constexpr const char* kDefaultText = "食材准备好了，我开始Lumora，喊你回家吃饭啦！";
  // The draft the text is kept as (kit/ui/Drafts.h) until it is posted: whichever way the screen is
  // left, its next opening shows what was typed.
  static constexpr const char* kDraftName = "share.text";
  static constexpr const char* kWeixinTitle = "Lumora，只为最懂心意的人";
  static constexpr const char* kSendingStatus = "发送中...";
  static constexpr const char* kSentText = "发送成功";
  static constexpr const char* kFailedTitle = SendBlogOperationQueue::kFailedTitle;
  static constexpr const char* kTooLongTitle = "发送文字不能多于140字!";
  static constexpr const char* kNoWeixinMessage = share::kNoWeixinMessage;
  static constexpr const char* kWeixinRefusedMessage = share::kWeixinRefusedMessage;
  static constexpr const char* kDiagnosticLog = "SinaSDK-loging";
  // Indexes of shareInfo(): the store's order.
  enum ShareIndex : int { kSina = 0, kTencent = 1, kQZone = 2, kVanu = 3, kWeixin = 4 };
  static constexpr std::chrono::milliseconds kQueueDelay{300};
  static constexpr std::chrono::milliseconds kCloseDelay{700};
  // Accounts and mentions.
  static constexpr const char* kUnbindTitle = "确定取消绑定";
  static constexpr const char* kVanuLoginTitle = "登录VANU";
  static constexpr const char* kNothingBoundTitle = "还未绑定微博账号";
  static constexpr const char* kNothingOnTitle = "还未打开微博账号";
  enum UnbindTag : int {
    kUnbindSinaTag = 1000,
    kUnbindTencentTag = 1001,
    kUnbindQZoneTag = 1003,
    kUnbindVanuTag = 1009
  };
  static constexpr int kBadgeTag = 1;
  static constexpr double kUnbindPressSeconds = 1.5;
  static constexpr std::chrono::milliseconds kPickerDelay{500};

  // Either may be absent (an empty record, a null picture).
  explicit SendViewController(std::optional<CookItem> cookItem = std::nullopt, kit::Image image = {});
  ~SendViewController() override;

  void setDelegate(kit::Guarded<SendViewDelegate> delegate) { delegate_ = delegate; }
  const std::optional<CookItem>& cookItem() const { return cookItem_; }
  const kit::Image& originalImage() const { return originalImage_; }
  const kit::Image& weixinImage() const { return weixinImage_; }
  const std::string& weixinUrl() const { return weixinUrl_; }
  void setWeixinImage(const kit::Image& image) override { weixinImage_ = image; }
  void setWeixinUrl(const std::string& url) override { weixinUrl_ = url; }
  void setCloseAction(std::function<void()> close) override { closeAction_ = std::move(close); }
  const std::vector<ShareInfo>& shareInfo() const { return shareInfo_; }
  int sendCounts() const { return sendCounts_; }

  void loadView() override;
  void viewDidLoad() override;

  // The send path.
  void sendBtnAction();
  void shareToWeixin();
  void onResp(const kit::Notification& note);
  // No answer from WeChat within wechat.answer_wait_seconds of hand-off `handOff`: told as a refusal.
  void weixinDidNotAnswer(int handOff);
  void send();
  void queueSend();
  bool sendBackground();
  // The text followed by "@name" for each friend (a name, or a record with a "name" entry; anything
  // else is skipped), within 140 characters.
  static std::string addAtFriends(const std::vector<kit::Value>& friends, const std::string& text);
  void sendBlogOperationQueueResult(const kit::Notification& note);
  // True from a press on 分享 until its share has ended (or the screen closes after a success).
  bool sendUnderWay() const { return phase_ != SendPhase::Idle; }

  void popToRootView();
  void padClose();
  void goBack();
  // Makes the screen's picture from an address: the disk cache's copy, else a download (90 s).
  void setDefaultImage(const std::string& url);
  void sendStatus(bool sent);
  // What the job shares, as an outcome told after the screen is gone names it.
  std::string shareSubject() const;
  // Appends a line to Documents/"SinaSDK-loging".
  static void ptLoging(const std::string& text);

  // The network strip: each button's picture from its record.
  void layoutShareItems();
  void VANUBtnAction();
  void sinaBtnAction();
  void qqBtnAction();
  void qqZoneBtnAction();
  void weixinBtnAction();

  // Binding: an unbound network's tap logs in (the community through the quick composer's log-in).
  void vanuLoginPhone();
  void vanuLoginForPad();
  void vanuDidLogin(const std::string& userId) override;
  void removeBlogQuickSendView(BlogQuickSendViewController& composer) override;
  void sinaLogin();
  // A partner log-in that ended without a session: the reason told, a cancelled one left silent.
  void partnerLogInFailed(const PartnerLogInFailure& failure);
  // A partner log-in's endings, the account's record already stored (PartnerAccounts::logIn).
  void sinaweiboDidLogIn(const PartnerSession& session, const ShareInfo& record);
  void sinaweiboAccessTokenInvalidOrExpired(const ShareInfo& record);
  void qqLogin();
  void successLogin(const ShareInfo& record);
  void qqZoneLogin();
  void tencentDidLogin(const ShareInfo& record);
  // An expiry unbound an account behind the screen (ShareExpiry.h): its record is read again.
  void accountExpired(const kit::Notification& note);
  // Unbinding: a bound network's button held 1.5 s asks first.
  void addGestureRecognizer(int index);
  void longPressBtn(int index);
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  // Mentions.
  void initWeiboFriendViewCtl();
  void getFriends(const std::string& partner, const std::string& uid);
  void atFriendAction();
  void returnFriends(const std::vector<kit::Dictionary>& friends) override;
  void setAtFriendsCount(int count);
  // The line beside the mention button naming the friends the text mentions.
  kit::Label& mentionsLabel() { return *mentionsLabel_; }
  WeiboFriendViewCtl* weiBoFrient() const { return weiBoFrient_.get(); }
  // The community log-in while it is shown.
  BlogQuickSendViewController* vanuComposer() const { return composer_.get(); }
  const std::vector<kit::Value>& vanuFriends() const { return vanuFriends_; }
  const std::vector<kit::Value>& sinaFriends() const { return sinaFriends_; }
  const std::vector<kit::Value>& qqFriends() const { return qqFriends_; }

  // Text view.
  bool textViewShouldChangeText(kit::TextView&, std::size_t location, std::size_t length,
                                const std::string& replacement) override;
  void textViewDidBeginEditing(kit::TextView& textView) override;
  void textViewDidChange(kit::TextView& textView) override;
  void textViewDidEndEditing(kit::TextView& textView) override;
  // Strip.
  void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

  kit::TextView& textView() { return *textView_; }
  kit::Button& sendButton() { return *sendButton_; }
  kit::Button& atFriendsButton() { return *atFriendsButton_; }
  kit::ScrollView& shareStrip() { return *strip_; }
  kit::PageControl& pageControl() { return *pageControl_; }
  // The strip's button of a network (by its ShareIndex).
  kit::Button& networkButton(int index);

 protected:
  // Writes a network's record to the store and to the screen's list, and shows it; false (the user
  // told, nothing changed on screen) when the store refused it.
  bool storeShareRecord(int index, ShareInfo record);
  // Flips whether new shares go to a bound network.
  void toggleSharing(int index);
  // The friends to mention on the community, Sina Weibo and Tencent Weibo.
  std::vector<kit::Value> vanuFriends_, sinaFriends_, qqFriends_;

 private:
  void initShareItems();
  void viewForPhone();
  void viewForPad();
  void buildView(const SendLayout& layout, std::function<void()> close);
  void addNetworkButtons(kit::Size buttonSize, double top, const std::vector<double>& lefts);
  void setDefaultValue();
  void setPageImage(int page);
  void setLeftButtonEnabled(bool enabled);
  void showDefaultImage(const kit::Image& image);
  bool selected(int index) const;
  bool weixinReady() const;
  std::string buttonImageName(int index) const;
  void alert(const std::string& title, const std::string& message = {});
  void showMentions(const std::vector<kit::Dictionary>& friends);
  // The overlay and the cover gone: the screen takes presses again.
  void endSending();
  // The cover over the window while a share is being sent, the close button and Escape left live.
  void coverWhileSending();
  PressCover::Exit wayOut();
  // What the user pressed 分享 for, as the screen shows it now.
  ShareJobInput jobInput() const;
  // The job of the picked networks, or nullptr with the refusal told.
  std::shared_ptr<SendBlogInfo> buildJob();
  // The share of a screen being left before its job was queued, queued with nothing watching it.
  void queueWithoutScreen();
  // The screen is closing (or gone): a share not yet queued is queued, WeChat's answer awaited
  // without it, and a job under way left to the queue, which tells its end.
  void leaveScreen();
  // Leaves the networks that posted out of the next share on this screen, without storing it.
  void leaveOutPosted(const std::set<std::string>& posted);
  void showRecord(int index);
  // A network's record as another part stored it, in the screen's list and shown.
  void showStoredRecord(int index, const ShareInfo& record);

  kit::Guarded<SendViewDelegate> delegate_;
  std::function<void()> closeAction_;
  std::optional<CookItem> cookItem_;
  kit::Image originalImage_;
  kit::Image weixinImage_;
  std::string weixinUrl_;
  std::vector<ShareInfo> shareInfo_;
  int sendCounts_ = 0;
  // Where the share of the last press on 分享 is.
  enum class SendPhase { Idle, HandingToWeixin, Scheduled, Sending, Sent };
  SendPhase phase_ = SendPhase::Idle;
  int weixinHandOffs_ = 0;                        // messages handed to WeChat: the number of the one awaited
  kit::Clock::TimePoint weixinDeadline_{};        // the end of the wait for the one awaited
  PressCover cover_;                              // over the window while the progress overlay shows
  std::set<std::string> ownJobs_;                 // uuids of the jobs this screen queued, until they end
  std::shared_ptr<kit::AlertView> tooLongAlert_;  // the one "more than 140" alert while it is up
  std::shared_ptr<kit::HttpRequest> imageRequest_;

  std::shared_ptr<kit::TextView> textView_;
  std::shared_ptr<kit::Button> atFriendsButton_;
  std::shared_ptr<kit::Label> mentionsLabel_;
  std::shared_ptr<kit::Button> sendButton_;
  std::shared_ptr<kit::ScrollView> strip_;
  std::shared_ptr<kit::PageControl> pageControl_;
  std::shared_ptr<kit::ImageView> pictureView_;
  std::vector<std::shared_ptr<kit::Button>> networkButtons_;  // by ShareIndex
  std::shared_ptr<BlogQuickSendViewController> composer_;     // the community log-in while shown
  std::shared_ptr<WeiboFriendViewCtl> weiBoFrient_;
};
