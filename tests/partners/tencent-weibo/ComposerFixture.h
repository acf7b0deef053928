#pragma once
// What the composer tests share: an engine logged in as the stand-in's sample user (with a name, so
// it has a cache folder), the screen the engine presents, a caller of the post, and fixes and
// pictures delivered when the test likes.

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "kit/Keychain.h"
#include "kit/LocationManager.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/ImagePicker.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "partners/tencent-weibo/EngineFixture.h"
#include "partners/tencent-weibo/composer/FileStreame.h"
#include "partners/tencent-weibo/composer/TCWBListCache.h"

namespace tcwbtest {

inline constexpr const char* kSampleUser = "lumora-test";

// Fixes on demand.
class HandLocationSource : public kit::LocationSource {
 public:
  void startUpdating(kit::LocationManager& manager) override { manager_ = &manager; }
  void stopUpdating(kit::LocationManager&) override { manager_ = nullptr; }
  bool deliver(double latitude, double longitude, double accuracy) {
    if (!manager_) return false;
    manager_->deliverLocation({latitude, longitude, accuracy, {}});
    return true;
  }

 private:
  kit::LocationManager* manager_ = nullptr;
};

// One picture, "picked" at once.
class HandPicker : public kit::ImagePickerSource {
 public:
  explicit HandPicker(kit::Image image) : image_(std::move(image)) {}
  void pick(std::function<void(std::optional<kit::Image>)> done) override { done(image_); }

 private:
  kit::Image image_;
};

inline kit::Image solidPicture(int width, int height, std::uint32_t argb = 0xFF3366CC) {
  return kit::Image::fromPremultipliedPixels(
      width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), argb));
}

inline std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class ComposerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    location_ = std::make_shared<HandLocationSource>();
    kit::LocationManager::setSource(location_);
    auto first = loggedInEngine();
    ASSERT_TRUE(kit::Keychain::setSecret(first->serviceName(), TCWBEngine::kNameItem, kSampleUser));
    engine_ = makeEngine();
    ASSERT_TRUE(engine_->isLoggedIn());
  }
  void TearDown() override {
    if (root_->presentedViewController()) root_->dismissViewController(false);
    engine_.reset();
    ASSERT_TRUE(tcwb::TCWBListCache::waitUntilIdle(kWait));
    kit::LocationManager::setSource(nullptr);
    kit::ImagePicker::setSource(nullptr);
    EngineTest::TearDown();
  }

  // The screen on top of what the root presents (a picker over a composer included).
  template <class Screen>
  Screen* shown() {
    kit::ViewController* top = root_->presentedViewController();
    while (top) {
      auto* navigation = dynamic_cast<kit::NavigationController*>(top);
      kit::ViewController* screen = navigation ? navigation->topViewController() : top;
      kit::ViewController* next = top->presentedViewController();
      if (!next && screen) next = screen->presentedViewController();
      if (!next) return dynamic_cast<Screen*>(screen);
      top = next;
    }
    return nullptr;
  }
  // Waits for the queued answer to press its sheet's button (on a later turn of the loop).
  static bool sheetAnswered() {
    return testsupport::spinUntil([] { return kit::ActionSheet::visibleSheets().empty(); }, kWait);
  }
  TCWBPostCallbacks postCallbacks() {
    return {caller_.callbacks(), [this] { ++started_; }};
  }
  std::vector<standins::RecordedRequest> calls(const std::string& method) {
    return standin_->requests().withPathEnding("/api/" + method);
  }
  // The view tree with the stand-in's port and the spinner's phase taken out.
  static std::string tree(kit::View& view) {
    return std::regex_replace(view.dumpTree(), std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
  }
  // Waits until the composer's three lists are fetched to their ends (every reply handled, so every
  // merge queued) and written.
  bool listsCached() {
    const bool fetched = testsupport::spinUntil(
        [&] {
          return calls("friends/mutual_list").size() >= 4 && calls("ht/recent_used").size() >= 2 &&
                 !calls("friends/get_intimate_friends").empty() && engine_->runningRequestCount() == 0;
        },
        kWait);
    return fetched && tcwb::TCWBListCache::waitUntilIdle(kWait);
  }

  std::unique_ptr<TCWBEngine> engine_;
  std::shared_ptr<HandLocationSource> location_;
  Caller caller_;
  int started_ = 0;
};

}  // namespace tcwbtest
