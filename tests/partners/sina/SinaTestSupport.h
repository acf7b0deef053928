#pragma once
// What the Sina Weibo tests share: a recorder of the client's and a request's messages, and a
// fixture with the stand-in, a test clock and one client made as the app makes it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/Settings.h"
#include "kit/ui/UiFixture.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"

namespace sinatest {

class Recorder : public SinaWeiboDelegate, public SinaWeiboRequestDelegate {
 public:
  void sinaweiboDidLogIn(SinaWeibo&) override { events.push_back("didLogIn"); }
  void sinaweiboDidLogOut(SinaWeibo&) override { events.push_back("didLogOut"); }
  void sinaweiboLogInDidCancel(SinaWeibo&) override { events.push_back("cancel"); }
  void sinaweiboLogInDidFailWithError(SinaWeibo&, const SinaWeiboError& e) override {
    events.push_back("fail " + std::to_string(e.code));
    error = e;
  }
  void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo&, const SinaWeiboError& e) override {
    events.push_back("invalidToken " + std::to_string(e.code));
  }
  void requestDidFailWithError(SinaWeiboRequest* request, const SinaWeiboError& e) override {
    events.push_back(std::string("requestFail ") + (request ? "" : "(none) ") + std::to_string(e.code));
    error = e;
  }
  void requestDidFinishLoadingWithResult(SinaWeiboRequest&, const kit::Value& r) override {
    events.push_back("result");
    result = r;
  }
  void requestDidReceiveRawData(SinaWeiboRequest&, const std::string& body) override { rawBody = body; }

  // One guard for both roles.
  const kit::LifeGuard& lifeGuard() const { return guard_; }

  std::vector<std::string> events;
  std::optional<SinaWeiboError> error;
  std::optional<kit::Value> result;
  std::string rawBody;

 private:
  kit::LifeGuard guard_;
};

class SinaFixture : public uitest::UiTest {
 protected:
  static constexpr double kNow = 1800000000.0;

  void SetUp() override {
    UiTest::SetUp();
    clock_.setSecondsSince1970(kNow);
    kit::Clock::install(&clock_);
    standin_.emplace();
    client_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                          sina::settings::redirectUri.string(), &recorder_);
  }
  void TearDown() override {
    client_.reset();
    standin_.reset();
    kit::Clock::install(nullptr);
    UiTest::TearDown();
  }

  // Waits until the recorder has seen `count` events.
  bool waitForEvents(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return testsupport::spinUntil([&] { return testsupport::seen(recorder_.events.size()) >= count; }, limit);
  }
  // A client holding a token the stand-in issued, valid for a day.
  void logInDirectly() {
    client_->setAccessToken(standin_->service().issueToken(standins::sina::kTestUid));
    client_->setUserID(std::to_string(standins::sina::kTestUid));
    client_->setExpirationDate(kit::Date{kNow + 86400});
  }

  kit::TestClock clock_;
  std::optional<testsupport::SinaStandin> standin_;
  Recorder recorder_;
  std::unique_ptr<SinaWeibo> client_;
};

}  // namespace sinatest
