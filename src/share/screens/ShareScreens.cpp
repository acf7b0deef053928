/*
 * Ties each screen's nib name to a function that makes it; the share screen ignores the name
 * passed in, the settings screen is built with it.
 */
#include "share/screens/ShareScreens.h"

#include "kit/ui/ScreenFactory.h"
#include "share/screens/SendViewController.h"
#include "share/screens/ShareViewController.h"

void registerShareScreens() {
  kit::ScreenFactory::add(SendViewController::kNibName,
                          [](const std::string&) { return std::make_shared<SendViewController>(); });
  kit::ScreenFactory::add(ShareViewController::kNibName,
                          [](const std::string& nibName) { return std::make_shared<ShareViewController>(nibName); });
}
