#pragma once
// The fixture of the tablet tests: the tablet idiom (1024 x 768, landscape), a key window of the
// test's own, the recipe stand-in on Wi-Fi, and every screen registered as the app registers them.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/UiFixture.h"
#include "kit/ui/Window.h"
#include "support/RecipeStandin.h"

namespace tablettest {

class TabletTest : public uitest::UiStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  kit::Window& window() { return *window_; }
  testsupport::RecipeStandin& standin() { return *standin_; }
  // "wifi", "wwan" or "none".
  static void setNetwork(const std::string& kind);
  // Statistics event lines queued for `eventId` so far.
  static int eventsQueued(int eventId);
  std::size_t requestsEnding(const std::string& path) { return standin().requests().withPathEnding(path).size(); }
  static int alertsTitled(const std::string& title);
  // A file under the build tree's out/ui for pictures people look at.
  static std::string outputPath(const std::string& name);
  // An expected file under tests/: expectedPath("tablet/expected/detail_tablet.txt").
  static std::string expectedPath(const std::string& relative);

 private:
  std::shared_ptr<kit::Window> window_;
  std::optional<testsupport::RecipeStandin> standin_;
};

}  // namespace tablettest
