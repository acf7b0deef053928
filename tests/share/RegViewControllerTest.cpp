// The sign-up screen against the community routes of the recipe stand-in: the form's checks and
// their alerts, the request and its token, every kind of reply, and what a sign-up leaves on disk.

#include "share/RegViewController.h"

#include <gtest/gtest.h>

#include <mutex>

#include "common/Digest.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "net/VanuUtils.h"
#include "recipe/Community.h"
#include "share/AccountHooks.h"
#include "share/ShareAccountSave.h"
#include "support/LogCapture.h"
#include "support/PastDoubleClick.h"
#include "support/CommunitySignUp.h"
#include "support/RecipeStandin.h"
#include "support/SteppedTimeouts.h"
#include "share/ShareInfoDao.h"
#include "model/StringHelper.h"
#include "support/Spin.h"
#include "ui/CommunitySignIn.h"
#include "ui/RequestUIViewController.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;

class RootScreen : public RequestUIViewController {};

class RegViewControllerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    standin_.emplace();
    RegViewController::registerScreen();
    AccountHooks::shared() = {};
    AccountHooks::shared().initUserDb = [this] { ++userDbOpened_; };
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());  // as the app opened it at launch
    log_.emplace();
    root_ = std::make_shared<RootScreen>();
    window().setRootViewController(std::make_shared<kit::NavigationController>(root_));
    openFromLoginSheet();
  }
  void TearDown() override {
    log_.reset();
    AccountHooks::shared() = {};
    window().setRootViewController(nullptr);
    standin_.reset();
    ShareInfoDao::setUserDb(nullptr);
    UiTest::TearDown();
  }
  // "注册" on the request screen base's log-in sheet brings the screen up.
  void openFromLoginSheet() {
    kit::ActionSheet::queueAnswer(1);
    ASSERT_TRUE(root_->showActionSheetWhenNotLogin());
    ASSERT_TRUE(spinUntil([&] { return seen(root_->navigationController()->presentedViewController()) != nullptr; }));
    auto* nav = dynamic_cast<kit::NavigationController*>(root_->navigationController()->presentedViewController());
    ASSERT_NE(nav, nullptr);
    screen_ = dynamic_cast<RegViewController*>(nav->topViewController());
    ASSERT_NE(screen_, nullptr);
    (void)screen_->view();
  }
  void fill(const std::string& email, const std::string& nick, const std::string& pass) {
    screen_->email()->setText(email);
    screen_->nickName()->setText(nick);
    screen_->passWord()->setText(pass);
  }
  std::vector<std::string> alertTitles() {
    std::vector<std::string> out;
    for (const auto& r : kit::AlertView::shownLog()) out.push_back(r.title);
    return out;
  }
  bool alertShown(const std::string& title) {
    for (const auto& t : alertTitles())
      if (t == title) return true;
    return false;
  }
  // Submits a valid form and waits for the alert that ends it.
  void submitAndWaitFor(const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    fill("cook@example.com", "小厨", "secret-pass");
    screen_->submit();
    ASSERT_TRUE(spinUntil([&] { return alertShown(title); }, limit)) << ::testing::PrintToString(alertTitles());
    // (The screen itself may be gone: a sign-up dismisses it.)
    for (auto* alert : kit::AlertView::visibleAlerts()) EXPECT_NE(alert->title(), "正在注册账号");
  }
  std::string log() const { return log_->text(); }

  std::optional<testsupport::RecipeStandin> standin_;
  std::shared_ptr<RootScreen> root_;
  RegViewController* screen_ = nullptr;
  int userDbOpened_ = 0;
  std::optional<testsupport::LogCapture> log_;
};

TEST_F(RegViewControllerTest, TheFormChecksItsFieldsInOrderAndSendsNothingWhenWrong) {
  struct Case {
    std::string email, nick, pass, alert;  // "" alert: the form is valid
  };
  const std::vector<Case> cases = {
      {"", "", "", "请输入Email"},
      {"cook@localhost", "n", "abc", "Email不合法"},
      {"cook@example.c", "n", "abc", "Email不合法"},
      {"cook@example.abcdefg", "n", "abc", "Email不合法"},  // a last label of 7 letters
      {"write to cook@example.com today", "", "abc", "请输入昵称"},
      {"cook@example.com", "小厨", "", "请输入密码"},
      {"cook@example.com", "小厨", "ab", "密码不合法,长度需为3-32个字符"},
      {"cook@example.com", "小厨", std::string(33, 'p'), "密码不合法,长度需为3-32个字符"},
      {"cook@example.com", "小厨", "abc", ""},
      {"cook@example.com", "小厨", std::string(32, 'p'), ""},
      {"cook@example.com", "小厨", "密码好", ""},  // characters, not bytes
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    fill(c.email, c.nick, c.pass);
    EXPECT_EQ(screen_->isInputValide(), c.alert.empty()) << c.email << " / " << c.pass;
    if (!c.alert.empty()) expected.push_back(c.alert);
  }
  EXPECT_EQ(alertTitles(), expected);
  for (const auto& r : kit::AlertView::shownLog()) EXPECT_EQ(r.buttons, std::vector<std::string>{"确定"});

  fill("", "", "");
  screen_->submit();
  EXPECT_EQ(screen_->request(), nullptr);
  EXPECT_EQ(standin_->requests().count(), 0u);
}

TEST_F(RegViewControllerTest, TheFormHidesThePasswordAndMovesAlongOnReturn) {
  EXPECT_TRUE(screen_->passWord()->isSecureTextEntry());
  EXPECT_EQ(screen_->email()->tag(), RegViewController::kEmailTag);
  EXPECT_EQ(screen_->table()->tableHeaderView()->frame().height(), 220);
  screen_->email()->becomeFirstResponder();
  screen_->textFieldShouldReturn(*screen_->email());
  EXPECT_TRUE(screen_->nickName()->isFirstResponder());
  screen_->textFieldShouldReturn(*screen_->nickName());
  EXPECT_TRUE(screen_->passWord()->isFirstResponder());
}

// What was typed in the form is there at its next opening, whichever way the screen was left
// (Escape, the mouse's back button, its 返回), the password never; a sign-up that went through
// starts the next form afresh.
TEST_F(RegViewControllerTest, TheTypedFormIsThereAtTheNextOpeningButNeverThePassword) {
  const auto presented = [&] { return root_->navigationController()->presentedViewController(); };
  const struct {
    const char* name;
    std::function<void()> leave;
  } ways[] = {
      {"Escape", [] { kit::simulate::pressEscape(); }},
      {"the back button", [] { kit::simulate::pressBack(); }},
      {"its 返回",
       [&] { EXPECT_TRUE(kit::simulate::tap(*screen_->navigationItem().leftBarButtonItem()->customView())); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(testsupport::pastDoubleClick());  // a screen just shown holds presses
    ASSERT_TRUE(kit::simulate::tap(*screen_->email()));
    kit::simulate::typeText("cook@example.com\t小厨\tsecret-pass");
    ASSERT_EQ(screen_->passWord()->text(), "secret-pass");
    way.leave();
    ASSERT_TRUE(spinUntil([&] { return seen(presented()) == nullptr; }));
    openFromLoginSheet();
    EXPECT_EQ(screen_->email()->text(), "cook@example.com");
    EXPECT_EQ(screen_->nickName()->text(), "小厨");
    EXPECT_EQ(screen_->passWord()->text(), "");
    // Emptied for the next way (the user clears what was kept).
    screen_->email()->clear();
    screen_->nickName()->clear();
  }
  ASSERT_TRUE(testsupport::pastDoubleClick());
  ASSERT_TRUE(kit::simulate::tap(*screen_->email()));
  kit::simulate::typeText("cook@example.com\t小厨\tsecret-pass");
  screen_->submit();
  ASSERT_TRUE(spinUntil([] { return !VanuUtils::loginId().empty(); })) << ::testing::PrintToString(alertTitles());
  ASSERT_TRUE(spinUntil([&] { return seen(presented()) == nullptr; }));
  // Signed in, the sheet no longer offers it: the sign-up opened as another screen would open it.
  ui::presentSignUp(*root_);
  ASSERT_TRUE(spinUntil([&] { return seen(presented()) != nullptr; }));
  auto* nav = dynamic_cast<kit::NavigationController*>(presented());
  ASSERT_NE(nav, nullptr);
  screen_ = dynamic_cast<RegViewController*>(nav->topViewController());
  ASSERT_NE(screen_, nullptr);
  EXPECT_EQ(screen_->email()->text(), "");
  EXPECT_EQ(screen_->nickName()->text(), "");
  // The sign-up's "注册成功!" comes a second later, outliving its screen: it ends here, not in the
  // next test.
  ASSERT_TRUE(spinUntil([&] { return alertShown(RegViewController::kSucceeded); }));
}

TEST_F(RegViewControllerTest, ASignUpSignsTheUserInWithoutLeavingSecretsInTheClear) {
  const auto started = std::chrono::steady_clock::now();
  fill("cook@example.com", "小厨", "secret-pass");
  screen_->submit();
  ASSERT_NE(screen_->progressAlert(), nullptr);
  EXPECT_EQ(screen_->progressAlert()->title(), "正在注册账号");
  ASSERT_TRUE(spinUntil([] { return !VanuUtils::loginId().empty(); }))
      << ::testing::PrintToString(alertTitles()) << log();

  // The stand-in checked the token and kept the account.
  const auto sent = standin_->requests().withPathEnding("registe_v2.php");
  ASSERT_EQ(sent.size(), 1u);
  const std::string token =
      standins::md5Hex(std::string("cook@example.com") + "secret-pass" + standins::recipe::kCommunitySalt);
  EXPECT_EQ(sent[0].param("token"), token);
  EXPECT_EQ(sent[0].param("pass"), "secret-pass");
  const std::string& body = sent[0].body;  // the fields in the service's order
  EXPECT_LT(body.find("email="), body.find("&pass="));
  EXPECT_LT(body.find("&pass="), body.find("&nick="));
  EXPECT_LT(body.find("&nick="), body.find("&token="));
  auto account = standin_->service().community().account("cook@example.com");
  ASSERT_TRUE(account);

  auto& defaults = kit::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey("vanu_uid"), account->vanuId);
  EXPECT_EQ(defaults.stringForKey("vanu_name"), "cook@example.com");
  EXPECT_EQ(defaults.stringForKey("vanu_type"), "ByUserId");
  EXPECT_EQ(VanuUtils::password(), "secret-pass");
  EXPECT_EQ(userDbOpened_, 1);
  // Bound like after a log-in: the share settings and the share screen's strip read this record.
  const ShareInfo community = ShareInfoDao().autoLoadShareInfo("vanu");
  EXPECT_TRUE(community.on);
  EXPECT_TRUE(community.sharing);
  EXPECT_EQ(community.uid, account->vanuId);
  EXPECT_EQ(root_->navigationController()->presentedViewController(), nullptr);

  EXPECT_FALSE(alertShown(RegViewController::kSucceeded));  // a second later
  ASSERT_TRUE(spinUntil([&] { return alertShown(RegViewController::kSucceeded); }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, RegViewController::kSuccessAlertDelay);

  // Neither the password nor the token is in the defaults, the SQLite files or the log.
  std::string disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home().path())) {
    if (entry.is_regular_file() && entry.path().filename() != "keychain.json") {
      disk += kit::files::readAll(entry.path()).value_or("");
    }
  }
  EXPECT_NE(disk.find(account->vanuId), std::string::npos);  // the reading worked
  for (const std::string& secret : {std::string("secret-pass"), token, md5("secret-pass")}) {
    EXPECT_EQ(disk.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log().find(secret), std::string::npos) << secret;
  }
}

// A device that cannot keep the log-in (the keychain file is a folder): the sign-up is not sent, since
// the service would make an account this device forgets, and the user is told which file.
TEST_F(RegViewControllerTest, ASignUpThisDeviceCannotKeepIsNotSent) {
  ASSERT_TRUE(kit::files::createDirectories(kit::Paths::preferences() / "keychain.json"));
  submitAndWaitFor(share::kLogInNotKeptTitle);
  EXPECT_TRUE(standin_->requests().withPathEnding("registe_v2.php").empty()) << "sent";
  EXPECT_FALSE(standin_->service().community().account("cook@example.com"));
  EXPECT_NE(kit::AlertView::shownLog().back().message.find("keychain.json"), std::string::npos)
      << kit::AlertView::shownLog().back().message;
  EXPECT_TRUE(VanuUtils::loginId().empty());
  EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("vanu").on);
  EXPECT_EQ(userDbOpened_, 0);
}

class RecordingDelegate : public RegViewDelegate {
 public:
  std::vector<std::string> got;
  void registerOk(const std::string& id, const std::string& name, const std::string& pass) override {
    got = {id, name, pass};
  }
  kit::LifeGuard guard;
  const kit::LifeGuard& lifeGuard() const { return guard; }
};

TEST_F(RegViewControllerTest, ADelegateGetsTheNewUserInsteadOfTheDefaults) {
  RecordingDelegate delegate;
  screen_->setDelegate(&delegate);
  submitAndWaitFor(RegViewController::kSucceeded);
  ASSERT_EQ(delegate.got.size(), 3u);
  EXPECT_EQ(delegate.got[1], "cook@example.com");
  EXPECT_EQ(delegate.got[2], "secret-pass");
  EXPECT_TRUE(VanuUtils::loginId().empty());
  EXPECT_EQ(userDbOpened_, 0);
}

TEST_F(RegViewControllerTest, ARefusalShowsTheServicesMessage) {
  std::string refusal;
  ASSERT_TRUE(standin_->service().community().createAccount("cook@example.com", "x12", "n", refusal));
  submitAndWaitFor("该Email已被注册");
  EXPECT_TRUE(VanuUtils::loginId().empty());
  EXPECT_EQ(screen_->email()->text(), "cook@example.com");  // the form keeps its input
}

TEST_F(RegViewControllerTest, ATooShortIdIsAFailureWithTheRepliesMessage) {
  standin_->service().community().setNextVanuId("42");
  submitAndWaitFor("注册成功");  // the reply's message element, not the success alert
  EXPECT_FALSE(alertShown(RegViewController::kSucceeded));
  EXPECT_TRUE(VanuUtils::loginId().empty());
}

TEST_F(RegViewControllerTest, BrokenRepliesEndInTheRequestFailedAlert) {
  // A captive portal's page: well-formed, 200, and no reply of the service's.
  const standins::Misbehaviour portal{
      .fault = standins::Fault::Status, .match = "registe_v2.php", .status = 200, .body = "<html><p>Log in</p></html>"};
  for (const standins::Misbehaviour& fault :
       {standins::Misbehaviour{standins::Fault::NotXml, {}, "registe_v2.php", 1},
        standins::Misbehaviour{standins::Fault::Status, {}, "registe_v2.php", 1},
        standins::Misbehaviour{standins::Fault::EmptyBody, {}, "registe_v2.php", 1}, portal}) {
    kit::AlertView::clearShownLog();
    standin_->misbehaviour().add(fault);
    submitAndWaitFor(RegViewController::kRequestFailed);
    EXPECT_TRUE(VanuUtils::loginId().empty());
  }
}

// A form sent and then left unanswered goes once, however long the wait: the service may have made
// the account, and the alert says so instead of a failure. Submitted by taps, the alert answered
// with `answer`; the time-out runs on a stepped clock.
void signUpLeftUnanswered(testsupport::RecipeStandin& standin, kit::ViewController& presenter,
                          standins::Misbehaviour fault, int answer) {
  testsupport::SteppedTimeouts timeouts;
  standin.misbehaviour().add(fault);
  ASSERT_NO_FATAL_FAILURE(testsupport::signUpToCommunity(presenter));
  ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().withPathEnding("registe_v2.php").size()) == 1; }));
  kit::AlertView::queueAnswer(answer);
  const auto told = [] {
    for (const auto& alert : kit::AlertView::shownLog())
      if (alert.title == RegViewController::kMayHaveSignedUp) return std::optional(alert);
    return std::optional<kit::AlertView::Record>();
  };
  ASSERT_TRUE(timeouts.stepUntil([&] { return told().has_value(); }));
  EXPECT_EQ(told()->buttons, (std::vector<std::string>{RegViewController::kBackToLogIn, RegViewController::kTryAgain}));
  standin.misbehaviour().clear();
}

TEST_F(RegViewControllerTest, AHeldFormIsSentOnceAndTheUserMayTryAgain) {
  ASSERT_NO_FATAL_FAILURE(signUpLeftUnanswered(*standin_, *root_->navigationController(),
                                               {.fault = standins::Fault::Hang, .match = "registe_v2.php"}, 1));
  ASSERT_TRUE(spinUntil([&] { return alertShown(RegViewController::kSucceeded); }))
      << ::testing::PrintToString(alertTitles());
  EXPECT_FALSE(VanuUtils::loginId().empty());
  EXPECT_EQ(standin_->requests().withPathEnding("registe_v2.php").size(), 2u) << "the second on the user's 重试";
  EXPECT_FALSE(alertShown(RegViewController::kRequestFailed));
}

// A trickled answer: the service made the account and answers a byte a second.
TEST_F(RegViewControllerTest, ATrickledFormIsSentOnceAndTheUserMayGoBackToLogIn) {
  ASSERT_NO_FATAL_FAILURE(signUpLeftUnanswered(
      *standin_, *root_->navigationController(),
      {.fault = standins::Fault::Trickle, .delay = std::chrono::seconds(1), .match = "registe_v2.php"}, 0));
  ASSERT_TRUE(spinUntil([&] { return seen(root_->navigationController()->presentedViewController()) == nullptr; }));
  EXPECT_TRUE(standin_->service().community().account("cook@example.com"));
  EXPECT_EQ(standin_->requests().withPathEnding("registe_v2.php").size(), 1u);
  EXPECT_FALSE(alertShown("该Email已被注册"));
  EXPECT_TRUE(VanuUtils::loginId().empty());
}

TEST_F(RegViewControllerTest, TheCaptchaComesFromAWorkerAndSignsUpWithItsCode) {
  screen_->onClickLabel();
  EXPECT_TRUE(screen_->isCaptchaLoading());
  ASSERT_TRUE(spinUntil([&] { return !screen_->codeImage().isNull(); }));
  EXPECT_FALSE(screen_->isCaptchaLoading());
  auto code = standin_->service().community().captchaCode(screen_->codeId());
  ASSERT_TRUE(code);

  screen_->newAccount("pic@example.com", "pic-pass", screen_->codeId(), "0000");
  ASSERT_TRUE(spinUntil([&] { return alertShown("验证码错误"); }));
  screen_->onClickLabel();
  ASSERT_TRUE(spinUntil([&] { return !screen_->isCaptchaLoading(); }));
  code = standin_->service().community().captchaCode(screen_->codeId());
  ASSERT_TRUE(code);
  screen_->newAccount("pic@example.com", "pic-pass", screen_->codeId(), *code);
  ASSERT_TRUE(spinUntil([] { return !VanuUtils::loginId().empty(); }));
}

TEST_F(RegViewControllerTest, SmallHelpers) {
  EXPECT_EQ(RegViewController::tokenOfRegister("a@b.cn", "pw1"),
            standins::md5Hex(std::string("a@b.cnpw1") + standins::recipe::kCommunitySalt));
  EXPECT_EQ(RegViewController::realInput("0123456789abcdef"), "");
  EXPECT_EQ(RegViewController::realInput("0123456789abcdef汉字"), "汉字");
  EXPECT_TRUE(RegViewController::checkUserName("x cook_1 y"));
  EXPECT_FALSE(RegViewController::checkUserName("AB"));
}

}  // namespace
