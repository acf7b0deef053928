/*
 * Builds a sideways scroller whose pages are made only when the user comes near them. Scrolling
 * drives everything: each offset is turned into a page number, stored in the hidden page control,
 * and used to load that page and its neighbours. The page made for the last picture also gets the
 * end button, which asks the delegate to close the guide. The pictures must be set before the view
 * loads, since the slots and the content width are computed from them once.
 */
#include "ui/GuideViewController.h"

#include <cmath>

#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "ui/ScreenModes.h"

namespace {

const kit::Color kGuideGround = kit::Color::rgb(250, 250, 250);
constexpr double kPageControlFromBottom = 100;
constexpr double kPageControlHeight = 20;

struct EndButtonLook {
  kit::Rect frame;
  const char* picture;
};

// Where the end button goes: lower on a tall phone, larger on a tablet.
EndButtonLook endButtonLook() {
  // The frames are in the coordinates of the page, which the button is added to.
  if (ScreenModes::isTallPhone()) return {{62, 466, 195, 40}, "guidebtn.png"};
  if (kit::Device::isTablet()) return {{343, 624, 334, 70}, "guidebtn_ipad.png"};
  return {{62, 400, 195, 40}, "guidebtn.png"};
}

}  // namespace

GuideViewController::GuideViewController() = default;

void GuideViewController::loadView() {
  const kit::Rect frame = GuideContentViewCotroller::screenFrame();
  auto root = std::make_shared<kit::View>(frame);
  root->setBackgroundColor(kGuideGround);
  scrollView_ = std::make_shared<kit::ScrollView>(frame);
  scrollView_->setDelegate(this);
  scrollView_->setBackgroundColor(kit::Color::clear());
  scrollView_->setCanCancelContentTouches(false);
  scrollView_->setScrollEnabled(true);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  root->addSubview(scrollView_);
  // Kept to track the page, never shown.
  pageControl_ = std::make_shared<kit::PageControl>(
      kit::Rect{0, frame.height() - kPageControlFromBottom, frame.width(), kPageControlHeight});
  pageControl_->addAction(kit::ControlEvent::ValueChanged, lifeGuard(), [this](kit::Control&) { changePage(); });
  setView(std::move(root));
}

void GuideViewController::viewDidLoad() {
  if (auto* app = kit::Application::shared()) app->setStatusBarHidden(true, true);
  allPageViewed_ = false;
  pageControl_->setNumberOfPages(pageCount());
  pageControl_->setCurrentPage(0);
  pageControl_->setHidden(true);
  // loadPage() checks its index against imageArray_ and then uses it on controllers_ as well, so
  // the two must keep the same length.
  controllers_.assign(imageArray_.size(), nullptr);
  const kit::Rect frame = scrollView_->frame();
  // Four pictures on a screen 320 wide make a content width of 1280.
  scrollView_->setContentSize({frame.width() * pageCount(), frame.height()});
  loadPage(0);
  // The second page is made ahead so that it is already there when the first swipe uncovers it.
  loadPage(1);
}

void GuideViewController::loadPage(int index) {
  // Callers pass page - 1 and page + 1 unchecked and rely on this line at both ends.
  if (index < 0 || index >= pageCount()) return;
  auto& slot = controllers_[static_cast<std::size_t>(index)];
  if (!slot) {
    slot = std::make_shared<GuideContentViewCotroller>(index);
    slot->setMyDelegate(this);
  }
  kit::View& page = slot->view();
  // A page already in the scroller is left alone, which also keeps the last page from getting a
  // second end button.
  if (page.superview()) return;
  const kit::Rect frame = scrollView_->frame();
  page.setFrame({frame.width() * index, 0, frame.width(), frame.height()});
  scrollView_->addSubview(slot->viewPtr());
  slot->contentImageView().setImage(imageArray_[static_cast<std::size_t>(index)]);
  if (index == pageCount() - 1) addEndButton(page);
}

void GuideViewController::addEndButton(kit::View& page) {
  const EndButtonLook look = endButtonLook();
  endButton_ = std::make_shared<kit::Button>(look.frame);
  endButton_->setImage(kit::imageNamed(look.picture));
  endButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { hideViewController(); });
  page.addSubview(endButton_);
}

void GuideViewController::scrollViewDidScroll(kit::ScrollView& sv) {
  const double width = sv.frame().width();
  if (width <= 0) return;
  // Rounds to the page that fills more than half the width. At width 320, offset 150 gives
  // floor(-0.03) + 1 = 0 and offset 170 gives floor(0.03) + 1 = 1. Without floor the cast would
  // turn -0.03 into 0 and report page 1 too early.
  const int page = static_cast<int>(std::floor((sv.contentOffset().x - width / 2) / width)) + 1;
  pageControl_->setCurrentPage(page);
  // Stays true when the user pages back, so hideViewController() tests the current page as well.
  if (page == pageControl_->numberOfPages() - 1) allPageViewed_ = true;
  loadPage(page - 1);
  loadPage(page);
  loadPage(page + 1);
}

void GuideViewController::changePage() {
  const int page = pageControl_->currentPage();
  loadPage(page - 1);
  loadPage(page);
  loadPage(page + 1);
  const kit::Rect frame = scrollView_->frame();
  scrollView_->scrollRectToVisible({frame.width() * page, 0, frame.width(), frame.height()}, true);
  pageControlUsed_ = true;
}

void GuideViewController::hideViewController() {
  if (!allPageViewed_ || pageControl_->currentPage() != pageControl_->numberOfPages() - 1) return;
  // The guide does not remove itself; without a delegate the tap has no effect.
  if (auto* d = myDelegate_.get()) d->hideViewController(*this);
}

bool GuideViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  // The mask holds one or more orientations as bits, so a shared bit means that `o` is allowed.
  return (supportedInterfaceOrientations() & kit::orientationMask(o)) != 0;
}

bool GuideViewController::shouldAutorotate() { return kit::Device::isTablet(); }

unsigned GuideViewController::supportedInterfaceOrientations() {
  return kit::Device::isTablet() ? kit::OrientationMask::Landscape : kit::OrientationMask::Portrait;
}
