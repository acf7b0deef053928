#pragma once
// An early launcher screen that no flow of the app opens: a column of buttons, each pushing one
// screen on its navigation stack (More, the older search screen, a new home screen, a random recipe's
// detail, the shake screen); the microblog button does nothing.
//
// The detail button fetches the random-recipe list from the mobile-data host first and opens the
// detail screen with the first recipe of the reply; while that request runs a second tap waits for
// it, and a request that fails (or brings no recipe) ends in one alert, after which a tap tries again.

#include <memory>
#include <string>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"

class ViewController : public kit::ViewController {
 public:
  static constexpr const char* kRandomRecipesPath = "API/vanu_cookbook/get_a_random_cookbook.php?l=10";
  static constexpr const char* kLoadFailedTitle = "网络请求失败!";
  static constexpr double kRequestTimeoutSeconds = 30;

  ViewController();
  ~ViewController() override;

  void loadView() override;

  void moreAction();
  void searchAction();
  void mainAction();
  void loadDetail();
  void share();
  void blogAction() {}

  // The buttons, top to bottom: 更多, 搜索, 首页, 菜谱详情, 摇一摇, 微博.
  const std::vector<std::shared_ptr<kit::Button>>& buttons() const { return buttons_; }
  bool isLoadingDetail() const { return detailRequest_ != nullptr; }

 private:
  void push(std::shared_ptr<kit::ViewController> screen);
  void detailLoaded(kit::HttpRequest& request);
  void detailFailed();

  std::vector<std::shared_ptr<kit::Button>> buttons_;
  std::shared_ptr<kit::HttpRequest> detailRequest_;
};
