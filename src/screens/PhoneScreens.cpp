/*
 * Fills kit::ScreenFactory with one maker per recipe screen, so that a screen can be opened by a
 * string without its class being included where it is opened. Registration has to come before the
 * first open by name: SearchCookListViewController, for one, opens nothing on a tap when the
 * factory has no detail screen to give.
 */
#include "screens/PhoneScreens.h"

#include "kit/ui/ScreenFactory.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/SearchCookStoreViewController.h"
#include "screens/SearchViewController.h"
#include "screens/ListViewController.h"
#include "screens/MyCollectViewController.h"
#include "screens/VoiceResultViewController.h"
#include "screens/VoiceViewController.h"

void registerPhoneScreens() {
  kit::ScreenFactory::add(CookbookDetailViewController::kNibName, [](const std::string& nibName) {
    return std::make_shared<CookbookDetailViewController>(nibName);
  });
  // The home screen's search button; the older search screen is opened by name only.
  kit::ScreenFactory::add("SearchViewController",
                          [](const std::string&) { return std::make_shared<SearchViewController>(); });
  // The key is a literal here and the maker ignores the name it is handed, so callers must use
  // exactly this string.
  kit::ScreenFactory::add("SearchCookStoreViewController",
                          [](const std::string&) { return std::make_shared<SearchCookStoreViewController>(); });
  // The name asked for is passed on to the constructor.
  kit::ScreenFactory::add(MyCollectViewController::kNibName, [](const std::string& nibName) {
    return std::make_shared<MyCollectViewController>(nibName);
  });
  kit::ScreenFactory::add(ListViewController::kNibName,
                          [](const std::string& nibName) { return std::make_shared<ListViewController>(nibName); });
  // The search tab's microphone.
  kit::ScreenFactory::add(VoiceViewController::kNibName,
                          [](const std::string& nibName) { return std::make_shared<VoiceViewController>(nibName); });
  kit::ScreenFactory::add(VoiceResultViewController::kNibName, [](const std::string& nibName) {
    return std::make_shared<VoiceResultViewController>(nibName);
  });
}
