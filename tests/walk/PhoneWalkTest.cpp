// The phone user's walk (tools/walk/PhoneWalk.cpp) through the whole app, started fresh against
// the stand-ins, by taps, drags and keys only: every step must be doable and every stop reached.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/AppFixture.h"
#include "walk/PhoneWalk.h"
#include "walk/Walker.h"
#include "kit/Settings.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "recipe/Community.h"
#include "speech/SpeechRecognition.h"
#include "speech/SpeechService.h"
#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/TencentStandin.h"

namespace apptest {
namespace {

class PhoneWalkTest : public AppTest {
 protected:
  // The engine keeps the speech service's address it was first started with: one serves the program.
  static void SetUpTestSuite() {
    speech_ = new standins::speech::SpeechService();
    ASSERT_GT(speech_->start(0), 0);
    recognition_ = new standins::speech::SpeechRecognition(*speech_, LUMORA_SPEECH_CLIPS_DIR);
  }
  static void TearDownTestSuite() {
    speech_->stop();
    delete recognition_;
    delete speech_;
  }
  void SetUp() override {
    AppTest::SetUp();
    sina_.emplace();
    tencent_.emplace();
    qq_.emplace();
    // The QQ log-in page and its API on the stand-in, as scripts/run.sh points them.
    qq_->pointOpenApiHere();
    kit::Settings::setOverride("qqconnect.oauth_base_url", qq_->baseUrl() + "/oauth2.0/");
    // Voice search hears a sample clip, which the speech stand-in recognises.
    kit::Settings::setOverride("audio.input", "wav");
    kit::Settings::setOverride("audio.input_wavs", std::string(LUMORA_SPEECH_CLIPS_DIR) + "/hongshaorou.wav");
    kit::Settings::setOverride("speech.service_url", "http://127.0.0.1:" + std::to_string(speech_->port()) + "/index.htm");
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
  static inline standins::speech::SpeechService* speech_ = nullptr;
  static inline standins::speech::SpeechRecognition* recognition_ = nullptr;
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
  EXPECT_TRUE(walk::walkPhone(walker, {standins::recipe::kSampleName, standins::recipe::kSamplePassword}));
  EXPECT_FALSE(standin().requests().withPathEnding("weibo_post.php").empty()) << "the share reached the community";
  for (const auto& failure : walker.failures()) ADD_FAILURE() << failure;
  // Every stop, in the walk's order: a screen the walk did not reach is missing here.
  const std::vector<std::string> expectedStops = {
      "guide", "update-alert", "home", "home-next-page",
      "author", "author-recipe", "category", "category-meat", "category-recipe", "web-page",
      "shake-results", "shake-recipe", "shake", "shake-again",
      "more", "more-switch", "share-settings", "signin-sheet", "signup", "clear-cache", "about",
      "detail", "share-chooser", "partner-login", "tencent-login", "qq-login", "community-login", "share-sent",
      "detail-steps", "steps", "steps-next", "steps-ingredients", "steps-tips",
      "favourites", "favourite-recipe", "favourites-manage", "favourites-delete",
      "shopping-list", "share", "mentions", "shopping-list-delete",
      "search", "search-tips", "results", "results-next-page", "search-history", "hot-keyword-results",
      "voice-dialog", "voice-results", "voice-recipes",
      "home-drag", "detail-escape", "author-escape"};
  std::string reached;
  for (const auto& stop : walker.stops()) reached += stop + " ";
  EXPECT_EQ(walker.stops(), expectedStops) << "reached: " << reached;
}

}  // namespace
}  // namespace apptest
