/*
 * Builds a scrolling page for each step of a recipe and keeps pictures, saved position and
 * rotation in step with the page on screen. The recipe has to be handed over before the view
 * loads, because the pages are made once, at loading, and are matched to the steps by index from
 * then on. A finished page turn saves the new index, makes it the shared current page, loads that
 * page's picture and puts the placeholder back on the page left. That shared index also decides
 * where a new layout scrolls to and whether a picture decoded in the background is still wanted.
 * Device turns change an angle and lay the pages out again, while portrait leaves the viewer.
 */
#include "screens/StepShowViewController.h"

#include <algorithm>
#include <chrono>
#include <numbers>

#include "kit/Background.h"
#include "kit/EventLoop.h"
#include "kit/Timer.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/PrepareShowViewController.h"
#include "screens/TipsShowViewController.h"
#include "store/DiskCache.h"

namespace {

constexpr const char* kOrientationNotification = "UIDeviceOrientationDidChangeNotification";
// Late enough that the turn which opened the viewer does not close it.
constexpr auto kOrientationObservationDelay = std::chrono::milliseconds(1000);
const kit::Color kPageBackground = kit::Color::grey(250 / 255.0);

// One value for the whole process. It changes when a viewer loads and when a page turn has
// settled, not while a swipe is under way, so during a swipe it can differ from shownPage().
int& sharedCurrentPage() {
  static int page = 0;
  return page;
}

// The button is returned without a frame; layoutSubviews sizes it from its title.
std::shared_ptr<kit::Button> smallTextButton(const std::string& title) {
  auto button = std::make_shared<kit::Button>();
  button->setTitle(title);
  button->setTitleColor(kit::Color::rgb(233, 47, 74));
  button->titleLabel().setFont(kit::Font::system(14));
  return button;
}

}  // namespace

// ---- page ------------------------------------------------------------------------------------------

StepShowView::StepShowView(const kit::Rect& frame) : kit::View(frame) {
  // The subviews are created here and, apart from the close button, get their frames in
  // layoutSubviews, since those depend on the page size and on texts set later.
  setBackgroundColor(kPageBackground);
  stepOrderLabel_ = std::make_shared<kit::Label>();
  stepOrderLabel_->setFont(kit::Font::boldSystem(25));
  stepOrderLabel_->setTextColor(kit::Color::rgb(233, 47, 74));
  addSubview(stepOrderLabel_);
  stepTotalLabel_ = std::make_shared<kit::Label>();
  stepTotalLabel_->setTextColor(kit::Color::grey(0.4));
  addSubview(stepTotalLabel_);

  closeButton_ = std::make_shared<kit::Button>();
  const kit::Image close = kit::imageNamed("close_rotate.png");
  closeButton_->setImage(close);
  closeButton_->setImage(kit::imageNamed("close_rotate_over.png"), kit::ControlState::Highlighted);
  // The package states picture sizes in points: the button takes the picture's point size.
  closeButton_->setFrame({5, 5, kit::imageSize(close).width, kit::imageSize(close).height});
  addSubview(closeButton_);

  imageView_ = std::make_shared<kit::ImageView>();
  addSubview(imageView_);

  scrollView_ = std::make_shared<kit::ScrollView>();
  scrollView_->setShowsHorizontalScrollIndicator(false);
  addSubview(scrollView_);
  detailLabel_ = std::make_shared<kit::Label>();
  detailLabel_->setNumberOfLines(0);
  // The wrap mode must match the one passed to measureText in layoutSubviews, or the measured
  // height would not fit the lines drawn.
  detailLabel_->setLineBreakMode(kit::LineBreakMode::CharacterWrap);
  detailLabel_->setFont(kit::Font::system(16));
  detailLabel_->setTextColor(kit::Color::grey(0.2));
  scrollView_->addSubview(detailLabel_);

  prepareButton_ = smallTextButton("材料");
  tipsButton_ = smallTextButton("小贴士");
  addSubview(prepareButton_);
  addSubview(tipsButton_);
}

// Places everything from the page's own size, which is already the swapped one when the phone is
// sideways. A 320 by 480 page puts the picture at x 42.5 and the text at y 232 with height 480 -
// 232 - 20 = 228. A 480 by 320 page gives the text x 65, width 350 and height 70, so it ends at
// 302.
void StepShowView::layoutSubviews() {
  const double w = frame().width(), h = frame().height();
  imageView_->setFrame({(w - kImageWidth) / 2, kImageTop, kImageWidth, kImageHeight});
  // In landscape the text sits in a band under the picture; upright it has the page's height below.
  const bool landscape = w > h;
  const double textX = landscape ? kTextX : 20, textTop = kImageTop + kImageHeight + 8;
  // Upright, the text area never gets lower than kTextHeight, even on a page too short to leave
  // that much room.
  scrollView_->setFrame(
      {textX, textTop, w - 2 * textX, landscape ? kTextHeight : std::max(kTextHeight, h - textTop - 20)});
  // Both parts are measured so that the total starts exactly where the order text ends and "3/"
  // and "8" read as one "3/8". With heights of 30 and 20 the total's top is 12 + 30 - 20 = 22, and
  // both end at 42.
  const kit::Size order = kit::measureText(stepOrderLabel_->text(), stepOrderLabel_->font());
  const kit::Size total = kit::measureText(stepTotalLabel_->text(), stepTotalLabel_->font());
  stepOrderLabel_->setFrame({kTextX, 12, order.width, order.height});
  // The total sits on the order's baseline.
  stepTotalLabel_->setFrame({kTextX + order.width, 12 + order.height - total.height, total.width, total.height});

  // The label gets the full height of its wrapped text and the content size follows it, so a text
  // taller than the visible area can be scrolled.
  const double textWidth = scrollView_->frame().width();
  const double textHeight =
      kit::measureText(detailLabel_->text(), detailLabel_->font(), {textWidth, 0}, kit::LineBreakMode::CharacterWrap)
          .height;
  detailLabel_->setFrame({0, 0, textWidth, textHeight});
  scrollView_->setContentSize({textWidth, textHeight});

  const kit::Size tips = tipsButton_->sizeThatFits({100, 30});
  const kit::Size prepare = prepareButton_->sizeThatFits({100, 30});
  // The tips button is placed first because the other button's right edge is derived from its
  // frame. On a 320-wide page with a 42-wide tips button, that edge is 266 - 12 = 254; with the
  // tips button hidden it moves out to 308, leaving no gap.
  tipsButton_->setFrame({w - 12 - tips.width, 12, tips.width, 30});
  const double prepareRight = tipsButton_->isHidden() ? w - 12 : tipsButton_->frame().x() - 12;
  prepareButton_->setFrame({prepareRight - prepare.width, 12, prepare.width, 30});
}

// ---- viewer ----------------------------------------------------------------------------------------

StepShowViewController::StepShowViewController(std::string nibName)
    : kit::ViewController(std::move(nibName)), placeholder_(kit::imageNamed("detail_big.png")) {}

// Drops the picture and orientation observers, both registered under this life guard, whose
// callbacks use this object.
StepShowViewController::~StepShowViewController() {
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
}

// Keeps a copy, so the caller's recipe need not outlive the viewer. Call it before the view loads:
// a later call would change the steps but not the pages already built from them.
void StepShowViewController::setStepShowData(const CookbookDetail& cookbook) { cookbook_ = cookbook; }

int StepShowViewController::currentPage() { return sharedCurrentPage(); }

// The width of one page in the turned frame's coordinates, so while sideways it is the view's
// height. It is 0 until viewDidLoad has made the scroll view, which shownPage() checks before
// dividing.
double StepShowViewController::pageWidth() const { return scrollView_ ? scrollView_->frame().width() : 0; }

// The angle in radians. Orientations other than the two landscape ones give exactly 0, which
// layoutPages tests to tell upright from sideways.
double StepShowViewController::turnFor(kit::Orientation o) {
  if (o == kit::Orientation::LandscapeLeft) return std::numbers::pi / 2;
  if (o == kit::Orientation::LandscapeRight) return -std::numbers::pi / 2;
  return 0;
}

void StepShowViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  view().setBackgroundColor(kPageBackground);
  navigationItem().setLeftBarButtonItem(
      kit::BarButtonItem::withCustomView(std::make_shared<kit::View>(kit::Rect{0, 0, 45, 44})));
  // Both bars come back in clickOnBackButton, so closing the viewer has to go through it, as the
  // close button, the back key and the turn to portrait do.
  if (auto* app = kit::Application::shared()) app->setStatusBarHidden(true);
  if (kit::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);

  // Pictures are announced from the detail screen's picture worker.
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), CookbookDetailViewController::kStepImageDownloaded,
      [this, token = lifeGuard().token()](const kit::Notification& n) {
        const kit::Image* picture = n.objectAs<kit::Image>();
        const std::string* url = n.info<std::string>("url");
        if (!picture || !url) return;
        // The picture and address are copied before the switch to the main thread, because the
        // pointers above belong to the notification and may not outlive this call.
        kit::runOnMain(token, [this, picture = *picture, url = *url] { imageDownload(picture, url); });
      });
  kit::callAfter(lifeGuard(), kOrientationObservationDelay, [this] { getDeviceOrientationNotifications(); });

  // The back key (Escape on the desktop) closes the viewer, as its close button does.
  kit::keys::onBackKey(*this, [this] { clickOnBackButton(); });
  kit::keys::onPageKeys(*this, [this](int step) { turnPage(step); });

  const auto count = static_cast<int>(cookbook_.stepList.size());
  // The angle must be known before layoutPages below, so that a viewer opened with the phone
  // sideways starts out turned.
  turn_ = turnFor(kit::Device::orientation());
  pageFrame_ = std::make_shared<kit::View>(view().bounds());
  view().addSubview(pageFrame_);
  scrollView_ = std::make_shared<kit::ScrollView>();
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setDelegate(this);
  pageFrame_->addSubview(scrollView_);
  for (int i = 0; i < count; ++i) {
    const markingStep& step = cookbook_.stepList[static_cast<std::size_t>(i)];
    // Pages start with an empty frame; layoutPages gives them their size and place.
    auto page = std::make_shared<StepShowView>(kit::Rect{});
    page->stepOrderLabel().setText(std::to_string(i + 1) + "/");
    page->stepTotalLabel().setText(std::to_string(count));
    page->detailLabel().setText(step.markingDetail);
    page->closeButton().addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                                  [this](kit::Control&) { clickOnBackButton(); });
    page->prepareButton().addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                                    [this](kit::Control&) { loadPrepareViewControllor(); });
    page->tipsButton().addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                                 [this](kit::Control&) { loadTipseViewController(); });
    page->tipsButton().setHidden(cookbook_.tipList.empty());
    // A step without a picture address keeps an empty image view. The others wait with the
    // placeholder until their page is shown.
    if (!step.markingImage.empty()) page->imageView().setImage(placeholder_);
    scrollView_->addSubview(page);
    pages_.push_back(page);
  }

  const auto start =
      static_cast<int>(kit::UserDefaults::standard().integerForKey(CookbookDetailViewController::kStartPageKey));
  // A saved page beyond this recipe's steps (left by a longer one) opens the first page.
  const int first = start >= 0 && start < count ? start : 0;
  // Set before the two calls below: layoutPages scrolls to this page, and a picture decoded for
  // any other index is dropped.
  sharedCurrentPage() = first;
  layoutPages();
  scrollToViewByIndex(first);
}

void StepShowViewController::viewWillLayoutSubviews() {
  kit::ViewController::viewWillLayoutSubviews();
  // A layout pass may come before viewDidLoad has made the frame; there is nothing to place then.
  if (pageFrame_) layoutPages();
}

void StepShowViewController::layoutPages() {
  const kit::Rect b = view().bounds();
  const bool sideways = turn_ != 0;
  // Turned a quarter about its centre, a frame of the view's size turned round fills the view.
  const kit::Size size = sideways ? kit::Size{b.height(), b.width()} : b.size;
  // For a 320 by 480 view held sideways the size is 480 by 320 and the origin (160 - 240, 240 -
  // 160) = (-80, 80). Turned about its centre (160, 240), that frame covers the view exactly.
  pageFrame_->setFrame({b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height});
  pageFrame_->setTransform(sideways ? kit::AffineTransform::rotation(turn_) : kit::AffineTransform());
  scrollView_->setFrame({0, 0, size.width, size.height});
  for (std::size_t i = 0; i < pages_.size(); ++i)
    pages_[i]->setFrame({static_cast<double>(i) * size.width, 0, size.width, size.height});
  scrollView_->setContentSize({size.width * static_cast<double>(pages_.size()), size.height});
  const int last = std::max(0, static_cast<int>(pages_.size()) - 1);
  // The offset is worked out again from the page index because the page width may have changed:
  // page 2 lies at 640 with 320-wide pages but at 960 with 480-wide ones. A layout during a swipe
  // therefore returns to the last settled page. Without pages the offset is 0.
  scrollView_->setContentOffset({std::clamp(sharedCurrentPage(), 0, last) * size.width, 0}, false);
}

// Called once the start delay has passed; until then device turns do not reach changeOrientation.
void StepShowViewController::getDeviceOrientationNotifications() {
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), kOrientationNotification,
                                                       [this](const kit::Notification&) { changeOrientation(); });
  kit::Device::beginGeneratingOrientationNotifications();
}

// Does not touch the shared current page, so the caller must have set it to the same index or the
// decoded picture will be refused. An index out of range, as with a recipe without steps, is
// ignored.
void StepShowViewController::scrollToViewByIndex(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  setImageToView(index);
  scrollView_->setContentOffset({index * pageWidth(), 0}, false);
}

void StepShowViewController::setImageToView(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  const std::string& url = cookbook_.stepList[static_cast<std::size_t>(index)].markingImage;
  if (url.empty()) return;
  StepShowView& page = *pages_[static_cast<std::size_t>(index)];
  // The placeholder covers the time of reading and stays if the cache has no such picture or it
  // cannot be decoded. A later download notice can still replace it.
  page.imageView().setImage(placeholder_);
  // Held weakly so that the background job does not keep the image view alive after the viewer is
  // gone.
  std::weak_ptr<kit::ImageView> target = std::static_pointer_cast<kit::ImageView>(page.imageView().shared_from_this());
  const kit::Size fit = {StepShowView::kImageWidth, StepShowView::kImageHeight};
  kit::runInBackground<kit::Image>(
      lifeGuard(),
      [url, fit](const kit::CancelFlag&) {
        // This function works on its own copies of the address and size and touches no member, so
        // paging can go on meanwhile. A cache miss or failed decode returns a null image, which
        // the function below discards.
        auto bytes = DiskCache::sharedCache().dataForKey(md5(url));
        if (!bytes) return kit::Image();
        auto picture = kit::Image::decode(*bytes);
        return picture ? CookbookDetailViewController::fitImageToSize(*picture, fit) : kit::Image();
      },
      [this, target, index](kit::Image picture) {
        // Only the page shown keeps its picture; one that arrives after the page was left is dropped.
        if (picture.isNull() || index != sharedCurrentPage()) return;
        if (auto view = target.lock()) view->setImage(picture);
      });
  page.setNeedsLayout();
}

// Lets go of the decoded picture of a page that was left, so that pictures do not pile up in a
// long recipe. Coming back to the page reads it from the cache again.
void StepShowViewController::removeImageFromView(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  const bool hasPicture = !cookbook_.stepList[static_cast<std::size_t>(index)].markingImage.empty();
  pages_[static_cast<std::size_t>(index)]->imageView().setImage(hasPicture ? placeholder_ : kit::Image());
}

// The page under the left edge, rounded down: with 320-wide pages an offset of 700 gives 2 and 639
// gives 1. In the middle of a swipe it can therefore name a page that has not settled yet.
int StepShowViewController::shownPage() const {
  const double width = pageWidth();
  return width > 0 ? static_cast<int>(scrollView_->contentOffset().x / width) : 0;
}

// Left and Right: the page before or after, ended as a swipe's glide ends (saved, its picture shown).
void StepShowViewController::turnPage(int step) {
  const int last = static_cast<int>(pages_.size()) - 1;
  // The inner max keeps the clamp's bounds in order when there are no pages and last is -1. On the
  // last of five pages a step of 1 gives 5, clamped to 4, which equals the shown page, so nothing
  // happens.
  const int target = std::clamp(shownPage() + step, 0, std::max(last, 0));
  if (last < 0 || target == shownPage()) return;
  scrollView_->setContentOffset({target * pageWidth(), 0}, false);
  // The jump is not animated, so the work that follows a glide is started by hand.
  scrollViewDidEndDecelerating(*scrollView_);
}

void StepShowViewController::scrollViewDidEndDecelerating(kit::ScrollView&) {
  const int page = shownPage();
  const int old = sharedCurrentPage();
  // A swipe that falls back to its own page saves nothing and keeps its picture.
  if (page == old) return;
  auto& defaults = kit::UserDefaults::standard();
  defaults.set(CookbookDetailViewController::kStartPageKey, page);
  (void)defaults.synchronize();
  // Must come before setImageToView, whose result is accepted only for the shared current page.
  // The former index is kept in old for the clean-up below.
  sharedCurrentPage() = page;
  setImageToView(page);
  removeImageFromView(old);
}

// Puts a freshly downloaded picture straight on the page when it belongs to the one in view.
// Pictures for other pages are passed over, since those pages look in the disk cache when they are
// turned to.
void StepShowViewController::imageDownload(const kit::Image& picture, const std::string& url) {
  const auto& steps = cookbook_.stepList;
  const auto it = std::find_if(steps.begin(), steps.end(), [&](const markingStep& s) { return s.markingImage == url; });
  if (it == steps.end()) return;
  const auto index = static_cast<int>(it - steps.begin());
  if (index != shownPage() || index >= static_cast<int>(pages_.size())) return;
  pages_[static_cast<std::size_t>(index)]->imageView().setImage(picture);
}

void StepShowViewController::loadPrepareViewControllor() {
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  auto viewer = std::make_shared<PrepareShowViewController>();
  nav->pushViewController(viewer, true);
  viewer->showPrepareToView(cookbook_.prepareList);
}

void StepShowViewController::loadTipseViewController() {
  kit::NavigationController* nav = navigationController();
  if (!nav || cookbook_.tipList.empty()) return;
  // The tips become one text with a line for each: "a" and "b" give "a \nb \n".
  std::string text;
  // The blank ends a link that ends a tip, so that the next tip is not taken into its address.
  for (const std::string& tip : cookbook_.tipList) text += tip + " \n";
  auto viewer = std::make_shared<TipsShowViewController>();
  nav->pushViewController(viewer, true);
  viewer->showTips(text);
}

// The status bar returns even without a navigation controller. The navigation bar is restored
// before the pop, so the screen underneath has it when it appears.
void StepShowViewController::clickOnBackButton() {
  if (auto* app = kit::Application::shared()) app->setStatusBarHidden(false);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false, false);
  nav->popViewController(true);
}

void StepShowViewController::changeOrientation() {
  kit::NavigationController* nav = navigationController();
  // While the ingredient or tips viewer lies on top, turns are ignored; closing on portrait would
  // otherwise pop that screen instead of this one.
  if (!nav || nav->topViewController() != this) return;
  const kit::Orientation o = kit::Device::orientation();
  if (o == kit::Orientation::Portrait) {
    clickOnBackButton();
    return;
  }
  // Any other orientation, such as the phone lying flat, leaves the pages as they are.
  if (o != kit::Orientation::LandscapeLeft && o != kit::Orientation::LandscapeRight) return;
  // The pages turn with the phone so that they keep reading upright.
  turn_ = turnFor(o);
  // The angle is already set, so the animated block only has to lay out again. From one landscape
  // side to the other the page size stays the same and just the rotation changes; the current page
  // is kept.
  kit::View::animate(0.5, 0, kit::AnimationCurve::EaseInOut, [this] { layoutPages(); });
}
