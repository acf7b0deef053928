#include "screens/PhoneScreens.h"

#include "kit/ui/ScreenFactory.h"
#include "screens/CookbookDetailViewController.h"

void registerPhoneScreens() {
  kit::ScreenFactory::add(CookbookDetailViewController::kNibName, [](const std::string& nibName) {
    return std::make_shared<CookbookDetailViewController>(nibName);
  });
}
