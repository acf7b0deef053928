#include "AppFixture.h"

#include "app/AppInfo.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Drafts.h"
#include "net/Reporting.h"
#include "store/LaterStartUpPasses.h"
#include "support/Spin.h"

namespace apptest {

void AppTest::SetUp() {
  UiStateTest::SetUp();
  standin_.emplace();
  // No update is offered unless a test asks for one, so that no alert covers the screens.
  standins::recipe::UpdateOffer none;
  none.available = false;
  standin_->service().setUpdateOffer(none);
  kit::Settings::setOverride("app.launch_hold_ms", "0");
  application().setOptions({});
}

void AppTest::TearDown() {
  endDelegate();
  dismissOverlays();
  // Statistics uploads run on threads of their own: let them end while the stand-in still serves.
  EXPECT_TRUE(testsupport::spinUntil([] {
    return testsupport::seen(Reporting::sharedInstance().uploadsInFlight()) == 0;
  })) << "statistics uploads did not end";
  kit::PushService::shared().takeLaunchPayload();
  standin_.reset();
  application().setOptions({});
  UiStateTest::TearDown();
}

std::shared_ptr<app::AppDelegate> AppTest::launch(bool waitForStartupWork) {
  endDelegate();
  // A fresh process keeps none of the last one's drafts.
  kit::drafts::forgetAll();
  delegate = std::make_shared<app::AppDelegate>();
  delegate->setExitHandler([this](int status) { exits.push_back(status); });
  // A fresh process is inactive until its launch is over.
  application().resignActive();
  application().launch(delegate);
  if (waitForStartupWork) settle(*delegate);
  return delegate;
}

std::shared_ptr<app::AppDelegate> AppTest::relaunch() {
  endDelegate();
  home().restart();
  return launch();
}

void AppTest::settle(app::AppDelegate& d) {
  // A push registration uploads the device token, when one is configured, while the stored version
  // differs from ours.
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  const bool uploads = defaults.boolForKey("apns-open") &&
                       defaults.stringForKey("apns-version") != app::bundleVersion() &&
                       !kit::Settings::string("push.device_token").empty();
  EXPECT_TRUE(testsupport::spinUntil([&] {
    const bool updateDone =
        !d.updateManager() || d.updateManager()->checksFinished() > 0 || d.updateCheckWaitsForGuide();
    return updateDone && d.tokenChecksFinished() > 0 && (!uploads || d.tokenUploadsFinished() > 0) &&
           d.friendDatabaseChecked() && !laterStartUpPasses::underWay();
  })) << "the start-up work did not end";
}

void AppTest::endDelegate() {
  if (!delegate) return;
  (void)kit::UserDefaults::standard().synchronize();
  // The application lets go of its delegate only when another one launches.
  application().resignActive();
  application().launch(std::make_shared<kit::ApplicationDelegate>());
  delegate.reset();
  kit::processEvents();
}

}  // namespace apptest
