/*
 * Shows one recipe's tips as text with tappable links on a full-screen page. showTips builds the
 * text view from the string, lays it out around the addresses found in it and sizes the scroll
 * area to match. A tapped link comes back through the delegate call, which brings the bars back
 * and pushes a web page; viewWillAppear hides them again on return.
 */
#include "screens/TipsShowViewController.h"

#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "ui/MyWebViewController.h"

namespace {
constexpr double kTipsPageInset = 20, kTipsPageTop = 64, kTipsPageFontSize = 17;

// Changes the status bar and the navigation bar together, so that a screen is either full screen
// or has both. The status bar is skipped when there is no shared application.
void setBarsShown(kit::NavigationController& nav, bool shown, bool animated) {
  if (auto* app = kit::Application::shared()) app->setStatusBarHidden(!shown, animated);
  nav.setNavigationBarHidden(!shown, animated);
}
}  // namespace

TipsShowViewController::TipsShowViewController(std::string nibName)
    : FullScreenPageViewController(std::move(nibName)) {}

void TipsShowViewController::showTips(const std::string& tips) {
  kit::ScrollView& scroller = scrollView();
  tipsView_ = std::make_shared<DSURLView>();
  tipsView_->setFont(kit::Font::system(kTipsPageFontSize));
  // Font and width are set before the layout call below. A view 320 wide leaves 320 - 2 * 20 = 280
  // for the text.
  tipsView_->setFrameWidth(view().bounds().width() - 2 * kTipsPageInset);
  tipsView_->setFrameOriginX(kTipsPageInset);
  tipsView_->setFrameOriginY(kTipsPageTop);
  tipsView_->setSourceText(tips);
  tipsView_->setDelegate(this);
  tipsView_->layoutURLViewWithElements(DSURLView::splitStringByUrl(tips));
  scroller.addSubview(tipsView_);
  addBar("小贴士");
  // Read after the layout, because the height comes from the laid-out text view.
  scroller.setContentSize({view().bounds().width(), tipsView_->frame().height() + 40 + kBarHeight});
}

void TipsShowViewController::viewWillAppear(bool animated) {
  FullScreenPageViewController::viewWillAppear(animated);
  // Back from the web page: full screen again, like the step viewer under this one.
  if (kit::NavigationController* nav = navigationController()) setBarsShown(*nav, false, false);
}

void TipsShowViewController::urlWasClicked(DSURLView&, const std::string& urlString) {
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  setBarsShown(*nav, true, false);
  auto page = std::make_shared<MyWebViewController>();
  page->setUrlString(urlString);
  nav->pushViewController(page, true);
}

void TipsShowViewController::goBack() {
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  // The bars are hidden before the pop, so the screen underneath comes back already full screen.
  setBarsShown(*nav, false, true);
  nav->popViewController(true);
}
