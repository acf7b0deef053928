// The step viewer opened from the detail screen: its start page, the page saved on every change,
// pictures of the page shown only, pages read upright (turned with a phone held sideways), closing by
// its close button, the back key or rotation, and the ingredient and tips viewers above it (a link in
// the tips opens the in-app web page).

#include <gtest/gtest.h>

#include <algorithm>

#include "DetailFixture.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "screens/FullScreenPageViewController.h"
#include "screens/PrepareShowViewController.h"
#include "screens/StepShowViewController.h"
#include "screens/TipsShowViewController.h"
#include "support/Spin.h"
#include "ui/DSURLView.h"
#include "ui/MyWebViewController.h"

namespace screentest {
namespace {

using uitest::findLabel;

using testsupport::seen;
using testsupport::spinUntil;
using Detail = CookbookDetailViewController;
constexpr const char* kTurn = "UIDeviceOrientationDidChangeNotification";

class StepShowViewControllerTest : public DetailTest {
 protected:
  std::int64_t startPage() { return kit::UserDefaults::standard().integerForKey(Detail::kStartPageKey); }
  StepShowViewController* viewer() { return dynamic_cast<StepShowViewController*>(nav().topViewController()); }
  static bool showsDownloaded(kit::ImageView& v) { return !v.image().isNull() && kit::imageName(v.image()).empty(); }
  // The screens listen for turns a moment after they appear; wait until `count` of them do.
  static bool listening(std::size_t count) {
    return spinUntil([&] { return seen(kit::NotificationCenter::defaultCenter().observerCount(kTurn)) >= count; });
  }
  // The viewer over a detail screen, opened by a tap on the steps' "横" button.
  StepShowViewController* openViewer(Detail& detail) {
    detail.scrollView().setContentOffset({0, detail.stepHeader()->frame().y() - 40});
    if (!kit::simulate::tap(detail.stepHeader()->rotateButton())) return nullptr;
    return viewer();
  }
  StepShowView& shownPage(StepShowViewController& steps) {
    return *steps.pages()[static_cast<std::size_t>(StepShowViewController::currentPage())];
  }
  bool backOn(Detail& detail) {
    return spinUntil([&] { return seen(nav().topViewController()) == &detail; }) &&
           !kit::Application::shared()->isStatusBarHidden() && !nav().isNavigationBarHidden();
  }
};

TEST_F(StepShowViewControllerTest, OpensAtTheTappedStepAndSavesEveryPageChange) {
  Detail& detail = openDetail(recipe(recipeWithSteps(5)));
  ASSERT_TRUE(spinUntil([&] { return picturesShown(detail); }));
  detail.scrollView().setContentOffset({0, stepViewsOf(detail)[2]->frame().y() - 40});
  ASSERT_TRUE(kit::simulate::tap(*stepViewsOf(detail)[2]));
  StepShowViewController* steps = viewer();
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(startPage(), 2);
  EXPECT_EQ(StepShowViewController::currentPage(), 2);
  EXPECT_EQ(steps->scrollView().contentOffset().x, 2 * steps->pageWidth());
  EXPECT_EQ(steps->pages()[2]->stepOrderLabel().text(), "3/");
  EXPECT_EQ(steps->pages()[2]->stepTotalLabel().text(), "5");
  EXPECT_TRUE(kit::Application::shared()->isStatusBarHidden());
  EXPECT_TRUE(nav().isNavigationBarHidden());
  ASSERT_TRUE(spinUntil([&] { return showsDownloaded(steps->pages()[2]->imageView()); }));
  kit::Screen::snapshot(outputPath("steps.png"));

  // Upright across the screen, the next page lies to the right: a drag to the left turns to it.
  EXPECT_TRUE(steps->pageFrame().transform().isIdentity());
  EXPECT_EQ(steps->pageWidth(), steps->view().bounds().width());
  ASSERT_TRUE(kit::simulate::dragView(steps->scrollView(), -200, 0));
  EXPECT_EQ(steps->scrollView().contentOffset().x, 3 * steps->pageWidth());
  EXPECT_EQ(startPage(), 3);
  EXPECT_EQ(StepShowViewController::currentPage(), 3);
  ASSERT_TRUE(spinUntil([&] { return showsDownloaded(steps->pages()[3]->imageView()); }));
  // Only the page shown keeps its picture.
  EXPECT_EQ(kit::imageName(steps->pages()[2]->imageView().image()), "detail_big.png");

  ASSERT_TRUE(kit::simulate::tap(steps->pages()[3]->closeButton()));
  EXPECT_TRUE(backOn(detail));
}

// Left and Right turn the pages as a swipe does (each page saved, its picture shown), and stop at
// the first and the last.
TEST_F(StepShowViewControllerTest, LeftAndRightTurnThePages) {
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  StepShowViewController* steps = openViewer(detail);
  ASSERT_NE(steps, nullptr);
  ASSERT_EQ(StepShowViewController::currentPage(), 0);
  const struct {
    void (*press)();
    int page;
  } presses[] = {{kit::simulate::pressRight, 1}, {kit::simulate::pressRight, 2}, {kit::simulate::pressRight, 2},
                 {kit::simulate::pressLeft, 1},  {kit::simulate::pressLeft, 0},  {kit::simulate::pressLeft, 0}};
  for (const auto& p : presses) {
    p.press();
    EXPECT_EQ(steps->scrollView().contentOffset().x, p.page * steps->pageWidth());
    EXPECT_EQ(StepShowViewController::currentPage(), p.page);
    EXPECT_EQ(startPage(), p.page);
  }
}

// The "横" button opens the viewer; its close button, Escape and the back key close it.
TEST_F(StepShowViewControllerTest, TheCloseButtonAndTheBackKeysLeaveIt) {
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  const std::function<bool(StepShowViewController&)> leave[] = {
      [&](StepShowViewController& s) { return kit::simulate::tap(shownPage(s).closeButton()); },
      [](StepShowViewController&) { return kit::simulate::pressEscape(), true; },
      [](StepShowViewController&) { return kit::simulate::pressBack(), true; },
  };
  for (std::size_t i = 0; i < std::size(leave); ++i) {
    SCOPED_TRACE(i);
    StepShowViewController* steps = openViewer(detail);
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(kit::Application::shared()->isStatusBarHidden());
    ASSERT_TRUE(leave[i](*steps));
    EXPECT_TRUE(backOn(detail));
  }
}

// "材料" and "小贴士" open their viewers; each closes by its back button or the back key, back to the
// step viewer with the bars still hidden.
TEST_F(StepShowViewControllerTest, IngredientAndTipsViewersOpenByTapAndCloseTheSameWays) {
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  ASSERT_FALSE(detail.cb().tipList.empty());
  StepShowViewController* steps = openViewer(detail);
  ASSERT_NE(steps, nullptr);
  for (const char* title : {"材料", "小贴士"}) {
    for (bool byKey : {false, true}) {
      SCOPED_TRACE(std::string(title) + (byKey ? " key" : " button"));
      StepShowView& page = shownPage(*steps);
      ASSERT_TRUE(kit::simulate::tap(std::string(title) == "材料" ? page.prepareButton() : page.tipsButton()));
      ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) != steps; }));
      auto* shown = dynamic_cast<FullScreenPageViewController*>(nav().topViewController());
      ASSERT_NE(shown, nullptr);
      EXPECT_NE(findLabel(shown->view(), title), nullptr);
      // The back button's picture ("返回") shows whole, at its own size, inside the window.
      kit::Button* back = uitest::findView<kit::Button>(shown->view());
      ASSERT_NE(back, nullptr);
      kit::simulate::layoutAll();
      const kit::Rect picture = back->imageView().convertRectTo(back->imageView().bounds(), nullptr);
      EXPECT_GE(picture.x(), 0);
      EXPECT_EQ(picture.size, kit::imageSize(back->currentImage()));
      if (byKey)
        kit::simulate::pressEscape();
      else
        ASSERT_TRUE(kit::simulate::tap(*uitest::findView<kit::Button>(shown->view())));  // the bar's back button
      ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == steps; }));
      EXPECT_TRUE(kit::Application::shared()->isStatusBarHidden());
      EXPECT_TRUE(nav().isNavigationBarHidden());
    }
  }
  // The mouse wheel over a page's picture or text turns to the next page.
  ASSERT_TRUE(kit::simulate::wheel(shownPage(*steps).imageView(), 1));
  EXPECT_EQ(StepShowViewController::currentPage(), 1);
  ASSERT_TRUE(kit::simulate::wheel(shownPage(*steps).textScroller(), 1));
  EXPECT_EQ(StepShowViewController::currentPage(), 2);
  ASSERT_TRUE(kit::simulate::tap(shownPage(*steps).closeButton()));
  EXPECT_TRUE(backOn(detail));
}

// A link in the tips opens the in-app web page under the bars it needs, as the detail screen's tips
// do; back from it, the tips show full screen again. A link that ends a tip ends there: the next
// tip is not taken into its address.
TEST_F(StepShowViewControllerTest, ALinkInTheTipsOpensTheWebPageAndTheTipsComeBackFullScreen) {
  const std::string id = recipeWithSteps(3);
  const auto& recipes = standin().service().data().recipes;
  const auto sample = std::find_if(recipes.begin(), recipes.end(), [&](const auto& r) { return r.id == id; });
  ASSERT_NE(sample, recipes.end());
  const std::string page = "http://" + standin().wifiHost() + "/book/" + id + ".html";
  CookItem item = recipe(id);
  item.tipsList = {"做法详见 " + page, "小火慢炖"};
  Detail& detail = openDetail(item);
  StepShowViewController* steps = openViewer(detail);
  ASSERT_NE(steps, nullptr);
  ASSERT_TRUE(kit::simulate::tap(shownPage(*steps).tipsButton()));
  auto* tips = dynamic_cast<TipsShowViewController*>(nav().topViewController());
  ASSERT_NE(tips, nullptr);
  ASSERT_NE(tips->tipsView(), nullptr);
  auto* link = uitest::findView<DSURLLabel>(*tips->tipsView());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->urlString(), page);
  kit::View* plain = tips->tipsView();
  EXPECT_NE(
      uitest::findView<kit::Label>(
          *plain,
          [&](kit::Label& l) { return l.superview() == plain && l.text().find("小火慢炖") != std::string::npos; }),
      nullptr)
      << "the next tip stays plain text";

  ASSERT_TRUE(kit::simulate::tap(*link));
  auto* web = dynamic_cast<MyWebViewController*>(nav().topViewController());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->urlString(), page);
  EXPECT_FALSE(nav().isNavigationBarHidden());
  EXPECT_FALSE(kit::Application::shared()->isStatusBarHidden());
  ASSERT_TRUE(spinUntil([&] { return seen(web->title()) == sample->name; }));
  if (!kit::ui::platformIsOffscreen()) {
    ASSERT_TRUE(spinUntil([&] { return web->webview().showsNativePage(); }));
  }
  auto* back = web->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back && back->customView());
  ASSERT_TRUE(kit::simulate::tap(*back->customView()));
  ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == tips; }));
  EXPECT_TRUE(nav().isNavigationBarHidden());
  EXPECT_TRUE(kit::Application::shared()->isStatusBarHidden());

  kit::simulate::pressEscape();
  ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == steps; }));
  EXPECT_TRUE(nav().isNavigationBarHidden());
}

// Held sideways, the phone shows the pages turned a quarter with it, filling the screen in
// landscape: they read upright for the user, page in the way they read, and the close button is
// where it is drawn.
TEST_F(StepShowViewControllerTest, HeldSidewaysThePagesTurnWithThePhone) {
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  ASSERT_TRUE(listening(1));
  kit::Device::setOrientation(kit::Orientation::LandscapeLeft);
  StepShowViewController* steps = viewer();
  ASSERT_NE(steps, nullptr);
  kit::simulate::layoutAll();
  const kit::Rect screen = steps->view().bounds();
  EXPECT_EQ(screen.size, kit::Screen::bounds().size) << "without the bars the viewer has the whole screen";
  EXPECT_EQ(steps->pageWidth(), screen.height());
  // Turned, the page frame covers the view exactly.
  const kit::Rect covered = steps->view().convertRectFrom(steps->pageFrame().bounds(), &steps->pageFrame());
  EXPECT_NEAR(covered.x(), 0, 1e-9);
  EXPECT_NEAR(covered.y(), 0, 1e-9);
  EXPECT_NEAR(covered.width(), screen.width(), 1e-9);
  EXPECT_NEAR(covered.height(), screen.height(), 1e-9);
  // Turned a quarter clockwise, the page's "left" is the screen's "up": dragging up turns to the next.
  ASSERT_TRUE(kit::simulate::dragView(steps->scrollView(), 0, -300));
  EXPECT_EQ(StepShowViewController::currentPage(), 1);
  ASSERT_TRUE(kit::simulate::wheel(steps->scrollView(), 1));
  EXPECT_EQ(StepShowViewController::currentPage(), 2);
  ASSERT_TRUE(kit::simulate::tap(shownPage(*steps).closeButton()));
  EXPECT_TRUE(backOn(detail));
  resetOrientation();
}

TEST_F(StepShowViewControllerTest, ASavedPageBeyondTheStepsOpensTheFirstAndOneStepCannotSwipe) {
  kit::UserDefaults::standard().set(Detail::kStartPageKey, 7);
  CookItem item = recipe(recipeWithSteps(3));
  item.stepList.resize(1);
  Detail& detail = openDetail(item);
  kit::UserDefaults::standard().set(Detail::kStartPageKey, 7);  // left by a longer recipe
  detail.tapOnStepList();
  StepShowViewController* steps = viewer();
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->scrollView().contentOffset().x, 0);
  EXPECT_EQ(StepShowViewController::currentPage(), 0);
  EXPECT_EQ(steps->pages()[0]->stepOrderLabel().text(), "1/");
  EXPECT_EQ(steps->pages()[0]->stepTotalLabel().text(), "1");
  EXPECT_EQ(steps->scrollView().contentSize().width, steps->pageWidth());
}

// A picture that arrives for the page shown appears at once; one for another page waits until that
// page is shown. The stand-in holds the pictures until the viewer shows its first page.
TEST_F(StepShowViewControllerTest, DownloadedPicturesReachThePageShown) {
  standin().misbehaviour().add({standins::Fault::Hold, {}, "_step", -1});
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  detail.tapOnStepList();  // start page 0
  StepShowViewController* steps = viewer();
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(kit::imageName(steps->pages()[0]->imageView().image()), "detail_big.png");
  standin().misbehaviour().clear();
  ASSERT_TRUE(spinUntil([&] { return showsDownloaded(steps->pages()[0]->imageView()); }));
  ASSERT_TRUE(spinUntil([&] { return detail.queuedDownloads() == 0 && picturesShown(detail); }));
  EXPECT_EQ(kit::imageName(steps->pages()[1]->imageView().image()), "detail_big.png");
  ASSERT_TRUE(kit::simulate::wheel(steps->scrollView(), 1));  // the mouse wheel turns the page
  EXPECT_EQ(StepShowViewController::currentPage(), 1);
  ASSERT_TRUE(spinUntil([&] { return showsDownloaded(steps->pages()[1]->imageView()); }));
}

// Turning the phone to landscape on the detail screen opens the viewer once; turning it back to
// portrait closes it and brings the bars back.
TEST_F(StepShowViewControllerTest, RotationOpensAndClosesTheViewer) {
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  ASSERT_TRUE(listening(1));
  kit::Device::setOrientation(kit::Orientation::LandscapeLeft);
  ASSERT_NE(viewer(), nullptr);
  EXPECT_EQ(nav().viewControllers().size(), 3u);
  kit::Device::setOrientation(kit::Orientation::LandscapeRight);
  EXPECT_EQ(nav().viewControllers().size(), 3u);
  ASSERT_TRUE(listening(1));
  kit::Device::setOrientation(kit::Orientation::Portrait);
  ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == &detail; }));
  EXPECT_FALSE(kit::Application::shared()->isStatusBarHidden());
  EXPECT_FALSE(nav().isNavigationBarHidden());
}

// Rotating on the ingredient or the tips viewer returns to the detail screen with its bars.
TEST_F(StepShowViewControllerTest, RotatingAnIngredientOrTipsViewerReturnsToTheDetail) {
  for (bool tips : {false, true}) {
    SCOPED_TRACE(tips ? "tips" : "ingredients");
    Detail& detail = openDetail(recipe(recipeWithSteps(3)));
    detail.tapOnStepList();
    StepShowViewController* steps = viewer();
    ASSERT_NE(steps, nullptr);
    if (tips) {
      steps->loadTipseViewController();
      auto* page = dynamic_cast<TipsShowViewController*>(nav().topViewController());
      ASSERT_NE(page, nullptr);
      EXPECT_NE(findLabel(page->view(), "小贴士"), nullptr);
    } else {
      steps->loadPrepareViewControllor();
      auto* page = dynamic_cast<PrepareShowViewController*>(nav().topViewController());
      ASSERT_NE(page, nullptr);
      EXPECT_NE(findLabel(page->view(), "材料"), nullptr);
    }
    kit::Device::setOrientation(kit::Orientation::LandscapeLeft);
    EXPECT_EQ(nav().topViewController(), &detail);
    EXPECT_FALSE(kit::Application::shared()->isStatusBarHidden());
    EXPECT_FALSE(nav().isNavigationBarHidden());
    resetOrientation();
  }
}

// Ingredients go two to a row; an odd one leaves the last row's right half empty.
TEST_F(StepShowViewControllerTest, IngredientRowsHoldTwoEach) {
  auto page = std::make_shared<PrepareShowViewController>();
  auto stack = std::make_shared<kit::NavigationController>(page);
  window().setRootViewController(stack);
  page->showPrepareToView({"盐:1勺", "糖:2勺", "醋:3勺"});
  std::vector<CookbookDetailPrepareView*> rows;
  for (const auto& v : page->scrollView().subviews())
    if (auto* row = dynamic_cast<CookbookDetailPrepareView*>(v.get())) rows.push_back(row);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->frame().y(), 44);
  EXPECT_EQ(rows[1]->frame().y(), 44 + 39);
  EXPECT_EQ(rows[1]->key1().text(), "醋：3勺");
  EXPECT_EQ(rows[1]->key2().text(), "");
  window().setRootViewController(nullptr);
}

}  // namespace
}  // namespace screentest
