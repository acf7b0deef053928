// One microblog post against the community routes of the recipe stand-in.

#include "share/SendStateEngine.h"

#include <gtest/gtest.h>

#include "kit/Settings.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/UiFixture.h"
#include "share/ShareSettings.h"
#include "support/LogCapture.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;

// Stands in for the screen that would hear of a post: each callback is written down as one line of
// text, "ok client-7 <blog id>" or "fail client-7", so a test compares plain strings and sees
// their number and order.
class Outcomes : public SendStateDelegate {
 public:
  std::vector<std::string> calls;
  void sendStateOK(const std::string& clientId, const std::string& blogId) override {
    calls.push_back("ok " + clientId + " " + blogId);
  }
  void sendStateFail(const std::string& clientId) override { calls.push_back("fail " + clientId); }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  // Declared after calls, so it is destroyed before calls when the object goes.
  kit::LifeGuard guard;
};

class SendStateEngineTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    standin_.emplace();
    engine_.emplace("client-7", &outcomes_);
  }
  void TearDown() override {
    engine_.reset();
    standin_.reset();
    UiTest::TearDown();
  }
  static SendStateEngine::Post post(std::string uid = "1001") {
    SendStateEngine::Post p;
    p.uid = std::move(uid);
    p.cid = "c1";
    p.content = "今天做了红烧肉";
    p.type = "1";
    p.sendTime = "1700000000";
    p.tagTime = "1700000001";
    return p;
  }
  // Counts all calls since the list was last cleared, not new ones. A test that posts twice clears
  // outcomes_.calls first, or the old entry would end the wait at once. More than n calls also
  // pass, which is why tests check the exact size or list afterwards.
  bool waitForOutcome(std::size_t n = 1) {
    return spinUntil([&] { return seen(outcomes_.calls.size()) >= n; });
  }
  std::optional<testsupport::RecipeStandin> standin_;
  Outcomes outcomes_;
  std::optional<SendStateEngine> engine_;
};

TEST_F(SendStateEngineTest, SendBlogPostsTheFieldsAndReportsTheBlogId) {
  testsupport::LogCapture log;
  engine_->send(post());
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(outcomes_.calls.size(), 1u);
  // A prefix check: the blog id has to start with 9, and the rest of it is left open.
  EXPECT_TRUE(outcomes_.calls[0].starts_with("ok client-7 9")) << outcomes_.calls[0];
  // The reply is logged by its status and size; its body (the new blog id) stays out of the log.
  EXPECT_TRUE(log.contains("send state reply: status 200, ")) << log.text();
  EXPECT_FALSE(log.contains("<result>")) << log.text();
  const auto sent = standin_->requests().withPathEnding("TinyBlog/send_blog.php");
  ASSERT_EQ(sent.size(), 1u);
  // The names on the wire differ from the struct's: type goes out as ctype, sendTime as stime and
  // tagTime as ttime.
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{{"uid", "1001"},
                                                                            {"content", "今天做了红烧肉"},
                                                                            {"ctype", "1"},
                                                                            {"stime", "1700000000"},
                                                                            {"ttime", "1700000001"},
                                                                            {"cid", "c1"}}) {
    EXPECT_EQ(sent[0].param(key), value) << key;
  }
  // Fields that were not set are left out of the request altogether, not sent empty.
  for (const char* absent : {"gps", "classid", "aid", "resid", "location_name"}) EXPECT_FALSE(sent[0].hasParam(absent));
}

// With a picture the fields travel as parts of the request body, so they are looked up with
// part(). location becomes gps, topic classid and event aid; the two extra arguments become resid
// and location_name.
TEST_F(SendStateEngineTest, OptionalFieldsAndAPicture) {
  auto p = post();
  p.location = "31.2,121.4";
  p.topic = "t9";
  p.event = "e3";
  // Four bytes that open a JPEG file and four letters, 8 in all. They are not valid UTF-8, so the
  // part must arrive byte for byte.
  p.imageData = std::string("\xff\xd8\xff\xe0jpeg", 8);
  engine_->weiboPost(p, "r5", "外滩");
  ASSERT_TRUE(waitForOutcome());
  EXPECT_TRUE(outcomes_.calls[0].starts_with("ok ")) << outcomes_.calls[0];
  const auto sent = standin_->requests().withPathEnding("TinyBlog/weibo_post.php");
  ASSERT_EQ(sent.size(), 1u);
  const auto* picture = sent[0].part("picture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->content, std::string("\xff\xd8\xff\xe0jpeg", 8));
  EXPECT_EQ(picture->contentType, "image/jpeg");
  EXPECT_TRUE(picture->fileName.ends_with(".jpg"));
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"gps", "31.2,121.4"}, {"location_name", "外滩"}, {"classid", "t9"}, {"aid", "e3"}, {"resid", "r5"}}) {
    const auto* part = sent[0].part(key);
    ASSERT_NE(part, nullptr) << key;
    EXPECT_EQ(part->content, value) << key;
  }

  // A place name without a position sends neither; an empty picture sends no part.
  outcomes_.calls.clear();
  auto q = post();
  q.imageData = std::string();
  engine_->weiboPost(q, "", "外滩");
  ASSERT_TRUE(waitForOutcome());
  const auto second = standin_->requests().withPathEnding("TinyBlog/weibo_post.php").back();
  EXPECT_FALSE(second.hasParam("gps"));
  EXPECT_FALSE(second.hasParam("location_name"));
  EXPECT_FALSE(second.hasParam("resid"));
  EXPECT_EQ(second.part("picture"), nullptr);
}

// The stand-in holds the first post's answer until the second post has been answered.
TEST_F(SendStateEngineTest, ASecondPostSilencesTheFirst) {
  standin_->misbehaviour().add({standins::Fault::Hold, {}, "send_blog.php", 1});
  engine_->send(post());
  ASSERT_TRUE(spinUntil([&] { return seen(standin_->requests().withPathEnding("send_blog.php").size()) == 1; }));
  auto second = post();
  second.content = "second";
  engine_->send(second);
  ASSERT_TRUE(waitForOutcome());
  // Released after the second outcome is in, so the first post's answer comes late, when a newer
  // post has taken its place.
  standin_->misbehaviour().releaseAll();
  // Both posts' outcomes have reached the main thread (answered or dropped).
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  // Counted after both requests have ended. Checked any earlier, a late "ok" from the first post
  // could still be on its way.
  ASSERT_EQ(outcomes_.calls.size(), 1u);
  EXPECT_TRUE(outcomes_.calls[0].starts_with("ok client-7 ")) << outcomes_.calls[0];
}

// Bad status, a body that is not XML, an empty body, a refusing result, a success without a blog
// id, an unknown user and no connection all have to end in the same single "fail client-7".
TEST_F(SendStateEngineTest, FailuresReportTheClientId) {
  struct Case {
    std::optional<standins::Fault> fault;
    std::string uid;
    int status = 500;
    std::string body;  // of a Status fault
  };
  // "0000" names no post without the id of the blog it made.
  const std::string noBlogId =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><result>0000</result><blog-id></blog-id></xml>\n";
  for (const Case& c : std::vector<Case>{{standins::Fault::Status, "1001"},
                                         {standins::Fault::NotXml, "1001"},
                                         {standins::Fault::EmptyBody, "1001"},
                                         {standins::Fault::ResultFail, "1001"},
                                         {standins::Fault::Status, "1001", 200, noBlogId},
                                         {std::nullopt, "unknown-user"}}) {
    outcomes_.calls.clear();
    if (c.fault)
      standin_->misbehaviour().add({.fault = *c.fault, .match = "send_blog.php", .status = c.status, .body = c.body});
    engine_->send(post(c.uid));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcomes_.calls, std::vector<std::string>{"fail client-7"});
  }
  // No reply at all.
  outcomes_.calls.clear();
  kit::Settings::setOverride("vanu.api_host", "127.0.0.1:1");
  engine_->send(post());
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(outcomes_.calls, std::vector<std::string>{"fail client-7"});
}

TEST_F(SendStateEngineTest, CancelAndAGoneDelegateHearNothing) {
  engine_->send(post());
  engine_->cancel();
  {
    // Declared before the engine that points to it, so at the end of the block the engine goes
    // first and the delegate second, with the request possibly still running.
    Outcomes gone;
    SendStateEngine other("c2", &gone);
    other.send(post());
  }
  auto& direct = *engine_;
  (void)direct;
  // Both posts' outcomes have reached the main thread (answered or dropped): nobody heard of them.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  // Meaningful only after the wait above, as the list is empty right after sending too.
  EXPECT_TRUE(outcomes_.calls.empty());
}

// The server keeps sending small pieces, so a limit on silence between pieces would not end the
// request; the deadline for the whole request has to.
TEST_F(SendStateEngineTest, ATricklingServerEndsThePostInAFailureWithinTheDeadline) {
  testsupport::SteppedTimeouts timeouts;
  standin_->misbehaviour().add({.fault = standins::Fault::Trickle,
                                .delay = std::chrono::milliseconds(150),
                                .match = "send_blog.php",
                                .times = -1,
                                .partBytes = standins::kOutlastingTrickleBytes});
  engine_->send(post());
  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("TinyBlog/send_blog.php").empty(); }));
  const auto deadline = std::chrono::seconds(static_cast<int>(share::settings::vanuRequestDeadlineSeconds.number()));
  // Steps are a fifteenth of the deadline in whole seconds: a deadline of 30 gives steps of 2. A
  // setting below 15 would make the step zero.
  const auto taken = timeouts.stepUntil([&] { return !outcomes_.calls.empty(); }, deadline / 15);
  ASSERT_TRUE(taken) << "still reading the trickle";
  // An outcome is noticed after a step, so one step of lateness is allowed: 32 seconds for a
  // deadline of 30.
  EXPECT_LE(*taken, deadline + deadline / 15);
  EXPECT_EQ(outcomes_.calls, std::vector<std::string>{"fail client-7"});
}

}  // namespace
