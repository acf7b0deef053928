// The tablet user's walk (src/app/walk/TabletWalk.cpp) through the whole app, started fresh against
// the stand-ins in the tablet idiom, by taps, drags and keys only: every step must be doable and
// every stop reached.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/AppFixture.h"
#include "app/walk/TabletWalk.h"
#include "app/walk/Walker.h"
#include "kit/Settings.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/TencentStandin.h"

// The web engine frees some of its own objects with a size other than it allocated them with; the
// walk opens the partners' log-in pages, so the sanitizer leaves that check to the engine's makers.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace apptest {
namespace {

class TabletWalkTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    application().setOptions({.idiom = kit::Idiom::Tablet});
    sina_.emplace();
    tencent_.emplace();
    qq_.emplace();
    // The QQ log-in page is the stand-in's too, as scripts/run.sh points it.
    kit::Settings::setOverride("qqconnect.oauth_base_url", qq_->baseUrl() + "/oauth2.0/");
    standins::recipe::UpdateOffer offer;
    offer.version = "9.9";
    offer.detail = "新版本：更多菜谱";
    standin().service().setUpdateOffer(offer);
  }
  void TearDown() override {
    AppTest::TearDown();
    application().setOptions({});
    qq_.reset();
    tencent_.reset();
    sina_.reset();
  }

 private:
  std::optional<testsupport::SinaStandin> sina_;
  std::optional<testsupport::TencentStandin> tencent_;
  std::optional<testsupport::QQConnectStandin> qq_;
};

TEST_F(TabletWalkTest, EveryScreenIsReachedAndLeftByHand) {
  launch(false);
  ASSERT_NE(delegate->window(), nullptr);
  // LUMORA_WALK_TREES=<folder> keeps each stop's view trees there, for a person finding a control.
  const char* trees = std::getenv("LUMORA_WALK_TREES");
  walk::Walker walker(*delegate->window(), [&](const std::string& stop, kit::View&) {
    if (!trees) return;
    std::ofstream out(std::filesystem::path(trees) / (stop + ".txt"));
    for (kit::Window* window : kit::Window::windows()) out << window->dumpTree() << "\n";
  });
  EXPECT_TRUE(walk::walkTablet(walker));
  for (const auto& failure : walker.failures()) ADD_FAILURE() << failure;
  const std::vector<std::string> expectedStops = {"tablet-guide", "tablet-update-alert", "tablet-home", "tablet-detail", "tablet-share-chooser", "tablet-login-sina", "tablet-login-tencent", "tablet-login-qq", "tablet-steps", "tablet-author", "tablet-more", "tablet-shake", "tablet-categories", "tablet-search", "tablet-favourites", "tablet-shopping-list"};
  EXPECT_EQ(walker.stops(), expectedStops);
}

}  // namespace
}  // namespace apptest
