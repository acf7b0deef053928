// The Renren facade against the stand-in: password log-in, the stored session, the picker's friend
// call, failures and logout.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>

#include "kit/Clock.h"
#include "kit/CookieStore.h"
#include "kit/EventLoop.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/UiFixture.h"
#include "partners/renren/Renren.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/RenrenSettings.h"
#include "RenrenFixture.h"
#include "support/InstalledTestClock.h"
#include "support/RecordingListener.h"
#include "support/SteppedTimeouts.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

class RenrenTest : public RenrenFixture {
 protected:
  void SetUp() override {
    RenrenFixture::SetUp();
    kit::setLogLevel(kit::LogLevel::Debug);  // the reply lines too
    // The alert log is reached through the class, not through an object of this test, so alerts
    // shown by an earlier test would otherwise be counted here.
    kit::AlertView::clearShownLog();
  }
  void TearDown() override {
    // The level is set for the whole process, so it goes back to Info here; otherwise later tests
    // would run with Debug lines in their logs.
    kit::setLogLevel(kit::LogLevel::Info);
    RenrenFixture::TearDown();
  }

  // Polls the log until the line turns up, and returns false once spinUntil gives up. It searches
  // the whole text, so a line logged earlier in the test also matches: each expected message must
  // differ from those before it.
  bool logged(const std::string& line) {
    return spinUntil([&] { return logText().find(line) != std::string::npos; });
  }

  // Builds a new parameter object for each call, so a test can change one, as RefusedCallsOnlyLog
  // does with the method, without touching the next. The three values come back literally in the
  // body that PickerCallSendsTheExactSignedBodyAndGetsFriendItems expects.
  std::shared_ptr<ROGetFriendsInfoRequestParam> pickerCall() {
    auto param = std::make_shared<ROGetFriendsInfoRequestParam>();
    param->page = "1";
    param->count = "10000";
    param->fields = "name";
    return param;
  }

  // Counts by path, not by method: the user id call and the friends call both go to this path. The
  // count covers what was recorded since the request list was last cleared.
  std::size_t restCalls() { return standin_->requests().withPathEnding("/restserver.do").size(); }
};

// Reads in binary so the bytes are searched as they were written. A file that cannot be opened
// gives an empty string, so a caller that checks for absent text must first find something that
// should be there.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(RenrenTest, TheTokenExchangeNeverHoldsTheMainThread) {
  // The stand-in holds the exchange's answer until the main loop has turned with the exchange at
  // the service: a log-in that waited for the network on the main thread never lets it turn.
  standin_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "/renren_api/session_key"});
  auto grant = std::make_shared<ROPasswordFlowRequestParam>();
  grant->userName = "demo";
  grant->passWord = "demo123";
  renren_->passwordFlowAuthorizationWithParam(grant, &recorder_);

  // Both conditions are needed: the first shows that the exchange arrived, the second that its
  // answer is still held back. With one alone, the check on the main loop could run too early or
  // after the answer.
  ASSERT_TRUE(spinUntil([&] {
    return seen(standin_->requests().withPathEnding("/renren_api/session_key").size()) == 1 &&
           seen(standin_->requests().inFlight()) == 1;
  }));
  bool turned = false;
  // The closure runs on the main thread, so the flag can change only if the log-in call has
  // returned and the loop is free to take new work.
  kit::runOnMain([&] { turned = true; });
  ASSERT_TRUE(spinUntil([&] { return turned; }));
  EXPECT_TRUE(recorder_.events.empty()) << "the log-in ended before the exchange was answered";
  // Clearing the misbehaviour lets the held answer go, and the same log-in then runs to its normal
  // end.
  standin_->misbehaviour().clear();
  ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogin"});
  EXPECT_TRUE(renren_->isSessionValid());
}

TEST_F(RenrenTest, PasswordLogInStoresTheSessionSafelyAndLearnsTheUserId) {
  // Set before the log-in, because the lifetime is part of what the service grants; the expiry
  // check below counts on these 3600 seconds.
  standin_->service().setExpiresIn(3600);
  int notified = 0;
  kit::NotificationCenter::defaultCenter().addObserver(recorder_.lifeGuard(), kNotificationDidGetLoggedInUserId,
                                                       [&](const kit::Notification&) { ++notified; });
  auto grant = std::make_shared<ROPasswordFlowRequestParam>();
  grant->userName = "demo";
  grant->passWord = "demo123";
  renren_->passwordFlowAuthorizationWithParam(grant, &recorder_);

  // Waits for the notification rather than for didLogin: the user id is fetched by a further
  // request after the session exchange, so at didLogin the third request might not have been
  // recorded yet.
  ASSERT_TRUE(spinUntil([&] { return seen(notified) == 1; }));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogin"});
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey(kRenrenUserIdKey), "200000001");

  const auto requests = standin_->requests().all();
  // An assertion that stops the test, since the lines below index the list: token grant, session
  // exchange, user id call, in that order.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/oauth/token");
  EXPECT_EQ(requests[0].param("client_id"), "2d8f44c3619f2d5388c5351024decb55");
  // One exchange answers both the session key and the secret.
  EXPECT_EQ(requests[1].path, "/renren_api/session_key");
  EXPECT_EQ(requests[2].param("method"), "users.getLoggedInUser");

  // Looks up what the service itself issued for the token sent in the exchange, so the client's
  // key and secret are compared with the source and not with a fixed sample.
  const auto session = standin_->service().sessionForToken(requests[1].param("oauth_token"));
  ASSERT_TRUE(session);
  EXPECT_TRUE(renren_->isSessionValid());
  EXPECT_EQ(renren_->sessionKey(), session->sessionKey);
  EXPECT_EQ(renren_->secret(), session->secret);
  // The expiry is the moment of the reply plus 3600 seconds, and the test reads the clock later.
  // The 60 seconds of tolerance cover the time between the two.
  EXPECT_NEAR(renren_->expirationDate()->secondsSince1970, kit::secondsSince1970() + 3600, 60);

  // The secrets are in the keychain; neither the defaults file nor the log holds them.
  ASSERT_TRUE(kit::UserDefaults::standard().synchronize());
  const std::string defaults = fileText(kit::UserDefaults::standard().file());
  // Proves that the file was read and holds this session's data. Without it, an empty text would
  // pass the searches for secrets below.
  EXPECT_NE(defaults.find("rr-expiration_Date"), std::string::npos);
  const std::string log = logText();
  // The same guard for the log: the reply lines must be present, which takes the Debug level set
  // in SetUp, before a missing secret means anything.
  EXPECT_NE(log.find("Here's the response string"), std::string::npos);
  for (const std::string& secret : {session->accessToken, session->sessionKey, session->secret}) {
    EXPECT_EQ(defaults.find(secret), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
  }
  // Ties the literal to the key in use, so that the next search of the log looks for the real key
  // and not for a stale copy.
  EXPECT_EQ(renren::settings::apiKey.string(), "2d8f44c3619f2d5388c5351024decb55");
  EXPECT_EQ(log.find("2d8f44c3619f2d5388c5351024decb55"), std::string::npos);

  // A second instance sees the stored session (the picker's shared one would too).
  EXPECT_TRUE(Renren::newRenRen()->isSessionValid());
}

TEST_F(RenrenTest, NoUserIdCallWhenOneIsStored) {
  // The stored id differs from the one the service gives the demo user, 200000001, so an id
  // fetched and written by mistake would show in the last check.
  kit::UserDefaults::standard().set(kRenrenUserIdKey, std::string("42"));
  auto grant = std::make_shared<ROPasswordFlowRequestParam>();
  grant->userName = "chef";
  grant->passWord = "chef2026";
  renren_->passwordFlowAuthorizationWithParam(grant, &recorder_);
  ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogin"});
  // Every request's outcome has reached the main thread: a call for the id would be in by now.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(restCalls(), 0u);
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey(kRenrenUserIdKey), "42");
}

// Runs four log-ins that fail at different points and expects the same result each time: one
// loginFail, no valid session, no token in the keychain, no expiry date and no API call.
TEST_F(RenrenTest, FailedLogInsStoreNothing) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    // Arranges the service for the case. It may be empty, as for the wrong password, where the
    // service needs no change.
    std::function<void(standins::renren::RenrenService&)> setUp;
  };
  const Case cases[] = {
      {"wrong password", "demo", "nope", {}},
      {"unknown token", "demo", "demo123", [](auto& s) { s.setGrantsUnknownTokens(true); }},
      {"foreign API key", "demo", "demo123", [](auto& s) { s.setApiKey("0123456789abcdef0123456789abcdef"); }},
      {"the exchange fails", "demo", "demo123",
       [this](auto&) {
         // Matches only the exchange, so the token grant before it succeeds. The client then
         // already has a token when the log-in fails, which makes the check for an empty keychain
         // count most here.
         standin_->misbehaviour().add({.fault = standins::Fault::Status,
                                       .match = "/renren_api/session_key",
                                       .status = 500,
                                       .body = R"({"renren_token":{}})"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.events.clear();
    // Starts the request list afresh, so that restCalls() below counts this case alone.
    standin_->requests().clear();
    // Calling an empty std::function throws, so the case without an arrangement has to be skipped.
    if (c.setUp) c.setUp(standin_->service());
    auto grant = std::make_shared<ROPasswordFlowRequestParam>();
    grant->userName = c.user;
    grant->passWord = c.password;
    renren_->passwordFlowAuthorizationWithParam(grant, &recorder_);
    ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }));
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"loginFail"});
    EXPECT_FALSE(renren_->isSessionValid());
    // The token is looked up in the keychain itself, not through the client, so a leftover entry
    // shows even though isSessionValid() already says no.
    EXPECT_FALSE(kit::Keychain::secret("renren", "rr-access_Token"));
    EXPECT_FALSE(kit::UserDefaults::standard().hasValue(kRenrenExpirationDateKey));
    EXPECT_EQ(restCalls(), 0u);
    // Puts the service back after each case; an API key or token setting left behind would make
    // the next log-in fail for the wrong reason.
    standin_->service().setGrantsUnknownTokens(false);
    standin_->service().setApiKey(standins::renren::kDefaultApiKey);
  }
}

TEST_F(RenrenTest, PickerCallSendsTheExactSignedBodyAndGetsFriendItems) {
  // Puts a session in place without going through the log-in requests, so the friends call is the
  // first one at the service. The returned session holds the key and secret needed to work out the
  // signature below.
  const auto session = logInDirectly();
  renren_->getFriendsInfo(pickerCall(), &recorder_);
  ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }));
  ASSERT_EQ(recorder_.events, std::vector<std::string>{"response"});

  const auto* items = recorder_.response->items();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), standins::renren::sampleFriends().size());
  // Counts the friends whose object has no tinyurl. At least one must remain, which shows that an
  // absent picture stays absent in the item and does not cost the friend its place in the list.
  int withoutPicture = 0;
  for (const auto& item : *items) {
    const kit::Dictionary& friendObject = item->responseDictionary();
    EXPECT_TRUE(friendObject.contains("id") && friendObject.contains("name"));
    withoutPicture += friendObject.contains("tinyurl") ? 0 : 1;
  }
  EXPECT_GT(withoutPicture, 0);
  // The cast is not checked at run time; it relies on the friends call producing items of this
  // type. Comparing the first name also shows that the service's order is kept.
  EXPECT_EQ(static_cast<ROFriendResponseItem&>(*items->front()).name, standins::renren::sampleFriends()[0].name);

  const auto sent = standin_->requests().withPathEnding("/restserver.do").at(0);
  // The call id is taken from the request because it is not known beforehand; the other values are
  // fixed. The signature is left out of the map because it is computed over these fields.
  std::map<std::string, std::string> fields = {{"api_key", "2d8f44c3619f2d5388c5351024decb55"},
                                               {"call_id", sent.param("call_id")},
                                               {"count", "10000"},
                                               {"fields", "name"},
                                               {"format", "json"},
                                               {"method", "friends.getFriends"},
                                               {"page", "1"},
                                               {"session_key", session.sessionKey},
                                               {"v", "3.0"},
                                               {"xn_ss", "1"}};
  const std::string sig = standins::renren::restSignature(fields, session.secret);
  // Compares the whole body, so order and encoding count too: the fields are in alphabetical
  // order, with sig between session_key and v. The session key is encoded here but went into the
  // signature unencoded.
  EXPECT_EQ(sent.body, "api_key=2d8f44c3619f2d5388c5351024decb55&call_id=" + sent.param("call_id") +
                           "&count=10000&fields=name&format=json&method=friends.getFriends&page=1&session_key=" +
                           ROUtility::encodeString(session.sessionKey) + "&sig=" + sig + "&v=3.0&xn_ss=1");
  EXPECT_EQ(sent.method, "POST");
  EXPECT_NE(sent.header("User-Agent").find("Renren iOS SDK v3.0"), std::string::npos);
}

// Goes through the refusals one by one and waits for the log line of each. The order matters: the
// first four calls run with no session, and the later ones with a session whose secret is gone.
TEST_F(RenrenTest, RefusedCallsOnlyLog) {
  // No session.
  renren_->getFriendsInfo(pickerCall(), &recorder_);
  EXPECT_TRUE(logged("Session not valid!! Request abort!"));
  renren_->getFriends(std::make_shared<ROGetFriendsRequestParam>(), &recorder_);
  EXPECT_TRUE(logged("Session is not valid! Request abort!!"));
  EXPECT_EQ(renren_->renrenDelegate(), &recorder_) << "typed calls take the delegate even when refused";
  // There is still no session at this point, so the message shows that the wrong method is
  // reported even when the call could not have been sent anyway.
  auto wrongMethod = pickerCall();
  wrongMethod->method = "friends.get";
  renren_->getFriendsInfo(wrongMethod, &recorder_);
  EXPECT_TRUE(logged("API Method Error!"));
  // A parameter set without a method gives a null request, so callers must be ready for null.
  EXPECT_EQ(renren_->requestWithParams({{"v", "3.0"}}, &recorder_), nullptr);
  EXPECT_TRUE(logged("API Method must be specified"));
  // A session without its secret cannot sign.
  logInDirectly();
  // Removes the secret from the store behind the client's back. The next line shows that validity
  // does not depend on the secret, so signing has to make its own check and refuse.
  ASSERT_TRUE(kit::Keychain::removeSecret("renren", "rr-secret_Key"));
  EXPECT_TRUE(renren_->isSessionValid());
  EXPECT_EQ(renren_->requestWithParams({{"method", "users.getLoggedInUser"}}, &recorder_), nullptr);
  renren_->getFriendsInfo(pickerCall(), &recorder_);
  // Every request's outcome has reached the main thread: nothing is sent or told.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_TRUE(recorder_.events.empty());
  // Nothing at all was recorded for the whole test, which also shows that logInDirectly() sends no
  // request of its own.
  EXPECT_EQ(standin_->requests().count(), 0u);
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
}

TEST_F(RenrenTest, EachFailureReachesTheDelegateOnceOrTheAlert) {
  struct Case {
    const char* name;
    // Empty when the service behaves normally and the failure comes from the client's side, as
    // with the refused signature.
    std::function<void(testsupport::RenrenStandin&)> misbehave;
    bool wrongSecret;
    int code;
    bool hangs = false;  // ended by its time-out, stepped once the stand-in holds the call
  };
  using standins::Fault;
  auto fault = [](Fault f) {
    return [f](testsupport::RenrenStandin& s) { s.misbehaviour().add({f, {}, "/restserver.do", 1}); };
  };
  auto answer = [](standins::renren::MethodAnswer a) {
    // The answer is set for the method and stays until cleared, which is why each round starts
    // with clearMethodAnswers().
    return [a](testsupport::RenrenStandin& s) { s.service().setMethodAnswer("friends.getFriends", a); };
  };
  auto status = [](int code, std::string body) {
    return [code, body](testsupport::RenrenStandin& s) {
      s.misbehaviour().add({.fault = Fault::Status, .match = "/restserver.do", .status = code, .body = body});
    };
  };
  // Only the hanging call waits for its time-out, on a clock the test steps once the call is held: a
  // real one could also end a call a starved machine had not yet sent whole.
  testsupport::SteppedTimeouts timeouts;
  auto hang = [](testsupport::RenrenStandin& s) {
    // Sets a known limit of 10 seconds, so that the step of 10001 ms in the loop passes it by one
    // millisecond.
    kit::Settings::setOverride("renren.request_timeout_seconds", "10");
    s.misbehaviour().add({Fault::Hang, {}, "/restserver.do", 1});
  };
  // A call sent whole whose answer never came, timed out or cut off, is "connection lost" (-1005): the
  // service may have acted on it.
  const Case cases[] = {
      {"time-out", hang, false, -1005, true},
      {"early close", fault(Fault::CloseEarly), false, -1005},
      {"server error", fault(Fault::Status), false, 10000},
      {"garbage", fault(Fault::NotXml), false, 10000},
      {"refused signature", {}, true, 104},
      {"error_code", answer(standins::renren::MethodAnswer::ErrorCode), false, 10001},
      {"error_response", answer(standins::renren::MethodAnswer::ErrorResponse), false, 10001},
      {"false", answer(standins::renren::MethodAnswer::False), false, 10000},
      // A failure status is a failure even when its JSON names no error; the code is the status.
      {"500 naming no error", status(500, R"([{"uid":200000002,"name":"x"}])"), false, 500},
      {"404 naming no error", status(404, R"({"result":1})"), false, 404},
  };
  // Runs the ten cases twice, twenty calls in all: first with a delegate, which must hear of the
  // failure once, then without one, where a single alert must carry the same code.
  for (const bool withDelegate : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withDelegate ? "" : ", no delegate"));
      recorder_.events.clear();
      kit::AlertView::clearShownLog();
      standin_->service().clearMethodAnswers();
      // With "0000" the client signs with a secret the service does not share, so the call arrives
      // and is refused there. An empty string leaves the session's proper secret in place.
      logInDirectly(c.wrongSecret ? "0000" : "");
      if (c.misbehave) c.misbehave(*standin_);
      // The request list is not cleared between rounds, so the hanging case waits for one more
      // call than it held before.
      const std::size_t callsBefore = standin_->requests().withPathEnding("/restserver.do").size();
      renren_->getFriendsInfo(pickerCall(), withDelegate ? kit::Guarded<RenrenDelegate>(&recorder_) : nullptr);
      if (c.hangs) {
        ASSERT_TRUE(spinUntil(
            [&] { return seen(standin_->requests().withPathEnding("/restserver.do").size()) == callsBefore + 1; }));
        timeouts.clock().advance(std::chrono::milliseconds(10001));
      }
      if (withDelegate) {
        ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }));
        ASSERT_TRUE(spinUntil(testsupport::appSettled));  // a second outcome would be heard by now
        ASSERT_EQ(recorder_.events, std::vector<std::string>{"requestFail"});
        EXPECT_EQ(recorder_.error->code(), c.code);
      } else {
        ASSERT_TRUE(spinUntil([&] { return !kit::AlertView::shownLog().empty(); }));
        ASSERT_TRUE(spinUntil(testsupport::appSettled));  // a second alert would be up by now
        ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
        EXPECT_EQ(kit::AlertView::shownLog()[0].title, "Error code:" + std::to_string(c.code));
        EXPECT_EQ(kit::AlertView::shownLog()[0].buttons, std::vector<std::string>{"ok"});
        // Clearing the shown log is separate from closing alerts, so each alert is dismissed here;
        // otherwise it would still be on screen in the next round.
        for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
      }
      // Both resets are made after every round, so neither a leftover fault nor the short time-out
      // can decide the next case.
      standin_->misbehaviour().clear();
      kit::Settings::clearOverride("renren.request_timeout_seconds");
    }
  }
}

TEST_F(RenrenTest, ATricklingServerEndsACallInATimeOutWithinTheDeadline) {
  logInDirectly();
  testsupport::SteppedTimeouts timeouts;
  // Small parts keep arriving, so the connection is never silent for long and a limit on silence
  // alone would not end the call. The test therefore depends on the deadline for the whole call.
  standin_->misbehaviour().add({.fault = standins::Fault::Trickle,
                                .delay = 150ms,
                                .match = "/restserver.do",
                                .times = -1,
                                .partBytes = standins::kOutlastingTrickleBytes});
  renren_->getFriendsInfo(pickerCall(), &recorder_);
  ASSERT_TRUE(spinUntil([&] { return seen(restCalls()) == 1; }));
  const auto deadline = std::chrono::seconds(static_cast<int>(renren::settings::requestDeadlineSeconds.number()));
  // Steps the clock in fifteenths of the deadline and returns the time stepped. With a deadline of
  // 60 seconds, for example, the steps would be 4 seconds and the limit below 64: the call may end
  // up to one step late.
  const auto taken = timeouts.stepUntil([&] { return !recorder_.events.empty(); }, deadline / 15);
  ASSERT_TRUE(taken) << "still reading the trickle";
  EXPECT_LE(*taken, deadline + deadline / 15);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"requestFail"});
  EXPECT_EQ(recorder_.error->code(), -1005) << "sent whole, then no whole answer";
}

TEST_F(RenrenTest, ARedirectToAnotherHostGetsNoSessionKey) {
  const auto session = logInDirectly();
  testsupport::RecordingListener other;
  // Status 307 asks the client to repeat the same method and body at the new place, so following
  // it would hand over the session key in the posted fields.
  standins::Misbehaviour redirect{.fault = standins::Fault::Redirect, .match = "/restserver.do", .status = 307};
  // Filled in separately because the address is known only once the listener exists.
  redirect.location = other.origin();
  standin_->misbehaviour().add(redirect);
  renren_->getFriendsInfo(pickerCall(), &recorder_);
  ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"requestFail"});
  EXPECT_FALSE(other.sawText(session.sessionKey));
}

TEST_F(RenrenTest, ValidityFollowsTheStoredSessionOnATestClock) {
  // Fixes the time at 1700000000, so that the cases can place the expiry exactly one second ahead
  // or exactly on the current moment.
  testsupport::InstalledTestClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  struct Case {
    const char* name;
    std::function<void(Renren&)> edit;
    bool valid;
  };
  const double now = 1700000000;
  // The first two cases mark the edge: an expiry of now + 1 is valid and an expiry equal to now is
  // not. The others remove one stored part each, use the far future, or change only the client's
  // field.
  const Case cases[] = {
      {"a second left",
       [&](Renren&) { kit::UserDefaults::standard().set(kRenrenExpirationDateKey, kit::Date{now + 1}); }, true},
      {"expiry now", [&](Renren&) { kit::UserDefaults::standard().set(kRenrenExpirationDateKey, kit::Date{now}); },
       false},
      {"never expires",
       [&](Renren&) { kit::UserDefaults::standard().set(kRenrenExpirationDateKey, ROUtility::distantFuture()); }, true},
      {"expiry removed behind its back",
       [](Renren&) { kit::UserDefaults::standard().remove(kRenrenExpirationDateKey); }, false},
      {"no session key", [](Renren&) { (void)kit::Keychain::removeSecret("renren", "rr-session_Key"); }, false},
      {"no token", [](Renren&) { (void)kit::Keychain::removeSecret("renren", "rr-access_Token"); }, false},
      {"fields changed, store wins", [](Renren& r) { r.setExpirationDate(kit::Date{1e12}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renren_->setAccessToken("t-1");
    renren_->setSessionKey("sk");
    renren_->setSecret("s");
    renren_->setExpirationDate(kit::Date{now + 60});
    // Writes a full session with 60 seconds left before each edit, so every case starts from a
    // valid one and differs only by its own change.
    renren_->saveUserSessionInfo();
    c.edit(*renren_);
    EXPECT_EQ(renren_->isSessionValid(), c.valid);
  }
  // Relies on the last case, which set the field to 1e12 but left the stored expiry at 1700000060.
  // The clock now reads 1700000061, so the false result shows that the stored date decides.
  clock.advance(61s);
  EXPECT_FALSE(renren_->isSessionValid());
}

TEST_F(RenrenTest, SessionsStoredInTheClearMoveToTheKeychain) {
  auto& defaults = kit::UserDefaults::standard();
  // Places the three secrets in the defaults directly, under the names the keychain uses, as a
  // session stored in the clear would be.
  defaults.set("rr-access_Token", std::string("old-token"));
  defaults.set("rr-session_Key", std::string("old-key"));
  defaults.set("rr-secret_Key", std::string("old-secret"));
  defaults.set(kRenrenExpirationDateKey, kit::Date{kit::secondsSince1970() + 60});
  // This is the only client call between the writes and the checks, so asking for validity is what
  // moves the secrets.
  EXPECT_TRUE(renren_->isSessionValid());
  EXPECT_FALSE(defaults.hasValue("rr-access_Token") || defaults.hasValue("rr-session_Key") ||
               defaults.hasValue("rr-secret_Key"));
  // Shows that the value was carried over and not just deleted from the defaults; a missing entry
  // reads as an empty string and fails the comparison.
  EXPECT_EQ(kit::Keychain::secret("renren", "rr-secret_Key").value_or(""), "old-secret");
}

TEST_F(RenrenTest, LogoutClearsTheSessionAndBothHostsCookies) {
  logInDirectly();
  kit::UserDefaults::standard().set(kRenrenUserIdKey, std::string("200000001"));
  // Same port but another host, so its cookie shows whether logout deletes by host or simply
  // empties the store.
  const std::string third = "http://127.0.0.2:" + std::to_string(standin_->service().port()) + "/";
  for (const std::string& url : {standin_->oauthBaseUrl() + "/", standin_->widgetBaseUrl() + "/dialog/feed", third})
    kit::CookieStore::setCookie(url, {.name = "t", .value = "v"});
  // Makes sure that the cookie was stored and is visible at the root, though it was set under
  // /dialog/feed. Otherwise the empty result after logout would prove nothing.
  ASSERT_EQ(kit::CookieStore::cookiesForUrl(standin_->widgetBaseUrl() + "/").size(), 1u);

  renren_->logout(&recorder_);
  // Checked without waiting: logout tells the delegate before it returns.
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogout"});
  EXPECT_FALSE(renren_->isSessionValid());
  EXPECT_TRUE(renren_->accessToken().empty() && renren_->secret().empty() && renren_->sessionKey().empty());
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue(kRenrenUserIdKey));
  for (const char* key : {"rr-access_Token", "rr-session_Key", "rr-secret_Key"})
    EXPECT_FALSE(kit::Keychain::secret("renren", key)) << key;
  EXPECT_TRUE(kit::CookieStore::cookiesForUrl(standin_->oauthBaseUrl() + "/").empty());
  EXPECT_TRUE(kit::CookieStore::cookiesForUrl(standin_->widgetBaseUrl() + "/").empty());
  EXPECT_EQ(kit::CookieStore::cookiesForUrl(third).size(), 1u);
  // The cookie store is not part of this test's objects, so the cookie that survived on purpose is
  // removed by hand.
  kit::CookieStore::deleteCookiesForUrl(third);
}

TEST_F(RenrenTest, WatermarkWritesTheDomainInTheBottomRightCorner) {
  static const unsigned char kTinyGif[] = {'G', 'I',  'F', '8', '9', 'a', 2,    0,    1,    0, 0x80, 0,
                                           0,   0xFF, 0,   0,   0,   0,   0xFF, 0x2C, 0,    0, 0,    0,
                                           2,   0,    1,   0,   0,   2,   2,    0x44, 0x0A, 0, 0x3B};
  auto gif = kit::Image::decode(std::string_view(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif));
  ASSERT_TRUE(gif);
  // Enlarged so that the label has room in one corner while the upper half stays clear of it.
  const kit::Image photo = gif->scaled(240, 120);
  const kit::Image stamped = ROUtility::getImageWithWatermark(photo);
  ASSERT_EQ(stamped.width(), 240);
  ASSERT_EQ(stamped.height(), 120);
  // Draws the unmarked photo through an image view and uses that as the reference, so both sides
  // of the comparison are rendered pictures.
  const kit::Image bare = kit::ImageView(photo).renderImage();
  // Compares areas by their PNG bytes: equal pixels from the same encoder give equal bytes. The
  // result is dereferenced unchecked, so the crop must lie inside the picture.
  auto png = [](const kit::Image& i, int x, int y, int w, int h) { return *i.cropped(x, y, w, h).encodePng(); };
  // The area spans x 130 to 230 and y 80 to 110, which is 10 pixels in from the right and bottom
  // edges of the 240 x 120 picture.
  EXPECT_NE(png(stamped, 130, 80, 100, 30), png(bare, 130, 80, 100, 30)) << "the label's corner";
  EXPECT_EQ(png(stamped, 0, 0, 240, 60), png(bare, 0, 0, 240, 60)) << "the rest is the photo";
}

}  // namespace
