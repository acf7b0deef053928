/*
 * Builds a column of buttons and pushes the screen that belongs to the one tapped. Five of the six
 * actions lead to a screen, and four of those push it at once. The recipe detail first runs a
 * request, whose answer goes to detailLoaded or detailFailed. The pointer to that request is also
 * the busy flag, so both endings have to clear it before another tap can start a new one.
 */
#include "screens/ViewController.h"

#include <utility>

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenFactory.h"
#include "net/NetworkUtils.h"
#include "net/RecipeListReply.h"
#include "net/RecipeRequest.h"
#include "screens/MoreViewController.h"
#include "screens/SearchCookStoreViewController.h"
#include "screens/ShakeViewController.h"
#include "ui/MainViewController.h"
#include "ui/ScreenSetup.h"

namespace {

constexpr double kButtonWidth = 200;
constexpr double kButtonHeight = 44;
constexpr double kButtonGap = 12;

}  // namespace

ViewController::ViewController() : kit::ViewController("ViewController") {}

ViewController::~ViewController() {
  // The request's callbacks hold a plain this, so a request still running is cancelled before the
  // screen goes.
  if (detailRequest_) detailRequest_->cancel();
}

void ViewController::loadView() {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 416});
  root->setBackgroundColor(kit::Color::white());
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  const std::pair<const char*, void (ViewController::*)()> actions[] = {
      {"更多", &ViewController::moreAction}, {"搜索", &ViewController::searchAction},
      {"首页", &ViewController::mainAction}, {"菜谱详情", &ViewController::loadDetail},
      {"摇一摇", &ViewController::share},    {"微博", &ViewController::blogAction},
  };
  // Each button starts 56 points below the one before: y runs 12, 68, 124, 180, 236, 292, and the
  // last one ends at 336 of the 416 points. The x is (320 - 200) / 2 = 60.
  double y = kButtonGap;
  for (const auto& [title, action] : actions) {
    auto button = std::make_shared<kit::Button>(kit::Rect{(320 - kButtonWidth) / 2, y, kButtonWidth, kButtonHeight},
                                                kit::ButtonType::RoundedRect);
    button->setTitle(title);
    // The member pointer is copied into the lambda, since the actions array is gone once loadView
    // returns.
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                      [this, action = action](kit::Control&) { (this->*action)(); });
    root->addSubview(button);
    buttons_.push_back(std::move(button));
    y += kButtonHeight + kButtonGap;
  }
  setView(root);
}

// Without a navigation controller nothing is pushed and the screen is released when this returns.
void ViewController::push(std::shared_ptr<kit::ViewController> screen) {
  if (auto* stack = navigationController()) stack->pushViewController(std::move(screen), true);
}

void ViewController::moreAction() { push(std::make_shared<MoreViewController>()); }

void ViewController::searchAction() { push(std::make_shared<SearchCookStoreViewController>()); }

void ViewController::mainAction() { push(std::make_shared<MainViewController>()); }

void ViewController::share() { push(std::make_shared<ShakeViewController>("ShakeViewController")); }

void ViewController::loadDetail() {
  if (detailRequest_) return;  // the running request answers this tap too
  detailRequest_ = net::makeRecipeRequest(NetworkUtils::creatRequestWWAN(kRandomRecipesPath));
  detailRequest_->setTimeoutSeconds(kRequestTimeoutSeconds);
  // Both callbacks are in place before start, so either ending finds its handler.
  detailRequest_->onFinished = [this](kit::HttpRequest& request) { detailLoaded(request); };
  detailRequest_->onFailed = [this](kit::HttpRequest&) { detailFailed(); };
  detailRequest_->start(lifeGuard());
}

void ViewController::detailLoaded(kit::HttpRequest& request) {
  const auto keep = std::exchange(detailRequest_, nullptr);  // the request is still in its call
  std::vector<CookItem> recipes;
  int total = 0;
  // The checks run left to right: the body is parsed only for status 200, and the list is looked
  // at only after a successful parse. A valid reply with no recipes therefore counts as a failure
  // too.
  if (request.responseStatusCode() != 200 ||
      RecipeListReply::parseResourceXml(request.responseString(), recipes, total) != RecipeListReply::kSuccess ||
      recipes.empty()) {
    kit::log(kit::LogLevel::Warning, "random recipe reply unusable: status %d", request.responseStatusCode());
    detailFailed();
    return;
  }
  auto screen = kit::ScreenFactory::make("CookbookDetailViewController");
  // The recipe is handed over before the push. A screen that is not a CookItemScreen is pushed
  // without it.
  if (auto* detail = dynamic_cast<CookItemScreen*>(screen.get())) detail->setupViewWithCookItem(recipes.front());
  push(std::move(screen));
}

void ViewController::detailFailed() {
  // Clears the busy flag when the request itself failed; after detailLoaded it is already null.
  detailRequest_ = nullptr;
  kit::AlertView::make(kLoadFailedTitle, "", nullptr, "确定")->show();
}
