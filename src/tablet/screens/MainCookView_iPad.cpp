#include "tablet/screens/MainCookView_iPad.h"

#include <algorithm>

#include "kit/Timer.h"
#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "store/DiskCache.h"
#include "ui/LoadingAnimation.h"

namespace {

constexpr const char* kIconShape = "uico_1_ipad.png";
const kit::Color kFrameGrey = kit::Color::grey(210 / 255.0);
// The texts' margin from the card's left and right edges.
constexpr double kTextMargin = 18;

std::shared_ptr<kit::Label> makeLabel(const kit::Font& font, double grey) {
  auto label = std::make_shared<kit::Label>();
  label->setFont(font);
  label->setTextColor(kit::Color::grey(grey));
  label->setLineBreakMode(kit::LineBreakMode::WordWrap);
  label->setTextAlignment(kit::TextAlignment::Left);
  label->setBackgroundColor(kit::Color::clear());
  return label;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

bool isOffline() { return NetworkUnit::sharedInstance().networkStatus() == NetworkUnit::kNone; }

}  // namespace

MainCookView_iPad::MainCookView_iPad(const kit::Rect& frame)
    : kit::View(frame),
      pictureLoader_(std::chrono::seconds(kTimeoutSeconds)),
      iconLoader_(std::chrono::seconds(kTimeoutSeconds)) {
  setBackgroundColor(kit::Color::white());
  setClipsToBounds(true);
  setCornerRadius(10);
  setBorderWidth(1);
  setBorderColor(kFrameGrey);

  sImageView_ = std::make_shared<kit::ImageView>();
  sImageView_->setBackgroundColor(kit::Color::grey(234 / 255.0));
  sTitle_ = makeLabel(kit::Font::boldSystem(18), 0.2);
  sContent_ = makeLabel(kit::Font::system(16), 0.4);
  sContent_->setNumberOfLines(0);
  sContent_->setLineBreakMode(kit::LineBreakMode::TailTruncation);
  uTitle_ = makeLabel(kit::Font::system(12), 0.4);
  uBgView_ = std::make_shared<kit::View>();
  uImgView_ = std::make_shared<kit::ImageView>();
  uImgView_->setImage(kit::imageNamed(kIconShape));
  uBtn_ = std::make_shared<kit::Button>();
  uBtn_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { uBtnAction(); });
  makeTime_ = makeLabel(kit::Font::system(14), 0.4);
  effect_ = makeLabel(kit::Font::system(14), 0.4);
  // One line that ends in "…" before the card's edge: a long list of effects would otherwise run
  // into the border.
  effect_->setNumberOfLines(1);
  effect_->setLineBreakMode(kit::LineBreakMode::TailTruncation);
  detailBtn_ = std::make_shared<kit::Button>();
  detailBtn_->setBackgroundColor(kit::Color::grey(235 / 255.0));
  detailBtn_->setTitle("查看详细");
  detailBtn_->titleLabel().setFont(kit::Font::system(18));
  detailBtn_->setTitleColor(kit::Color::grey(151 / 255.0), kit::ControlState::Normal);
  detailBtn_->setTitleColor(kit::Color::grey(151 / 255.0), kit::ControlState::Highlighted);
  detailBtn_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { detailAction(); });
  timeIcon_ = std::make_shared<kit::ImageView>(kit::imageNamed("loveimg_2_ipad.png"));
  effectIcon_ = std::make_shared<kit::ImageView>(kit::imageNamed("loveimg_1_ipad.png"));
  separator_ = std::make_shared<kit::View>();
  separator_->setBackgroundColor(kFrameGrey);

  for (const auto& v : std::initializer_list<std::shared_ptr<kit::View>>{
           sImageView_, sTitle_, sContent_, uBgView_, uImgView_, uTitle_, uBtn_, makeTime_, effect_, detailBtn_,
           timeIcon_, effectIcon_, separator_})
    addSubview(v);
  auto strip = std::make_shared<kit::ImageView>(kit::Rect{0, 0, frame.width(), 36});
  strip->setImage(kit::imageNamed("icorn.png"));
  addSubview(strip);
  activityView_ = makeLoadingAnimation(kLoadingImagePrefix, {50, 50, 30, 30}, 1.0);
  addSubview(activityView_);
}

MainCookView_iPad::~MainCookView_iPad() {
  cancelSRequest();
  cancelURequest();
}

void MainCookView_iPad::layoutSubviews() {
  const double W = frame().width();
  const double H = frame().height();
  const double w = W - 36;
  const double half = w / 2;
  sImageView_->setFrame({1, 1, kPictureSide, kPictureSide});
  activityView_->setCenter(sImageView_->frame().center());
  uImgView_->setFrame({13, 325, 86, 76});
  uBtn_->setFrame({13, 325, 86, 76});
  uBtn_->setImage(kit::imageNamed("uico_2_ipad.png"), kit::ControlState::Normal);
  uBtn_->setImage(kit::imageNamed("uico_2_ipad.png"), kit::ControlState::Highlighted);
  uTitle_->setFrame({104, 371, W - 208, 25});
  sTitle_->setFrame({18, 418, w, 26});
  const double briefHeight =
      sContent_->text().empty() ? 0 : kit::measureText(sContent_->text(), sContent_->font(), {w, 44}).height;
  sContent_->setFrame({18, 448, w, briefHeight});
  makeTime_->setFrame({39, 498, half, 26});
  timeIcon_->setFrame({18, 502, 18, 18});
  effectIcon_->setFrame({half + 28, 502, 18, 18});
  effectIcon_->setHidden(item_.effectList.empty());
  const double effectX = half + 49;
  effect_->setFrame({effectX, 498, std::max(0.0, W - kTextMargin - effectX), 26});
  detailBtn_->setFrame({1, H - 51, W - 2, 50});
  separator_->setFrame({1, H - 51, W, 1});
}

void MainCookView_iPad::touchesEnded(const kit::Touch& touch) {
  kit::View::touchesEnded(touch);
  if (touch.tapCount == 1) detailAction();
}

void MainCookView_iPad::detailAction() {
  if (auto* d = delegate_.get()) d->mainCookView(itemIndex_);
}

void MainCookView_iPad::uBtnAction() {
  if (auto* d = delegate_.get()) d->mainCookViewUser(itemIndex_);
}

void MainCookView_iPad::prepareCookItem(const CookItem& item, int itemIndex) {
  if (hasItem_ && item == item_) return;
  if (hasItem_) {
    cancelSRequest();
    cancelURequest();
  }
  const bool rebinding = hasItem_;
  item_ = item;
  hasItem_ = true;
  itemIndex_ = itemIndex;
  if (rebinding) clearPictures();
  uTitle_->setText("dadu: " + item.userName);
  makeTime_->setText("爱心时间: " + item.makeTime);
  const std::string effects = joined(item.effectList);
  effect_->setText(effects.empty() ? std::string() : "爱情功效: " + effects);
  sTitle_->setText(item.cbName);
  sContent_->setText(item.cbBrief);
  setNeedsLayout();
  downloadSImage(item.cbMiddlePic);
  downloadUImage(item.userIcon);
}

void MainCookView_iPad::clearPictures() {
  // A card taken back into the row for another recipe shows no picture until its own arrives.
  sImageView_->setImage({});
  uImgView_->setImage(kit::imageNamed(kIconShape));
  uImgView_->clearMask();
  if (mainImgviewtap_) {
    sImageView_->removeGestureRecognizer(mainImgviewtap_.get());
    mainImgviewtap_.reset();
  }
  if (!activityView_->superview()) addSubview(activityView_);
}

void MainCookView_iPad::downloadImages() { downloadSImage(item_.cbMiddlePic); }

void MainCookView_iPad::retryMissingPictures() {
  if (!hasItem_ || isOffline()) return;
  if (pictureMissing_ && !pictureLoader_.isLoading()) downloadSImage(item_.cbMiddlePic);
  if (iconMissing_ && !iconLoader_.isLoading()) downloadUImage(item_.userIcon);
}

void MainCookView_iPad::downloadSImage(const std::string& url) {
  pictureMissing_ = false;
  // A recipe without a picture waits for none: its card keeps the grey square, no ring turning.
  if (url.empty()) return activityView_->removeFromSuperview();
  if (activityView_->superview()) activityView_->startAnimating();
  const int side = static_cast<int>(kPictureSide);
  pictureLoader_.load(url, side, side, [this](const kit::Image& picture) { pictureArrived(picture); });
}

void MainCookView_iPad::pictureArrived(const kit::Image& picture) {
  pictureMissing_ = picture.isNull();
  if (picture.isNull()) {
    // Offline the card waits on its grey square; online the picture could not be had, so a tap
    // asks again.
    if (isOffline()) return;
    activityView_->removeFromSuperview();
    addMainImgviewtap();
    return;
  }
  sImageView_->setImage(picture);
  activityView_->removeFromSuperview();
  if (mainImgviewtap_) {
    sImageView_->removeGestureRecognizer(mainImgviewtap_.get());
    mainImgviewtap_.reset();
  }
}

void MainCookView_iPad::addMainImgviewtap() {
  if (mainImgviewtap_) return;
  sImageView_->setUserInteractionEnabled(true);
  mainImgviewtap_ =
      std::make_shared<kit::TapGestureRecognizer>(lifeGuard(), [this](kit::GestureRecognizer&) { downloadImages(); });
  sImageView_->addGestureRecognizer(mainImgviewtap_);
}

void MainCookView_iPad::downloadUImage(const std::string& url) {
  static constexpr int width = 86, height = 76;
  iconMissing_ = false;
  auto show = [this](const kit::Image& picture) {
    iconMissing_ = picture.isNull();
    setUImg(picture);
  };
  if (!url.empty() && DiskCache::sharedCache().hasCacheForKey(md5(url))) {
    kit::callAfter(lifeGuard(), kIconDelay, [this, url, show] {
      if (url == item_.userIcon) iconLoader_.load(url, width, height, show);  // still this card's author
    });
    return;
  }
  if (url.empty() || isOffline()) {
    iconMissing_ = !url.empty();
    uImgView_->setImage({});
    return;
  }
  iconLoader_.load(url, width, height, show);
}

void MainCookView_iPad::setUImg(const kit::Image& image) {
  uImgView_->setImage(image);
  if (!image.isNull()) uImgView_->setMask(kit::imageNamed(kIconShape));
}
