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
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "recipe/Community.h"
#include "support/SpeechStandin.h"
#include "support/WalkPartnerStandins.h"

namespace apptest {
namespace {

class PhoneWalkTest : public AppTest {
 protected:
  static void SetUpTestSuite() { testsupport::SpeechStandin::startForProgram(); }
  static void TearDownTestSuite() { testsupport::SpeechStandin::stop(); }
  void SetUp() override {
    AppTest::SetUp();
    partners_.emplace();
    // Voice search hears a sample clip, which the speech stand-in recognises.
    testsupport::SpeechStandin::hearClip("hongshaorou.wav");
    // The offer has to be in place before the test body launches the app: the list of stops
    // expects "update-alert" straight after "guide", and a walk without that alert would not
    // match.
    standins::recipe::UpdateOffer offer;
    offer.version = "9.9";
    offer.detail = "新版本：更多菜谱";
    standin().service().setUpdateOffer(offer);
  }
  void TearDown() override {
    AppTest::TearDown();
    partners_.reset();
  }

 private:
  // Optional so that it can be created and destroyed at chosen points in SetUp and TearDown, not
  // with the fixture object itself.
  std::optional<testsupport::WalkPartnerStandins> partners_;
};

TEST_F(PhoneWalkTest, EveryScreenIsReachedAndLeftByHand) {
  launch(false);
  // Fatal, unlike the checks further down, because the next statement dereferences the window.
  ASSERT_NE(delegate->window(), nullptr);
  // LUMORA_WALK_TREES=<folder> keeps each stop's view tree there, for a person finding a control.
  const char* trees = std::getenv("LUMORA_WALK_TREES");
  walk::Walker walker(*delegate->window(), [&](const std::string& stop, kit::View& screen) {
    if (trees) {
      // One file for each stop name, so "home" goes to home.txt and a later run overwrites it. The
      // folder must already exist: the stream does not create it, and a file that cannot be opened
      // is skipped silently.
      std::ofstream out(std::filesystem::path(trees) / (stop + ".txt"));
      // Goes through the whole window list, not just the screen handed in, so that something shown
      // in a window of its own is in the dump too.
      for (kit::Window* window : kit::Window::windows()) out << window->dumpTree();
    }
    (void)screen;
  });
  // Not fatal, so that a walk that breaks off still gets its failures and its stops reported
  // below.
  EXPECT_TRUE(walk::walkPhone(walker, {standins::recipe::kSampleName, standins::recipe::kSamplePassword}));
  EXPECT_FALSE(standin().requests().withPathEnding("weibo_post.php").empty()) << "the share reached the community";
  for (const auto& failure : walker.failures()) ADD_FAILURE() << failure;
  // Every stop, in the walk's order: a screen the walk did not reach is missing here.
  const std::vector<std::string> expectedStops = {"guide",
                                                  "update-alert",
                                                  "home",
                                                  "home-next-page",
                                                  "author",
                                                  "author-recipe",
                                                  "category",
                                                  "category-meat",
                                                  "category-recipe",
                                                  "web-page",
                                                  "shake-results",
                                                  "shake-recipe",
                                                  "shake",
                                                  "shake-again",
                                                  "more",
                                                  "more-switch",
                                                  "share-settings",
                                                  "signin-sheet",
                                                  "signup",
                                                  "clear-cache",
                                                  "about",
                                                  "detail",
                                                  "share-chooser",
                                                  "partner-login",
                                                  "tencent-login",
                                                  "qq-login",
                                                  "community-login",
                                                  "share-sent",
                                                  "detail-steps",
                                                  "steps",
                                                  "steps-next",
                                                  "steps-ingredients",
                                                  "steps-tips",
                                                  "favourites",
                                                  "favourite-recipe",
                                                  "favourites-manage",
                                                  "favourites-delete",
                                                  "shopping-list",
                                                  "share",
                                                  "mentions",
                                                  "shopping-list-delete",
                                                  "search",
                                                  "search-tips",
                                                  "results",
                                                  "results-next-page",
                                                  "search-history",
                                                  "hot-keyword-results",
                                                  "voice-dialog",
                                                  "voice-results",
                                                  "voice-recipes",
                                                  "home-drag",
                                                  "detail-escape",
                                                  "author-escape"};
  std::string reached;
  for (const auto& stop : walker.stops()) reached += stop + " ";
  // Compares whole vectors, so a missing, extra, repeated or reordered stop fails. If "shake" were
  // skipped, for example, index 12 would hold "shake-again" and everything after it would be
  // shifted by one. A stop added to the walk must be added to the list at the same place.
  EXPECT_EQ(walker.stops(), expectedStops) << "reached: " << reached;
}

}  // namespace
}  // namespace apptest
