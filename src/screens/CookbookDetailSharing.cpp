// The recipe detail screen as the quick share composer's opener and delegate: over the app window
// on the phone, in a popover over the screen on the tablet. Also what it does for a share screen
// laid over the app window: closing it and its cover once it has sent.

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "net/NetworkUnit.h"
#include "screens/CookbookDetailViewController.h"
#include "share/send/QuickSendPoster.h"
#include "ui/TopStripPopover.h"

std::string CookbookDetailViewController::recipeLink(const CookItem& item) {
  return QuickSendPoster::recipePage(item.cbId);
}

std::string CookbookDetailViewController::shareText(const CookItem& item) {
  return "最近学做了一道" + item.cbName + "，味道好极了，我猜你肯定也会喜欢，看一看吧。" + recipeLink(item);
}

void CookbookDetailViewController::sharePanel() { share(BlogQuickSendViewController::kChooser); }

// One press, one post: a composer whose post is under way or has just ended stays until its end.
// Another opening meanwhile (the composer a log-in opens again half a second later, for QQ Zone)
// would post the recipe a second time.
bool CookbookDetailViewController::quickSendHasPosted() const { return quickSend_ && quickSend_->hasPosted(); }

void CookbookDetailViewController::share(int sendType) {
  if (quickSendHasPosted()) return;
  if (NetworkUnit::sharedInstance().isNetworkDisable()) {
    kit::AlertView::make(kOfflineAlert, "", nullptr, "确定")->show();
    return;
  }
  kit::Window* window = kit::Application::shared()->keyWindow();
  if (!window) return;
  removeQuickSend();  // one composer at a time
  quickSend_ = BlogQuickSendViewController::create(sendType, shareText(cookItem_), this);
  quickSend_->setLinkString(cookItem_.cbMiddlePic);
  quickSend_->setImagePath(BlogQuickSendViewController::pictureFileForUrl(cookItem_.cbMiddlePic));
  quickSend_->setItemInfo(cookItem_);
  quickSend_->showOver(*window);
}

void CookbookDetailViewController::sharePanelForIpad() { shareForIpad(BlogQuickSendViewController::kChooser); }

void CookbookDetailViewController::shareForIpad(int sendType) {
  if (!view().window() || quickSendHasPosted()) return;  // the popover hangs from a view on screen
  removeQuickSend();                                     // one composer, one popover at a time
  quickSend_ = BlogQuickSendViewController::create(sendType, shareText(cookItem_), this);
  quickSend_->setLinkString(cookItem_.cbMiddlePic);
  quickSend_->setImagePath(BlogQuickSendViewController::pictureFileForUrl(cookItem_.cbMiddlePic));
  quickSend_->setItemInfo(cookItem_);
  popoverController_ = presentTopStripPopover(std::make_shared<kit::NavigationController>(quickSend_),
                                              {kSharePopoverWidth, kSharePopoverHeight}, view(), this);
}

bool CookbookDetailViewController::popoverControllerShouldDismissPopover(kit::Popover&) {
  if (!quickSend_) return true;
  switch (quickSend_->sendType()) {
    case BlogQuickSendViewController::kVanu:
    case BlogQuickSendViewController::kSina:
    case BlogQuickSendViewController::kTencent:
    case BlogQuickSendViewController::kQZone:
      return false;
    default:
      return true;
  }
}

kit::Popover* CookbookDetailViewController::sharePopover() const {
  return popoverController_ && popoverController_->isPopoverVisible() ? popoverController_.get() : nullptr;
}

// The composer usually calls us from inside itself (its close button, its timers): it and the
// popover holding it are let go once that call has returned.
void CookbookDetailViewController::removeQuickSend() {
  if (quickSend_) {
    quickSend_->setDelegate(nullptr);
    if (!popoverController_) quickSend_->removeView();
  }
  if (popoverController_) popoverController_->dismissPopoverAnimated(false);
  if (!quickSend_ && !popoverController_) return;
  kit::runOnMain([composer = std::move(quickSend_), popover = std::move(popoverController_)] {});
}

void CookbookDetailViewController::removeBlogQuickSendView(BlogQuickSendViewController& composer) {
  if (&composer == quickSend_.get()) removeQuickSend();
}

void CookbookDetailViewController::shareAgain(int sendType) {
  if (kit::Device::isTablet())
    shareForIpad(sendType);
  else
    share(sendType);
}

RecipeShareSignIn& CookbookDetailViewController::shareSignIn() {
  if (!shareSignIn_) {
    shareSignIn_ = std::make_unique<RecipeShareSignIn>(kit::Guarded<kit::ViewController>(this));
    shareSignIn_->onSignedIn = [this](int sendType) { shareAgain(sendType); };
  }
  return *shareSignIn_;
}

void CookbookDetailViewController::sinaOAuthSignInView(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  shareSignIn().signInToSina();
}

void CookbookDetailViewController::tencentSignInView(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  shareSignIn().signInToTencent();
}

void CookbookDetailViewController::qzoneSignInView(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  shareSignIn().signInToQZone();
}

void CookbookDetailViewController::shareToWeixin(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  RecipeShareSignIn::shareToWeixin(cookItem_, shareText(cookItem_), recipeLink(cookItem_));
}

namespace {

// A view laid over the app on the window, as opposed to the root screen's view or a presented
// screen's, which leave only through their controllers.
bool liesOverTheApp(const kit::View& view, const kit::Window& window) {
  const kit::ViewController* owner = view.viewController();
  return !owner || (owner != window.rootViewController() && !owner->presentingViewController());
}

}  // namespace

void CookbookDetailViewController::tapCover() {
  kit::Window* window = kit::Application::shared()->keyWindow();
  if (!window) return;
  for (int taken = 0; taken < 2; ++taken) {
    if (window->subviews().empty()) return;
    const std::shared_ptr<kit::View> top = window->subviews().back();
    if (!liesOverTheApp(*top, *window)) return;
    top->removeFromSuperview();
  }
}

void CookbookDetailViewController::sendViewDidSend(bool) { tapCover(); }
