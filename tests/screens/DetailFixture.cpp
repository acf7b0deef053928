#include "DetailFixture.h"

#include <thread>

#include "kit/EventLoop.h"
#include "kit/Reachability.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "screens/PhoneScreens.h"
#include "store/CookDataBase.h"
#include "support/Spin.h"

namespace screentest {

CookItem cookItemOf(const testsupport::RecipeStandin& standin, const standins::recipe::Recipe& r) {
  const std::string pics = standin.url("pics/");
  CookItem item;
  item.cbId = r.id;
  item.cbName = r.name;
  item.cbBrief = r.brief;
  item.userId = r.authorId;
  item.cbMiddlePic = pics + r.middlePicture;
  item.cbSmallPic = pics + r.smallPicture;
  item.preparesList = r.ingredients;
  item.tipsList = standins::recipe::tipsOf(r, "http://" + standin.wifiHost());
  item.makeTime = r.makeTime;
  item.effectList = r.effects;
  for (const auto& s : r.steps) item.stepList.push_back({std::to_string(s.order), s.detail, pics + s.picture});
  return item;
}

CookbookDetailViewController& pushDetail(kit::Window& window, std::shared_ptr<kit::NavigationController>& nav,
                                         const CookItem& item) {
  // Whatever stack the caller's pointer held is replaced, so a second call leaves the first screen
  // without that owner.
  nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
  window.setRootViewController(nav);
  auto screen = kit::ScreenFactory::make(CookbookDetailViewController::kNibName);
  auto* detail = dynamic_cast<CookbookDetailViewController*>(screen.get());
  EXPECT_NE(detail, nullptr);
  // The item is handed over before the push, so the screen has its recipe by the time it is shown.
  detail->setupViewWithCookItem(item);
  nav->pushViewController(screen, false);
  return *detail;
}

bool detailPicturesShown(CookbookDetailViewController& detail) {
  // A picture loaded by name from the app's own files keeps that name, so a placeholder does not
  // count as downloaded; an image without a name does.
  auto downloaded = [](const kit::ImageView& v) { return !v.image().isNull() && kit::imageName(v.image()).empty(); };
  // A screen without a main picture view is not held back by it, and steps without a picture are
  // passed over below. With neither to wait for, the answer is true at once.
  if (detail.cookbookImageView() && !downloaded(*detail.cookbookImageView())) return false;
  for (CookbookDetailStepView* step : stepViewsOf(detail))
    if (step->hasPicture() && !downloaded(step->imageView())) return false;
  return true;
}

std::vector<CookbookDetailStepView*> stepViewsOf(CookbookDetailViewController& detail) {
  std::vector<CookbookDetailStepView*> steps;
  // The search is used as a walk: every step view is collected and then refused, so it never stops
  // early and its own result is dropped. The pointers are borrowed from the view tree.
  uitest::findView<CookbookDetailStepView>(detail.view(), [&](CookbookDetailStepView& step) {
    steps.push_back(&step);
    return false;  // on to the next
  });
  return steps;
}

kit::View* shareButtonOf(CookbookDetailViewController& detail) {
  return detail.dock().viewWithTag(CookbookDetailViewController::kShareTag);
}

BlogQuickSendViewController* composerShown(kit::Window& window) {
  // A view without a controller is simply passed over, since dynamic_cast of null gives null. The
  // search returns the view, not the controller, so the cast is made once more below.
  kit::View* view = uitest::findView<kit::View>(
      window, [](kit::View& v) { return dynamic_cast<BlogQuickSendViewController*>(v.viewController()) != nullptr; });
  return view ? dynamic_cast<BlogQuickSendViewController*>(view->viewController()) : nullptr;
}

kit::View* chooserOf(BlogQuickSendViewController& composer) {
  // The panel is recognised by its background picture, under either of two names, and is that
  // picture's direct parent.
  kit::ImageView* ground = uitest::findView<kit::ImageView>(composer.view(), [](kit::ImageView& v) {
    const std::string name = kit::imageName(v.image());
    return name == "shbg.png" || name == "shbg_ipad.png";
  });
  return ground ? ground->superview() : nullptr;
}

// The base goes first, since it provides the fresh home in which the database is then made.
void DetailTest::SetUp() {
  UiTest::SetUp();
  registerPhoneScreens();
  CookDataBase::create_cook_db();  // as the app does at launch
  standin_.emplace();
  setNetwork("wifi");
}

void DetailTest::TearDown() {
  resetOrientation();
  closeStack();
  kit::ProgressHud::dismiss();
  UiTest::TearDown();
  standin_.reset();
  setNetwork("wifi");
}

void DetailTest::setNetwork(const std::string& kind) {
  // The override is written first so that the refresh finds the new kind.
  kit::Settings::setOverride("network.kind", kind);
  kit::Reachability::shared().refresh();
}

CookItem DetailTest::recipe(const std::string& id) {
  for (const auto& r : standin().service().data().recipes)
    if (r.id == id) return cookItemOf(standin(), r);
  // ADD_FAILURE marks the test as failed but does not stop it: the caller goes on with an empty
  // item.
  ADD_FAILURE() << "no sample recipe " << id;
  return {};
}

std::string DetailTest::recipeWithSteps(std::size_t steps) {
  // The number of steps must match exactly; a recipe with more does not do.
  for (const auto& r : standin().service().data().recipes)
    if (r.steps.size() == steps) return r.id;
  ADD_FAILURE() << "no sample recipe with " << steps << " steps";
  return {};
}

CookbookDetailViewController& DetailTest::openDetail(const CookItem& item) { return pushDetail(window(), nav_, item); }

void DetailTest::resetOrientation() {
  // Under a screen that allows portrait, so that the interface turns back too.
  window().setRootViewController(std::make_shared<kit::ViewController>());
  // Going through FaceUp makes Portrait a real change even if the device already stood upright.
  kit::Device::setOrientation(kit::Orientation::FaceUp);
  kit::Device::setOrientation(kit::Orientation::Portrait);
  nav_.reset();
}

void DetailTest::closeStack() {
  // Both owners let go of the stack before the loop runs, so work still queued is handled after
  // the screens were released.
  window().setRootViewController(nullptr);
  nav_.reset();
  kit::processEvents();
}

std::size_t DetailTest::pictureRequests() {
  std::size_t n = 0;
  for (const auto& r : standin().requests().all())
    if (r.path.find("/pics/") != std::string::npos) ++n;
  return n;
}

DetailTest::PostCounter::PostCounter(const std::string& name) {
  // Observers run on the posting thread, and the detail screen announces its step pictures from its
  // picture workers, several at once: the count moves on the main thread alone, where the test reads
  // it, as the screens that listen for those pictures do.
  kit::NotificationCenter::defaultCenter().addObserver(
      guard, name, [this, main = std::this_thread::get_id()](const kit::Notification& n) {
        // A post from the main thread is counted before the post returns, and the test can check
        // it on the next line.
        if (std::this_thread::get_id() == main) {
          record(n);
          return;
        }
        // The notification is captured by copy because the queued call runs after the worker's
        // post may have ended.
        kit::runOnMain(guard, [this, n] { record(n); });
      });
}

// Runs on the main thread alone, so the fields need no lock. Only the latest object is kept.
void DetailTest::PostCounter::record(const kit::Notification& n) {
  ++count;
  lastObject = n.object;
}

// The guard, declared after the count and the last object, is destroyed before them.
DetailTest::PostCounter::~PostCounter() = default;

}  // namespace screentest
