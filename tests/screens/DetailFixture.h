#pragma once
// The fixture of the recipe screen tests: a fresh home and window, the recipe stand-in on Wi-Fi,
// the phone screens registered, and a navigation stack to open a detail screen in.

#include <memory>
#include <optional>
#include <string>

#include "kit/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/UiFixture.h"
#include "model/CookItem.h"
#include "screens/CookbookDetailViewController.h"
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

  // Counts posts of a notification name from the moment of the call.
  struct PostCounter {
    PostCounter(const std::string& name);
    ~PostCounter();
    int count = 0;
    std::any lastObject;
    kit::LifeGuard guard;
  };

 private:
  std::optional<testsupport::RecipeStandin> standin_;
  std::shared_ptr<kit::NavigationController> nav_;
};

}  // namespace screentest
