// The tablet user's walk (tools/walk/TabletWalk.cpp) through the whole app, started fresh against
// the stand-ins in the tablet idiom, by taps, drags and keys only: every step must be doable and
// every stop reached.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "app/AppFixture.h"
#include "walk/TabletWalk.h"
#include "walk/Walker.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/WalkPartnerStandins.h"

namespace apptest {
namespace {

class TabletWalkTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    application().setOptions({.idiom = kit::Idiom::Tablet});
    partners_.emplace();
    standins::recipe::UpdateOffer offer;
    offer.version = "9.9";
    offer.detail = "新版本：更多菜谱";
    standin().service().setUpdateOffer(offer);
  }
  void TearDown() override {
    AppTest::TearDown();
    application().setOptions({});
    partners_.reset();
  }

 private:
  std::optional<testsupport::WalkPartnerStandins> partners_;
};

// What a stop shows out of place on the landscape screen, if anything: the Sina Weibo log-in page
// must stand upright, and the phone's sign-up and shake screens sit in the middle rather than at the
// left edge.
std::optional<std::string> misplaced(walk::Walker& walker, const std::string& stop) {
  const kit::Rect screen = walker.window().bounds();
  if (stop.find("login-sina") != std::string::npos) {
    kit::View* page = walker.find(walk::Find::byClass("SinaWeiboAuthorizeView"));
    if (!page) return "no Sina Weibo page";
    const kit::Rect shown = page->convertRectTo(page->bounds(), nullptr);
    if (!page->transform().isIdentity() || shown.width() <= shown.height()) return "the Sina Weibo page is turned";
  }
  if (stop == "tablet-sign-up") {
    kit::View* field = walker.find(walk::Find::byText("请输入你的Email地址"));
    if (!field) return "no e-mail field";
    const kit::Rect shown = field->convertRectTo(field->bounds(), nullptr);
    if (std::abs(shown.midX() - screen.midX()) > 40) return "the sign-up form is not in the middle";
  }
  if (stop == "tablet-shake") {
    kit::View* handle = walker.find(walk::Find::byPicture("arrow_down.png"));
    kit::ViewController* top = walker.topScreen();
    if (!handle || !top) return "no shake screen with its handle";
    const kit::Rect shown = handle->convertRectTo(handle->bounds(), nullptr);
    const kit::Rect page = top->view().convertRectTo(top->view().bounds(), nullptr);
    if (std::abs(shown.midX() - page.midX()) > 40) return "the shake screen is not in the middle";
  }
  return std::nullopt;
}

TEST_F(TabletWalkTest, EveryScreenIsReachedAndLeftByHand) {
  launch(false);
  ASSERT_NE(delegate->window(), nullptr);
  // What each stop must show (in the trees of every window: alerts and popovers included).
  const std::vector<std::pair<std::string, std::string>> stops = {
      {"tablet-guide", "guide1_ipad.jpg"},
      {"tablet-update-alert", "新版本：更多菜谱"},
      {"tablet-home", "查看详细"},
      {"tablet-home-wheel", "查看详细"},
      {"tablet-detail", "步骤(3)"},
      {"tablet-share-chooser", "分享"},
      {"tablet-login-sina", "SinaWeiboAuthorizeView"},
      {"tablet-login-tencent", "取消"},
      {"tablet-login-qq", "关闭"},
      {"tablet-steps", "将排骨洗净，沥干水分备用。"},
      {"tablet-author", "王大厨"},
      {"tablet-more", "分享设置"},
      {"tablet-more-cache", "确定清除浏览缓存?"},
      {"tablet-about", "关于"},
      {"tablet-more-login-sina", "SinaWeiboAuthorizeView"},
      {"tablet-sign-in-sheet", "请登录或注册"},
      {"tablet-sign-up", "请输入你的Email地址"},
      {"tablet-shake", "摇一摇"},
      {"tablet-shake-after-recipe", "摇一摇"},
      {"tablet-home-drag", "查看详细"},
      {"tablet-share-chooser-escape", "分享"},
      {"tablet-detail-escape", "步骤(3)"},
      {"tablet-author-escape", "王大厨"},
      {"tablet-more-escape", "分享设置"},
      {"tablet-voice-escape", "start_voice_ipad.png"},
      {"tablet-shopping-list-share-escape", "喊你回家吃饭"},
      {"tablet-categories", "煲汤类"},
      {"tablet-category-soups", "ImageTextGrid"},
      {"tablet-category-recipe", "步骤"},
      {"tablet-search", "红烧肉"},
      {"tablet-search-results", "红烧肉"},
      {"tablet-search-history", "历史搜索"},
      {"tablet-search-typed", "排骨"},
      {"tablet-voice", "start_voice_ipad.png"},
      {"tablet-favourites", "老火莲藕排骨汤"},
      {"tablet-favourites-manage", "collect_delete.png"},
      {"tablet-favourites-delete", "确定"},
      {"tablet-shopping-list", "做菜购买清单"},
      {"tablet-shopping-list-share", "喊你回家吃饭"},
      {"tablet-shopping-list-delete", "确定删除 老火莲藕排骨汤 ?"},
  };
  // LUMORA_WALK_TREES=<folder> keeps each stop's view trees there, for a person finding a control.
  const char* trees = std::getenv("LUMORA_WALK_TREES");
  std::vector<std::string> missing;
  walk::Walker walker(*delegate->window(), [&](const std::string& stop, kit::View&) {
    std::string dump;
    for (kit::Window* window : kit::Window::windows()) dump += window->dumpTree() + "\n";
    if (trees) std::ofstream(std::filesystem::path(trees) / (stop + ".txt")) << dump;
    for (const auto& [name, text] : stops)
      if (name == stop && dump.find(text) == std::string::npos) missing.push_back(stop + " shows no " + text);
    if (auto wrong = misplaced(walker, stop)) missing.push_back(stop + ": " + *wrong);
  });
  EXPECT_TRUE(walk::walkTablet(walker));
  for (const auto& failure : walker.failures()) ADD_FAILURE() << failure;
  for (const auto& what : missing) ADD_FAILURE() << what;
  std::vector<std::string> expectedStops;
  for (const auto& stop : stops) expectedStops.push_back(stop.first);
  EXPECT_EQ(walker.stops(), expectedStops);
}

}  // namespace
}  // namespace apptest
