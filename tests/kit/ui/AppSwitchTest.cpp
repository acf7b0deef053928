// URLs between programs: the user's scheme registry behind canOpenUrl and openUrl, the app going to
// the background while the partner program runs, and `lumora URL` handing a URL to this running app.

#include <gtest/gtest.h>

#include "kit/Files.h"
#include "kit/NotificationCenter.h"
#include "kit/SharedFolder.h"
#include "kit/UrlHandover.h"
#include "kit/UrlSchemes.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "support/ChildProcess.h"
#include "support/Spin.h"

namespace {

using namespace kit;
using testsupport::buildProgram;
using testsupport::runProgram;
using testsupport::seen;
using testsupport::spinUntil;

class SwitchDelegate : public ApplicationDelegate {
 public:
  std::vector<std::string> calls;
  void didBecomeActive(Application&) override { calls.push_back("active"); }
  void didEnterBackground(Application&) override { calls.push_back("background"); }
  bool openUrl(Application&, const std::string& url, const std::string&) override {
    calls.push_back("url:" + url);
    return true;
  }
};

class AppSwitchTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    delegate_ = std::make_shared<SwitchDelegate>();
    app().launch(delegate_);
    app().startUrlHandover();
    // The app's own scheme goes to the real `lumora` program, which hands it over to this process.
    ASSERT_TRUE(UrlSchemes::registerHandler("lumoratest", testsupport::appAsUrlHandler()));
    ASSERT_EQ(runProgram({partner(), "install", "partnertest"}), 0);
    delegate_->calls.clear();
  }
  void TearDown() override {
    app().stopUrlHandover();
    UiTest::TearDown();
  }
  Application& app() { return *Application::shared(); }
  static std::string partner() { return buildProgram("standins/lumora-partner-app").string(); }
  void script(const std::string& text) {
    ASSERT_TRUE(files::writeAtomically(*SharedFolder::path() / "partner-partnertest.script", text));
  }
  std::string partnerLog() { return files::readAll(*SharedFolder::path() / "partner-partnertest.log").value_or(""); }
  // Opens the partner and waits until the app is active again.
  void openPartnerAndWait() {
    ASSERT_TRUE(app().openUrl("partnertest://login?board=x"));
    EXPECT_EQ(app().state(), ApplicationState::Background);
    ASSERT_TRUE(spinUntil([&] { return seen(app().state()) == ApplicationState::Active; }, std::chrono::seconds(120)));
  }
  std::shared_ptr<SwitchDelegate> delegate_;
};

TEST_F(AppSwitchTest, InstallingASchemeFlipsCanOpenUrl) {
  EXPECT_TRUE(app().canOpenUrl("partnertest://anything"));
  EXPECT_FALSE(app().canOpenUrl("absentpartner://x"));
  ASSERT_EQ(runProgram({partner(), "uninstall", "partnertest"}), 0);
  EXPECT_FALSE(app().canOpenUrl("partnertest://anything"));
  EXPECT_FALSE(app().openUrl("partnertest://anything"));
  EXPECT_EQ(app().state(), ApplicationState::Active);
  ASSERT_EQ(runProgram({partner(), "install", "absentpartner"}), 0);
  EXPECT_TRUE(app().canOpenUrl("absentpartner://x"));
}

TEST_F(AppSwitchTest, BackgroundThenThePartnersAnswerThenActive) {
  script("open lumoratest://reply?user_cancelled=NO\n");
  openPartnerAndWait();
  EXPECT_EQ(delegate_->calls,
            (std::vector<std::string>{"background", "url:lumoratest://reply?user_cancelled=NO", "active"}));
  EXPECT_NE(partnerLog().find("url partnertest://login?board=x\nopen 0\ndone\n"), std::string::npos) << partnerLog();
}

TEST_F(AppSwitchTest, TwoAnswersAndGarbageArriveInOrderBeforeActive) {
  script("open lumoratest://first\nopen lumoratest:%%garbage\\x01 [not a url]\n");
  openPartnerAndWait();
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"background", "url:lumoratest://first",
                                                        "url:lumoratest:%%garbage\\x01 [not a url]", "active"}));
}

TEST_F(AppSwitchTest, APartnerThatEndsWithoutAnsweringBringsTheAppBack) {
  script("# never answers\nwait 50\n");
  openPartnerAndWait();
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"background", "active"}));
}

// Two programs started one after the other: each end is posted against the program that ended, and
// only the end of the one the app last switched to brings the app back.
TEST_F(AppSwitchTest, EachEndIsPostedForItsProgramAndOnlyTheOneInFrontBringsTheAppBack) {
  std::vector<StartedProgram> ended;
  LifeGuard listening;
  NotificationCenter::defaultCenter().addObserver(listening, kApplicationProgramEndedNotification,
                                                  [&](const Notification& n) {
                                                    if (const auto* program = n.objectAs<StartedProgram>())
                                                      ended.push_back(*program);
                                                  });
  const auto word = [](const char* name) { return *SharedFolder::path() / name; };
  script("await first-goes\n");
  ASSERT_TRUE(app().openUrl("partnertest://first"));
  const StartedProgram first = app().programOfLastOpen();
  ASSERT_TRUE(spinUntil([&] { return partnerLog().find("url partnertest://first") != std::string::npos; }));
  script("await second-goes\n");
  ASSERT_TRUE(app().openUrl("partnertest://second"));
  const StartedProgram second = app().programOfLastOpen();
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);
  ASSERT_TRUE(spinUntil([&] { return partnerLog().find("url partnertest://second") != std::string::npos; }));

  ASSERT_TRUE(files::writeAtomically(word("first-goes"), "go"));
  ASSERT_TRUE(spinUntil([&] { return seen(ended.size()) == 1u; }, std::chrono::seconds(120)));
  EXPECT_EQ(ended, std::vector<StartedProgram>{first});
  EXPECT_EQ(app().state(), ApplicationState::Background) << "an earlier program's end brought the app back";

  ASSERT_TRUE(files::writeAtomically(word("second-goes"), "go"));
  ASSERT_TRUE(spinUntil([&] { return seen(ended.size()) == 2u; }, std::chrono::seconds(120)));
  EXPECT_EQ(ended, (std::vector<StartedProgram>{first, second}));
  EXPECT_EQ(app().state(), ApplicationState::Active);
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"background", "active"}));

  // A URL no program takes starts none.
  EXPECT_FALSE(app().openUrl("absentpartner://x"));
  EXPECT_EQ(app().programOfLastOpen(), 0u);
}

TEST_F(AppSwitchTest, LumoraUrlReachesTheRunningApp) {
  ASSERT_EQ(runProgram({buildProgram("src/app/lumora").string(), "lumoratest://direct"}), 0);
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"url:lumoratest://direct"});
  // A URL too long for the hand-over is refused before anything is sent.
  EXPECT_FALSE(UrlHandover::send("lumoratest://" + std::string(UrlHandover::kMaxUrlBytes, 'x')));
}

class LumoraStartTest : public uitest::UiTest {};

TEST_F(LumoraStartTest, LumoraUrlStartsTheAppWhenNoneRuns) {
  // No app for this home: `lumora URL` becomes the app, which then takes hand-overs itself.
  testsupport::ChildProcess lumora({buildProgram("src/app/lumora").string(), "lumoratest://start"});
  ASSERT_TRUE(lumora.started());
  ASSERT_TRUE(spinUntil([&] { return UrlHandover::send("lumoratest://second").has_value() || !lumora.running(); },
                        std::chrono::seconds(120)));
  EXPECT_TRUE(lumora.running());
  // The app registered its own scheme with the user's registry at start.
  auto handler = UrlSchemes::handlerFor("lumora://x");
  ASSERT_TRUE(handler);
  EXPECT_EQ(std::filesystem::path(handler->front()).filename(), "lumora");
}

}  // namespace
