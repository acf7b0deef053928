/*
 * Gives each engine test a fresh login state, its own local service and a root screen that engines
 * present over. SetUp builds these on top of the UI fixture and TearDown undoes them before the
 * base class cleans up. A test makes an engine, passes it a recorder's callbacks, waits until
 * enough outcomes have arrived and then checks which kind they were. Engines hold a plain pointer
 * to the root screen, so a test must let go of them before TearDown.
 */
#pragma once
// What the engine tests share: the stand-in, a screen to present over, engines with the app's keys
// and a caller that records its outcomes.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Keychain.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/Window.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "partners/tencent-weibo/WBDataManager.h"
#include "support/Spin.h"
#include "support/TencentStandin.h"

namespace tcwbtest {

// An upper bound for waits that normally end much sooner.
inline constexpr auto kWait = std::chrono::seconds(30);
// The .invalid domain is reserved and never resolves.
inline constexpr const char* kRedirect = "http://lumora.invalid/tcwb/redirect";

// A caller of the engine: each outcome is recorded in order.
class Caller {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  TCWBCallbacks callbacks() {
    return TCWBCallbacks::of(
        this, [this](const kit::Value& result) { successes.push_back(result); },
        [this](const TCWBError* error) {
          // A failure without an error object is stored as nullopt, so it still counts as an
          // outcome. A given error is copied, and the record does not depend on the pointer
          // afterwards.
          failures.push_back(error ? std::optional<TCWBError>(*error) : std::nullopt);
        });
  }
  std::size_t outcomes() const { return successes.size() + failures.size(); }

  std::vector<kit::Value> successes;
  std::vector<std::optional<TCWBError>> failures;

 private:
  kit::LifeGuard guard_;
};

class EngineTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    standin_.emplace();
    root_ = std::make_shared<kit::ViewController>();
    window().setRootViewController(root_);
    WBDataManager::resetLoginState();
  }
  void TearDown() override {
    if (root_->presentedViewController()) root_->dismissViewController(false);
    root_.reset();
    standin_.reset();
    WBDataManager::resetLoginState();
    UiTest::TearDown();
  }

  std::unique_ptr<TCWBEngine> makeEngine() {
    auto engine = std::make_unique<TCWBEngine>(tencentweibo::settings::appKey.string(),
                                               tencentweibo::settings::appSecret.string(), kRedirect);
    engine->setRootViewController(root_.get());
    return engine;
  }
  std::string keychainItem(const TCWBEngine& engine, const char* account) {
    return kit::Keychain::secret(engine.serviceName(), account).value_or("<none>");
  }
  // An engine holding a fresh grant of the stand-in, valid for `seconds`.
  std::unique_ptr<TCWBEngine> loggedInEngine(long long seconds = 3600) {
    auto engine = makeEngine();
    const auto grant = standin_->service().issueGrant();
    Caller caller;
    engine->logInWithAccessToken(grant.accessToken, std::to_string(seconds), grant.openId, grant.refreshToken,
                                 caller.callbacks());
    // Checked without waiting: the login reports before it returns, which also lets the local
    // caller go out of scope here.
    EXPECT_EQ(caller.successes.size(), 1u);
    return engine;
  }
  bool waitFor(const Caller& caller, std::size_t count = 1) {
    // Successes and failures both count, so a wrong outcome ends the wait at once and fails in the
    // test's own checks.
    return testsupport::spinUntil([&] { return testsupport::seen(caller.outcomes()) >= count; }, kWait);
  }

  std::optional<testsupport::TencentStandin> standin_;
  std::shared_ptr<kit::ViewController> root_;
};

}  // namespace tcwbtest
