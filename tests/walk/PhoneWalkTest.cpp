// The phone user's walk (src/app/walk/PhoneWalk.cpp) through the whole app, started fresh against
// the stand-ins, by taps, drags and keys only: every step must be doable and every stop reached.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/AppFixture.h"
#include "app/walk/PhoneWalk.h"
#include "app/walk/Walker.h"
#include "kit/Settings.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/TencentStandin.h"

namespace apptest {
namespace {

class PhoneWalkTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    sina_.emplace();
    tencent_.emplace();
    qq_.emplace();
    // The QQ log-in page and its API on the stand-in, as scripts/run.sh points them.
    qq_->pointOpenApiHere();
    kit::Settings::setOverride("qqconnect.oauth_base_url", qq_->baseUrl() + "/oauth2.0/");
    standins::recipe::UpdateOffer offer;
    offer.version = "9.9";
    offer.detail = "新版本：更多菜谱";
    standin().service().setUpdateOffer(offer);
  }
  void TearDown() override {
    AppTest::TearDown();
    kit::Settings::clearOverride("qqconnect.oauth_base_url");
    qq_.reset();
    tencent_.reset();
    sina_.reset();
  }

 private:
  std::optional<testsupport::SinaStandin> sina_;
  std::optional<testsupport::TencentStandin> tencent_;
  std::optional<testsupport::QQConnectStandin> qq_;
};

TEST_F(PhoneWalkTest, EveryScreenIsReachedAndLeftByHand) {
  launch(false);
  ASSERT_NE(delegate->window(), nullptr);
  // LUMORA_WALK_TREES=<folder> keeps each stop's view tree there, for a person finding a control.
  const char* trees = std::getenv("LUMORA_WALK_TREES");
  walk::Walker walker(*delegate->window(), [&](const std::string& stop, kit::View& screen) {
    if (trees) {
      std::ofstream out(std::filesystem::path(trees) / (stop + ".txt"));
      for (kit::Window* window : kit::Window::windows()) out << window->dumpTree();
    }
    (void)screen;
  });
  EXPECT_TRUE(walk::walkPhone(walker));
  for (const auto& failure : walker.failures()) ADD_FAILURE() << failure;
  const std::vector<std::string> expectedStops = {"guide", "update-alert", "home", "home-next-page", "detail", "share-chooser", "partner-login", "tencent-login", "qq-login", "detail-steps", "steps", "steps-next", "steps-ingredients", "steps-tips", "author", "author-recipe", "category", "category-meat", "category-recipe", "shake", "shake-results", "shake-recipe", "more", "more-switch", "share-settings-row", "share-settings", "signin-sheet", "signup", "clear-cache", "about"};
  EXPECT_EQ(walker.stops(), expectedStops);
}

}  // namespace
}  // namespace apptest
