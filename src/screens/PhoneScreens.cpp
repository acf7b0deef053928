#include "screens/PhoneScreens.h"

#include "kit/ui/ScreenFactory.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ListViewController.h"
#include "screens/MyCollectViewController.h"

void registerPhoneScreens() {
  kit::ScreenFactory::add(CookbookDetailViewController::kNibName, [](const std::string& nibName) {
    return std::make_shared<CookbookDetailViewController>(nibName);
  });
  kit::ScreenFactory::add(MyCollectViewController::kNibName, [](const std::string& nibName) {
    return std::make_shared<MyCollectViewController>(nibName);
  });
  kit::ScreenFactory::add(ListViewController::kNibName, [](const std::string& nibName) {
    return std::make_shared<ListViewController>(nibName);
  });
}
