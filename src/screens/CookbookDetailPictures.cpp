// The detail screen's pictures: the download queue (one at a time), decoding and fitting on workers,
// the disk cache, and the main picture's loading mark and retry label.

#include <random>

#include "kit/Background.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/Timer.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "net/RecipeRequest.h"
#include "screens/CookbookDetailViewController.h"
#include "store/DiskCache.h"
#include "ui/LoadingAnimation.h"
#include "ui/ScreenModes.h"

namespace {

constexpr auto kMainImageDelay = std::chrono::milliseconds(300);
constexpr double kLoadingSide = 30;
constexpr double kLoadingSeconds = 2.8;
// Compared with the height of the picture itself, not with that of the frame it is shown in.
constexpr int kTallPicture = 1024;
constexpr double kDoubleDensityKeepRatio = 2.2;

std::filesystem::path downloadDestination() {
  // Seeded once and kept between calls, so successive downloads draw different numbers from one
  // sequence and get their own file names.
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, std::numeric_limits<int>::max());
  return kit::Paths::tmp() / std::to_string(pick(random));
}

bool isDoubleDensityPhone() {
  return kit::Device::idiom() == kit::Idiom::Phone &&
         (ScreenModes::isSmallHighDensityPhone() || ScreenModes::isTallPhone());
}

}  // namespace

// ---- fitting ---------------------------------------------------------------------------------------

kit::Rect CookbookDetailViewController::calculateNewSizeFitTo(const kit::Image& image, kit::Size size) {
  const double w = image.width(), h = image.height();
  // Guards the divisions below: a side of zero or less gives an empty rectangle.
  if (w <= 0 || h <= 0 || size.width <= 0 || size.height <= 0) return {};
  const double targetRatio = size.height / size.width;
  // Too tall for the target, so a centred band of full width is kept. For a 600 x 600 picture and
  // a 320 x 160 target the ratio is 0.5, the band is 300 high and the result is {0, 150, 600,
  // 300}.
  if (h / w >= targetRatio) {
    const double band = std::trunc(targetRatio * w);
    return {0, (h - band) / 2, w, band};
  }
  // Too wide, so the sides are cut instead: 1000 x 300 for the same target keeps 300 / 0.5 = 600
  // of the width, starting at x = 200.
  const double band = std::trunc(h / targetRatio);
  return {(w - band) / 2, 0, band, h};
}

kit::Image CookbookDetailViewController::fitImageToSize(const kit::Image& image, kit::Size size) {
  if (image.isNull()) return {};
  const bool doubleDensity = isDoubleDensityPhone();
  const double factor = doubleDensity ? 2 : 1;
  if (image.height() > kTallPicture) {
    // A very tall picture is redrawn whole at the target height, its width in proportion.
    const double height = size.height * factor;
    return image.scaled(static_cast<int>(image.width() * height / image.height()), static_cast<int>(height));
  }
  const kit::Rect crop = calculateNewSizeFitTo(image, size);
  const kit::Image cut = image.cropped(static_cast<int>(crop.x()), static_cast<int>(crop.y()),
                                       static_cast<int>(crop.width()), static_cast<int>(crop.height()));
  // A cut that is near the wanted size or smaller is returned unscaled. For a target 320 wide the
  // limit is 704 pixels: a cut of 700 stays as it is, and one of 900 is scaled to 640.
  if (doubleDensity && cut.width() <= kDoubleDensityKeepRatio * size.width) return cut;
  return cut.scaled(static_cast<int>(size.width * factor), static_cast<int>(size.height * factor));
}

bool CookbookDetailViewController::downloadGateOpen() {
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  // A setting that was never stored counts as off, which leaves Wi-Fi as the one way to open the
  // gate.
  const bool onMobileData = defaults.hasValue(kDownloadOnMobileKey) && defaults.boolForKey(kDownloadOnMobileKey);
  return onMobileData || NetworkUnit::sharedInstance().isWifiEnable();
}

// ---- cached pictures --------------------------------------------------------------------------------

void CookbookDetailViewController::showCachedPicture(const std::shared_ptr<kit::ImageView>& target,
                                                     const std::string& url, kit::Size fit,
                                                     const kit::Image& placeholder) {
  // Shown while the worker reads and decodes, and left in place if that yields no picture.
  target->setImage(placeholder);
  // The result handler holds the view weakly, so pending work does not keep a discarded view
  // alive.
  std::weak_ptr<kit::ImageView> weak = target;
  kit::runInBackground<kit::Image>(
      target->lifeGuard(),
      [url, fit](const kit::CancelFlag&) {
        DiskCache& cache = DiskCache::sharedCache();
        const std::string key = md5(url);
        auto bytes = cache.dataForKey(key);
        // The entry can go between the caller's hasCacheForKey and this read; the null image then
        // leaves the placeholder standing.
        if (!bytes) return kit::Image();
        auto picture = kit::Image::decode(*bytes);
        if (!picture) {
          cache.removeCacheForKey(key);  // a damaged entry is fetched again next time
          return kit::Image();
        }
        return fitImageToSize(*picture, fit);
      },
      [weak](kit::Image picture) {
        if (auto view = weak.lock(); view && !picture.isNull()) view->setImage(picture);
      });
}

void CookbookDetailViewController::showStepPicture(CookbookDetailStepView& view, const std::string& url) {
  const kit::Image placeholder = kit::imageNamed("step_small.png");
  if (DiskCache::sharedCache().hasCacheForKey(md5(url))) {
    // The picture is fitted to the frame as it is now, which is why makeStepView lays the view out
    // before calling here.
    showCachedPicture(view.imageViewPtr(), url, view.imageView().frame().size, placeholder);
    return;
  }
  view.imageView().setImage(placeholder);
  if (downloadGateOpen()) addImageUrlToQueue(url, PictureKind::Step, view.imageViewPtr(), view.weak_from_this());
}

// ---- downloads --------------------------------------------------------------------------------------

void CookbookDetailViewController::addImageUrlToQueue(const std::string& url, PictureKind kind,
                                                      std::weak_ptr<kit::ImageView> target,
                                                      std::weak_ptr<kit::View> entrance) {
  auto request = kit::HttpRequest::create(url);
  request->setCarriesNoSecret(true);  // a recipe picture: it may be served from anywhere
  net::boundAsPicture(*request);
  request->setDownloadDestination(downloadDestination());
  // requestFinished reads both entries with at(), which throws if a key is missing.
  request->setUserInfo({{"type", kind == PictureKind::Step ? "pic" : "mainPic"}, {"url", url}});
  request->onFinished = [this, kind, target, entrance](kit::HttpRequest& r) {
    requestFinished(r, kind, target, entrance);
  };
  request->onFailed = [this, kind](kit::HttpRequest& r) { requestFailed(r, kind); };
  queue_->add(std::move(request));
  // A queue already running takes the new request along; it is started here just when idle.
  if (!queue_->isRunning()) queue_->go(lifeGuard());
}

void CookbookDetailViewController::requestFinished(kit::HttpRequest& request, PictureKind kind,
                                                   std::weak_ptr<kit::ImageView> target,
                                                   std::weak_ptr<kit::View> entrance) {
  // Done before the target is checked, so the loading mark goes however the rest turns out.
  if (kind == PictureKind::Main) removeLoadingAnimation();
  auto view = target.lock();
  if (!view) {
    (void)kit::files::remove(request.downloadDestination());  // read by nobody: it goes now
    return;
  }
  // Fitted to the frame it is shown in: the main picture's and a step's differ by idiom.
  const kit::Size fit = view->frame().size;
  // Two lifetimes are followed: the picture view's for showing the result, and the screen's for
  // putting up the retry label.
  const kit::LifeToken viewToken = view->lifeGuard().token();
  const kit::LifeToken screenToken = lifeGuard().token();
  // The strings and path are copied into the closure because it can outlive the request. The
  // captured this is used just inside the runOnMain call tied to the screen's token.
  kit::runDetached([file = request.downloadDestination(), url = request.userInfo().at("url"),
                    type = request.userInfo().at("type"), kind, fit, target, entrance, viewToken, screenToken, this] {
    auto bytes = kit::files::readAtMost(file, net::maxPictureBytes());
    (void)kit::files::remove(file);
    // A read error is carried over as a decoding error, so the single test below covers both.
    auto picture = bytes ? kit::Image::decode(*bytes) : kit::Result<kit::Image>(std::unexpected(bytes.error()));
    if (!picture) {
      // A main picture that is no picture gets the retry label, as a failed download does.
      if (kind == PictureKind::Main) kit::runOnMain(screenToken, [this] { addMainImgviewTap(); });
      return;
    }
    if (kind == PictureKind::Step) {
      // Observers get the picture as decoded, not the fitted one, and are told before the cache
      // entry is written.
      kit::NotificationCenter::defaultCenter().post(
          kStepImageDownloaded, *picture,
          {{"type", std::any(type)}, {"entrance", std::any(entrance)}, {"url", std::any(url)}});
    }
    // The cache gets the downloaded bytes and not the fitted picture, so showCachedPicture can
    // later fit them to another frame size. The key is made the same way as in the lookups.
    DiskCache::sharedCache().setData(md5(url), *bytes);
    if (kind == PictureKind::Main) kit::log(kit::LogLevel::Info, "原图 %s", url.c_str());
    kit::Image fitted = fitImageToSize(*picture, fit);
    kit::runOnMain(viewToken, [target, fitted] {
      if (auto v = target.lock()) v->setImage(fitted);
    });
  });
}

// A failed step picture is just logged and its placeholder stays. A failed main picture gets the
// retry label, whose tap leads back to clickOnMainImage.
void CookbookDetailViewController::requestFailed(kit::HttpRequest& request, PictureKind kind) {
  kit::log(kit::LogLevel::Warning, "%s %s", "requestFailed:", request.url().c_str());
  if (kind == PictureKind::Main) {
    addMainImgviewTap();
    removeLoadingAnimation();
  }
}

void CookbookDetailViewController::cancelDownloads() {
  if (queue_) queue_->cancelAll();
}

// ---- main picture -----------------------------------------------------------------------------------

void CookbookDetailViewController::clickOnMainImage() {
  // Shared by the automatic start, the first tap and the retry tap.
  if (!cookbookImageView_) return;
  removeMainImgviewtap();
  // Touches stay off from here until addMainImgviewTap turns them on again, so tapping during the
  // delay or the download cannot queue the picture twice.
  cookbookImageView_->setUserInteractionEnabled(false);
  addLoadingAnimation();
  kit::callAfter(lifeGuard(), kMainImageDelay, [this] { downloadMainImage(); });
}

void CookbookDetailViewController::downloadMainImage() {
  // Checked again because the screen may have been filled with another recipe during the delay,
  // one that has no main picture.
  if (!cookbookImageView_ || cb_.cookbookMiddlePic.empty()) return;
  addImageUrlToQueue(cb_.cookbookMiddlePic, PictureKind::Main, cookbookImageView_, {});
}

void CookbookDetailViewController::addLoadingAnimation() {
  if (!cookbookImageView_) return;
  const kit::Rect b = cookbookImageView_->bounds();
  // Centred by taking half the side from the middle: in bounds 320 wide the mark starts at x = 160
  // - 15 = 145.
  auto loading = makeLoadingAnimation(
      kLoadingImagePrefix, {b.midX() - kLoadingSide / 2, b.midY() - kLoadingSide / 2, kLoadingSide, kLoadingSide},
      kLoadingSeconds);
  // No pointer to the mark is kept; removeLoadingAnimation finds it by this tag.
  loading->setTag(kLoadingTag);
  cookbookImageView_->addSubview(loading);
  loading->startAnimating();
}

void CookbookDetailViewController::removeLoadingAnimation() {
  if (!cookbookImageView_) return;
  // Repeated until the tag is no longer found, so marks added twice are both taken away.
  while (auto* loading = dynamic_cast<kit::ImageView*>(cookbookImageView_->viewWithTag(kLoadingTag))) {
    loading->stopAnimating();
    loading->removeFromSuperview();
  }
}

void CookbookDetailViewController::addMainImgviewTap() {
  if (!cookbookImageView_) return;
  // Clears an earlier label and recognizer first, so repeated failures do not stack them up.
  removeMainImgviewtap();
  auto retry = std::make_shared<kit::Label>(cookbookImageView_->bounds());
  retry->setTag(kRetryLabelTag);
  retry->setText(kRetryText);
  retry->setTextAlignment(kit::TextAlignment::Center);
  retry->setTextColor(kit::Color::grey(0.4));
  retry->setFont(kit::Font::system(16));
  retry->setBackgroundColor(kit::Color::clear());
  cookbookImageView_->addSubview(retry);
  cookbookImageView_->setUserInteractionEnabled(true);
  mainImgviewTap_ =
      std::make_shared<kit::TapGestureRecognizer>(lifeGuard(), [this](kit::GestureRecognizer&) { clickOnMainImage(); });
  cookbookImageView_->addGestureRecognizer(mainImgviewTap_);
}

void CookbookDetailViewController::removeMainImgviewtap() {
  if (!cookbookImageView_) return;
  // The search by tag may return the picture view itself, which must not be removed as if it were
  // the label.
  if (kit::View* retry = cookbookImageView_->viewWithTag(kRetryLabelTag); retry && retry != cookbookImageView_.get())
    retry->removeFromSuperview();
  // Also covers the recognizer that showMainPicture adds without a label, since both are kept in
  // the same member.
  if (mainImgviewTap_) {
    cookbookImageView_->removeGestureRecognizer(mainImgviewTap_.get());
    mainImgviewTap_.reset();
  }
}
