#include "share/screens/SendViewController.h"

#include "kit/ClockCall.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "kit/Timer.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Drafts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "model/ImageUtil.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "net/VanuUtils.h"
#include "partners/wechat/WXApi.h"
#include "partners/wechat/WXApiObject.h"
#include "partners/wechat/WeChatSettings.h"
#include "share/AccountsJudgedAgain.h"
#include "share/ShareAccountSave.h"
#include "share/ShareInfoDao.h"
#include "share/ShareJobBuilder.h"
#include "share/ShareText.h"
#include "share/UnreadableAccounts.h"
#include "share/WeiboShared.h"
#include "share/send/SendBlogOperationQueue.h"
#include "share/send/ShareExpiry.h"
#include "share/screens/WeixinAnswerWait.h"
#include "store/DiskCache.h"
#include "ui/ImageHelper.h"
#include "ui/MyBarButtonItem.h"

namespace {

constexpr std::size_t kTextLimit = 140;
constexpr std::chrono::seconds kPictureTimeout{90};
const kit::Color kEditedText = kit::Color::grey(0.2);

// The network words of the button pictures, by ShareIndex.
constexpr const char* kNetworkWords[5] = {"sina", "tencent", "qzone", "vanu", "weixin"};

// The ShareIndex of a network as a job names it ("tencent", "sina", "vanu", "qzone"); -1 for none.
int indexOfJobKey(const std::string& key) {
  if (key == "sina") return SendViewController::kSina;
  if (key == "tencent") return SendViewController::kTencent;
  if (key == "qzone") return SendViewController::kQZone;
  if (key == "vanu") return SendViewController::kVanu;
  return -1;
}

// The names a list of friends mentions: each entry a name, or a record with a "name" entry.
std::vector<std::string> mentionNames(const std::vector<kit::Value>& friends) {
  std::vector<std::string> names;
  for (const kit::Value& entry : friends) {
    if (const auto* name = entry.asString())
      names.push_back(*name);
    else if (const auto* field = entry.find("name"); field && field->asString())
      names.push_back(*field->asString());
  }
  return names;
}

}  // namespace

SendViewController::SendViewController(std::optional<CookItem> cookItem, kit::Image image)
    : kit::ViewController(kNibName), cookItem_(std::move(cookItem)), originalImage_(std::move(image)) {
  auto& center = kit::NotificationCenter::defaultCenter();
  center.addObserver(lifeGuard(), SendBlogOperationQueue::kResultNotification,
                     [this](const kit::Notification& n) { sendBlogOperationQueueResult(n); });
  center.addObserver(lifeGuard(), share::kWeixinAnswerNotification, [this](const kit::Notification& n) { onResp(n); });
  center.addObserver(lifeGuard(), share::expiry::kAccountExpiredNotification,
                     [this](const kit::Notification& n) { accountExpired(n); });
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("分享")));
  if (!kit::Device::isTablet())
    navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  initShareItems();
}

SendViewController::~SendViewController() {
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
  leaveScreen();
  if (imageRequest_) imageRequest_->cancel();
  if (textView_) textView_->setDelegate(nullptr);
  if (strip_) strip_->setDelegate(nullptr);
}

void SendViewController::initShareItems() { shareInfo_ = ShareInfoDao().autoLoadAllShareInfoItems(); }

void SendViewController::loadView() {
  if (kit::Device::isTablet())
    viewForPad();
  else
    viewForPhone();
}

void SendViewController::viewDidLoad() {
  setPageImage(0);
  layoutShareItems();
  setDefaultValue();
  atFriendsButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                              [this](kit::Control&) { atFriendAction(); });
  kit::callAfter(lifeGuard(), kPickerDelay, [this] { initWeiboFriendViewCtl(); });
  share::tellUnreadableAccounts();
}

void SendViewController::setDefaultValue() {
  textView_->setText(kDefaultText);
  textView_->keepDraftAs(kDraftName);
  if (!originalImage_.isNull()) showDefaultImage(originalImage_);
}

kit::Button& SendViewController::networkButton(int index) {
  return *networkButtons_.at(static_cast<std::size_t>(index));
}

void SendViewController::alert(const std::string& title, const std::string& message) {
  kit::AlertView::make(title, message, nullptr, "确定")->show();
}

void SendViewController::setLeftButtonEnabled(bool enabled) {
  auto* item = navigationItem().leftBarButtonItem();
  if (!item) return;
  item->setEnabled(enabled);
  if (auto* custom = dynamic_cast<MyBarButtonItem*>(item)) custom->setButtonEnabled(enabled);
}

// ---- text --------------------------------------------------------------------------------------------

bool SendViewController::textViewShouldChangeText(kit::TextView& textView, std::size_t, std::size_t,
                                                  const std::string& replacement) {
  if (replacement != "\n") return true;
  // The return key (Done) ends editing; no line feed goes into the text.
  textView.resignFirstResponder();
  return false;
}

void SendViewController::textViewDidBeginEditing(kit::TextView& textView) {
  if (textView.text() != ShareJobBuilder::kBareText) return;
  textView.setText({});
  textView.setTextColor(kEditedText);
}

void SendViewController::textViewDidChange(kit::TextView& textView) {
  if (share::utf16Length(textView.text()) <= kTextLimit) return;
  textView.setText(share::utf16Prefix(textView.text(), kTextLimit));
  // One alert says it while it is up: more keys past the limit add no second one over it.
  if (tooLongAlert_ && tooLongAlert_->isVisible()) return;
  tooLongAlert_ = kit::AlertView::make(kTooLongTitle, "", nullptr, "确定");
  tooLongAlert_->show();
}

void SendViewController::textViewDidEndEditing(kit::TextView& textView) {
  setLeftButtonEnabled(true);
  if (auto* right = navigationItem().rightBarButtonItem()) right->setEnabled(true);
  WeiboShared::sharedData().setContent(textView.text());
}

// ---- sending -----------------------------------------------------------------------------------------

bool SendViewController::selected(int index) const {
  const ShareInfo& info = shareInfo_.at(static_cast<std::size_t>(index));
  return info.on && info.sharing;
}

bool SendViewController::weixinReady() const { return WXApi::isWXAppInstalled() && WXApi::isWXAppSupportApi(); }

void SendViewController::sendBtnAction() {
  // One press, one post: the share of an earlier press is still being handed over, queued or sent.
  if (sendUnderWay()) return;
  if (weixinReady() && shareInfo_.at(kWeixin).sharing) return shareToWeixin();
  queueSend();
}

void SendViewController::shareToWeixin() {
  if (!weixinReady()) return alert("", kNoWeixinMessage);
  auto picture = WXImageObject::object();
  picture->imageUrl = weixinUrl_;
  auto message = WXMediaMessage::message();
  message->title = kWeixinTitle;
  message->description = textView_ ? textView_->text() : std::string();
  if (!weixinImage_.isNull()) message->setThumbImage(ImageHelper::aspectScaleToSize(weixinImage_, {80, 80}));
  message->mediaObject = picture;
  auto request = std::make_shared<SendMessageToWXReq>();
  request->bText = false;
  request->message = message;
  request->scene = 1;
  if (WXApi::sendReq(request)) {
    // WeChat answers through the app's URL; the other networks follow its answer, or the end of the
    // wait for it: a WeChat that never answers must not leave 分享 inert until the screen closes.
    phase_ = SendPhase::HandingToWeixin;
    const int handOff = ++weixinHandOffs_;
    const std::chrono::seconds wait(wechat::settings::answerWaitSeconds.positiveInteger());
    weixinDeadline_ = kit::Clock::current().now() + wait;
    kit::callAfterOnClock(lifeGuard(), wait, [this, handOff] { weixinDidNotAnswer(handOff); });
    return;
  }
  alert("", kWeixinRefusedMessage);
  send();
}

void SendViewController::weixinDidNotAnswer(int handOff) {
  // The wait of an earlier hand-off, answered since, ends nothing.
  if (phase_ != SendPhase::HandingToWeixin || handOff != weixinHandOffs_) return;
  kit::log(kit::LogLevel::Warning, "WeChat did not answer within %lld s",
           static_cast<long long>(wechat::settings::answerWaitSeconds.positiveInteger()));
  phase_ = SendPhase::Idle;
  // As when WeChat refuses the message: told so, and the other networks go on.
  alert("", kWeixinRefusedMessage);
  send();
}

void SendViewController::onResp(const kit::Notification& note) {
  // Only an answer to our own hand-off continues a send: WeChat's answer to another screen's message
  // must not post this screen's text.
  if (phase_ != SendPhase::HandingToWeixin) return;
  phase_ = SendPhase::Idle;
  // WeChat took the message: a retry after the other networks' failure does not hand it over again.
  const auto* answer = note.objectAs<std::shared_ptr<BaseResp>>();
  if (answer && *answer && (*answer)->errCode == 0) {
    shareInfo_.at(kWeixin).sharing = false;
    showRecord(kWeixin);
    // WeChat alone was picked: the text is out.
    if (!selected(kTencent) && !selected(kSina) && !selected(kVanu) && !selected(kQZone))
      kit::drafts::forget(kDraftName);
  }
  send();
}

void SendViewController::send() {
  if (!selected(kTencent) && !selected(kSina) && !selected(kVanu) && !selected(kQZone)) return;
  phase_ = SendPhase::Scheduled;
  kit::callAfterOnClock(lifeGuard(), kQueueDelay, [this] {
    if (phase_ == SendPhase::Scheduled) queueSend();  // not when the screen was left meanwhile
  });
}

void SendViewController::queueSend() {
  phase_ = SendPhase::Sending;
  kit::ProgressHud::showInView(&view(), kSendingStatus);
  coverWhileSending();
  if (sendBackground()) return;
  kit::ProgressHud::dismiss();
  endSending();
}

PressCover::Exit SendViewController::wayOut() {
  std::shared_ptr<kit::View> button;
  if (auto* item = navigationItem().leftBarButtonItem(); item && item->customView())
    button = item->customView()->shared_from_this();
  return {std::move(button), [this] { popToRootView(); }};
}

void SendViewController::coverWhileSending() { cover_.cover(view(), wayOut()); }

void SendViewController::endSending() {
  cover_.uncover();
  phase_ = SendPhase::Idle;
}

std::string SendViewController::addAtFriends(const std::vector<kit::Value>& friends, const std::string& text) {
  return ShareJobBuilder::addAtFriends(mentionNames(friends), text);
}

ShareJobInput SendViewController::jobInput() const {
  ShareJobInput input;
  input.text = textView_ ? textView_->text() : std::string();
  input.online = !NetworkUnit::sharedInstance().isNetworkDisable();
  input.tencent = selected(kTencent);
  input.sina = selected(kSina);
  input.vanu = selected(kVanu);
  input.qzone = selected(kQZone);
  input.tencentMentions = mentionNames(qqFriends_);
  input.sinaMentions = mentionNames(sinaFriends_);
  input.vanuMentions = mentionNames(vanuFriends_);
  if (cookItem_) input.recipeId = cookItem_->cbId;
  if (!originalImage_.isNull()) {
    if (auto jpeg = originalImage_.encodeJpeg(100)) input.jpeg = std::move(*jpeg);
  }
  return input;
}

std::string SendViewController::shareSubject() const {
  if (cookItem_ && !cookItem_->cbName.empty()) return cookItem_->cbName;
  constexpr std::size_t kSubjectUnits = 12;
  const std::string text = textView_ ? textView_->text() : std::string();
  return share::cutWithEllipsis(text, kSubjectUnits + 1, kSubjectUnits);
}

std::shared_ptr<SendBlogInfo> SendViewController::buildJob() {
  sendCounts_ = 0;
  ShareJobBuilder::Outcome outcome = ShareJobBuilder::build(jobInput());
  if (!outcome.job) {
    alert(outcome.refusal);
    return nullptr;
  }
  sendCounts_ = outcome.sendCounts;
  outcome.job->subject = shareSubject();
  return outcome.job;
}

bool SendViewController::sendBackground() {
  std::shared_ptr<SendBlogInfo> job = buildJob();
  if (!job) return false;
  ownJobs_.insert(job->uuid);
  auto& queue = SendBlogOperationQueue::sharedInstance();
  queue.watch(job->uuid);
  queue.addOperation(std::make_shared<SendBlogOperation>(job->uuid, job));
  return true;
}

void SendViewController::queueWithoutScreen() {
  if (!selected(kTencent) && !selected(kSina) && !selected(kVanu) && !selected(kQZone)) return;
  // Nobody watches the job: the queue tells its end (the status-bar notice, or the failure alert).
  if (std::shared_ptr<SendBlogInfo> job = buildJob()) {
    SendBlogOperationQueue::sharedInstance().addOperation(std::make_shared<SendBlogOperation>(job->uuid, job));
    kit::drafts::forget(kDraftName);
  }
}

void SendViewController::sendBlogOperationQueueResult(const kit::Notification& note) {
  // The queue serves every share screen (a tablet's popover may close while its job runs): only
  // the end of a job this screen started is its to show.
  const auto* result = note.objectAs<SendBlogQueueResult>();
  if (!result || ownJobs_.erase(result->uuid) == 0) return;
  if (result->result) {
    // The screen closes in a moment: until then it is done, and the cover keeps its presses. The
    // opener may lift the screen off the window first (a recipe screen takes the window's top
    // views): the cover steps aside for that and comes back over a screen that stays.
    phase_ = SendPhase::Sent;
    kit::drafts::forget(kDraftName);
    kit::ProgressHud::dismissWithSuccess(kSentText);
    cover_.uncover();
    if (auto* d = delegate_.get()) d->sendViewDidSend(true);
    coverWhileSending();
    kit::callAfter(lifeGuard(), kCloseDelay, [this] { popToRootView(); });
    return;
  }
  kit::ProgressHud::dismiss();
  // A network that may have posted is left out of a retry as one that posted is: the alert says the
  // post may be there, and picking it again is the user's knowing choice.
  leaveOutPosted(result->posted);
  leaveOutPosted(result->mayHavePosted);
  endSending();
  SendBlogOperationQueue::tellFailure(*result);
}

void SendViewController::leaveOutPosted(const std::set<std::string>& posted) {
  for (const std::string& key : posted) {
    const int index = indexOfJobKey(key);
    if (index < 0) continue;
    shareInfo_.at(static_cast<std::size_t>(index)).sharing = false;
    showRecord(index);
  }
}

void SendViewController::sendStatus(bool sent) {
  if (sent)
    kit::ProgressHud::dismissWithSuccess("分享成功");
  else
    kit::ProgressHud::dismissWithError("分享失败,请重试!");
}

// ---- closing -----------------------------------------------------------------------------------------

void SendViewController::popToRootView() {
  if (kit::Device::isTablet()) return padClose();
  leaveScreen();
  dismissViewController(true);
}

void SendViewController::padClose() {
  leaveScreen();
  if (auto* d = delegate_.get()) d->sendViewClose();
  if (closeAction_) closeAction_();
}

void SendViewController::goBack() {
  leaveScreen();
  dismissViewController(true);
}

void SendViewController::leaveScreen() {
  // A text handed to the queue is the queue's: it posts it, or keeps the job among its failed ones
  // and says so; the screen's next opening starts afresh.
  switch (phase_) {
    case SendPhase::HandingToWeixin:
      // The other networks need not wait for WeChat any more; its silence is still told.
      share::WeixinAnswerWait::awaitAlone(weixinDeadline_);
      queueWithoutScreen();
      break;
    case SendPhase::Scheduled:
      queueWithoutScreen();
      break;
    case SendPhase::Sending:
      kit::ProgressHud::dismiss();
      kit::drafts::forget(kDraftName);
      break;
    case SendPhase::Idle:
    case SendPhase::Sent:
      break;
  }
  phase_ = SendPhase::Idle;
  // Jobs still running end without this screen: the queue shows their result itself.
  for (const std::string& uuid : ownJobs_) SendBlogOperationQueue::sharedInstance().unwatch(uuid);
  ownJobs_.clear();
  cover_.uncover();
}

// ---- the picture -------------------------------------------------------------------------------------

void SendViewController::showDefaultImage(const kit::Image& image) {
  if (!pictureView_) return;
  // Double-density phone screens show a larger thumbnail.
  const kit::Size pixels = kit::Screen::pixelSize();
  const bool doubled = (pixels.width == 640 && (pixels.height == 960 || pixels.height == 1136));
  const int side = doubled ? 120 : 60;
  pictureView_->setImage(ImageUtil::fillSize(image, side, side));
  pictureView_->setHidden(false);
}

void SendViewController::setDefaultImage(const std::string& url) {
  const std::string key = md5(url);
  if (auto bytes = DiskCache::sharedCache().dataForKey(key)) {
    if (auto image = kit::Image::decode(*bytes)) {
      originalImage_ = *image;
      showDefaultImage(originalImage_);
      return;
    }
  }
  if (imageRequest_) imageRequest_->cancel();
  imageRequest_ = kit::HttpRequest::create(url);
  imageRequest_->setCarriesNoSecret(true);  // the recipe's picture: it may be served from anywhere
  imageRequest_->setTimeout(kPictureTimeout);
  imageRequest_->onFinished = [this, key](kit::HttpRequest& request) {
    auto image = kit::Image::decode(request.responseData());
    if (request.responseStatusCode() != 200 || !image) return;
    DiskCache::sharedCache().setData(key, request.responseData());
    originalImage_ = *image;
    showDefaultImage(originalImage_);
  };
  imageRequest_->start(lifeGuard());
}

void SendViewController::ptLoging(const std::string& text) {
  (void)kit::files::append(kit::Paths::documents() / kDiagnosticLog, text + "\n");
}

// ---- the network strip -------------------------------------------------------------------------------

std::string SendViewController::buttonImageName(int index) const {
  const ShareInfo& info = shareInfo_.at(static_cast<std::size_t>(index));
  std::string state;
  if (index == kWeixin)
    state = info.sharing && weixinReady() ? "_yb" : "_close";
  else if (!info.on)
    state = "_b";
  else
    state = info.sharing ? "_yb" : "_close";
  return std::string("icon-") + kNetworkWords[index] + state + (kit::Device::isTablet() ? "_ipad.png" : ".png");
}

void SendViewController::layoutShareItems() {
  for (int index = 0; index < static_cast<int>(networkButtons_.size()); ++index) {
    networkButtons_[static_cast<std::size_t>(index)]->setImage(kit::imageNamed(buttonImageName(index)));
    if (index != kWeixin && shareInfo_.at(static_cast<std::size_t>(index)).on) addGestureRecognizer(index);
  }
}

bool SendViewController::storeShareRecord(int index, ShareInfo record) {
  // A record the store refused is not shown: the strip keeps saying what is stored.
  if (!share::saveAccount(record)) return false;
  shareInfo_.at(static_cast<std::size_t>(index)) = std::move(record);
  showRecord(index);
  return true;
}

void SendViewController::showRecord(int index) {
  if (static_cast<std::size_t>(index) < networkButtons_.size())
    networkButtons_[static_cast<std::size_t>(index)]->setImage(kit::imageNamed(buttonImageName(index)));
}

void SendViewController::toggleSharing(int index) {
  // The switch the strip showed, stored once an accounts' database mended since it refused is read
  // again.
  ShareInfo record = shareInfo_.at(static_cast<std::size_t>(index));
  record.sharing = !record.sharing;
  share::afterAccountsJudged(lifeGuard(),
                             [this, index, record = std::move(record)] { storeShareRecord(index, record); });
}

void SendViewController::sinaBtnAction() {
  if (shareInfo_.at(kSina).on) return toggleSharing(kSina);
  sinaLogin();
}

void SendViewController::qqBtnAction() {
  if (shareInfo_.at(kTencent).on) return toggleSharing(kTencent);
  qqLogin();
}

void SendViewController::qqZoneBtnAction() {
  if (shareInfo_.at(kQZone).on) return toggleSharing(kQZone);
  qqZoneLogin();
}

void SendViewController::VANUBtnAction() {
  if (shareInfo_.at(kVanu).on) return toggleSharing(kVanu);
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string(kVanuLoginTitle)));
  if (kit::Device::isTablet())
    vanuLoginForPad();
  else
    vanuLoginPhone();
}

void SendViewController::weixinBtnAction() {
  if (!weixinReady()) return alert("", kNoWeixinMessage);
  toggleSharing(kWeixin);
}

void SendViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView) {
  const double width = scrollView.frame().width();
  if (width <= 0) return;
  setPageImage(static_cast<int>(scrollView.contentOffset().x / width));
}

void SendViewController::setPageImage(int page) {
  if (pageControl_) pageControl_->setCurrentPage(page);
}
