// The composer's community log-in against the recipe stand-in's "login_md5.php": by id and by
// name, escaping, the short-id rule, refusals and broken replies, and what a success stores.

#include "share/VanuQuickLogin.h"

#include <gtest/gtest.h>

#include <optional>

#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "kit/ui/UiFixture.h"
#include "model/StringHelper.h"
#include "net/VanuUtils.h"
#include "recipe/Community.h"
#include "share/ShareInfoDao.h"
#include "support/LogCapture.h"
#include "support/RecipeStandin.h"
#include "support/RecordingListener.h"
#include "support/Spin.h"

namespace {

using Failure = VanuQuickLogin::Failure;

// Turns the two callbacks into one string, "ok <id>" or "fail <number>". The number is the
// position of the Failure value, so reordering that enum changes what the tests expect.
class VanuQuickLoginTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Opened before any log-in, because a success also stores the account in this database.
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
    standin_.emplace();
    login_.onSuccess = [this](const std::string& id) { outcome = "ok " + id; };
    login_.onFailure = [this](Failure f) { outcome = "fail " + std::to_string(static_cast<int>(f)); };
  }
  void TearDown() override {
    standin_.reset();
    ShareInfoDao::setUserDb(nullptr);
    UiTest::TearDown();
  }
  // Clears the last outcome first, or the wait would end at once on the old one. Without a
  // callback in 30 seconds the test is marked failed and "none" comes back.
  std::string logIn(const std::string& name, const std::string& password) {
    outcome.reset();
    login_.login(name, password);
    EXPECT_TRUE(testsupport::spinUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    return outcome.value_or("none");
  }
  // Needs at least one recorded log-in: back() on an empty list is undefined.
  standins::RecordedRequest lastLogIn() { return standin_->requests().withPathEnding("login_md5.php").back(); }

  std::optional<testsupport::RecipeStandin> standin_;
  VanuQuickLogin login_;
  std::optional<std::string> outcome;
};

TEST_F(VanuQuickLoginTest, DigitsLogInByIdAnythingElseByName) {
  // A single character that is not a digit is enough to make it a name.
  EXPECT_TRUE(VanuQuickLogin::logsInById("12345"));
  for (const char* name : {"a12345", "12@34", "12.34", "12&34"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(VanuQuickLogin::logsInById(name));
  }
  // Each value is escaped on its own: a name cannot add or change a field.
  EXPECT_EQ(VanuQuickLogin::loginPath("a&pass=x#?", "d41d"),
            "/MobileAPI/User/login_md5.php?name=a%26pass%3Dx%23%3F&pass=d41d");
  EXPECT_EQ(VanuQuickLogin::loginPath("12345", "d41d"), "/MobileAPI/User/login_md5.php?uid=12345&pass=d41d");
}

TEST_F(VanuQuickLoginTest, AnswersOfTheService) {
  const std::string id = standins::recipe::kSampleVanuId;
  EXPECT_EQ(logIn(id, standins::recipe::kSamplePassword), "ok " + id);
  auto request = lastLogIn();
  // The double slash is expected: the service's base path ends in a slash and the log-in path
  // begins with one.
  EXPECT_EQ(request.path, "/rireze/mtmpfile//MobileAPI/User/login_md5.php");
  EXPECT_EQ(request.param("uid"), id);
  EXPECT_EQ(request.param("pass"), md5(standins::recipe::kSamplePassword));

  // Logged in by name, the outcome still carries the id, which has to come from the reply.
  EXPECT_EQ(logIn(standins::recipe::kSampleName, standins::recipe::kSamplePassword), "ok " + id);
  EXPECT_EQ(lastLogIn().param("name"), standins::recipe::kSampleName);

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string user, password, outcome;
  };
  // The numbers group the failures: 1 for a refused name or password, 2 for a reply with another
  // result or an id that is too short, 4 for a reply that cannot be used, and 6 for a log-in that
  // may have reached the service without an answer. In the third case the "&uid=3001" must stay
  // part of the name and not log in as that user.
  const Case cases[] = {
      {"wrong password", [] {}, standins::recipe::kSampleName, "nope", "fail 1"},
      {"unknown id", [] {}, "999999", standins::recipe::kSamplePassword, "fail 1"},
      {"name with query characters", [] {}, "lumora-test&uid=3001", standins::recipe::kSamplePassword, "fail 1"},
      {"two-character id", [&] { standin_->service().community().setNextLoginId("42"); }, standins::recipe::kSampleName,
       standins::recipe::kSamplePassword, "fail 2"},
      {"status 500", [&] { standin_->misbehaviour().add({.fault = standins::Fault::Status, .match = "login_md5"}); },
       standins::recipe::kSampleName, standins::recipe::kSamplePassword, "fail 4"},
      {"empty body", [&] { standin_->misbehaviour().add({.fault = standins::Fault::EmptyBody, .match = "login_md5"}); },
       standins::recipe::kSampleName, standins::recipe::kSamplePassword, "fail 4"},
      {"not xml", [&] { standin_->misbehaviour().add({.fault = standins::Fault::NotXml, .match = "login_md5"}); },
       standins::recipe::kSampleName, standins::recipe::kSamplePassword, "fail 4"},
      {"other result",
       [&] { standin_->misbehaviour().add({.fault = standins::Fault::ResultFail, .match = "login_md5"}); },
       standins::recipe::kSampleName, standins::recipe::kSamplePassword, "fail 2"},
      // Cut off in its answer, after the service had the log-in whole: it may have logged in.
      {"connection cut",
       [&] { standin_->misbehaviour().add({.fault = standins::Fault::CloseEarly, .match = "login_md5", .times = 3}); },
       standins::recipe::kSampleName, standins::recipe::kSamplePassword, "fail 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Run just before its own log-in, so a fault or a set id meets the request it is meant for.
    c.arrange();
    EXPECT_EQ(logIn(c.user, c.password), c.outcome);
  }
}

// The address carries the password's digest: a redirect to another origin (answered there as a
// success) fails the log-in without sending it there, and a log-in taken and then reset unanswered
// on a kept-alive connection is not sent again.
TEST_F(VanuQuickLoginTest, TheDigestGoesOnceAndOnlyToTheService) {
  const std::string digest = md5(standins::recipe::kSamplePassword);
  // The other origin would answer with a success for id 99999, so a redirect that was followed
  // would show up as "ok 99999" and not as a failure.
  testsupport::RecordingListener elsewhere("<root><result>0000</result><vanu-id>99999</vanu-id></root>");
  // Both kinds are tried because HTTP clients treat them differently: 307 keeps the request's
  // method, while 302 often turns it into a GET.
  for (int status : {302, 307}) {
    SCOPED_TRACE(status);
    standins::Misbehaviour redirect{.fault = standins::Fault::Redirect, .match = "login_md5", .status = status};
    redirect.location = elsewhere.origin();
    standin_->misbehaviour().add(redirect);
    EXPECT_EQ(logIn(standins::recipe::kSampleName, standins::recipe::kSamplePassword), "fail 4");
    EXPECT_FALSE(elsewhere.sawText(digest));
    // Stricter than the line above: no request of any kind went there, with or without the digest.
    EXPECT_EQ(elsewhere.requests().count(), 0u);
    EXPECT_TRUE(VanuUtils::loginId().empty());
  }

  ASSERT_EQ(logIn(standins::recipe::kSampleName, standins::recipe::kSamplePassword),
            std::string("ok ") + standins::recipe::kSampleVanuId)
      << "leaves a kept-alive connection";
  // Forgets the log-in that opened the connection, so the count at the end covers the swallowed
  // one alone.
  standin_->requests().clear();
  standin_->misbehaviour().add({.fault = standins::Fault::Swallow, .match = "login_md5"});
  // Taken whole, then reset: the service may have logged it in (Unanswered), not "no reply".
  EXPECT_EQ(logIn(standins::recipe::kSampleName, standins::recipe::kSamplePassword), "fail 6");
  // A silent second try would show twice: as a second request here and, once answered, as an "ok"
  // above.
  EXPECT_EQ(standin_->requests().withPathEnding("login_md5.php").size(), 1u);
}

TEST_F(VanuQuickLoginTest, ASuccessStoresTheLogInAndTheAccountWithThePasswordInTheKeychain) {
  // Made before the log-in, so the line about the reply is caught.
  testsupport::LogCapture log;
  ASSERT_EQ(logIn(standins::recipe::kSampleName, standins::recipe::kSamplePassword),
            std::string("ok ") + standins::recipe::kSampleVanuId);
  // The reply is logged by its status and size, not its body.
  EXPECT_TRUE(log.contains("vanu login reply: status 200, ")) << log.text();
  EXPECT_FALSE(log.contains("<vanu-id>")) << log.text();
  const auto& defaults = kit::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey("vanu_uid"), standins::recipe::kSampleVanuId);
  EXPECT_EQ(defaults.stringForKey("vanu_password"), "") << "the digest logs in too: it stays out of the defaults";
  // Read through VanuUtils, the digest is there although the defaults hold nothing under its key.
  // The typed password below is checked the same way.
  EXPECT_EQ(VanuUtils::passwordDigest(), md5(standins::recipe::kSamplePassword));
  EXPECT_EQ(defaults.stringForKey("vanu_name"), standins::recipe::kSampleName);
  EXPECT_EQ(defaults.stringForKey("vanu_psw"), "") << "the typed password stays out of the defaults";
  EXPECT_EQ(VanuUtils::password(), standins::recipe::kSamplePassword);
  // Read through the shared connection from SetUp. The log-in itself wrote this account, switched
  // on and sharing, with no further step by the caller.
  const ShareInfo account = ShareInfoDao().autoLoadShareInfo("vanu");
  EXPECT_TRUE(account.on);
  EXPECT_TRUE(account.sharing);
  EXPECT_EQ(account.authType, "xauth");
  EXPECT_EQ(account.uid, standins::recipe::kSampleVanuId);
}

}  // namespace
