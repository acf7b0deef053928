#include "ui/MainCookView.h"

#include <cmath>
#include <utility>

#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"
#include "net/NetworkUnit.h"
#include "ui/LoadingAnimation.h"
#include "ui/ScreenModes.h"

namespace {

constexpr double kMargin = 10;
constexpr double kLoadingSize = 30;
// The home screen's page control lies over the bottom of the page.
constexpr double kPageControlZone = 40;
constexpr const char* kIconFrame = "uico_1.png";

const kit::Font kTitleFont = kit::Font::boldSystem(16);
const kit::Font kBriefFont = kit::Font::system(14);
const kit::Font kDetailFont = kit::Font::system(12);
const kit::Font kAuthorFont = kit::Font::system(13);

std::shared_ptr<kit::Label> makeLabel(const kit::Font& font, const kit::Color& colour) {
  auto label = std::make_shared<kit::Label>();
  label->setFont(font);
  label->setTextColor(colour);
  label->setLineBreakMode(kit::LineBreakMode::WordWrap);
  return label;
}

std::string effectLine(const std::vector<std::string>& effects) {
  if (effects.empty()) return {};
  std::string joined;
  for (const std::string& e : effects) {
    if (!joined.empty()) joined += ',';
    joined += e;
  }
  return "爱情功效: " + joined;
}

}  // namespace

MainCookView::MainCookView(const kit::Rect& frame)
    : kit::View(frame),
      pictureLoader_(std::chrono::seconds(kPictureTimeoutSeconds)),
      iconLoader_(std::chrono::seconds(kPictureTimeoutSeconds)) {
  const double w = frame.width();
  setBackgroundColor(kit::Color::grey(250 / 255.0));
  setClipsToBounds(true);
  // A picture that could not be had (offline, a failed download) is asked for again when the
  // network comes back, so that the page does not stay blank.
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), kit::kReachabilityChangedNotification,
                                                       [this](const kit::Notification&) { retryMissingPictures(); });

  sImageView_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, w, kPictureHeight});
  sImageView_->setBackgroundColor(kit::Color::rgb(236, 230, 222));
  sImageView_->setClipsToBounds(true);
  addSubview(sImageView_);
  loadingView_ = makeLoadingAnimation(
      kLoadingImagePrefix, {(w - kLoadingSize) / 2, (kPictureHeight - kLoadingSize) / 2, kLoadingSize, kLoadingSize},
      1.0);
  loadingView_->setHidden(true);
  addSubview(loadingView_);

  const double authorTop = kPictureHeight - kAuthorAreaHeight;
  uBgView_ = std::make_shared<kit::ImageView>(kit::Rect{0, authorTop, w, kAuthorAreaHeight});
  uBgView_->setImage(kit::imageNamed("ubgimg.png"));
  addSubview(uBgView_);
  uImgView_ = std::make_shared<kit::ImageView>(kit::Rect{kMargin, authorTop + 5, kIconSize, kIconSize});
  uImgView_->setImage(kit::imageNamed(kIconFrame));
  addSubview(uImgView_);
  // The author's picture lies inside the icon frame, cut to the frame's shape.
  authorPicture_ = std::make_shared<kit::ImageView>(kit::Rect{2, 2, kIconSize - 4, kIconSize - 4});
  authorPicture_->setMask(kit::imageNamed(kIconFrame));
  uImgView_->addSubview(authorPicture_);
  uTitle_ = makeLabel(kAuthorFont, kit::Color::white());
  uTitle_->setFrame({kMargin + kIconSize + 8, authorTop + 5, w - kIconSize - 3 * kMargin - 8, kIconSize});
  addSubview(uTitle_);
  uBtn_ = std::make_shared<kit::Button>(kit::Rect{0, authorTop, w, kAuthorAreaHeight});
  uBtn_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { uBtnAction(); });
  addSubview(uBtn_);

  sTitle_ = makeLabel(kTitleFont, kit::Color::rgb(64, 52, 42));
  sTitle_->setNumberOfLines(2);
  addSubview(sTitle_);
  makeTime_ = makeLabel(kDetailFont, kit::Color::rgb(140, 128, 116));
  addSubview(makeTime_);
  effect_ = makeLabel(kDetailFont, kit::Color::rgb(224, 110, 44));
  addSubview(effect_);
  sContent_ = makeLabel(kBriefFont, kit::Color::rgb(96, 88, 80));
  sContent_->setNumberOfLines(0);
  addSubview(sContent_);
}

MainCookView::~MainCookView() = default;

double MainCookView::getSizeOfText(const std::string& text, const kit::Font& font, double width, int lines) {
  if (text.empty()) return 0;
  return kit::measureText(text, font, {width, 0}, kit::LineBreakMode::WordWrap, lines).height;
}

kit::Size MainCookView::pictureSize() {
  const bool highDensity = ScreenModes::isSmallHighDensityPhone() || ScreenModes::isTallPhone();
  return highDensity ? kit::Size{640, 450} : kit::Size{320, 225};
}

void MainCookView::layoutSubviews() {
  const double width = frame().width() - 2 * kMargin;
  double y = kPictureHeight + 8;
  const double titleHeight = getSizeOfText(sTitle_->text(), kTitleFont, width, sTitle_->numberOfLines());
  sTitle_->setFrame({kMargin, y, width, titleHeight});
  y += titleHeight + 4;
  const double detailLine = kDetailFont.lineHeight();
  makeTime_->setFrame({kMargin, y, width, detailLine});
  y += detailLine + 2;
  effect_->setFrame({kMargin, y, width, effect_->text().empty() ? 0 : detailLine});
  y += (effect_->text().empty() ? 0 : detailLine) + 6;
  // The brief takes the lines that fit above the page control.
  const double available = frame().height() - kPageControlZone - y;
  const int lines = std::max(0, static_cast<int>(std::floor(available / kBriefFont.lineHeight())));
  sContent_->setNumberOfLines(lines);
  sContent_->setHidden(lines == 0);
  sContent_->setFrame({kMargin, y, width, lines == 0 ? 0 : getSizeOfText(sContent_->text(), kBriefFont, width, lines)});
}

void MainCookView::touchesEnded(const kit::Touch& touch) {
  if (touch.tapCount != 1) return;
  if (auto* d = delegate_.get()) d->mainCookView(itemIndex_);
}

void MainCookView::uBtnAction() {
  if (auto* d = delegate_.get()) d->mainCookViewUser(itemIndex_);
}

void MainCookView::prepareCookItem(const CookItem& item, int itemIndex) {
  // The index follows the list even when the recipe stays, so that a tap opens the right one.
  itemIndex_ = itemIndex;
  if (hasItem_ && item == item_) {
    if (std::exchange(loadsDropped_, false)) downloadTimer_.start(kDownloadDelay, false, [this] { downloadImages(); });
    return;
  }
  loadsDropped_ = false;
  if (hasItem_) {
    cancelSRequest();
    cancelURequest();
  }
  item_ = item;
  hasItem_ = true;
  pictureMissing_ = iconMissing_ = false;
  uTitle_->setText("dadu: " + item.userName);
  sTitle_->setText(item.cbName);
  sContent_->setText(item.cbBrief);
  makeTime_->setText("爱心时间: " + item.makeTime);
  effect_->setText(effectLine(item.effectList));
  setNeedsLayout();
  downloadTimer_.start(kDownloadDelay, false, [this] { downloadImages(); });
}

void MainCookView::prepareForReusue() {
  // Back on the row with the same recipe, the page asks again for what it did not get.
  loadsDropped_ = hasItem_ && (isLoadingPictures() || pictureMissing_ || iconMissing_);
  downloadTimer_.stop();
  pictureMissing_ = iconMissing_ = false;
  cancelSRequest();
  cancelURequest();
}

bool MainCookView::isLoadingPictures() const {
  return downloadTimer_.isActive() || pictureLoader_.isLoading() || iconLoader_.isLoading();
}

void MainCookView::cancelSRequest() {
  pictureLoader_.cancel();
  loadingView_->stopAnimating();
  loadingView_->setHidden(true);
}

void MainCookView::cancelURequest() { iconLoader_.cancel(); }

void MainCookView::downloadImages() {
  downloadUImage(item_.userIcon);
  downloadSImage(item_.cbMiddlePic);
}

void MainCookView::retryMissingPictures() {
  if (!hasItem_ || NetworkUnit::sharedInstance().isNetworkDisable()) return;
  if (pictureMissing_ && !pictureLoader_.isLoading()) downloadSImage(item_.cbMiddlePic);
  if (iconMissing_ && !iconLoader_.isLoading()) downloadUImage(item_.userIcon);
}

void MainCookView::downloadSImage(const std::string& url) {
  sImageView_->setImage({});
  pictureMissing_ = false;
  if (url.empty()) return;
  loadingView_->setHidden(false);
  loadingView_->startAnimating();
  const kit::Size size = pictureSize();
  pictureLoader_.load(url, static_cast<int>(size.width), static_cast<int>(size.height),
                      [this](const kit::Image& picture) { showPicture(picture); });
}

void MainCookView::showPicture(const kit::Image& picture) {
  pictureMissing_ = picture.isNull();
  sImageView_->setImage(picture);
  loadingView_->stopAnimating();
  loadingView_->setHidden(true);
}

void MainCookView::downloadUImage(const std::string& url) {
  setUImg({});  // the empty frame until the author's picture comes
  iconMissing_ = false;
  if (url.empty()) return;
  const int side = static_cast<int>(std::lround((kIconSize - 4) * kit::Screen::scale()));
  iconLoader_.load(url, side, side, [this](const kit::Image& picture) {
    iconMissing_ = picture.isNull();
    if (!picture.isNull()) setUImg(picture);
  });
}

void MainCookView::setUImg(const kit::Image& picture) { authorPicture_->setImage(picture); }
