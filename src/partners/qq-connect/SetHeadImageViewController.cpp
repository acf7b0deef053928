/*
 * Shows a zoomable picture beneath two dimmed bands and a square, cuts out what the square covers
 * and passes it to the delegate. A picture or nick set before the view loads is stored, then
 * applied in viewDidLoad. The select button starts timer_, onTimer makes the cut and hands it
 * over, and setUserHeadPicResponse turns the answer into a notice. isSetUserPic_ marks an upload
 * under way until the answer comes, and isCancelled_ decides whether the end of a notice also
 * tells the delegate that the screen is done.
 */
#include "partners/qq-connect/SetHeadImageViewController.h"

#include <algorithm>
#include <cmath>

#include "kit/Clock.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/Utf8.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "partners/qq-connect/TCDataReport.h"

namespace {

constexpr double kToolbarHeight = 55;
constexpr double kButtonWidth = 60;
constexpr double kNickTop = 25;
constexpr double kIconGap = 3.5;
constexpr double kBusyCentreY = 240;
constexpr double kNoticeStay = 1.0;
constexpr double kNoticeFade = 0.5;
constexpr auto kNoticeTime = std::chrono::milliseconds(1100);
constexpr auto kCutDelay = std::chrono::milliseconds(10);

constexpr const char* kActionDrag = "10654";
constexpr const char* kActionSelect = "10655";
constexpr const char* kActionCancel = "10656";
constexpr const char* kActionRetry = "10657";
constexpr const char* kActionDone = "10658";
constexpr const char* kActionFailed = "10660";

// One code point's length in bytes from its first byte (a stray byte counts as one).
std::size_t sequenceLength(unsigned char lead) {
  // The tests run from the highest lead byte down, since each lower bound also admits the longer
  // forms.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The code point at `at`, or the byte itself for a broken sequence.
unsigned codePointAt(const std::string& text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (length == 1 || at + length > text.size()) return byte(at);
  // The shift leaves just the payload bits of the lead byte: length 3 gives the mask 0x0F. E4 B8
  // AD then becomes 0x4, 0x138 and at last 0x4E2D, six bits per following byte.
  unsigned code = byte(at) & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(at + i) & 0x3Fu);
  return code;
}

}  // namespace

SetHeadImageViewController::SetHeadImageViewController() = default;

SetHeadImageViewController::~SetHeadImageViewController() {
  seq_ = -1;
  // The observer added in viewDidLoad captures `this`, so it has to go before the object does.
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
}

unsigned SetHeadImageViewController::supportedInterfaceOrientations() { return kit::OrientationMask::Portrait; }

double SetHeadImageViewController::topMaskHeight() const { return topView_ ? topView_->frame().height() : 0; }

void SetHeadImageViewController::loadView() {
  const kit::Rect screen = kit::Screen::bounds();
  setView(std::make_shared<kit::View>(kit::Rect{0, 0, screen.width(), screen.height()}));
}

void SetHeadImageViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  seq_ = -1;
  if (kit::Application* app = kit::Application::shared()) {
    // The earlier state is kept because viewWillDisappear puts it back for the next screen.
    lastControllerStatusBarHidden_ = app->isStatusBarHidden();
    app->setStatusBarHidden(true);
  }
  kit::View& root = view();
  root.setBackgroundColor(kit::Color::black());
  const double width = root.bounds().width(), height = root.bounds().height();

  scrollView_ = std::make_shared<kit::ScrollView>(kit::Rect{0, 0, width, height});
  scrollView_->setBackgroundColor(kit::Color::black());
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setDelegate(kit::Guarded<kit::ScrollViewDelegate>(this));
  headImage_ = std::make_shared<kit::ImageView>();
  scrollView_->addSubview(headImage_);
  root.addSubview(scrollView_);
  // A picture set before loading was only stored, as resetImage returns early without a scroll
  // view; this call lays it out.
  resetImage();

  // The masks come first: the toolbar goes into bottomView_, and the nick and the hint go into the
  // two bands.
  buildMasks(width, height);
  buildToolbar(width, height);
  buildNickAndHint(width);

  isSetUserPic_ = false;
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), kit::kApplicationDidBecomeActiveNotification,
                                                       [this](const kit::Notification&) { onClickApp(); });
  enterTime_ = kit::secondsSince1970();
  // Until the picture arrives.
  if (!image_) showBusy();
}

void SetHeadImageViewController::buildMasks(double width, double height) {
  // What the centred square leaves of the height is split evenly: on a 320 x 480 screen each band
  // is 80 high and the square runs from 80 to 400.
  const double band = (height - width) / 2;
  const kit::Color mask = kit::Color::black().withAlpha(0.6);
  topView_ = std::make_shared<kit::View>(kit::Rect{0, 0, width, band});
  topView_->setBackgroundColor(mask);
  bottomView_ = std::make_shared<kit::View>(kit::Rect{0, band + width, width, band});
  bottomView_->setBackgroundColor(mask);
  destRectView_ = std::make_shared<DestRectView>(kit::Rect{0, band, width, width});
  destRectView_->setUserInteractionEnabled(false);
  // The masks only darken: drags go through them to the picture.
  topView_->setUserInteractionEnabled(false);
  // The cast gives both list entries the same pointer type, which the braced list needs.
  // bottomView_ keeps its user interaction, unlike these two, because it carries the buttons.
  for (const auto& v : {topView_, std::static_pointer_cast<kit::View>(destRectView_)}) view().addSubview(v);
  view().addSubview(bottomView_);
}

void SetHeadImageViewController::buildToolbar(double width, double height) {
  const double band = bottomView_->frame().height();
  // The frame is in bottomView_'s coordinates, so band - kToolbarHeight puts the bar at the foot
  // of the screen.
  toolbar_ = std::make_shared<kit::View>(kit::Rect{0, band - kToolbarHeight, width, kToolbarHeight});
  toolbar_->setBackgroundColor(kit::Color::black().withAlpha(0.5));
  // Both buttons share one look and differ in title, x and the member function called. The action
  // is registered with lifeGuard() because its closure holds a bare `this`.
  auto makeButton = [this](const char* title, double x, void (SetHeadImageViewController::*action)()) {
    auto button = std::make_shared<kit::Button>(kit::Rect{x, (kToolbarHeight - 30) / 2, kButtonWidth, 30},
                                                kit::ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(kit::Color::white());
    button->setTitleColor(kit::Color::white().withAlpha(0.4), kit::ControlState::Disabled);
    button->setBackgroundColor(kit::Color::rgb(18, 183, 245));
    button->setCornerRadius(5);
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                      [this, action](kit::Control&) { (this->*action)(); });
    toolbar_->addSubview(button);
    return button;
  };
  cancelBtn_ = makeButton(kHeadImageCancelTitle, 10, &SetHeadImageViewController::cancelBtnClick);
  selectBtn_ =
      makeButton(kHeadImageSelectTitle, width - 10 - kButtonWidth, &SetHeadImageViewController::selectBtnClick);
  bottomView_->addSubview(toolbar_);
  (void)height;
}

void SetHeadImageViewController::buildNickAndHint(double width) {
  nickLabel_ = std::make_shared<kit::Label>(kit::Rect{0, kNickTop, width, 22});
  nickLabel_->setTextColor(kit::Color::white());
  nickLabel_->setFont(kit::Font::system(18));
  nickLabel_->setTextAlignment(kit::TextAlignment::Center);
  nickLabel_->setNumberOfLines(1);
  if (nick_) nickLabel_->setText(*nick_);
  qqImage_ = std::make_shared<kit::ImageView>(kit::imageNamed(kTencentBundlePicture_qqicon));
  topView_->addSubview(nickLabel_);
  topView_->addSubview(qqImage_);
  layoutNick();

  lable_ = std::make_shared<kit::Label>();
  lable_->setText("移动和缩放");
  lable_->setFont(kit::Font::system(14));
  lable_->setTextColor(kit::Color::white());
  lable_->setTextAlignment(kit::TextAlignment::Center);
  // Centred in the part of the bottom band above the toolbar (at its top when that is too low).
  const double room = bottomView_->frame().height() - kToolbarHeight;
  // A 480-point screen of width 320 leaves 80 - 55 = 25 of room, so the offset of -2.5 is raised
  // to 0; at 568 points the room is 69 and the label starts at 19.5.
  lable_->setFrame({(width - 90) / 2, std::max(0.0, (room - 30) / 2), 90, 30});
  bottomView_->addSubview(lable_);
}

// The icon and the nick, one group centred at the nick's line.
void SetHeadImageViewController::layoutNick() {
  // setNick and buildNickAndHint both come here, and both views must exist before anything can be
  // measured.
  if (!nickLabel_ || !qqImage_) return;
  const double width = view().bounds().width();
  const kit::Size label = nickLabel_->sizeThatFits({width, 22});
  const kit::Size icon = qqImage_->frame().size;
  // With an icon 20 wide and a nick 100 wide the group is 123.5, so on a 320-point screen it
  // starts at 98.25. The taller of the two sets the line height and the other is centred in it.
  const double group = icon.width + kIconGap + label.width;
  const double left = (width - group) / 2;
  const double lineHeight = std::max(label.height, icon.height);
  qqImage_->setFrame({left, kNickTop + (lineHeight - icon.height) / 2, icon.width, icon.height});
  nickLabel_->setFrame(
      {left + icon.width + kIconGap, kNickTop + (lineHeight - label.height) / 2, label.width, label.height});
}

void SetHeadImageViewController::viewWillDisappear(bool animated) {
  kit::ViewController::viewWillDisappear(animated);
  if (kit::Application* app = kit::Application::shared()) app->setStatusBarHidden(lastControllerStatusBarHidden_);
}

// ---- the picture ---------------------------------------------------------------------------------

void SetHeadImageViewController::setImage(const kit::Image& image) {
  // A null image leaves the present picture and the busy indicator as they are.
  if (image.isNull()) return;
  const double w = image.width(), h = image.height();
  // The pixel count decides, not the sides: 4000 x 3000 is over the limit and becomes 2048 x 1536,
  // while 8000 x 500 has 4,000,000 pixels and stays whole. cutRect's numbers refer to this stored
  // image_, not to the one passed in.
  if (w * h <= kMaxPixels) {
    image_ = image;
  } else {
    const kit::Size size =
        w > h ? kit::Size{2048, std::round(h * 2048 / w)} : kit::Size{std::round(w * 2048 / h), 2048};
    image_ = imageWithImage(image, size);
  }
  resetImage();
  stopBusy();
}

kit::Image SetHeadImageViewController::imageWithImage(const kit::Image& image, kit::Size size) {
  return image.scaled(static_cast<int>(size.width), static_cast<int>(size.height));
}

kit::Size SetHeadImageViewController::ajustDisplaySize(kit::Size picture, double side) {
  // The shorter side is fitted to `side` and the longer one overhangs, so the picture always
  // covers the square: 1000 x 500 at 320 gives 640 x 320. An empty picture gets the square itself,
  // which avoids a division by zero.
  if (picture.width <= 0 || picture.height <= 0) return {side, side};
  if (picture.width > picture.height) return {picture.width * side / picture.height, side};
  return {side, picture.height * side / picture.width};
}

void SetHeadImageViewController::resetImage() {
  if (!image_ || !scrollView_) return;
  const double side = view().bounds().width();
  const kit::Size picture{static_cast<double>(image_->width()), static_cast<double>(image_->height())};
  const kit::Size display = ajustDisplaySize(picture, side);
  // Zoom 1 shows one picture pixel per point. For 1000 x 500 at 320 the minimum is 0.64, above
  // 0.5, so the maximum is 1.28; for 2000 x 1000 the minimum is 0.32 and the maximum 1.
  const double minimum = display.width / picture.width;
  const double maximum = minimum > 0.5 ? 2 * minimum : 1.0;
  headImage_->setImage(*image_);
  // The transform is cleared before the frame is set, so that the frame is the picture's unscaled
  // size; cutRect relies on this when it divides by the zoom.
  headImage_->setTransform({});
  headImage_->setFrame({0, 0, picture.width, picture.height});
  scrollView_->setMinimumZoomScale(minimum);
  scrollView_->setMaximumZoomScale(std::max(minimum, maximum));
  scrollView_->setZoomScale(minimum);
  scrollView_->setContentSize(display);
  // The insets let the picture's edges travel to the square's edges instead of the screen's. On
  // 320 x 480 with a display size of 640 x 320, top is 80 and the offset (160, -80), which centres
  // the picture under the square.
  const double top = (view().bounds().height() - side) / 2;
  scrollView_->setContentInset({top, 0, top + 1, 1});
  scrollView_->setContentOffset({(display.width - side) / 2, (display.height - side) / 2 - top});
}

// ---- the nick ----------------------------------------------------------------------------------------

std::string SetHeadImageViewController::stringByTCOSDKTruncateWithDotAtLimit(std::size_t limit,
                                                                             const std::string& text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    // The length is clipped to the bytes left, so a sequence broken off at the end of the text
    // can't carry `at` past it.
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    units += codePointAt(text, at, length) < 256 ? 1 : 2;
    if (units > limit) {
      // The character that no longer fits, and the one before it, make room for "…".
      const std::size_t cut = at > 0 ? kit::characterStart(text, at - 1) : 0;
      return text.substr(0, cut) + "…";
    }
    at += length;
  }
  return text;
}

void SetHeadImageViewController::setNick(const std::string& nick) {
  nick_ = stringByTCOSDKTruncateWithDotAtLimit(kNickLimit, nick);
  // Before loading there is no label; buildNickAndHint reads nick_ later.
  if (!isViewLoaded()) return;
  nickLabel_->setText(*nick_);
  layoutNick();
}

// ---- choosing ------------------------------------------------------------------------------------------

void SetHeadImageViewController::report(const char* action) const {
  TCDataReport::reportData(false, std::string(action), appId_);
}

void SetHeadImageViewController::reportTimed(const char* action) const {
  // The time sent is the one from viewDidLoad to the click, so callers must set clickTime_ first.
  TCDataReport::reportDataWithTime(false, std::string(action), appId_, clickTime_ - enterTime_);
}

void SetHeadImageViewController::scrollViewWillBeginDragging(kit::ScrollView&) { report(kActionDrag); }

void SetHeadImageViewController::cancelBtnClick() {
  // A memory warning takes this path too, and is reported like a tap on cancel.
  clickTime_ = kit::secondsSince1970();
  reportTimed(kActionCancel);
  if (setHeadImageDelegate* delegate = delegate_.get()) delegate->didCancelled(*this);
}

void SetHeadImageViewController::selectBtnClick() {
  if (!selectBtn_) return;
  // Disabled until an answer or a failure enables it again, so that one upload runs at a time.
  selectBtn_->setEnabled(false);
  clickTime_ = kit::secondsSince1970();
  // The button's title doubles as the state: showRetry sets it, and nothing sets it back, so later
  // taps count as retries.
  if (selectBtn_->titleForState(kit::ControlState::Normal) == kHeadImageRetryTitle)
    report(kActionRetry);
  else
    reportTimed(kActionSelect);
  // The cut waits for the timer, so this handler returns before the picture work begins.
  timer_.start(kCutDelay, false, [this] { onTimer(); });
}

kit::Rect SetHeadImageViewController::cutRect() const {
  const double zoom = scrollView_->zoomScale();
  const kit::Point offset = scrollView_->contentOffset();
  // For the 1000 x 500 picture above, at zoom 0.64 and offset (160, -80), the cut starts at (161 /
  // 0.64, 1 / 0.64), about (251.6, 1.6), with a side of 318 / 0.64, about 496.9. Adding the mask
  // height cancels the top inset.
  const double inner = scrollView_->frame().width() - 2;  // inside the square's 1-point frame
  return {(offset.x + 1) / zoom, (offset.y + topMaskHeight() + 1) / zoom, inner / zoom, inner / zoom};
}

kit::Image SetHeadImageViewController::getSubImage(const kit::Image& image, const kit::Rect& rect) {
  // Each number is rounded to the nearest pixel on its own: the example in cutRect becomes 252, 2,
  // 497, 497.
  return image.cropped(static_cast<int>(std::lround(rect.x())), static_cast<int>(std::lround(rect.y())),
                       static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())));
}

void SetHeadImageViewController::onTimer() {
  timer_.stop();
  // Set before the checks; each way out below that sends nothing must clear it, or onClickApp
  // would start the upload again.
  isSetUserPic_ = true;
  if (kit::Reachability::shared().currentStatus() == kit::NotReachable) {
    // Keeps the screen open when the notice goes, so that the user can retry.
    isCancelled_ = false;
    isSetUserPic_ = false;
    showRetry(kHeadImageNetworkNotice);
    return;
  }
  if (!image_) {
    isSetUserPic_ = false;
    selectBtn_->setEnabled(true);
    return;
  }
  seq_ = handOver(getSubImage(*image_, cutRect()));
  // The delegate may thus be asked twice for one tap. An answer of -1 is also what handOver gives
  // without a delegate.
  if (seq_ == -1) {
    // A centred square of half the shorter side, in case the cut itself was refused.
    const int side = std::min(image_->width(), image_->height()) / 2;
    seq_ = handOver(image_->cropped(image_->width() / 4, image_->height() / 4, side, side));
  }
  if (seq_ == -1) {
    isSetUserPic_ = false;
    selectBtn_->setEnabled(true);
    return;
  }
  // The indicator stays until setUserHeadPicResponse, a new picture or a return to the app removes
  // it.
  showBusy();
}

std::int32_t SetHeadImageViewController::handOver(const kit::Image& cut) {
  setHeadImageDelegate* delegate = delegate_.get();
  if (!delegate) return -1;
  kit::Image upload = cut;
  // Both callers cut squares, so testing the width is enough and scaling to 640 x 640 keeps the
  // proportions. Smaller cuts are not enlarged.
  if (upload.width() > kMaxUploadSide) upload = imageWithImage(upload, {kMaxUploadSide, kMaxUploadSide});
  if (fileName_.empty()) fileName_ = kHeadImageDefaultFileName;
  return delegate->didFinishedSetUserLocalPic(*this, upload, fileName_);
}

void SetHeadImageViewController::showBusy() {
  // Removes an indicator still up; otherwise the new one would replace the pointer and leave the
  // old view on screen.
  stopBusy();
  activityView_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::WhiteLarge);
  activityView_->setCenter({view().bounds().width() / 2, kBusyCentreY});
  view().addSubview(activityView_);
  activityView_->startAnimating();
}

void SetHeadImageViewController::stopBusy() {
  if (!activityView_) return;
  activityView_->stopAnimating();
  activityView_->removeFromSuperview();
  activityView_.reset();
}

void SetHeadImageViewController::onClickApp() {
  // Runs whenever the app becomes active. A pending upload is started over through the normal
  // select path, with its report and its delay.
  if (isSetUserPic_) {
    // Back from elsewhere with an upload pending: try it again.
    stopBusy();
    selectBtnClick();
    return;
  }
  if (notify_ && notify_->isAnimating()) {
    // The closure may run after the screen has gone, so it holds a guarded reference and tests it
    // instead of using `this`.
    kit::Guarded<SetHeadImageViewController> self(this);
    notify_->presentWithDuration(kNoticeStay, kNoticeFade, &view(), [self] {
      if (SetHeadImageViewController* screen = self.get()) screen->removeNotifyView();
    });
  }
}

// ---- the answer ------------------------------------------------------------------------------------------

void SetHeadImageViewController::showRetry(const char* notice) {
  // onTimer and setUserHeadPicResponse use this for failures; both clear isCancelled_ first, so
  // the notice ends without leaving the screen.
  selectBtn_->setEnabled(true);
  selectBtn_->setTitle(kHeadImageRetryTitle);
  showNotify(kit::imageNamed(kTencentBundlePicture_error), notice);
}

void SetHeadImageViewController::setUserHeadPicResponse(const APIResponse* response) {
  if (!isViewLoaded()) return;
  selectBtn_->setEnabled(true);
  seq_ = -1;
  isSetUserPic_ = false;
  // Assumes the screen will be done; the failure branches below take it back. An answer without a
  // numeric "ret" leaves it set, so its notice also ends in didCancelled.
  isCancelled_ = true;
  stopBusy();
  if (!response) return;
  const kit::Dictionary* json = response->jsonResponse.asDictionary();
  // A failed request, or an answer that isn't a map, counts as a network failure; a nonzero "ret"
  // below is a refusal with its own text.
  if (response->retCode != 0 || !json) {
    isCancelled_ = false;
    report(kActionFailed);
    showRetry(kHeadImageNetworkNotice);
    return;
  }
  const kit::Value* ret = response->jsonResponse.find("ret");
  const bool isNumber = ret && (ret->type() == kit::Value::Type::Integer || ret->type() == kit::Value::Type::Double);
  if (!isNumber) {
    showNotify(std::nullopt, "");
  } else if (ret->asDouble().value_or(1) == 0) {
    showNotify(kit::imageNamed(kTencentBundlePicture_success), kHeadImageDoneNotice);
    report(kActionDone);
  } else {
    isCancelled_ = false;
    report(kActionFailed);
    showRetry(kHeadImageRefusedNotice);
  }
}

void SetHeadImageViewController::showNotify(const std::optional<kit::Image>& picture, const std::string& text) {
  // A notice still up goes without closing the screen: the new one decides.
  dropNotice();
  notify_ = UINotifyView::notifyViewWithImage(picture, text);
  notify_->setCenter(view().bounds().center());
  view().addSubview(notify_);
  notify_->presentWithDuration(kNoticeStay, kNoticeFade, &view());
  // The timer, not the end of the animation, takes the notice down here; removeNotifyView then
  // reads isCancelled_ as it stands at that moment.
  noticeTimer_.start(kNoticeTime, false, [this] { onTimerNotifyView(); });
}

void SetHeadImageViewController::onTimerNotifyView() {
  noticeTimer_.stop();
  removeNotifyView();
}

void SetHeadImageViewController::dropNotice() {
  // Stopping the timer first keeps an old notice's timeout from removing the next notice. With no
  // notice up, the rest is skipped.
  noticeTimer_.stop();
  if (!notify_) return;
  notify_->removeAllAnimations();
  notify_->removeFromSuperview();
  notify_.reset();
}

void SetHeadImageViewController::removeNotifyView() {
  // The notice is cleared before the delegate is called, so the delegate finds the screen without
  // one.
  dropNotice();
  if (!isCancelled_) return;
  if (setHeadImageDelegate* delegate = delegate_.get()) delegate->didCancelled(*this);
}

bool SetHeadImageViewController::setViewControllerData(const kit::Dictionary& data) {
  auto it = data.find("nick");
  const std::string* nick = it == data.end() ? nullptr : it->second.asString();
  // A missing, non-string or empty nick is refused, and the nick shown before stays.
  if (!nick || nick->empty()) return false;
  setNick(*nick);
  return true;
}

bool SetHeadImageViewController::setViewControllerResponse(const APIResponse* response) {
  if (!response) return false;
  // True means only that there was a response: before the view loads, setUserHeadPicResponse
  // returns without using it.
  setUserHeadPicResponse(response);
  return true;
}
