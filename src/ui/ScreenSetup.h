#pragma once
// What a screen hands to the screens it opens by name through kit::ScreenFactory. A screen that
// is opened with a record implements the matching interface.
//
// Names the phone screens are asked for: "CookbookDetailViewController" (a recipe, CookItemScreen),
// "ChefUserViewController" (an author's page made from the list screens' "CookbookListViewController"
// interface file, UidScreen), "ChefCookbookViewController", "MoreViewController",
// "ShakeViewController", "ListViewController", "MyCollectViewController" and "SearchViewController".

#include <functional>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "model/CookItem.h"

class CookItemScreen {
 public:
  virtual ~CookItemScreen() = default;
  virtual void setupViewWithCookItem(const CookItem& item) = 0;
};

class UidScreen {
 public:
  virtual ~UidScreen() = default;
  virtual void setupWithUid(const std::string& uid) = 0;
};

// The tablet's step list ("StepShowViewController_iPad"), opened by the detail screen.
class StepListScreen {
 public:
  virtual ~StepListScreen() = default;
  virtual void setStepListData(const std::vector<CookItemStep>& steps) = 0;
};

// The quick composer ("BlogQuickSendViewController") as the tablet settings panel opens it: the
// community log-in only (send type 4). `removeBlogQuickSendView` is called once the composer is done
// (logged in, or closed); the panel then takes the composer's view away.
class QuickLoginScreen {
 public:
  virtual ~QuickLoginScreen() = default;
  virtual void showLoginOnly(std::function<void()> removeBlogQuickSendView) = 0;
};

// The share screen ("SendViewController") as the shopping lists open it: no recipe and no picture,
// then the WeChat message's thumbnail and picture address (either may be empty).
class ShareScreen {
 public:
  virtual ~ShareScreen() = default;
  virtual void setWeixinImage(const kit::Image& image) = 0;
  virtual void setWeixinUrl(const std::string& url) = 0;
};
