#pragma once
// The fixture of the recipe screen tests: a fresh home and window, the recipe stand-in on Wi-Fi,
// the phone screens registered, and a navigation stack to open a detail screen in.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/UiFixture.h"
#include "model/CookItem.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/CookbookDetailViews.h"
#include "share/send/BlogQuickSendViewController.h"
#include "support/RecipeStandin.h"

namespace screentest {

// The pieces of a detail screen test that the tablet's detail tests share.
// The stand-in's recipe `r` as the list replies give it (picture URLs on the Wi-Fi host).
CookItem cookItemOf(const testsupport::RecipeStandin& standin, const standins::recipe::Recipe& r);
// A detail screen for `item`, pushed without animation over a plain root screen in `window`;
// `nav` keeps the stack.
CookbookDetailViewController& pushDetail(kit::Window& window, std::shared_ptr<kit::NavigationController>& nav,
                                         const CookItem& item);
// Whether the main picture and every step with a picture URL show a downloaded picture.
bool detailPicturesShown(CookbookDetailViewController& detail);
// What the detail shows, found as a user points at it rather than asked of the screen:
// its step views, top to bottom;
std::vector<CookbookDetailStepView*> stepViewsOf(CookbookDetailViewController& detail);
// the dock's share button (null when the dock has none);
kit::View* shareButtonOf(CookbookDetailViewController& detail);
// the quick share composer on `window` (over the app, or in its popover), or null;
BlogQuickSendViewController* composerShown(kit::Window& window);
// the composer's chooser: the panel of network buttons on its ground picture, or null.
kit::View* chooserOf(BlogQuickSendViewController& composer);

class DetailTest : public uitest::UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  testsupport::RecipeStandin& standin() { return *standin_; }
  // "wifi", "wwan" or "none".
  static void setNetwork(const std::string& kind);

  // The stand-in's recipe `id` as the list replies give it (picture URLs on the Wi-Fi host).
  CookItem recipe(const std::string& id);
  // The id of the first sample recipe with this many steps.
  std::string recipeWithSteps(std::size_t steps);
  // A detail screen for `item`, pushed over a plain root screen and shown.
  CookbookDetailViewController& openDetail(const CookItem& item);
  kit::NavigationController& nav() { return *nav_; }
  void closeStack();
  // Device and interface upright again (tests turn the device).
  void resetOrientation();

  std::size_t pictureRequests();
  static bool picturesShown(CookbookDetailViewController& detail) { return detailPicturesShown(detail); }

  // Counts posts of a notification name from the moment of the call, on the main thread (a post
  // from a worker is counted once the loop runs).
  struct PostCounter {
    PostCounter(const std::string& name);
    ~PostCounter();
    int count = 0;
    std::any lastObject;
    kit::LifeGuard guard;

   private:
    void record(const kit::Notification& n);
  };

 private:
  std::optional<testsupport::RecipeStandin> standin_;
  std::shared_ptr<kit::NavigationController> nav_;
};

}  // namespace screentest
