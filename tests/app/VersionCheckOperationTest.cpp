// The queue-run version check against the stand-in's text form, and the plain operation that hands
// its user info back.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/PTYOperation.h"
#include "kit/UserDefaults.h"
#include "kit/EventLoop.h"
#include "support/Spin.h"

namespace apptest {
namespace {

struct Listener : app::PTYCheckVersionDelegate, app::PTYOperationDelegate {
  std::vector<std::string> versions;
  std::vector<app::UserInfo> finished;
  void softwareVersionUpdate(const std::string& v) override { versions.push_back(v); }
  void operationDidFinish(const app::UserInfo& info) override { finished.push_back(info); }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  kit::LifeGuard guard;
};

class VersionCheckOperationTest : public AppTest {
 protected:
  // Runs one check to its end and returns the versions the delegate heard of.
  std::vector<std::string> check(const std::string& offered, bool available = true) {
    standins::recipe::UpdateOffer o;
    o.version = offered;
    o.available = available;
    standin().service().setUpdateOffer(o);
    Listener listener;
    app::PTYCheckVersionOperation op(app::UserInfo{{"from", "test"}});
    op.setDelegate(kit::Guarded<app::PTYCheckVersionDelegate>(&listener, listener.guard.token()));
    kit::OperationQueue queue;
    op.addTo(queue);
    EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(queue.operationCount()) == 0; }));
    kit::processEvents();
    return listener.versions;
  }
};

TEST_F(VersionCheckOperationTest, ANewerVersionIsToldOnceMarkedAndNotWhenSwitchedOff) {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("softwareVersion", "2.0");
  EXPECT_EQ(check("2.1"), (std::vector<std::string>{"2.1"}));
  EXPECT_TRUE(defaults.boolForKey("serv_2.1"));
  const auto asked = standin().requests().withPathEnding("MobileAPI/Version/update_check.php");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("vid"), "2.0");
  EXPECT_EQ(asked[0].service, "recipe-wwan");

  defaults.set("serv_2.2", false);
  EXPECT_TRUE(check("2.2").empty());
  EXPECT_TRUE(check("2.0").empty());         // the same version: not newer
  EXPECT_TRUE(check("2.3", false).empty());  // nothing offered
}

TEST_F(VersionCheckOperationTest, AnOperationHandsItsUserInfoBackUnlessCancelled) {
  Listener listener;
  kit::Guarded<app::PTYOperationDelegate> delegate(&listener, listener.guard.token());
  kit::OperationQueue queue;
  app::PTYOperation(app::UserInfo{{"page", "1"}}, delegate).addTo(queue);
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(listener.finished.size()) == 1; }));
  EXPECT_EQ(listener.finished[0].at("page"), "1");

  app::PTYOperation(app::UserInfo{{"page", "2"}}, delegate).addTo(queue).cancel();
  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(queue.operationCount()) == 0; }));
  kit::processEvents();  // what the ended operations queued for the main loop: the cancelled one reports nothing
  EXPECT_EQ(listener.finished.size(), 1u);
}

}  // namespace
}  // namespace apptest
