/*
 * Ties interface-file names to screen classes through one template, so the factory can build a
 * screen from its name alone.
 */
#include "screens/BrowsingScreens.h"

#include "kit/ui/ScreenFactory.h"
#include "screens/IntroductionViewController.h"
#include "screens/MoreViewController.h"
#include "screens/SetViewController.h"
#include "screens/ShakeViewController.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/ChefUserViewController.h"

namespace {
// Screen needs a constructor that takes the name. Nothing is built at registration; each call of
// the lambda makes a new object.
template <class Screen>
void add(const char* nibName) {
  kit::ScreenFactory::add(nibName, [](const std::string& name) { return std::make_shared<Screen>(name); });
}
}  // namespace

void registerBrowsingScreens() {
  add<ChefCookbookViewController>("ChefCookbookViewController");
  add<ChefUserViewController>("ChefUserViewController");
  add<ShakeViewController>("ShakeViewController");
  add<MoreViewController>("MoreViewController");
  add<IntroductionViewController>("IntroductionViewController");
  add<SetViewController>("SetViewController");
}
