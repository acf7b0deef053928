// Speech login and logout, and the grammar upload, over the scripted engine calls.
#include "speech/frontend/user/SpeechUser.h"

#include <gtest/gtest.h>

#include "kit/ui/UiFixture.h"
#include "speech/frontend/ScriptedEngine.h"
#include "speech/frontend/support/CommonUtility.h"
#include "speech/frontend/user/DataUploader.h"
#include "support/Spin.h"

namespace {

using scripted::Engine;

class SpeechUserTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The scripted engine is one object for the whole process, so codes and records of an earlier
    // test would otherwise show up here.
    Engine::get().reset();
  }
};

TEST_F(SpeechUserTest, LoginNeedsAnAppIdAndKeepsItsStateUntilALogout) {
  SpeechUser user;
  EXPECT_FALSE(user.login("cook", "pw", "server_url=http://h/x"));
  // Without an appid the login fails before the engine is called at all, hence the empty record.
  EXPECT_TRUE(Engine::get().logins().empty());

  EXPECT_TRUE(user.login("", "", "appid=a1,time_out=5000,skin=x"));
  const std::string id = CommonUtility::deviceIdentifier();
  const auto login = Engine::get().logins().at(0);
  // A login is recorded as "user|password|params", so the part before the first bar is the user.
  EXPECT_EQ(login.substr(0, login.find('|')), id) << "no user and password: the device logs in";
  // The appid and time_out pass through in order and the user is appended as usr, while the
  // unknown skin is dropped. The leading comma shows that other parameters come before them.
  EXPECT_NE(login.find(",appid=a1,time_out=5000,usr=" + id), std::string::npos) << login;
  EXPECT_EQ(login.find(",timeout="), std::string::npos);
  EXPECT_EQ(login.find("skin"), std::string::npos);
  EXPECT_EQ(user.getLoginSate(), 1);

  EXPECT_TRUE(user.logout());
  EXPECT_EQ(user.getLoginSate(), 0) << "a logout ends the login";

  Engine::get().setLoginCode(11020);
  EXPECT_FALSE(user.login("cook", "wrong", "appid=a1"));
  EXPECT_EQ(user.getLoginSate(), 0);
}

// Keeps the last report and a running count. lastCode starts at -1 so that a reported 0 can be
// told from no report.
class Grammars : public UpLoadControllerDelegate {
 public:
  void onGrammer(const std::string& identifier, int code) override {
    ++reports;
    last = identifier;
    lastCode = code;
  }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  int reports = 0;
  std::string last;
  int lastCode = -1;
  kit::LifeGuard guard;
};

TEST_F(SpeechUserTest, TheUploadPanelReportsTheIdentifierOrAnEmptyOneOnFailure) {
  Grammars grammars;
  auto panel = std::make_shared<UpLoadController>(kit::Point{30, 80});
  window().addSubview(panel);
  // The frame starts 10 to the left of and 5 above the given point: {30, 80} becomes {20, 75}.
  EXPECT_EQ(panel->frame(), (kit::Rect{20, 75, 282, 210}));
  EXPECT_TRUE(panel->isHidden());
  panel->setDelegate(kit::Guarded<UpLoadControllerDelegate>(&grammars));
  panel->setContent("menu", "#ABNF 1.0;", "dtt=abnf");
  Engine::get().setUploadAnswer("grammar-7", 0);
  panel->start();
  // Checked straight after start, before the test waits for the report: the panel is already
  // visible with its uploading title.
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->upLoadView().title(), "上传中...");
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(grammars.reports) == 1; }));
  EXPECT_EQ(grammars.last, "grammar-7");
  EXPECT_EQ(Engine::get().uploads().at(0), "menu|#ABNF 1.0;|dtt=abnf");

  // The engine hands back an identifier together with an error here. The panel must go by the code
  // and report an empty identifier, so "stale" never reaches the delegate.
  Engine::get().setUploadAnswer("stale", 10117);
  panel->start();
  // The count carries on from the first upload, so 2 means exactly one more report.
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(grammars.reports) == 2; }));
  EXPECT_EQ(grammars.last, "");
  EXPECT_EQ(grammars.lastCode, 10117);
  panel->removeFromSuperview();
}

}  // namespace
