#pragma once
// What the Renren client tests share: the stand-in, a fresh client, the captured log, a delegate that
// records what it heard, a stored session the stand-in knows, the wait for a page and a screen that
// turns every way.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/ViewController.h"
#include "partners/renren/Renren.h"
#include "support/LogCapture.h"
#include "support/RenrenStandin.h"

class RenrenRecorder : public RenrenDelegate {
 public:
  void renrenRequestDidReturnResponse(Renren&, const std::shared_ptr<ROResponse>& r) override {
    events.push_back("response");
    response = r;
  }
  void renrenRequestFailWithError(Renren&, const ROError& e) override {
    events.push_back("requestFail");
    error = e;
  }
  void renrenDialogDidCancel(Renren&) override { events.push_back("cancel"); }
  void renrenDidLogin(Renren&) override { events.push_back("didLogin"); }
  void renrenDidLogout(Renren&) override { events.push_back("didLogout"); }
  void renrenLoginFailWithError(Renren&, const ROError& e) override {
    events.push_back("loginFail");
    error = e;
  }
  std::vector<std::string> events;
  std::shared_ptr<ROResponse> response;
  std::optional<ROError> error;
};

// How long a test waits on a page in the web engine when the machine is loaded.
inline constexpr auto kPageWait = std::chrono::seconds(30);

// A screen that turns every way, so that the interface follows the device.
class TurningScreen : public kit::ViewController {
 public:
  unsigned supportedInterfaceOrientations() override { return kit::OrientationMask::All; }
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation) override { return true; }
};

class RenrenFixture : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    log_.emplace();
    standin_.emplace();
    renren_ = Renren::newRenRen();
  }
  void TearDown() override {
    renren_.reset();
    standin_.reset();
    log_.reset();
    UiTest::TearDown();
  }

  std::string logText() const { return log_->text(); }

  // A stored session the stand-in knows, as a log-in leaves it.
  standins::renren::Session logInDirectly(const std::string& secret = {}) {
    auto session = standin_->service().issueSession(200000001);
    renren_->setAccessToken(session.accessToken);
    renren_->setSessionKey(session.sessionKey);
    renren_->setSecret(secret.empty() ? session.secret : secret);
    renren_->setExpirationDate(kit::Date{kit::secondsSince1970() + 3600});
    renren_->saveUserSessionInfo();
    return session;
  }

  std::optional<testsupport::LogCapture> log_;
  std::optional<testsupport::RenrenStandin> standin_;
  std::unique_ptr<Renren> renren_;
  RenrenRecorder recorder_;
};
