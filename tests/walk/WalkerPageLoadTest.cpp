// The walk's wait for a web page (walk::Walker::waitForPageLoaded): it holds until the page's load
// has ended, and a page that fails to load is a failure at once that names the engine's reason,
// never a page reached.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/ui/UiFixture.h"
#include "kit/ui/WebView.h"
#include "speech/engine/LoopbackPeer.h"
#include "support/RecipeStandin.h"
#include "walk/Walker.h"

namespace {

class WalkerPageLoadTest : public uitest::UiTest {
 protected:
  kit::WebView& show(const std::string& url) {
    page_ = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
    window().addSubview(page_);
    page_->loadRequest(url);
    return *page_;
  }
  void TearDown() override {
    if (page_) page_->removeFromSuperview();
    page_.reset();
    UiTest::TearDown();
  }

  std::shared_ptr<kit::WebView> page_;
};

TEST_F(WalkerPageLoadTest, APageThatLoadsIsReached) {
  testsupport::RecipeStandin standin;
  show("http://" + standin.wifiHost() + "/book/" + standin.service().data().recipes[0].id + ".html");
  walk::Walker walker(window());
  EXPECT_TRUE(walker.waitForPageLoaded("the recipe's page"));
  EXPECT_TRUE(walker.failures().empty()) << walker.failures().front();
}

TEST_F(WalkerPageLoadTest, APageThatFailsToLoadIsAFailureNamingWhy) {
  engine_test::ClosedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port()) + "/nothing.html";
  show(refused);
  walk::Walker walker(window());
  EXPECT_FALSE(walker.waitForPageLoaded("the refused page"));
  ASSERT_EQ(walker.failures().size(), 1u);
  EXPECT_NE(walker.failures()[0].find("the refused page did not load: " + refused + ": network"), std::string::npos)
      << walker.failures()[0];
}

}  // namespace
