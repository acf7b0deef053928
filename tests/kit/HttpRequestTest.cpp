// HTTP requests against the recipe stand-in on loopback: each request kind, time-out, retry,
// cancel, owner death, downloads, gzip, the synchronous form, replies that are bad in every way the
// stand-in can make them, and raw servers that hold, stall, trickle or close mid-reply.

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/HttpStandin.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/NetworkQueue.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/TimeoutClock.h"
#include "kit/WorkUnderway.h"
#include "support/PacedReply.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"
#include "support/TempHome.h"

using namespace std::chrono_literals;
using standins::Fault;
using testsupport::holds;
using testsupport::PacedReply;
using testsupport::paceUntilEnded;
using testsupport::seen;
using testsupport::spinUntil;

namespace {

// The network thread as the kernel shows it: how often it has gone to sleep (its voluntary context
// switches: each wake-up ends in one more), and the time-out of the poll it sleeps in, in
// milliseconds (-1 while it runs or waits on anything else).
struct NetworkThreadLook {
  long sleeps = -1;
  int pollMs = -1;
};

NetworkThreadLook lookAtNetworkThread() {
  NetworkThreadLook look;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != "lumora-network") continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:")) look.sleeps = std::stol(line.substr(line.find(':') + 1));
    std::ifstream call(task.path() / "syscall");
    long number = -1;
    std::string fds, count, timeout;
    if (call >> number >> fds >> count >> timeout && number == SYS_poll)
      look.pollMs = static_cast<int>(std::stoll(timeout, nullptr, 16));
    break;
  }
  return look;
}

// The network thread asleep in its poll, gone to sleep more than `after` times, for no longer than
// what is left of the held request's time-out on the stepped clock (`toMs`). libcurl's own timers
// may make a poll shorter (its connect timer runs on real time from the connection): no lower bound.
testing::AssertionResult networkThreadAsleep(int toMs, long after = -1) {
  return spinUntil([&] {
    const NetworkThreadLook look = lookAtNetworkThread();
    return holds(look.sleeps > after && look.pollMs >= 0 && look.pollMs <= toMs)
           << "asleep for " << look.pollMs << " ms after " << look.sleeps << " sleeps";
  });
}

// A held request wakes the network thread for nothing: asleep in its poll, it stays in it through
// `span`, however long the case has run, bar a few one-off wakes of libcurl's own (its connect timer
// and its resolver's end, each once on real time, which a loaded machine may bring into the span).
// Two proofs, neither of which a thread that looks at a fixed beat passes: it wakes no more than the
// one-off wakes allow, and over a span of kQuietSpan (over five wakes of a 200 ms beat, over seventy
// of a 20 ms one) it is seen asleep in one poll longer than kShortestSleepMs at least once: one-off
// timers shorten a poll once, a beat shortens every one, however slow the machine. (A shorter span
// may lie within one of libcurl's one-off timers: it counts the wakes only.)
// Returns the sleeps counted by the end.
constexpr long kOneOffWakes = 3;
constexpr std::chrono::milliseconds kQuietSpan{1200};
constexpr int kShortestSleepMs = 1000;
testing::AssertionResult networkThreadStaysAsleep(std::chrono::milliseconds span, int toMs, long* sleeps = nullptr) {
  NetworkThreadLook start;
  if (auto asleep = spinUntil([&] {
        start = lookAtNetworkThread();
        return holds(start.pollMs >= 0 && start.pollMs <= toMs) << "asleep for " << start.pollMs << " ms";
      });
      !asleep)
    return asleep;
  long last = start.sleeps;
  int longestPoll = start.pollMs;
  auto woke = testsupport::neverWithin(
      [&] {
        const NetworkThreadLook look = lookAtNetworkThread();
        last = look.sleeps;
        longestPoll = std::max(longestPoll, look.pollMs);
        return holds(last > start.sleeps + kOneOffWakes) << "woke " << last - start.sleeps << " times";
      },
      span);
  if (sleeps) *sleeps = last;
  if (!woke) return woke;
  if (span >= kQuietSpan && longestPoll <= kShortestSleepMs)
    return testing::AssertionFailure() << "never asleep for longer than " << longestPoll << " ms in " << span.count()
                                       << " ms: it wakes on a beat";
  return woke;
}

class HttpRequestTest : public testsupport::KitTest {
 protected:
  // Starts a request for `guard` and waits for its outcome; true when onFinished ran.
  struct Outcome {
    bool finished = false;
    bool failed = false;
    bool done() const { return finished || failed; }
  };
  std::shared_ptr<Outcome> startWatched(const std::shared_ptr<kit::HttpRequest>& request, const kit::LifeGuard& owner) {
    auto outcome = std::make_shared<Outcome>();
    request->onFinished = [outcome](kit::HttpRequest&) { outcome->finished = true; };
    request->onFailed = [outcome](kit::HttpRequest&) { outcome->failed = true; };
    request->start(owner);
    return outcome;
  }
  std::string recipePath(const std::string& service) { return "API/vanu_cookbook/" + service; }
  // Time-outs measured on a test clock while it lives.
  struct SteppedTimeouts {
    kit::TestClock clock;
    SteppedTimeouts() { kit::setTimeoutClock(&clock); }
    ~SteppedTimeouts() { kit::setTimeoutClock(nullptr); }
    SteppedTimeouts(const SteppedTimeouts&) = delete;
    SteppedTimeouts& operator=(const SteppedTimeouts&) = delete;
  };

  testsupport::RecipeStandin standin;
  kit::LifeGuard guard;
};

TEST_F(HttpRequestTest, GetDeliversStatusHeadersAndBodyOnTheMainThread) {
  auto request = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=10")));
  bool onMain = false;
  auto outcome = startWatched(request, guard);
  request->onFinished = [&, outcome](kit::HttpRequest&) {
    onMain = kit::isMainThread();
    outcome->finished = true;
  };
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  ASSERT_TRUE(outcome->finished) << request->error()->describe();
  EXPECT_TRUE(onMain);
  EXPECT_EQ(request->responseStatusCode(), 200);
  EXPECT_NE(request->responseHeaders().get("content-type").find("text/xml"), std::string::npos);
  EXPECT_NE(request->responseString().find("<result>0000</result>"), std::string::npos);
  EXPECT_NE(request->responseString().find("<cookbook>"), std::string::npos);
  auto recorded = standin.requests().withPathEnding("get_recommend_cookbook.php");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].method, "GET");
  EXPECT_EQ(recorded[0].query, "s=0&l=10");
  EXPECT_EQ(recorded[0].service, "recipe-wifi");
  EXPECT_NE(recorded[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpRequestTest, FormPostSendsUrlEncodedFields) {
  auto request = kit::HttpRequest::create(standin.url("phone_tj.php", true));
  request->setPostValue("type", "startSession");
  request->setPostValue("tag", "红烧肉 & 汤");
  auto outcome = startWatched(request, guard);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  ASSERT_TRUE(outcome->finished);
  auto recorded = standin.requests().last();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->method, "POST");
  EXPECT_EQ(recorded->service, "recipe-wwan");
  EXPECT_EQ(recorded->header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(recorded->param("tag"), "红烧肉 & 汤");
}

TEST_F(HttpRequestTest, MultipartAndRawBodyPostsArriveIntact) {
  auto multipart = kit::HttpRequest::create(standin.url("phone_tj_post.php", true));
  multipart->setPostValue("note", "事件");
  multipart->addPostData("tongji", std::string("event_id=112004&event_time=1\r\n\0x", 32), "events-305_2.txt",
                         "text/plain");
  auto first = startWatched(multipart, guard);
  ASSERT_TRUE(spinUntil([&] { return first->done(); }));
  ASSERT_TRUE(first->finished);
  EXPECT_EQ(multipart->responseStatusCode(), 200);
  auto recorded = standin.requests().last();
  ASSERT_TRUE(recorded && recorded->part("tongji"));
  EXPECT_EQ(recorded->part("tongji")->fileName, "events-305_2.txt");
  EXPECT_EQ(recorded->part("tongji")->content, std::string("event_id=112004&event_time=1\r\n\0x", 32));
  EXPECT_EQ(recorded->param("note"), "事件");

  // A body built by hand, as the statistics upload builds it, goes out byte for byte.
  const std::string boundary = "Boundary-1234";
  const std::string body = "\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"tongji\"; filename=\"e.txt\"\r\n"
                           "Content-Type: \"text/plain\"\r\n\r\nevent_id=1\r\n\r\n--" +
                           boundary + "--\r\n";
  auto raw = kit::HttpRequest::create(standin.url("phone_tj_post.php", true));
  raw->setPostBody(body, "multipart/form-data; boundary=" + boundary);
  raw->setTimeoutSeconds(120);
  auto second = startWatched(raw, guard);
  ASSERT_TRUE(spinUntil([&] { return second->done(); }));
  EXPECT_EQ(raw->responseStatusCode(), 200) << raw->responseString();
  recorded = standin.requests().last();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->body, body);
  ASSERT_TRUE(recorded->part("tongji"));
  EXPECT_EQ(recorded->part("tongji")->content, "event_id=1\r\n");
}

TEST_F(HttpRequestTest, ReportsTheBodyBytesSent) {
  auto request = kit::HttpRequest::create(standin.url("phone_tj_post.php", true));
  EXPECT_EQ(request->bytesSent(), 0);
  const std::string body(200 * 1024, 'x');
  request->setPostBody(body, "application/octet-stream");
  auto outcome = startWatched(request, guard);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  ASSERT_TRUE(outcome->finished);
  EXPECT_EQ(request->bytesSent(), static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(request->bytesToSend(), static_cast<std::int64_t>(body.size()));

  // A GET sends no body.
  auto get = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=1"), true));
  auto second = startWatched(get, guard);
  ASSERT_TRUE(spinUntil([&] { return second->done(); }));
  EXPECT_EQ(get->bytesSent(), 0);
}

TEST_F(HttpRequestTest, TimeOutFailsAndRetryOnTimeOutRecovers) {
  // The time-outs run on a test clock, moved past them once the hang has begun: a real one would
  // also end a request a starved machine had not yet written whole.
  SteppedTimeouts timeouts;
  standin.misbehaviour().add({Fault::Hang, {}, "get_a_random_cookbook", -1});
  auto slow = kit::HttpRequest::create(standin.url(recipePath("get_a_random_cookbook.php?l=7"), true));
  slow->setTimeout(10s);
  auto outcome = startWatched(slow, guard);
  ASSERT_TRUE(spinUntil([&] { return !standin.requests().withPathEnding("get_a_random_cookbook.php").empty(); }));
  EXPECT_FALSE(outcome->done()) << "nothing ends the hang but the time-out";
  timeouts.clock.advance(10001ms);
  // Well before the hang ends (a minute): the time-out ended it.
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  EXPECT_TRUE(outcome->failed);
  ASSERT_TRUE(slow->error());
  // Sent whole and never answered: the server may have acted on it.
  EXPECT_EQ(slow->error()->code, kit::ErrorCode::Unanswered) << slow->error()->describe();
  EXPECT_EQ(slow->attempts(), 1);
  standin.misbehaviour().clear();

  // The first attempt hangs, the retry is answered. The time-out is also the time the retry has to
  // be answered in, which a starved machine can take seconds for: the clock stands still meanwhile.
  standin.misbehaviour().add({Fault::Hang, {}, "get_recommend_cookbook", 1});
  auto retried = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=10"), true));
  retried->setTimeout(10s);
  retried->setRetriesOnTimeout(2);
  auto second = startWatched(retried, guard);
  ASSERT_TRUE(spinUntil([&] { return !standin.requests().withPathEnding("get_recommend_cookbook.php").empty(); }));
  EXPECT_FALSE(second->done()) << "nothing ends the hang but the time-out";
  timeouts.clock.advance(10001ms);
  ASSERT_TRUE(spinUntil([&] { return second->done(); }));
  ASSERT_TRUE(second->finished) << retried->error()->describe();
  EXPECT_EQ(retried->attempts(), 2);
  EXPECT_EQ(standin.requests().withPathEnding("get_recommend_cookbook.php").size(), 2u);
  EXPECT_NE(retried->responseString().find("<result>0000</result>"), std::string::npos);
}

TEST_F(HttpRequestTest, ADeadlineEndsARequestWhoseServerTricklesBytes) {
  // A byte a second, before the silence time-out (10 s) could pass: only the deadline (6 s) ends
  // the request.
  SteppedTimeouts timeouts;
  PacedReply trickle(1000, 1);
  auto slow = kit::HttpRequest::create(trickle.url());
  slow->setTimeout(10s);
  slow->setDeadline(6s);
  auto outcome = startWatched(slow, guard);
  const auto took = paceUntilEnded(
      trickle, *slow, timeouts.clock, [&] { return outcome->done(); }, 30);
  ASSERT_TRUE(took) << "the trickle was still being read after 30 s";
  EXPECT_LE(*took, 7s) << "ended well past its deadline";
  EXPECT_TRUE(outcome->failed);
  ASSERT_TRUE(slow->error());
  EXPECT_EQ(slow->error()->code, kit::ErrorCode::Unanswered) << slow->error()->describe();
  standin.misbehaviour().clear();
}

// A request whose caller names no deadline, asynchronous or synchronous on a worker, gets the shared
// default: against a trickle it ends there, not before and not never.
TEST_F(HttpRequestTest, ARequestThatNamesNoDeadlineEndsAtTheSharedDefault) {
  kit::Settings::setOverride("http.request_deadline_seconds", "20");
  for (const bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
    SteppedTimeouts timeouts;
    PacedReply trickle(1000, 1);
    auto request = kit::HttpRequest::create(trickle.url());
    request->setTimeout(60s);  // the trickle is too slow to count as moving: a shorter one would end it
    std::shared_ptr<Outcome> outcome;
    std::atomic<bool> synchronousEnded{false};
    kit::Result<kit::HttpResponse> synchronousResult = kit::fail(kit::ErrorCode::Other, "not run");
    std::thread worker;
    if (synchronous) {
      worker = std::thread([&] {
        synchronousResult = request->startSynchronous();
        synchronousEnded = true;
      });
    } else {
      outcome = startWatched(request, guard);
    }
    auto ended = [&] { return synchronous ? synchronousEnded.load() : outcome->done(); };
    const auto took = paceUntilEnded(trickle, *request, timeouts.clock, ended, 40);
    if (worker.joinable()) {
      if (!took) request->cancel();
      worker.join();
    }
    ASSERT_TRUE(took) << "the trickle was still being read after 40 s";
    EXPECT_GE(*took, 20s) << "ended before the default deadline";
    EXPECT_LE(*took, 26s) << "ended well past the default deadline";
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, kit::ErrorCode::Unanswered) << request->error()->describe();
    if (synchronous) {
      ASSERT_FALSE(synchronousResult);
      EXPECT_EQ(synchronousResult.error().code, kit::ErrorCode::Unanswered);
    }
  }
}

// A reply that trickles a byte a second makes no real progress: it is given up when the time-out
// ends, as a silent one is (a Timeout, which the screens show as their retry), not held to the
// deadline. A slow transfer that really moves (2 KiB a second) runs to its end.
TEST_F(HttpRequestTest, ATrickleIsGivenUpAtTheTimeOutAndASlowTransferIsNot) {
  SteppedTimeouts timeouts;
  {
    PacedReply trickle(1000, 1);
    auto request = kit::HttpRequest::create(trickle.url());
    request->setTimeout(10s);
    request->setDeadline(180s);
    auto outcome = startWatched(request, guard);
    const auto took = paceUntilEnded(
        trickle, *request, timeouts.clock, [&] { return outcome->done(); }, 30);
    ASSERT_TRUE(took) << "still reading the trickle";
    EXPECT_GE(*took, 10s) << "given up before the time-out";
    EXPECT_LE(*took, 15s) << "held past the time-out";
    EXPECT_TRUE(outcome->failed);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, kit::ErrorCode::Unanswered) << request->error()->describe();
  }
  {
    constexpr std::size_t kChunk = 2048, kChunks = 30;
    PacedReply slow(kChunk * kChunks, kChunk);
    auto request = kit::HttpRequest::create(slow.url());
    request->setTimeout(10s);
    request->setDeadline(180s);
    auto outcome = startWatched(request, guard);
    // Each chunk taken before the clock moves on, so that a second always moves 2 KiB.
    for (std::size_t second = 0; second < kChunks && !outcome->done(); ++second) {
      ASSERT_TRUE(slow.sendChunk());
      ASSERT_TRUE(spinUntil([&] { return request->bytesReceived() >= slow.bytesLetOut() || outcome->done(); }));
      timeouts.clock.advance(1s);
    }
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->finished) << request->error()->describe();
    EXPECT_EQ(request->responseData().size(), kChunk * kChunks);
  }
}

// The synchronous form runs on the network thread's one multi handle: a worker's request goes out on
// the connection an asynchronous request left open, not on one of its own.
TEST_F(HttpRequestTest, SynchronousRequestsShareTheNetworkThreadsConnections) {
  const std::string url = standin.url(recipePath("get_recommend_cookbook.php?s=0&l=1"));
  auto first = kit::HttpRequest::create(url);
  auto outcome = startWatched(first, guard);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  ASSERT_TRUE(outcome->finished) << first->error()->describe();
  kit::Result<kit::HttpResponse> second = kit::fail(kit::ErrorCode::Other, "not run");
  std::thread([&] { second = kit::HttpRequest::create(url)->startSynchronous(); }).join();
  ASSERT_TRUE(second) << second.error().describe();
  auto recorded = standin.requests().withPathEnding("get_recommend_cookbook.php");
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].clientPort, recorded[0].clientPort) << "the worker opened a connection of its own";
}

// A POST answered with a redirect has posted nothing its caller can count on: following it would
// fetch the new address with a GET, whose 200 would read as the post's. It fails, and nothing goes
// to the new address, unless the caller asked for the redirect to be followed.
TEST_F(HttpRequestTest, APostAnsweredWithARedirectFailsUnlessItsCallerFollowsIt) {
  // The Wi-Fi and mobile-data ports of the stand-in are two origins on loopback; the new address
  // answers a GET with 200.
  const auto originOf = [&](bool wwan) { return "http://" + (wwan ? standin.wwanHost() : standin.wifiHost()); };
  struct Case {
    int status;
    bool otherOrigin;
    bool synchronous;
  };
  const Case cases[] = {{301, true, false},  {302, true, false}, {303, true, false}, {302, false, false},
                        {307, false, false}, {308, true, false}, {302, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.otherOrigin ? " to another origin" : " to the same origin") +
                 (c.synchronous ? ", synchronous" : ""));
    standin.requests().clear();
    standins::Misbehaviour redirect{Fault::Redirect, {}, "phone_tj.php", 1, c.status};
    redirect.location = originOf(c.otherOrigin);
    standin.misbehaviour().add(redirect);
    auto request = kit::HttpRequest::create(standin.url("phone_tj.php"));
    request->setPostValue("type", "startSession");
    std::optional<kit::Error> error;
    if (c.synchronous) {
      std::thread([&] {
        if (auto reply = request->startSynchronous(); !reply) error = reply.error();
      }).join();
    } else {
      auto outcome = startWatched(request, guard);
      ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
      EXPECT_TRUE(outcome->failed);
      error = request->error();
    }
    ASSERT_TRUE(error) << "the redirect was taken for the post's answer";
    EXPECT_EQ(error->code, kit::ErrorCode::Http);
    EXPECT_NE(error->message.find("redirect (" + std::to_string(c.status) + ")"), std::string::npos) << error->message;
    EXPECT_EQ(standin.requests().count(), 1u) << "the new address was fetched";
  }

  // A GET's redirect is followed as ever (to another origin: one that carries no secret).
  standin.requests().clear();
  standins::Misbehaviour redirect{Fault::Redirect, {}, "phone_tj.php", 1, 302};
  redirect.location = originOf(true);
  standin.misbehaviour().add(redirect);
  auto get = kit::HttpRequest::create(standin.url("phone_tj.php?type=startSession"));
  get->setCarriesNoSecret(true);
  auto outcome = startWatched(get, guard);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  EXPECT_TRUE(outcome->finished) << (get->error() ? get->error()->describe() : "");
  EXPECT_EQ(get->responseStatusCode(), 200);
  EXPECT_EQ(standin.requests().count(), 2u);
}

// A caller that follows its POST's redirects: the body never goes again to another origin.
TEST_F(HttpRequestTest, ARedirectThatWouldResendTheBodyToAnotherHostIsRefused) {
  // The Wi-Fi and mobile-data ports of the stand-in are two origins on loopback.
  const auto originOf = [&](bool wwan) { return "http://" + (wwan ? standin.wwanHost() : standin.wifiHost()); };
  struct Case {
    const char* name;
    int status;
    bool post;
    bool refused;
  };
  const Case cases[] = {
      {"307 after a POST", 307, true, true},
      {"308 after a POST", 308, true, true},
      {"303 after a POST: a GET without the body", 303, true, false},
      {"302 after a POST: a GET without the body", 302, true, false},
      {"307 after a GET: nothing to resend", 307, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin.requests().clear();
    standins::Misbehaviour redirect{Fault::Redirect, {}, "phone_tj.php", 1, c.status};
    redirect.location = originOf(true);
    standin.misbehaviour().add(redirect);
    auto request = kit::HttpRequest::create(standin.url("phone_tj.php"));
    if (c.post) request->setPostValue("access_token", "tok-secret");
    request->setFollowsRedirectAfterPost(true);
    // Even a request that says its address carries nothing secret never sends its body elsewhere.
    request->setCarriesNoSecret(true);
    auto outcome = startWatched(request, guard);
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    std::vector<standins::RecordedRequest> reachedOther;
    for (const auto& r : standin.requests().all())
      if (r.service == "recipe-wwan") reachedOther.push_back(r);
    if (c.refused) {
      EXPECT_TRUE(outcome->failed);
      ASSERT_TRUE(request->error());
      EXPECT_EQ(request->error()->code, kit::ErrorCode::Http) << request->error()->describe();
      EXPECT_TRUE(reachedOther.empty());
    } else {
      EXPECT_TRUE(outcome->finished) << (request->error() ? request->error()->describe() : "");
      ASSERT_EQ(reachedOther.size(), 1u);
      EXPECT_EQ(reachedOther[0].method, "GET");
      EXPECT_EQ(reachedOther[0].body.find("tok-secret"), std::string::npos);
    }
  }

  // A 307 to the same origin is followed with its body.
  standin.requests().clear();
  standins::Misbehaviour sameHost{Fault::Redirect, {}, "phone_tj.php", 1, 307};
  sameHost.location = originOf(false);
  standin.misbehaviour().add(sameHost);
  auto followed = kit::HttpRequest::create(standin.url("phone_tj.php"));
  followed->setPostValue("type", "startSession");
  followed->setFollowsRedirectAfterPost(true);
  auto outcome = startWatched(followed, guard);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  EXPECT_TRUE(outcome->finished);
  ASSERT_EQ(standin.requests().count(), 2u);
  EXPECT_EQ(standin.requests().all()[1].param("type"), "startSession");
}

// The stand-in holds the answers until the cancel and the owner's end are made.
TEST_F(HttpRequestTest, CancelledRequestsAndRequestsOfDeadOwnersCallNobody) {
  standin.misbehaviour().add({Fault::Hold, {}, "", -1});
  auto cancelled = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=10")));
  auto first = startWatched(cancelled, guard);
  cancelled->cancel();
  EXPECT_TRUE(cancelled->isCancelled());

  auto owner = std::make_unique<kit::LifeGuard>();
  auto orphan = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=10")));
  auto second = startWatched(orphan, *owner);
  ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().count()) >= 1; }));
  owner.reset();  // the screen went away while its request ran
  standin.misbehaviour().clear();

  // Both outcomes reach the main thread, and nobody hears of them.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_FALSE(first->done());
  EXPECT_FALSE(second->done());
  EXPECT_FALSE(cancelled->isFinished());
  EXPECT_FALSE(orphan->isFinished());
}

// A request is under way from its start until its outcome has reached the main thread, and at the
// stand-in from its arrival until its answer is made: what a walk waits on before it reads what a
// click left.
TEST_F(HttpRequestTest, ARequestIsUnderwayUntilItsOutcomeReachedTheMainThread) {
  standin.misbehaviour().add({.fault = Fault::Hold, .match = "get_recommend_cookbook.php"});
  auto request = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=10")));
  auto outcome = startWatched(request, guard);
  ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().inFlight()) == 1; }));
  EXPECT_EQ(kit::httpRequestsUnderway(), 1u);
  standin.misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  EXPECT_EQ(kit::httpRequestsUnderway(), 0u);
  EXPECT_EQ(standin.requests().inFlight(), 0u);
  // Answered at once, and dropped unanswered: neither stays in flight.
  standin.misbehaviour().add({.fault = Fault::Drop, .match = "get_recommend_cookbook.php"});
  for (int i = 0; i < 2; ++i) {
    auto next = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=10")));
    auto nextOutcome = startWatched(next, guard);
    ASSERT_TRUE(spinUntil([&] { return nextOutcome->done(); }));
  }
  EXPECT_EQ(standin.requests().inFlight(), 0u);
  EXPECT_EQ(kit::httpRequestsUnderway(), 0u);
}

// While its server holds a request, the network thread sleeps until the request's time-out is due:
// it wakes for a step of the clock, never to look every few milliseconds, however long the request
// is held; asleep for no longer than the whole time-out while the clock stands still, nor than what
// is left of it once a step woke it. A step short of the time-out leaves the request held; one past
// it ends it.
TEST_F(HttpRequestTest, TheNetworkThreadSleepsThroughAHeldRequestUntilItsTimeOut) {
  SteppedTimeouts timeouts;
  standin.misbehaviour().add({.fault = Fault::Hold, .match = "get_recommend_cookbook.php"});
  auto held = kit::HttpRequest::create(standin.url(recipePath("get_recommend_cookbook.php?s=0&l=10")));
  held->setTimeout(60s);
  auto outcome = startWatched(held, guard);
  ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().inFlight()) == 1; }));
  ASSERT_TRUE(networkThreadAsleep(60001));
  const long heldFrom = lookAtNetworkThread().sleeps;
  long sleeps = 0;
  EXPECT_TRUE(networkThreadStaysAsleep(kQuietSpan, 60001, &sleeps));

  timeouts.clock.advance(40s);
  ASSERT_TRUE(networkThreadAsleep(20001, sleeps)) << "woken by the step, asleep again for what is left";
  kit::processEvents();  // what the pass after the step ended is on the main loop's queue by now
  EXPECT_FALSE(outcome->done()) << "a step short of the time-out ended the request";
  EXPECT_TRUE(networkThreadStaysAsleep(kQuietSpan, 20001, &sleeps));
  // A few for the step and libcurl's one-off wakes: not a number that grows with the time the request
  // was held.
  EXPECT_LE(sleeps - heldFrom, 2 * kOneOffWakes + 2)
      << "the held request woke the network thread " << sleeps - heldFrom << " times";

  timeouts.clock.advance(20001ms);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  EXPECT_TRUE(outcome->failed);
  EXPECT_EQ(held->attempts(), 1);
  standin.misbehaviour().releaseAll();
}

TEST_F(HttpRequestTest, DownloadsGoToAFileOnlyWhenComplete) {
  const auto target = kit::Paths::caches() / "pics" / "cb10001_m.jpg";
  auto download = kit::HttpRequest::create(standin.url("pics/cb10001_m.jpg"));
  download->setDownloadDestination(target);
  auto outcome = startWatched(download, guard);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  ASSERT_TRUE(outcome->finished);
  EXPECT_EQ(download->responseHeaders().get("Content-Type"), "image/jpeg");
  EXPECT_TRUE(download->responseData().empty());
  auto picture = kit::Image::load(target);
  ASSERT_TRUE(picture) << picture.error().describe();
  EXPECT_EQ(picture->width(), 320);
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the user's alone, as the app's other files";

  // A download that arrives for an owner who is gone is read by nobody: it does not stay.
  const auto orphaned = kit::Paths::caches() / "pics" / "orphan.jpg";
  auto owner = std::make_unique<kit::LifeGuard>();
  auto late = kit::HttpRequest::create(standin.url("pics/cb10002_m.jpg"));
  late->setDownloadDestination(orphaned);
  auto lateOutcome = startWatched(late, *owner);
  // Without running the event loop: the file is in place and its delivery still to come.
  for (int i = 0; i < 3000 && !kit::files::exists(orphaned); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(kit::files::exists(orphaned));
  owner.reset();
  EXPECT_TRUE(spinUntil([&] { return !kit::files::exists(orphaned); }));
  EXPECT_FALSE(lateOutcome->done());

  // A reply cut short leaves no file behind.
  standin.misbehaviour().add({Fault::CloseEarly, {}, "pics/", 1});
  const auto cut = kit::Paths::caches() / "pics" / "cut.jpg";
  auto broken = kit::HttpRequest::create(standin.url("pics/cb10002_m.jpg"));
  broken->setDownloadDestination(cut);
  auto failed = startWatched(broken, guard);
  ASSERT_TRUE(spinUntil([&] { return failed->done(); }));
  EXPECT_TRUE(failed->failed);
  EXPECT_FALSE(kit::files::exists(cut));
  EXPECT_EQ(*kit::files::list(kit::Paths::caches() / "pics"), std::vector<std::string>{"cb10001_m.jpg"});
}

TEST_F(HttpRequestTest, GzipRepliesAreDecoded) {
  // A server of our own that answers gzip whatever it is asked.
  const std::string text(5000, 'x');
  std::string gz(compressBound(text.size()) + 32, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(gz.data());
  z.avail_out = static_cast<uInt>(gz.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  gz.resize(z.total_out);
  deflateEnd(&z);

  standins::RequestLog log;
  standins::Misbehaviours misbehaviours;
  standins::HttpStandin server("gzip", log, misbehaviours);
  server.get("/z", [&gz](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(gz, "text/plain");
  });
  const int port = server.start(0);
  ASSERT_GT(port, 0);
  auto request = kit::HttpRequest::create("http://127.0.0.1:" + std::to_string(port) + "/z");
  auto outcome = startWatched(request, guard);
  ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
  ASSERT_TRUE(outcome->finished);
  EXPECT_EQ(request->responseString(), text);
}

// A server may close a kept-alive connection whenever it likes: while it is idle, or just as the
// client's next request goes out on it. Either way the request is sent again on a new connection
// and the user notices nothing. A new connection closed without a reply is a network failure,
// not a time-out.
TEST_F(HttpRequestTest, AKeptAliveConnectionTheServerClosedIsReplacedUnnoticed) {
  standins::RequestLog log;
  standins::Misbehaviours switches;
  standins::HttpStandin server("keep-alive", log, switches);
  server.get("/r", [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
    res.set_content("ok", "text/plain");
  });
  const int port = server.start(0);
  ASSERT_GT(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/r";
  auto fetch = [&](const std::string& what) {
    auto request = kit::HttpRequest::create(url);
    auto outcome = startWatched(request, guard);
    EXPECT_TRUE(spinUntil([&] { return outcome->done(); })) << what;
    EXPECT_TRUE(outcome->finished) << what << ": " << (request->error() ? request->error()->describe() : "");
    EXPECT_EQ(request->responseString(), "ok") << what;
  };

  fetch("first, on a new connection");
  // Closed as the request arrives on the kept-alive connection: answered on a new one.
  switches.add({.fault = Fault::Drop, .times = 1});
  fetch("sent on the connection the server then closed");
  EXPECT_EQ(log.count(), 3u) << "the dropped request and its second sending";

  // Closed while idle (no keep-alive at all): the next request does not fail either.
  server.setKeepAlive(0ms);
  fetch("after a reply that ended the keep-alive");
  fetch("on the connection closed while idle");

  // A new connection (the server kept none alive) closed without a reply. Every sending is
  // dropped: the connection of the last reply may not yet be seen closed, and a request sent on
  // it goes again on a new one. The request was written whole: unanswered.
  switches.add({.fault = Fault::Drop, .times = -1});
  kit::Result<kit::HttpResponse> dropped = kit::fail(kit::ErrorCode::Other, "not run");
  std::thread([&] { dropped = kit::HttpRequest::create(url)->startSynchronous(); }).join();
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().code, kit::ErrorCode::Unanswered) << dropped.error().describe();
}

// A server (or a proxy before it) that took a request and then reset the connection unanswered
// has acted on it: sent again, a post would be posted twice. A POST goes on a connection of its own
// and fails; a GET on a kept-alive connection is still sent again on a new one, unnoticed.
TEST_F(HttpRequestTest, APostTakenAndResetUnansweredIsSentOnceAndFails) {
  standins::RequestLog log;
  standins::Misbehaviours switches;
  standins::HttpStandin server("reset", log, switches);
  server.setKeepAlive(60s);  // the warm connection outlives a slow machine's test
  const standins::RouteHandler ok = [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
    res.set_content("ok", "text/plain");
  };
  server.get("/r", ok);
  server.post("/p", ok);
  const int port = server.start(0);
  ASSERT_GT(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  auto run = [&](const std::shared_ptr<kit::HttpRequest>& request) {
    auto outcome = startWatched(request, guard);
    EXPECT_TRUE(spinUntil([&] { return outcome->done(); }));
    return outcome;
  };
  auto sendings = [&](const std::string& method, const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : log.all()) n += r.method == method && r.path == path;
    return n;
  };
  ASSERT_TRUE(run(kit::HttpRequest::create(base + "/r"))->finished) << "warms a kept-alive connection";

  switches.add({.fault = Fault::Swallow, .match = "/p", .times = 1});
  auto post = kit::HttpRequest::create(base + "/p");
  post->setPostValue("content", "红烧肉");
  EXPECT_TRUE(run(post)->failed);
  ASSERT_TRUE(post->error());
  EXPECT_EQ(post->error()->code, kit::ErrorCode::Unanswered) << post->error()->describe();
  EXPECT_EQ(sendings("POST", "/p"), 1u);
  EXPECT_EQ(post->attempts(), 1);

  switches.add({.fault = Fault::Swallow, .match = "/r", .times = 1});
  auto get = kit::HttpRequest::create(base + "/r");
  ASSERT_TRUE(run(get)->finished) << (get->error() ? get->error()->describe() : "");
  EXPECT_EQ(get->responseString(), "ok");
  EXPECT_EQ(sendings("GET", "/r"), 3u) << "the warming GET, the reset one and its second sending";
}

// A GET that logs in carries its credential in the address: marked sent once, it is not sent again
// on a new connection after a reset (as any GET is), nor after a time-out its caller would retry.
// Written whole each time, it fails as unanswered: the service may have logged it in.
TEST_F(HttpRequestTest, ARequestMarkedSentOnceGoesOnceAndIsToldUnanswered) {
  standin.misbehaviour().clear();
  const std::string path = "MobileAPI/User/login_md5.php?name=cook&pass=digest";
  auto sendings = [&] { return standin.requests().withPathEnding("login_md5.php").size(); };
  auto logIn = [&] {
    auto request = kit::HttpRequest::create(standin.url(path));
    request->setSentOnce(true);
    return request;
  };
  auto run = [&](const std::shared_ptr<kit::HttpRequest>& request) {
    auto outcome = startWatched(request, guard);
    EXPECT_TRUE(spinUntil([&] { return outcome->done(); }));
    return outcome;
  };
  ASSERT_TRUE(run(kit::HttpRequest::create(standin.url(path)))->finished) << "warms a kept-alive connection";

  standin.requests().clear();
  standin.misbehaviour().add({.fault = Fault::Swallow, .match = "login_md5", .times = 1});
  auto reset = logIn();
  EXPECT_TRUE(run(reset)->failed);
  ASSERT_TRUE(reset->error());
  EXPECT_EQ(reset->error()->code, kit::ErrorCode::Unanswered) << reset->error()->describe();
  EXPECT_EQ(sendings(), 1u);

  SteppedTimeouts timeouts;
  standin.requests().clear();
  standin.misbehaviour().add({.fault = Fault::Hang, .match = "login_md5", .times = -1});
  auto hung = logIn();
  hung->setTimeout(1s);
  hung->setRetriesOnTimeout(2);
  auto outcome = startWatched(hung, guard);
  ASSERT_TRUE(spinUntil([&] { return seen(sendings()) == 1; }));
  ASSERT_TRUE(spinUntil([&] {
    timeouts.clock.advance(2s);
    return outcome->done();
  }));
  ASSERT_TRUE(hung->error());
  EXPECT_EQ(hung->error()->code, kit::ErrorCode::Unanswered);
  EXPECT_EQ(hung->attempts(), 1);
  standin.misbehaviour().clear();
  EXPECT_EQ(sendings(), 1u);
}

// No secret leaves its origin: whatever the method, a redirect to another origin fails a request
// that does not say it carries nothing secret, and nothing reaches the other origin; one to its own
// origin is followed as before; a picture (carrying nothing secret) follows it anywhere.
TEST_F(HttpRequestTest, ARedirectToAnotherOriginFailsARequestUnlessItCarriesNoSecret) {
  standin.misbehaviour().clear();
  const auto originOf = [&](bool wwan) { return "http://" + (wwan ? standin.wwanHost() : standin.wifiHost()); };
  struct Kind {
    const char* name;
    bool post;
    bool carriesNoSecret;
  };
  const Kind kinds[] = {{"a GET with a token", false, false},
                        {"a POST with a token, following redirects", true, false},
                        {"a picture", false, true}};
  for (const Kind& kind : kinds) {
    for (int status : {301, 302, 303, 307, 308}) {
      for (bool otherOrigin : {true, false}) {
        SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(status) +
                     (otherOrigin ? " to another origin" : " to its own origin"));
        standin.requests().clear();
        standins::Misbehaviour redirect{Fault::Redirect, {}, "friends.php", 1, status};
        redirect.location = originOf(otherOrigin);
        standin.misbehaviour().add(redirect);
        auto request = kit::HttpRequest::create(standin.url("friends.php?access_token=tok-secret&uid=42"));
        if (kind.post) {
          request->setPostValue("access_token", "tok-secret");
          request->setFollowsRedirectAfterPost(true);
        }
        request->setCarriesNoSecret(kind.carriesNoSecret);
        auto outcome = startWatched(request, guard);
        ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
        std::size_t reachedOther = 0;
        for (const auto& r : standin.requests().all()) reachedOther += r.service == "recipe-wwan";
        if (otherOrigin && !kind.carriesNoSecret) {
          EXPECT_TRUE(outcome->failed);
          ASSERT_TRUE(request->error());
          EXPECT_EQ(request->error()->code, kit::ErrorCode::Http) << request->error()->describe();
          EXPECT_EQ(reachedOther, 0u);
        } else {
          EXPECT_TRUE(outcome->finished) << (request->error() ? request->error()->describe() : "");
          EXPECT_EQ(standin.requests().count(), 2u) << "the redirect was not followed";
          EXPECT_EQ(reachedOther, otherOrigin ? 1u : 0u);
        }
      }
    }
  }
}

// A port on loopback that hands each connection it takes to `onConnection`, on a thread of its own,
// until stop() (or its end): the raw peers the stand-in cannot play.
class LoopbackListener {
 public:
  explicit LoopbackListener(std::function<void(int)> onConnection) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, onConnection = std::move(onConnection)] {
      for (int taken; (taken = ::accept(fd_, nullptr, nullptr)) >= 0;) onConnection(taken);
    });
  }
  ~LoopbackListener() { stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int port() const { return port_; }
  // Takes no more connections; once it returns, `onConnection` runs no more.
  void stop() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    if (thread_.joinable()) thread_.join();
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Closes a connection with a reset, not a polite close.
void resetConnection(int fd) {
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
}

// A listening port that takes each connection and resets it at once, reading nothing.
class ResettingPort {
 public:
  int port() const { return listener_.port(); }

 private:
  LoopbackListener listener_{resetConnection};
};

// What the server may have done decides what the caller says: a request never written whole (no
// one listening, a connection reset before its body could go) cannot have acted; one written whole
// and unanswered (reset after it was read, held past its time-out) may have. A post held past its
// time-out is not sent again, whatever retries its caller allows.
TEST_F(HttpRequestTest, ARequestNeverSentWholeIsToldApartFromOneSentWholeAndUnanswered) {
  ResettingPort resetting;
  ASSERT_GT(resetting.port(), 0);
  const std::string refusedUrl = "http://127.0.0.1:1/send_blog.php";
  const std::string resetUrl = "http://127.0.0.1:" + std::to_string(resetting.port()) + "/send_blog.php";
  struct Case {
    const char* name;
    std::string url;
    Fault fault;
    kit::ErrorCode expected;
  };
  const Case cases[] = {
      {"no one listening", refusedUrl, Fault::None, kit::ErrorCode::Network},
      {"reset before its body was written", resetUrl, Fault::None, kit::ErrorCode::Network},
      {"taken whole, then reset", standin.url("send_blog.php"), Fault::Swallow, kit::ErrorCode::Unanswered},
      {"taken whole, then held past its time-out", standin.url("send_blog.php"), Fault::Hang,
       kit::ErrorCode::Unanswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedTimeouts timeouts;
    standin.requests().clear();
    standin.misbehaviour().clear();
    if (c.fault != Fault::None) standin.misbehaviour().add({.fault = c.fault, .match = "send_blog", .times = -1});
    auto post = kit::HttpRequest::create(c.url);
    // To the port that reads nothing, more than a connection's buffers hold: it cannot go whole.
    const std::size_t pictureBytes = c.url == resetUrl ? 32u << 20 : 4096u;
    post->addPostData("picture", std::string(pictureBytes, 'p'), "img.jpg", "image/jpeg");
    post->setTimeout(1s);
    post->setRetriesOnTimeout(2);
    auto outcome = startWatched(post, guard);
    // Only a held post waits for its time-out, which runs once the service has the post whole.
    if (c.fault == Fault::Hang) {
      ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().count()) == 1; }));
      timeouts.clock.advance(2s);
    }
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->failed);
    ASSERT_TRUE(post->error());
    EXPECT_EQ(post->error()->code, c.expected) << post->error()->describe();
    EXPECT_EQ(kit::mayHaveActed(post->error()->code), c.expected == kit::ErrorCode::Unanswered);
    EXPECT_TRUE(kit::isNoReply(post->error()->code));
    if (c.fault != Fault::None) {
      EXPECT_EQ(post->attempts(), 1) << "a post written whole was sent again";
      EXPECT_EQ(standin.requests().withPathEnding("send_blog.php").size(), 1u);
    }
  }
  standin.misbehaviour().clear();
}

// A listening port that reads each request whole (its head, then the body its length announces),
// counts it, and only then answers: with `reply`'s bytes and a close, with a reset, or not at all
// (the connection held until the port goes, the test letting more bytes out on it).
class AnsweringPort {
 public:
  enum class Then { Close, Reset, Hold };
  AnsweringPort(std::string reply, Then then) : reply_(std::move(reply)), then_(then) {}
  ~AnsweringPort() {
    listener_.stop();
    for (int held : held_) ::close(held);
  }
  AnsweringPort(const AnsweringPort&) = delete;
  AnsweringPort& operator=(const AnsweringPort&) = delete;
  int port() const { return listener_.port(); }
  std::size_t requests() const { return requests_.load(); }
  // The requests whose reply (`reply`'s bytes, maybe none) has been handed to the connection: a
  // client that looks after this has them waiting on its socket.
  std::size_t answered() const { return answered_.load(); }
  // Sends `bytes` on every connection held so far.
  void letOut(const std::string& bytes) {
    std::lock_guard lock(heldMutex_);
    for (int held : held_) (void)::send(held, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

 private:
  static bool readWholeRequest(int fd) {
    std::string in;
    char buffer[4096];
    std::size_t headEnd = std::string::npos, wanted = 0;
    while (headEnd == std::string::npos || in.size() < headEnd + 4 + wanted) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      in.append(buffer, static_cast<std::size_t>(got));
      if (headEnd != std::string::npos || (headEnd = in.find("\r\n\r\n")) == std::string::npos) continue;
      std::string head = in.substr(0, headEnd);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t field = head.find("\ncontent-length:");
      if (field != std::string::npos) wanted = std::stoul(head.substr(field + 16));
    }
    return true;
  }
  void answer(int fd) {
    if (!readWholeRequest(fd)) return (void)::close(fd);
    ++requests_;
    (void)::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    if (then_ == Then::Hold) {
      std::lock_guard lock(heldMutex_);
      held_.push_back(fd);
    } else if (then_ == Then::Reset) {
      resetConnection(fd);
    } else {
      ::close(fd);
    }
    ++answered_;
  }

  std::string reply_;
  Then then_;
  std::atomic<std::size_t> requests_{0};
  std::atomic<std::size_t> answered_{0};
  std::mutex heldMutex_;
  std::vector<int> held_;
  LoopbackListener listener_{[this](int fd) { answer(fd); }};  // last: it starts once the rest is made
};

// Once a post's last byte went, no answer that libcurl cannot take as one tells whether the service
// acted: junk, a body that does not decode, a reply with no status line, a reset, silence and a
// reply cut off at its size bound are one outcome, unanswered, and the post is never sent again,
// whatever retries its caller allows.
TEST_F(HttpRequestTest, APostWrittenWholeWithNoSoundAnswerIsUnansweredWhateverCameBack) {
  using Then = AnsweringPort::Then;
  const struct {
    const char* name;
    std::string reply;
    Then then;
  } cases[] = {
      {"junk in the reply's head", "HTTP/1.1 200 OK\r\nnot a header\r\nContent-Length: 0\r\n\r\n", Then::Close},
      {"a body that does not decode",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\nnot gzip!!", Then::Close},
      {"no status line", "<result>0000</result>\r\n", Then::Close},
      {"reset", "", Then::Reset},
      {"held past its time-out", "", Then::Hold},
      {"a head, then silence past its time-out", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", Then::Hold},
      {"a head and half its body, then a close",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'r'), Then::Close},
      // The service answered, so it had the post; the answer is cut off at the reply bound.
      {"a reply past its size bound", "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'r'),
       Then::Close},
  };
  kit::Settings::setOverride("http.max_body_bytes", "4096");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedTimeouts timeouts;
    AnsweringPort server(c.reply, c.then);
    ASSERT_GT(server.port(), 0);
    auto post = kit::HttpRequest::create("http://127.0.0.1:" + std::to_string(server.port()) + "/send_blog.php");
    post->setPostValue("content", "红烧肉");
    post->setTimeout(1s);
    post->setRetriesOnTimeout(2);
    auto outcome = startWatched(post, guard);
    if (c.then == Then::Hold) {
      ASSERT_TRUE(spinUntil([&] { return seen(server.requests()) == 1; }));
      timeouts.clock.advance(2s);
    }
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->failed);
    ASSERT_TRUE(post->error());
    EXPECT_EQ(post->error()->code, kit::ErrorCode::Unanswered) << post->error()->describe();
    EXPECT_EQ(post->attempts(), 1);
    EXPECT_EQ(server.requests(), 1u);
  }
}

// Each kind of request the app's roads make (a recipe list, a picture to a file, a post with a
// picture, a partner's detached post, a log-in sent once, a statistics report from a worker) against
// each hostile server: one that takes the request and never answers, one that sends a head and
// stalls, one that trickles a byte at a time, one that closes mid-reply. While it is held the
// network thread sleeps until the time-out (no look every few milliseconds, however the bytes come);
// the time-out ends it, unanswered, sent once and leaving no file; a cancel, and its owner's end,
// wake the thread and end it at once while the clock stands still.
TEST_F(HttpRequestTest, EveryKindOfRequestEndsAtItsBoundAgainstAHostileServerAndSleepsMeanwhile) {
  enum class Peer { Silent, HeadThenStall, Trickle, ClosesMidReply };
  enum class Ending { TheTimeOut, ACancel, TheOwnersEnd };
  enum class Start { Owned, Detached, Synchronous };
  struct Kind {
    const char* name;
    Start start;
    std::function<void(kit::HttpRequest&)> setUp;
  };
  const auto picture = kit::Paths::caches() / "pics" / "hostile.jpg";
  const Kind kinds[] = {
      {"a recipe list", Start::Owned, [](kit::HttpRequest&) {}},
      {"a picture to a file", Start::Owned,
       [&](kit::HttpRequest& r) {
         r.setCarriesNoSecret(true);
         r.setDownloadDestination(picture);
       }},
      {"a post with a picture", Start::Owned,
       [](kit::HttpRequest& r) {
         r.setPostValue("content", "红烧肉");
         r.addPostData("pic", std::string(4096, 'p'), "img.jpg", "image/jpeg");
       }},
      {"a partner's detached post", Start::Detached,
       [](kit::HttpRequest& r) { r.setPostBody("--b\r\nstatus\r\n--b--\r\n", "multipart/form-data; boundary=b"); }},
      {"a log-in sent once", Start::Owned, [](kit::HttpRequest& r) { r.setSentOnce(true); }},
      {"a statistics report from a worker", Start::Synchronous,
       [](kit::HttpRequest& r) { r.setPostValue("event", "open"); }},
  };
  const auto name = [](Peer peer) {
    switch (peer) {
      case Peer::Silent:
        return "that never answers";
      case Peer::HeadThenStall:
        return "that sends a head and stalls";
      case Peer::Trickle:
        return "that trickles";
      case Peer::ClosesMidReply:
        return "that closes mid-reply";
    }
    return "";
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4096\r\n\r\n";

  for (const Kind& kind : kinds) {
    for (const Peer peer : {Peer::Silent, Peer::HeadThenStall, Peer::Trickle, Peer::ClosesMidReply}) {
      for (const Ending ending : {Ending::TheTimeOut, Ending::ACancel, Ending::TheOwnersEnd}) {
        if (peer == Peer::ClosesMidReply && ending != Ending::TheTimeOut) continue;  // it ends by itself
        if (ending == Ending::TheOwnersEnd && kind.start != Start::Owned) continue;
        SCOPED_TRACE(std::string(kind.name) + ", a server " + name(peer) + ", ended by " +
                     (ending == Ending::TheTimeOut ? "the time-out"
                      : ending == Ending::ACancel  ? "a cancel"
                                                   : "its owner"));
        SteppedTimeouts timeouts;
        const bool stalls = peer != Peer::ClosesMidReply;
        AnsweringPort server(peer == Peer::Silent           ? ""
                             : peer == Peer::ClosesMidReply ? head + std::string(2048, 'r')
                                                            : head,
                             stalls ? AnsweringPort::Then::Hold : AnsweringPort::Then::Close);
        ASSERT_GT(server.port(), 0);
        auto request = kit::HttpRequest::create("http://127.0.0.1:" + std::to_string(server.port()) + "/hostile");
        kind.setUp(*request);
        request->setTimeout(60s);
        request->setDeadline(90s);
        auto owner = std::make_unique<kit::LifeGuard>();
        std::shared_ptr<Outcome> outcome;
        std::atomic<bool> synchronousEnded{false};
        kit::Result<kit::HttpResponse> synchronousResult = kit::fail(kit::ErrorCode::Other, "not run");
        std::thread worker;
        if (kind.start == Start::Synchronous) {
          worker = std::thread([&] {
            synchronousResult = request->startSynchronous();
            synchronousEnded = true;
          });
        } else if (kind.start == Start::Owned) {
          outcome = startWatched(request, *owner);
        } else {
          outcome = std::make_shared<Outcome>();
          request->onFinished = [outcome](kit::HttpRequest&) { outcome->finished = true; };
          request->onFailed = [outcome](kit::HttpRequest&) { outcome->failed = true; };
          request->startDetached();
        }
        const auto ended = [&] {
          return kind.start == Start::Synchronous ? synchronousEnded.load()
                                                  : outcome->done() || kit::httpRequestsUnderway() == 0;
        };
        const auto finish = [&] {
          if (worker.joinable()) {
            if (!synchronousEnded) request->cancel();
            worker.join();
          }
        };

        if (!spinUntil([&] { return seen(server.answered()) == 1; })) {
          finish();
          FAIL() << "the request never reached the server whole";
        }
        if (stalls) {
          // Held with whatever it was sent waiting on its socket: asleep until the time-out.
          long sleeps = 0;
          EXPECT_TRUE(networkThreadStaysAsleep(100ms, 60001, &sleeps));
          if (peer == Peer::Trickle) {
            server.letOut("t");
            EXPECT_TRUE(spinUntil([&] { return seen(request->bytesReceived()) == 1; }));
            EXPECT_TRUE(networkThreadAsleep(60001, sleeps)) << "a byte is no progress: the time-out stands";
          }
          EXPECT_FALSE(ended());
          if (ending == Ending::ACancel) request->cancel();
          if (ending == Ending::TheOwnersEnd) owner.reset();
          if (ending == Ending::TheTimeOut) {
            sleeps = lookAtNetworkThread().sleeps;
            timeouts.clock.advance(30s);
            if (peer == Peer::Trickle) {
              server.letOut("t");
              EXPECT_TRUE(spinUntil([&] { return seen(request->bytesReceived()) == 2 || ended(); }));
            }
            // Woken by the step; what the pass after it ended is on the main loop's queue by now.
            EXPECT_TRUE(networkThreadAsleep(30001, sleeps));
            kit::processEvents();
            EXPECT_FALSE(ended());
            timeouts.clock.advance(30001ms);
          }
        }
        // The clock stands still but for the time-out's own step: only a wake-up ends it.
        EXPECT_TRUE(spinUntil([&] { return ended(); }));
        finish();
        ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
        EXPECT_EQ(server.requests(), 1u) << "sent again";
        EXPECT_FALSE(std::filesystem::exists(picture)) << "a file was left of a reply never whole";
        if (ending != Ending::TheTimeOut) {
          if (kind.start == Start::Synchronous) {
            ASSERT_FALSE(synchronousResult);
            EXPECT_EQ(synchronousResult.error().code, kit::ErrorCode::Cancelled);
          } else {
            EXPECT_FALSE(outcome->done()) << "a stopped request called its owner";
          }
          continue;
        }
        const std::optional<kit::Error> error =
            kind.start == Start::Synchronous
                ? (synchronousResult ? std::nullopt : std::optional<kit::Error>(synchronousResult.error()))
                : request->error();
        if (kind.start != Start::Synchronous) {
          EXPECT_TRUE(outcome->failed);
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, kit::ErrorCode::Unanswered) << error->describe();
        EXPECT_EQ(request->attempts(), 1);
      }
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(picture.parent_path())) << "a partial download was left behind";
}

TEST_F(HttpRequestTest, SynchronousFormWorksOnABackgroundThread) {
  kit::Result<kit::HttpResponse> result = kit::fail(kit::ErrorCode::Other, "not run");
  std::thread worker([&] {
    auto request = kit::HttpRequest::create(
        standin.url("MobileAPI/ApplePush/version_save.php?cid=cook_iphone&token=ab12&version=2.0", true));
    result = request->startSynchronous();
  });
  worker.join();
  ASSERT_TRUE(result) << result.error().describe();
  EXPECT_EQ(result->status, 200);
  EXPECT_NE(result->body.find("<result>0000</result>"), std::string::npos);
  EXPECT_EQ(standin.requests().last()->param("token"), "ab12");

  // Cancelled from another thread while it waits for the reply.
  standin.misbehaviour().add({Fault::Hang, {}, "update_check", 1});
  auto hanging = kit::HttpRequest::create(standin.url("MobileAPI/Other/update_check.php?cid=cook_iphone&vid=2.0"));
  const std::size_t before = standin.requests().count();
  std::atomic<bool> arrived{false};
  std::thread canceller([&, hanging] {
    arrived = standin.requests().waitFor(before + 1, 10s);
    hanging->cancel();
  });
  auto cancelled = hanging->startSynchronous();
  canceller.join();
  EXPECT_TRUE(arrived) << "the request never reached the stand-in";
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, kit::ErrorCode::Cancelled);
}

TEST_F(HttpRequestTest, BadRepliesNeverCrash) {
  struct Case {
    const char* name;
    Fault fault;
    bool expectFailure;
    int status;
  };
  const Case cases[] = {
      {"not xml", Fault::NotXml, false, 200},
      {"result 0001", Fault::ResultFail, false, 200},
      {"server error", Fault::Status, false, 500},
      {"closed early", Fault::CloseEarly, true, 0},
  };
  for (const Case& c : cases) {
    standin.misbehaviour().clear();
    standin.misbehaviour().add({c.fault, {}, "get_cookbook_by_chef", 1});
    auto request = kit::HttpRequest::create(standin.url(recipePath("get_cookbook_by_chef.php?chef=&s=0&l=10")));
    auto outcome = startWatched(request, guard);
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); })) << c.name;
    EXPECT_EQ(outcome->failed, c.expectFailure) << c.name;
    if (!c.expectFailure) {
      EXPECT_EQ(request->responseStatusCode(), c.status) << c.name;
    }
  }
  EXPECT_NE(standin.requests().last()->path.find("get_cookbook_by_chef.php"), std::string::npos);

  // Nobody listening, and an address that is not a URL at all.
  for (const char* url : {"http://127.0.0.1:1/rireze/mtmpfile/x", "not a url", "ftp://127.0.0.1/x"}) {
    auto request = kit::HttpRequest::create(url);
    auto outcome = startWatched(request, guard);
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); })) << url;
    EXPECT_TRUE(outcome->failed) << url;
    EXPECT_NE(request->error()->code, kit::ErrorCode::Timeout) << url;
  }
}

TEST_F(HttpRequestTest, NetworkQueueRunsAtMostItsLimitAndReportsTheEnd) {
  standin.misbehaviour().add({Fault::Hold, {}, "pics/", -1});
  kit::NetworkQueue queue(2);
  queue.setCancelsAllOnFailure(false);
  int finished = 0, failed = 0;
  bool queueDone = false;
  queue.onRequestFinished = [&](kit::HttpRequest&) { ++finished; };
  queue.onRequestFailed = [&](kit::HttpRequest&) { ++failed; };
  queue.onQueueFinished = [&] { queueDone = true; };
  int ownCallbacks = 0;
  for (int i = 1; i <= 5; ++i) {
    auto request = kit::HttpRequest::create(standin.url("pics/cb1000" + std::to_string(i) + "_s.jpg"));
    request->onFinished = [&](kit::HttpRequest&) { ++ownCallbacks; };
    queue.add(request);
  }
  queue.add(kit::HttpRequest::create("http://127.0.0.1:1/refused"));
  queue.go(guard);
  // The stand-in holds the pictures and lets them out once each turn's are all there: two, then the
  // two the queue starts as it hears of those, then the last. A queue past its limit has started
  // more than two by then, and more arrive than the turn allows.
  const struct { std::size_t arrived, held; } turns[] = {{2, 2}, {4, 2}, {5, 1}};
  for (const auto& turn : turns) {
    ASSERT_TRUE(spinUntil([&] {
      return seen(standin.requests().count()) >= turn.arrived && seen(standin.requests().inFlight()) >= turn.held;
    }));
    ASSERT_LE(kit::httpRequestsUnderway(), 2u) << "started past the limit, turn of " << turn.arrived;
    EXPECT_EQ(standin.requests().count(), turn.arrived);
    standin.misbehaviour().releaseAll();
  }
  ASSERT_TRUE(spinUntil([&] { return queueDone; }));
  standin.misbehaviour().clear();
  EXPECT_EQ(standin.requests().count(), 5u);
  EXPECT_EQ(finished, 5);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(ownCallbacks, 5);

  // cancelAll: nothing more is heard.
  kit::NetworkQueue second(1);
  bool heard = false;
  second.onRequestFinished = [&](kit::HttpRequest&) { heard = true; };
  second.onQueueFinished = [&] { heard = true; };
  for (int i = 0; i < 3; ++i) second.add(kit::HttpRequest::create(standin.url("pics/cb10001_s.jpg")));
  second.go(guard);
  second.cancelAll();
  // Every outcome has reached the main thread: a request that was not stopped would be heard.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_FALSE(heard);
  EXPECT_EQ(second.requestsCount(), 0u);
}

}  // namespace
