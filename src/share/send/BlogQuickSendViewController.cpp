#include "share/send/BlogQuickSendViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kit/ClockCall.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Window.h"
#include "model/StringHelper.h"
#include "net/Reporting.h"
#include "net/VanuUtils.h"
#include "partners/wechat/WXApi.h"
#include "share/ShareInfoDao.h"
#include "share/UnreadableAccounts.h"
#include "share/send/QuickSendPoster.h"
#include "share/send/SendBlogOperationQueue.h"
#include "store/DiskCache.h"
#include "ui/MyBarButtonItem.h"

namespace {

using std::chrono::milliseconds;

// The sign-in hand-off waits for the tap that chose the network to end.
constexpr milliseconds kSignInHandOff{200};
constexpr milliseconds kRemovalAfterResult{500};
// The result notice's time. On the tablet the notice stands on the composer's popover and goes with
// it: outlasting the popover, it stood alone over the recipe's steps.
constexpr milliseconds kPhoneNoticeTime{1000};
constexpr milliseconds kTabletNoticeTime = kRemovalAfterResult;

// Indexes into the share accounts as loaded (ShareInfoDao::providers()).
constexpr std::size_t kSinaAccount = 0, kTencentAccount = 1, kQZoneAccount = 2, kVanuAccount = 3;

}  // namespace

std::shared_ptr<BlogQuickSendViewController> BlogQuickSendViewController::create(
    int sendType, std::string content, std::optional<kit::Image> image,
    kit::Guarded<BlogQuickSendViewDelegate> delegate) {
  return std::make_shared<BlogQuickSendViewController>(sendType, std::move(content), std::move(image), delegate);
}

BlogQuickSendViewController::BlogQuickSendViewController(int sendType, std::string content,
                                                         std::optional<kit::Image> image,
                                                         kit::Guarded<BlogQuickSendViewDelegate> delegate)
    : delegate_(delegate), sendType_(sendType), content_(std::move(content)), image_(std::move(image)) {
  initShareInfo();
  if (onTablet()) {
    closeItem_ = MyBarButtonItem::create(
        kit::imageNamed("pop_close.png"), kit::imageNamed("pop_close_over.png"), "", {44, 44}, lifeGuard(),
        [this] { close(); }, MyBarButtonItem::kRightButton);
    navigationItem().setRightBarButtonItem(closeItem_);
  }
  kit::keys::onBackKey(*this, [this] { leaveByBackKey(); });
  makeVanuLogin();
}

BlogQuickSendViewController::~BlogQuickSendViewController() {
  // Let go of while a post or a log-in runs (its opener went): its end is still told.
  carryOnPost();
  carryOnLogIn();
}

void BlogQuickSendViewController::initShareInfo() { shareInfo_ = ShareInfoDao().autoLoadAllShareInfoItems(); }

bool BlogQuickSendViewController::accountOn(std::size_t index) const {
  return index < shareInfo_.size() && shareInfo_[index].on;
}

// The community's account as the store reads it, as every accounts screen shows it.
bool BlogQuickSendViewController::vanuLoggedIn() const { return accountOn(kVanuAccount); }

bool BlogQuickSendViewController::onTablet() { return kit::Device::isTablet(); }

void BlogQuickSendViewController::showOver(kit::View& host) { host.addSubview(viewPtr()); }

void BlogQuickSendViewController::removeView() {
  if (isViewLoaded()) view().removeFromSuperview();
}

// ---- opening ----------------------------------------------------------------------------------------

void BlogQuickSendViewController::loadView() {
  const kit::Rect frame = onTablet() ? kit::Rect{0, 0, kTabletWidth, kTabletHeight} : kit::Screen::bounds();
  setView(std::make_shared<kit::View>(frame));
  if (onTablet()) {
    view().setBackgroundColor(kit::Color::grey(250.0 / 255));
    return;
  }
  view().setBackgroundColor(kit::Color::clear());
  // A tap beside the chooser closes it.
  tapView_ = std::make_shared<kit::View>(view().bounds());
  tapView_->setBackgroundColor(kit::Color::clear());
  tapView_->setUserInteractionEnabled(true);
  tapGesture_ = std::make_shared<kit::TapGestureRecognizer>(
      lifeGuard(), [this](kit::GestureRecognizer& tap) { tapBeside(tap.locationIn(nullptr)); });
  view().addSubview(tapView_);
  addTapRecognizer();
}

void BlogQuickSendViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  share::tellUnreadableAccounts();
  const kit::Color dimmed = kit::Color::grey(0, 0.3);
  switch (sendType_) {
    case kVanuLogIn:
      setupVanuSignInView();
      if (!onTablet()) view().setBackgroundColor(dimmed);
      break;
    case kChooser:
      if (onTablet()) {
        navigationItem().setTitleView(MyBarButtonItem::titleView("分享"));
        setupSelectedView_iPad();
      } else {
        setupSelectedView();
      }
      break;
    default:
      if (!onTablet()) view().setBackgroundColor(dimmed);
      share();
      break;
  }
}

void BlogQuickSendViewController::addTapRecognizer() {
  if (tapView_ && tapGesture_ && !tapGesture_->view()) tapView_->addGestureRecognizer(tapGesture_);
}

void BlogQuickSendViewController::removeTapRecognizer() {
  if (tapView_ && tapGesture_) tapView_->removeGestureRecognizer(tapGesture_.get());
}

// ---- posting ----------------------------------------------------------------------------------------

kit::Size BlogQuickSendViewController::scaledPictureSize(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0};
  if (width > height) return {double(kPictureSide), std::round(double(height) * kPictureSide / width)};
  return {std::round(double(width) * kPictureSide / height), double(kPictureSide)};
}

std::optional<std::string> BlogQuickSendViewController::pictureJpeg(const kit::Image& image) {
  if (image.isNull()) return std::nullopt;
  const kit::Size size = scaledPictureSize(image.width(), image.height());
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto jpeg = image.scaled(int(size.width), int(size.height)).encodeJpeg(100);
  if (!jpeg) return std::nullopt;
  return *jpeg;
}

std::string BlogQuickSendViewController::pictureFileForUrl(const std::string& url) {
  if (url.empty()) return {};
  auto bytes = DiskCache::sharedCache().dataForKey(md5(url));
  if (!bytes) return {};
  const auto path = kit::Paths::tmp() / "quick_share_picture";
  if (!kit::files::writeAtomically(path, *bytes)) return {};
  return path.string();
}

QuickSendPoster& BlogQuickSendViewController::poster() {
  if (!poster_) {
    poster_ = std::make_unique<QuickSendPoster>(kit::Guarded<kit::ViewController>(this));
    poster_->onSent = [this](const QuickSendPoster::Ending& ending) { sendStatus(ending); };
  }
  return *poster_;
}

void BlogQuickSendViewController::share() {
  if (tapView_) tapView_->setUserInteractionEnabled(false);
  removeTapRecognizer();
  // The accounts as they stand at the press: one may have been unbound since the chooser opened (an
  // expiry on the send queue's road), and an unbound network asks for a log-in, never a post.
  initShareInfo();

  // The picture is the cached file's, when there is one; without it no picture data is sent.
  std::string jpeg;
  if (!imagePath_.empty()) {
    if (auto picture = kit::Image::load(imagePath_)) {
      image_ = *picture;
      jpeg = pictureJpeg(*picture).value_or(std::string());
    } else {
      image_.reset();
    }
  }
  poster().setAttachments({linkString_, jpeg, itemInfo_});

  Reporting& reporting = Reporting::sharedInstance();
  switch (sendType_) {
    case kVanu:
      if (!vanuLoggedIn()) return setupVanuSignInView();  // the navigation button stays
      setupSendingView();
      poster().shareToVanu(content_);
      reporting.pushEvent(kEventVanu, "");
      break;
    case kSina:
      if (!accountOn(kSinaAccount)) {
        kit::callAfterOnClock(lifeGuard(), kSignInHandOff, [this] { setupSinaOAuthSignInView(); });
        break;
      }
      setupSendingView();
      poster().shareToSina(content_);
      reporting.pushEvent(kEventSina, "");
      break;
    case kTencent:
      if (!accountOn(kTencentAccount)) {
        kit::callAfterOnClock(lifeGuard(), kSignInHandOff, [this] { setupQQSignInView(); });
        break;
      }
      setupSendingView();
      poster().shareToQQ(content_);
      reporting.pushEvent(kEventTencent, "");
      break;
    case kQZone:
      if (!accountOn(kQZoneAccount)) {
        kit::callAfterOnClock(lifeGuard(), kSignInHandOff, [this] { setupQZoneSignInView(); });
        break;
      }
      setupSendingView();
      poster().shareToQZone(content_);
      reporting.pushEvent(kEventQZone, "");
      break;
    default:
      break;
  }
  if (!sending_) removeRightButton();  // the close button stays the way out of a running post
}

void BlogQuickSendViewController::shareVanuContent(const std::string& vanu, const std::string& sina,
                                                   const std::string& qq) {
  setupSendingView();
  const std::string jpeg = image_ ? pictureJpeg(*image_).value_or(std::string()) : std::string();
  poster().setAttachments({linkString_, jpeg, itemInfo_});
  poster().shareToVanu(vanu);
  poster().shareToSina(sina);
  poster().shareToQQ(qq);
}

void BlogQuickSendViewController::removeRightButton() { navigationItem().setRightBarButtonItem(nullptr); }

void BlogQuickSendViewController::setupSinaOAuthSignInView() {
  if (auto* d = delegate_.get()) d->sinaOAuthSignInView(*this);
}

void BlogQuickSendViewController::setupQQSignInView() {
  if (auto* d = delegate_.get()) d->tencentSignInView(*this);
}

void BlogQuickSendViewController::setupQZoneSignInView() {
  if (auto* d = delegate_.get()) d->qzoneSignInView(*this);
}

void BlogQuickSendViewController::shareToWeixin() {
  if (auto* d = delegate_.get()) d->shareToWeixin(*this);
}

// ---- ending -----------------------------------------------------------------------------------------

void BlogQuickSendViewController::setupSendingView() {
  sending_ = true;
  posted_ = true;
  kit::ProgressHud::showInView(&view());
  // The phone's dimmed ground takes the tap that leaves.
  if (tapView_) tapView_->setUserInteractionEnabled(true);
  addTapRecognizer();
}

void BlogQuickSendViewController::close() {
  carryOnPost();
  removeMe();
}

void BlogQuickSendViewController::tapBeside(kit::Point inWindow) {
  if (sending_) {
    // The screen's 返回 shows through the dimmed ground: a tap on it leaves, as Escape does. Taps
    // elsewhere stay on the ground, so that no press during a post reaches the screen under it.
    if (overNavigationBar(inWindow)) leaveWhileSending();
    return;
  }
  if (!posted_) removeSelectedView();  // a post that has ended goes on its own
}

bool BlogQuickSendViewController::overNavigationBar(kit::Point inWindow) {
  kit::Window* window = isViewLoaded() ? view().window() : nullptr;
  if (!window) return false;
  const auto& layers = window->subviews();
  auto own = std::find_if(layers.rbegin(), layers.rend(), [this](const auto& layer) { return layer.get() == &view(); });
  if (own == layers.rend()) return false;
  // The first layer under the composer that takes the point decides.
  for (auto layer = std::next(own); layer != layers.rend(); ++layer) {
    kit::View* hit = (*layer)->hitTest(window->convertPointTo(inWindow, layer->get()));
    if (!hit) continue;
    for (kit::View* v = hit; v; v = v->superview())
      if (dynamic_cast<kit::NavigationBar*>(v)) return true;
    return false;
  }
  return false;
}

void BlogQuickSendViewController::leaveWhileSending() {
  carryOnPost();
  removeMe();
}

void BlogQuickSendViewController::carryOnPost() {
  if (!sending_) return;
  sending_ = false;
  kit::ProgressHud::dismiss();  // the app-wide notice must not spin on without the composer
  QuickSendPoster::keepUntilSent(std::move(poster_),
                                 [](const QuickSendPoster::Ending& ending) { tellEndAlone(ending); });
}

// Told with no composer on screen, over whatever the user does now (another recipe, maybe): each
// message names the recipe and the network it belongs to.
void BlogQuickSendViewController::tellEndAlone(const QuickSendPoster::Ending& ending) {
  if (ending.posted())
    SendBlogOperationQueue::sharedInstance().setCustomStatusBar(ending.what() + "：" + kSucceeded);
  else if (ending.kind == QuickSendPoster::Ending::Kind::MayHavePosted)
    tellMayHavePosted(ending);
  else if (!ending.tellWhy(true))
    kit::AlertView::make(kFailed, ending.what() + "没有成功", nullptr, "确定")->show();
}

void BlogQuickSendViewController::tellMayHavePosted(const QuickSendPoster::Ending& ending) {
  const std::string message =
      ending.network + "没有回复，" + ending.what() + "可能已经发出；请先去" + ending.network + "看看，再决定是否重发";
  kit::AlertView::make(kMayHavePostedTitle, message, nullptr, "确定")->show();
}

void BlogQuickSendViewController::sendStatus(const QuickSendPoster::Ending& ending) {
  sending_ = false;
  const milliseconds notice = kit::Device::isTablet() ? kTabletNoticeTime : kPhoneNoticeTime;
  const double noticeSeconds = std::chrono::duration<double>(notice).count();
  if (ending.posted()) {
    kit::ProgressHud::dismissWithSuccess(kSucceeded, noticeSeconds);
  } else if (ending.kind == QuickSendPoster::Ending::Kind::MayHavePosted) {
    kit::ProgressHud::dismiss();  // the alert is the one message: no notice drawn over it
    tellMayHavePosted(ending);
  } else if (ending.tellWhy(false)) {
    kit::ProgressHud::dismiss();
  } else {
    kit::ProgressHud::dismissWithError(kFailed, noticeSeconds);
  }
  kit::callAfterOnClock(lifeGuard(), kRemovalAfterResult, [this] { removeMe(); });
}

void BlogQuickSendViewController::removeMe() {
  carryOnLogIn();
  removeTapRecognizer();
  if (auto* d = delegate_.get()) d->removeBlogQuickSendView(*this);
}
