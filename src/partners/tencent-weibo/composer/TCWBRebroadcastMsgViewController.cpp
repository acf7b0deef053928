/*
 * Builds the composer screen and turns what the user enters into one engine call. viewDidLoad
 * creates the views in dependency order, then starts list requests whose replies are merged into
 * per-account cache files that the pickers read when they open. Text changes go through
 * refreshText, which updates the counter and the Send button, while curSelectedRange_ remembers
 * the caret when the text view loses focus. DoneCompose checks the length, and sendPost copies
 * what it needs before closing the screen, because the post can outlive the controller. The
 * keyboard height is process-wide state that the destructor resets.
 */
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"

#include <cmath>
#include <cstdio>

#include "kit/Log.h"
#include "kit/Reachability.h"
#include "kit/Timer.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImagePicker.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "partners/tencent-weibo/composer/ComposerTopBar.h"
#include "partners/tencent-weibo/composer/FileStreame.h"
#include "partners/tencent-weibo/composer/ImageRotation.h"
#include "partners/tencent-weibo/composer/TCWBComposerText.h"
#include "partners/tencent-weibo/composer/TCWBFriendViewController.h"
#include "partners/tencent-weibo/composer/TCWBListCache.h"
#include "partners/tencent-weibo/composer/TCWBTopicViewController.h"
#include "partners/tencent-weibo/composer/TCWBWordCount.h"

namespace {

// The band positions in buildBands assume a keyboard of this height; keyboardChanged moves the
// views by the difference from the last height seen.
constexpr double kDefaultKeyboardHeight = 216;
double gKeyboardHeight = kDefaultKeyboardHeight;

constexpr double kToolBarHeight = 44;
constexpr double kLowerBandHeight = 216;
// Page sizes asked of the server. requestMutualPage derives its offset from kMutualPage, and
// didRequestTopic compares a reply's count with kTopicPage, so the request and the follow-up check
// must keep using the same constant.
constexpr int kMutualPage = 10;
constexpr int kIntimateCount = 20;
constexpr int kTopicPage = 15;

// The tool buttons differ only in x and in their pictures; y 11 with a height of 22 centres them
// in the 44-point bar.
std::shared_ptr<kit::Button> toolButton(double x, const char* normal, const char* highlighted) {
  auto button = std::make_shared<kit::Button>(kit::Rect{x, 11, 22, 22});
  button->setImage(tcwb::composerPicture(normal));
  button->setImage(tcwb::composerPicture(highlighted), kit::ControlState::Highlighted);
  return button;
}

// The reply's "info" array when "ret" is 0 and "data" a dictionary.
const kit::Array* listInfo(const kit::Value& reply, const kit::Value** data) {
  // `*data` is written before the checks, so it can be null or no dictionary when the result is
  // null; callers may use it only after a non-null result. A missing "ret", or one without an
  // integer value, counts as -1 and so as a failure.
  const kit::Value* ret = reply.find("ret");
  *data = reply.find("data");
  if (!ret || ret->asInteger().value_or(-1) != 0 || !*data || !(*data)->asDictionary()) return nullptr;
  const kit::Value* info = (*data)->find("info");
  return info ? info->asArray() : nullptr;
}

// Accepts a number or its text form, so 0 and "0" both give 0. A missing value gives nullopt,
// which compares unequal to every number, so a test such as `== 0` fails for it.
std::optional<std::int64_t> integerOf(const kit::Value* value) {
  if (!value) return std::nullopt;
  if (auto number = value->asInteger()) return number;
  if (const std::string* text = value->asString()) return std::strtoll(text->c_str(), nullptr, 10);
  return std::nullopt;
}

// "%f" writes six decimals, so 39.9 becomes "39.900000"; the buffer is far larger than a degree
// value needs.
std::string coordinate(double degrees) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", degrees);
  return text;
}

}  // namespace

double TCWBRebroadcastMsgViewController::sharedKeyboardHeight() { return gKeyboardHeight; }

TCWBRebroadcastMsgViewController::TCWBRebroadcastMsgViewController(kit::Guarded<TCWBEngine> engine,
                                                                   Parameters parameter)
    : weiboEngine_(engine), myDict_(std::move(parameter)) {}

TCWBRebroadcastMsgViewController::~TCWBRebroadcastMsgViewController() {
  // List replies would call back into this object, so they are cancelled under the same `this`
  // that listCallbacks registers. A post already handed to the engine carries the caller's
  // callbacks, not this object's.
  if (TCWBEngine* engine = weiboEngine_.get()) engine->cancelSpecifiedDelegateAllRequest(this);
  if (locationManager_) {
    // The delegate is cleared first, so that stopping the updates cannot lead to a call on an
    // object that is being destroyed.
    locationManager_->setDelegate({});
    locationManager_->stopUpdatingLocation();
  }
  // The next composer lays out its bands for the default height. If 252 were left over here, a
  // 252-point keyboard would give it a delta of 0 and its views would not make room.
  gKeyboardHeight = kDefaultKeyboardHeight;
}

unsigned TCWBRebroadcastMsgViewController::supportedInterfaceOrientations() { return kit::OrientationMask::Portrait; }

// The order matters: buildBands makes the viewMidBase_ that buildToolBar fills,
// attachHandedInPicture needs the bar's imageViewPlaceBtn_, and the closing refreshText uses the
// text view, the counter and the Send button together.
void TCWBRebroadcastMsgViewController::viewDidLoad() {
  if (kit::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
  view().setBackgroundColor(kit::Color::white());
  buildTopBar();
  buildBands();
  buildToolBar();
  attachHandedInPicture();
  noteView_ = std::make_shared<UINoteView>(
      kit::Rect{(view().bounds().width() - UINoteView::kSide) / 2, 80, UINoteView::kSide, UINoteView::kSide});
  // Added after the bands, so the note lies above them.
  view().addSubview(noteView_);
  observeKeyboard();
  // The manager is only prepared here; updates start when the user taps the position button.
  locationManager_ = std::make_unique<kit::LocationManager>();
  locationManager_->setDesiredAccuracy(kit::kLocationAccuracyBest);
  locationManager_->setDelegate(kit::Guarded<kit::LocationManagerDelegate>(this, lifeGuard().token()));
  startListRequests();
  if (kit::Reachability::shared().currentStatus() == kit::NotReachable)
    kit::callAfter(lifeGuard(), std::chrono::milliseconds(1500), [this] { showNoteView(kNoNetworkNote); });
  // Brings the counter and the Send button in line with handed-in content, including a picture,
  // because takePicture does not update the button itself. Passing false keeps a long handed-in
  // text whole.
  refreshText(false);
}

// Takes the focus and puts the caret back at curSelectedRange_, the place remembered when a picker
// was opened.
void TCWBRebroadcastMsgViewController::viewWillAppear(bool) { setTextViewIsFirstResponser(true); }

void TCWBRebroadcastMsgViewController::buildTopBar() {
  auto top = tcwb::makeComposerTopBar(view().bounds().width(), "Rebroadcast", "Send");
  view().addSubview(top.bar);
  cancelButton_ = top.cancel;
  cancelButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { cancelCompose(); });
  sendButton_ = top.send;
  sendButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { DoneCompose(); });
}

void TCWBRebroadcastMsgViewController::buildBands() {
  const double width = view().bounds().width();
  // Screens above 480 points use the taller layout. The text height, the tool bar's top and the
  // lower band's top all differ by the same 88 points between the two layouts (210 and 122, 258
  // and 170, 332 and 244), so a change to one needs the same change to the others.
  const bool tall = kit::Screen::bounds().height() > 480;
  const double textHeight = tall ? 210 : 122;
  const double toolTop = tall ? 258 : 170;
  const double lowerTop = tall ? 332 : 244;
  viewUpBase_ = std::make_shared<kit::View>(kit::Rect{0, tcwb::ComposerTopBar::kHeight, width, textHeight});
  view().addSubview(viewUpBase_);
  textView_ = std::make_shared<kit::TextView>(viewUpBase_->bounds());
  textView_->setFont(kit::Font::system(18));
  textView_->setText(myDict_.content);
  textView_->setDelegate(kit::Guarded<kit::TextViewDelegate>(this, lifeGuard().token()));
  // Read back after setText, so a first insertion goes where the text view has put its caret.
  curSelectedRange_ = textView_->selectedLocation();
  viewUpBase_->addSubview(textView_);
  viewMidBase_ = std::make_shared<kit::View>(kit::Rect{0, toolTop, width, kToolBarHeight});
  view().addSubview(viewMidBase_);
  viewDownBase_ = std::make_shared<kit::View>(kit::Rect{0, lowerTop, width, kLowerBandHeight});
  viewDownBase_->setBackgroundColor(kit::Color::rgb(236, 236, 236));
  view().addSubview(viewDownBase_);
}

void TCWBRebroadcastMsgViewController::buildToolBar() {
  imageViewPlaceBtn_ = std::make_shared<kit::ImageView>(viewMidBase_->bounds());
  imageViewPlaceBtn_->setImage(tcwb::composerPicture("composeiconbg.png"));
  imageViewPlaceBtn_->setBackgroundColor(kit::Color::rgb(248, 248, 248));
  // The buttons are children of this image view, so it has to let touches through to them.
  imageViewPlaceBtn_->setUserInteractionEnabled(true);
  viewMidBase_->addSubview(imageViewPlaceBtn_);
  viewWordNum_ = std::make_shared<WordsLeftView>(kit::Rect{viewMidBase_->bounds().width() - 100, 13, 100, 17});
  viewWordNum_->setWordsNum(tcwb::kWordLimit);
  imageViewPlaceBtn_->addSubview(viewWordNum_);
  mentionButton_ = toolButton(15, "composeAt.png", "composeAthover.png");
  mentionButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                            [this](kit::Control&) { friendSearchBtnClicked(); });
  topicButton_ = toolButton(55, "compose#.png", "compose#hover.png");
  topicButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                          [this](kit::Control&) { topicSearchBtnClicked(); });
  cameraButton_ = toolButton(95, "composeCameraEnable.png", "composeCamerahover.png");
  cameraButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                           [this](kit::Control&) { pickImageBtnClick(); });
  positionButton_ = toolButton(135, "composedingwei.png", "composedingweihover.png");
  positionButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                             [this](kit::Control&) { positionBtnClicked(); });
  for (const auto& button : {mentionButton_, topicButton_, cameraButton_, positionButton_})
    imageViewPlaceBtn_->addSubview(button);
  loadingView_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  // The spinner takes the position button's exact place; positionBtnClicked and stopLoading show
  // one and hide the other.
  loadingView_->setFrame(positionButton_->frame());
  loadingView_->setHidesWhenStopped(true);
  loadingView_->setHidden(true);
  imageViewPlaceBtn_->addSubview(loadingView_);
  // True means that the next tap on the position button starts locating; false means that it drops
  // the stored position.
  bShowPosition_ = true;
}

void TCWBRebroadcastMsgViewController::attachHandedInPicture() {
  // A handed-in picture takes the same path as a picked one but leaves bImageLocal_ false, so
  // sendPost has to look at imageReadyPost_ as well.
  if (!myDict_.image || myDict_.image->isNull()) return;
  takePicture(*myDict_.image);
}

// --- Text -----------------------------------------------------------------------------------------

void TCWBRebroadcastMsgViewController::textViewDidBeginEditing(kit::TextView& view) {
  if (&view == textView_.get()) refreshText(false);
}

void TCWBRebroadcastMsgViewController::textViewDidChange(kit::TextView& view) {
  if (&view == textView_.get()) refreshText(true);
}

// Only typing passes true; gaining focus, insertions from the pickers and the first display count
// the text without cutting it. The number left goes below zero past the limit: 150 words against
// 140 show as -10.
void TCWBRebroadcastMsgViewController::refreshText(bool cutLongText) {
  const int count = tcwb::calcStrWordCount(textView_->text());
  if (cutLongText && count > kTypingCut) textView_->setText(tcwb::firstCharacters(textView_->text(), kTypingCut));
  viewWordNum_->setWordsNum(tcwb::kWordLimit - count);
  updateSendButton();
}

void TCWBRebroadcastMsgViewController::updateSendButton() {
  // Text or a picture alone is enough for a post, so this must run after either of them changes.
  sendButton_->setEnabled(!textView_->text().empty() || imageReadyPost_.has_value());
}

// Positions are kept in characters while std::string inserts at bytes, hence the conversion. With
// "hello", the caret at 2 and "@bob " to insert, the text becomes "he@bob llo" and the caret moves
// to 2 + 5 = 7, so a second insertion follows the first.
void TCWBRebroadcastMsgViewController::insertTextAtCurrentIndex(const std::string& text) {
  std::string current = textView_->text();
  if (current.empty()) {
    textView_->setText(text);
    curSelectedRange_ = textView_->selectedLocation();
  } else {
    // The remembered caret can lie past the end if the text has become shorter since; it is then
    // taken as the end.
    const std::size_t at = std::min(curSelectedRange_, tcwb::characterCount(current));
    current.insert(tcwb::byteOffsetOfCharacter(current, at), text);
    textView_->setText(current);
    curSelectedRange_ = at + tcwb::characterCount(text);
    textView_->setSelectedLocation(curSelectedRange_);
  }
  refreshText(false);
}

// Saves the caret on losing focus and restores it on gaining focus, so a trip to a picker or to
// the picture panel does not lose the place.
void TCWBRebroadcastMsgViewController::setTextViewIsFirstResponser(bool first) {
  if (first) {
    textView_->becomeFirstResponder();
    if (!textView_->text().empty()) textView_->setSelectedLocation(curSelectedRange_);
    return;
  }
  // The caret is read before the focus is given up, and only while the view has it, so a second
  // call with false keeps the value saved by the first.
  if (textView_->isFirstResponder() && !textView_->text().empty()) curSelectedRange_ = textView_->selectedLocation();
  textView_->resignFirstResponder();
}

// Unlike insertTextAtCurrentIndex, this appends at the end of the text whatever the caret is, and
// leaves curSelectedRange_ as it was.
void TCWBRebroadcastMsgViewController::topicViewsubTitle(const std::string& text) {
  textView_->setText(textView_->text() + text);
  refreshText(false);
}

// --- Sending --------------------------------------------------------------------------------------

void TCWBRebroadcastMsgViewController::cancelCompose() { closeComposer(); }

void TCWBRebroadcastMsgViewController::DoneCompose() {
  // Switched off before anything else, so a second tap cannot send the same post again while the
  // screen is closing.
  sendButton_->setEnabled(false);
  if (tcwb::calcStrWordCount(textView_->text()) > tcwb::kWordLimit) {
    showOverLimitSheet();
    return;
  }
  sendPost();
}

void TCWBRebroadcastMsgViewController::showOverLimitSheet() {
  auto sheet = kit::ActionSheet::make(kOverLimitTitle, {}, "取消", {}, {"清除超出文字"});
  // The sheet can outlive the composer, so the token is checked before any member is touched.
  // Index 0 is the button that cuts the text; with any other index the text stays as it is.
  sheet->onClick = [token = lifeGuard().token(), this](kit::ActionSheet&, int index) {
    if (!token.alive() || index != 0) return;
    textView_->setText(tcwb::getSubString(textView_->text(), tcwb::kWordLimit));
    curSelectedRange_ = textView_->selectedLocation();
    viewWordNum_->setWordsNum(tcwb::kWordLimit - tcwb::calcStrWordCount(textView_->text()));
  };
  sheet->showInView(&view());
}

// Everything the engine call needs is gathered into locals before closeComposer, since dismissing
// the screen may release this object. postStarted comes before the engine call, so the caller
// hears of the start before any outcome.
void TCWBRebroadcastMsgViewController::sendPost() {
  TCWBEngine* engine = weiboEngine_.get();
  if (!engine) return;
  // Any fix is sent, 0.0 / 0.0 included: it is a real place.
  TCWBText longitude, latitude;
  // Without a fix both texts keep their default state, and the post goes out without a position.
  if (myLocation_) {
    longitude = coordinate(myLocation_->longitude);
    latitude = coordinate(myLocation_->latitude);
  }
  const TCWBParams reserved{{"appfrom", std::string("ios-sdk-2.0-publish")}};
  const TCWBPostCallbacks callbacks = myDict_.callbacks;
  const std::string text = textView_->text();
  // A handed-in picture sets only imageReadyPost_, a picked one sets both; either leads to the
  // picture post below.
  if (!imageReadyPost_ && !bImageLocal_) {
    closeComposer();
    callbacks.postStarted();
    engine->postTextTweet("json", text, std::nullopt, longitude, latitude, reserved, callbacks.post);
    return;
  }
  // Encoded before the screen closes, because pictureJpeg reads imageReadyPost_.
  auto jpeg = pictureJpeg();
  bImageLocal_ = false;
  closeComposer();
  callbacks.postStarted();
  // A picture without text is sent with kPictureOnlyText in its place.
  engine->postPictureTweet("json", text.empty() ? std::string(kPictureOnlyText) : text, std::nullopt,
                           jpeg ? std::optional<TCWBData>(TCWBData{*jpeg}) : std::nullopt, std::string("0"), longitude,
                           latitude, reserved, callbacks.post);
}

// The picture as JPEG at full quality; a large one is redrawn smaller first (its area shrinks by
// 500 / kilobytes, so the upload stays near 500 KB).
std::optional<std::string> TCWBRebroadcastMsgViewController::pictureJpeg() const {
  if (!imageReadyPost_) return std::nullopt;
  auto data = imageReadyPost_->encodeJpeg(100);
  if (!data) return std::nullopt;
  // The limit of 512000 bytes is exactly 500 KB, so below this point the scale is never above 1
  // and a picture is never enlarged.
  if (data->size() < kLargePicture) return *data;
  const double kilobytes = static_cast<double>(data->size() / 1024);
  // The square root turns the wanted area ratio into a ratio for each side. At 2000 KB the scale
  // is sqrt(500 / 2000) = 0.5, so 3000 x 2000 pixels become 1500 x 1000. The lower bound of 1
  // keeps a very narrow picture from getting a side of zero.
  const double scale = std::sqrt(500.0 / kilobytes);
  const kit::Image smaller = imageReadyPost_->scaled(std::max(1, static_cast<int>(imageReadyPost_->width() * scale)),
                                                     std::max(1, static_cast<int>(imageReadyPost_->height() * scale)));
  auto reduced = smaller.encodeJpeg(100);
  return reduced ? std::optional<std::string>(*reduced) : std::nullopt;
}

void TCWBRebroadcastMsgViewController::closeComposer() {
  // Inside a navigation controller it is that controller which was presented, so it is the one to
  // dismiss. If nothing was presented, the call does nothing.
  kit::ViewController* shown =
      navigationController() ? static_cast<kit::ViewController*>(navigationController()) : this;
  if (shown->presentingViewController()) shown->dismissViewController(true);
}

// --- Pickers --------------------------------------------------------------------------------------

void TCWBRebroadcastMsgViewController::friendSearchBtnClicked() {
  TCWBEngine* engine = weiboEngine_.get();
  if (!engine) return;
  // Giving up the focus first saves the caret, which insertTextAtCurrentIndex needs when the
  // picker hands back a name.
  setTextViewIsFirstResponser(false);
  auto picker = std::make_shared<TCWBFriendViewController>();
  picker->setUserName(engine->name());
  picker->setRebroadcatstMsgViewController(this);
  // The cache files belong to the account name. The picker gets what is on disk at this moment, so
  // a page merged later shows up only the next time it is opened; without a path it gets an empty
  // list.
  const auto mutualPath = FileStreame::getMutualFriendPath(engine->name());
  const auto intimatePath = FileStreame::getIntimateFriendPath(engine->name());
  picker->setFriend(mutualPath ? FileStreame::readArray(*mutualPath) : kit::Array{},
                    intimatePath ? FileStreame::readArray(*intimatePath) : kit::Array{});
  presentViewController(std::make_shared<kit::NavigationController>(picker), true);
}

void TCWBRebroadcastMsgViewController::topicSearchBtnClicked() {
  TCWBEngine* engine = weiboEngine_.get();
  if (!engine) return;
  // As with friends, the caret is saved before the picker covers the screen.
  setTextViewIsFirstResponser(false);
  auto picker = std::make_shared<TCWBTopicViewController>();
  picker->setRebroadcatstMsgViewController(this);
  // The topic cache holds plain strings, as mergeTopics stores them; entries of another type are
  // skipped.
  std::vector<std::string> topics;
  if (const auto path = FileStreame::getTopicPath(engine->name()))
    for (const kit::Value& topic : FileStreame::readArray(*path))
      if (const std::string* text = topic.asString()) topics.push_back(*text);
  picker->setTopic(topics);
  presentViewController(std::make_shared<kit::NavigationController>(picker), true);
}

// --- Picture --------------------------------------------------------------------------------------

void TCWBRebroadcastMsgViewController::pickImageBtnClick() {
  auto picked = [this](std::optional<kit::Image> image) {
    // A cancelled or empty pick leaves the current picture in place.
    if (!image || image->isNull()) return;
    takePicture(*image);
    if (!bImageLocal_) bImageLocal_ = true;
    updateSendButton();
  };
  // Without a camera there is nothing to choose between, so the picker opens at once with no
  // sheet.
  if (!kit::ImagePicker::isCameraAvailable()) {
    kit::ImagePicker::pickImage(lifeGuard(), picked);
    return;
  }
  auto sheet = kit::ActionSheet::make({}, {}, "取消", {}, {"拍照", "打开相册"});
  sheet->onClick = [token = lifeGuard().token(), this, picked](kit::ActionSheet&, int index) {
    if (token.alive() && (index == 0 || index == 1)) kit::ImagePicker::pickImage(lifeGuard(), picked);
  };
  sheet->showInView(&view());
}

// Stores the picture already turned upright, so the thumbnail, the large view and the upload all
// work from the same pixels. The thumbnail is made for the first picture and reused for later
// ones.
void TCWBRebroadcastMsgViewController::takePicture(const kit::Image& picked) {
  imageReadyPost_ = tcwb::rotateImage(picked, picked.orientation());
  if (viewImage_) {
    viewImage_->setAttachedImage(*imageReadyPost_);
    // The large view exists only after a tap on the thumbnail; once there, it must follow a
    // replaced picture too.
    if (ctrlimageView_) ctrlimageView_->attachImage(*imageReadyPost_);
    return;
  }
  viewImage_ = std::make_shared<AttachedPictureView>(kit::Rect{170, 5, 56, 34});
  viewImage_->setAttachedImage(*imageReadyPost_);
  viewImage_->onClicked = [this] { AttachedPictureViewClicked(); };
  imageViewPlaceBtn_->addSubview(viewImage_);
  kit::View::animate(0.7, [] {});  // the thumbnail slides in
}

// Each tap toggles the large view in the lower band. Showing it drops the keyboard, which would
// cover that band, and hiding it brings the keyboard back.
void TCWBRebroadcastMsgViewController::AttachedPictureViewClicked() {
  if (!imageReadyPost_) return;
  if (!ctrlimageView_) {
    ctrlimageView_ = std::make_shared<AttachedPictureCtrlView>(
        kit::Rect{(viewDownBase_->bounds().width() - AttachedPictureCtrlView::kBox) / 2, 18,
                  AttachedPictureCtrlView::kBox, AttachedPictureCtrlView::kBox});
    ctrlimageView_->onDelete = [this] { picCtrlViewDelBtnClicked(); };
    // Created hidden, so that the toggle below shows it on the very first tap.
    ctrlimageView_->setHidden(true);
    viewDownBase_->addSubview(ctrlimageView_);
  }
  ctrlimageView_->attachImage(*imageReadyPost_);
  if (!ctrlimageView_->isHidden()) {
    ctrlimageView_->setHidden(true);
    setTextViewIsFirstResponser(true);
  } else {
    ctrlimageView_->setHidden(false);
    setTextViewIsFirstResponser(false);
  }
}

// Clears the picture and both of its views together: takePicture uses viewImage_ to decide whether
// to build a new thumbnail, so a leftover pointer would leave the next picture without a visible
// one.
void TCWBRebroadcastMsgViewController::picCtrlViewDelBtnClicked() {
  bImageLocal_ = false;
  imageReadyPost_.reset();
  if (ctrlimageView_) ctrlimageView_->removeFromSuperview();
  if (viewImage_) viewImage_->removeFromSuperview();
  ctrlimageView_.reset();
  viewImage_.reset();
  updateSendButton();
  setTextViewIsFirstResponser(true);
}

// --- Position -------------------------------------------------------------------------------------

void TCWBRebroadcastMsgViewController::positionBtnClicked() {
  // While locating, the button is hidden behind the spinner, so a second tap cannot open another
  // three-second window.
  if (bShowPosition_) {
    positionButton_->setHidden(true);
    loadingView_->setHidden(false);
    loadingView_->startAnimating();
    locationManager_->startUpdatingLocation();
    kit::callAfter(lifeGuard(), std::chrono::milliseconds(3000), [this] { stopLoading(); });
    return;
  }
  // A tap with a position set withdraws it: updates stop before the fix is dropped, so a late one
  // does not bring it back, and the next tap locates afresh.
  locationManager_->stopUpdatingLocation();
  positionButton_->setImage(tcwb::composerPicture("composedingwei.png"));
  myLocation_.reset();
  bShowPosition_ = true;
}

void TCWBRebroadcastMsgViewController::stopLoading() {
  loadingView_->stopAnimating();
  positionButton_->setHidden(false);
  // No fix within the window leaves the button in its first state, so the user can simply tap
  // again.
  if (!myLocation_) return;
  positionButton_->setImage(tcwb::composerPicture("composedingweihover.png"));
  bShowPosition_ = false;
}

void TCWBRebroadcastMsgViewController::didUpdateToLocation(kit::LocationManager&, const kit::Location& newLocation,
                                                           const std::optional<kit::Location>&) {
  // Keeps the most precise fix: horizontalAccuracy is a radius, so smaller is better. After 65 a
  // fix of 10 replaces it, and a later one of 30 is ignored.
  if (!myLocation_ || newLocation.horizontalAccuracy < myLocation_->horizontalAccuracy) myLocation_ = newLocation;
}

// An error is only logged; the window still ends through the timer in positionBtnClicked.
void TCWBRebroadcastMsgViewController::didFailWithError(kit::LocationManager&, int code) {
  kit::log(kit::LogLevel::Info, "location error %d", code);
}

// --- Note and keyboard ----------------------------------------------------------------------------

void TCWBRebroadcastMsgViewController::showNoteView(const std::string& text) {
  noteView_->setNoteText(text);
  noteView_->showNoteView();
}

void TCWBRebroadcastMsgViewController::observeKeyboard() {
  for (const char* name : {"UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification"})
    kit::NotificationCenter::defaultCenter().addObserver(
        lifeGuard(), name, [this](const kit::Notification& notification) { keyboardChanged(notification); });
}

// Moves the views by the change since the last height, not by the whole height. Going from 216 to
// 252 gives a delta of 36: the text gets 36 points shorter and the tool bar moves up by 36. The
// same height again gives 0 and nothing moves.
void TCWBRebroadcastMsgViewController::keyboardChanged(const kit::Notification& notification) {
  const kit::Rect* end = notification.info<kit::Rect>("UIKeyboardFrameEndUserInfoKey");
  if (!end) return;
  const double delta = end->height() - gKeyboardHeight;
  // Stored before the early return, so the next delta is always measured from the latest height.
  gKeyboardHeight = end->height();
  if (static_cast<int>(delta) == 0) return;
  kit::View::animate(0.3, [this, delta] {
    kit::Rect up = viewUpBase_->frame();
    viewUpBase_->setFrame({up.x(), up.y(), up.width(), up.height() - delta});
    kit::Rect text = textView_->frame();
    textView_->setFrame({text.x(), text.y(), text.width(), text.height() - delta});
    kit::Rect mid = viewMidBase_->frame();
    viewMidBase_->setFrame({mid.x(), mid.y() - delta, mid.width(), mid.height()});
  });
}

// --- Cached lists ---------------------------------------------------------------------------------

TCWBCallbacks TCWBRebroadcastMsgViewController::listCallbacks(
    void (TCWBRebroadcastMsgViewController::*onReply)(const kit::Value&)) {
  // Registers `this` as the owner of the request, which is what lets the destructor cancel it. All
  // list requests share one failure handler.
  return TCWBCallbacks::of(
      this, [this, onReply](const kit::Value& reply) { (this->*onReply)(reply); },
      [this](const TCWBError* error) { failedRequest(error); });
}

// The intimate list is a single request; the mutual and topic lists continue page by page from
// their own reply handlers.
void TCWBRebroadcastMsgViewController::startListRequests() {
  requestMutualPage();
  if (TCWBEngine* engine = weiboEngine_.get())
    engine->getFriendIntimateList("json", kIntimateCount, {},
                                  listCallbacks(&TCWBRebroadcastMsgViewController::didRequestIntimateFriend));
  requestTopicPage();
}

void TCWBRebroadcastMsgViewController::requestMutualPage() {
  TCWBEngine* engine = weiboEngine_.get();
  if (!engine) return;
  // The server takes an offset, so the page index is multiplied: 0, 10, 20. The index moves on
  // when the request is made, not when the reply arrives.
  const int start = nMutualIndex_ * kMutualPage;
  nMutualIndex_ += 1;
  engine->getFriendMutualList("json", engine->name(), engine->openId(), kMutualPage, start, 0, {},
                              listCallbacks(&TCWBRebroadcastMsgViewController::didRequestMutualList));
}

void TCWBRebroadcastMsgViewController::requestTopicPage() {
  TCWBEngine* engine = weiboEngine_.get();
  if (!engine) return;
  // Topics are asked for by page number, starting at 1, and not by offset.
  const int page = nRecentHtIndex_;
  nRecentHtIndex_ += 1;
  engine->gethtRecentUsed("json", kTopicPage, page, 0, {},
                          listCallbacks(&TCWBRebroadcastMsgViewController::didRequestTopic));
}

void TCWBRebroadcastMsgViewController::didRequestMutualList(const kit::Value& reply) {
  const kit::Value* data = nullptr;
  const kit::Array* info = listInfo(reply, &data);
  TCWBEngine* engine = weiboEngine_.get();
  if (!info || !engine) return;
  // The reply is const, so the entries are copied before each "headurl" is also stored under
  // "head".
  kit::Array items = *info;
  for (kit::Value& item : items)
    if (kit::Dictionary* record = item.asDictionary())
      if (auto head = record->find("headurl"); head != record->end()) (*record)["head"] = head->second;
  if (auto path = FileStreame::getMutualFriendPath(engine->name()))
    tcwb::TCWBListCache::merge(*path, tcwb::TCWBListCache::Kind::Friends, std::move(items));
  // Here 0 means that more pages follow; any other value, or none, ends the chain.
  if (integerOf(data->find("hasnext")) == 0) requestMutualPage();
}

void TCWBRebroadcastMsgViewController::didRequestIntimateFriend(const kit::Value& reply) {
  const kit::Value* data = nullptr;
  const kit::Array* info = listInfo(reply, &data);
  TCWBEngine* engine = weiboEngine_.get();
  if (!info || !engine) return;
  // These entries are merged as they came, into a file of their own.
  if (auto path = FileStreame::getIntimateFriendPath(engine->name()))
    tcwb::TCWBListCache::merge(*path, tcwb::TCWBListCache::Kind::Friends, *info);
}

void TCWBRebroadcastMsgViewController::didRequestTopic(const kit::Value& reply) {
  const kit::Value* data = nullptr;
  const kit::Array* info = listInfo(reply, &data);
  TCWBEngine* engine = weiboEngine_.get();
  if (!info || !engine) return;
  if (auto path = FileStreame::getTopicPath(engine->name()))
    tcwb::TCWBListCache::merge(*path, tcwb::TCWBListCache::Kind::Topics, *info);
  const kit::Value* succnum = data->find("succnum");
  // Only a full page of 15 leads to another request: replies of 15 and then 7 stop after page 2.
  if (succnum && succnum->asInteger() == kTopicPage) requestTopicPage();
}

// A failure ends that list's paging without a retry; pages merged earlier stay in the cache, and
// composing goes on.
void TCWBRebroadcastMsgViewController::failedRequest(const TCWBError* error) {
  kit::log(kit::LogLevel::Info, "error = %s", error ? error->description.c_str() : "(none)");
}
