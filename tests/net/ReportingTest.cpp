// The statistics reporter against the recipe-service stand-in, which checks every upload for
// well-formed multipart and counts event lines that arrive twice.

#include "net/CrashReport.h"
#include "net/Reporting.h"

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/HttpRequest.h"
#include "kit/WorkUnderway.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "support/FilePermissions.h"
#include "support/LogCapture.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the stand-in's statistics port accepted.
struct Tally {
  int malformed = -1;
  int duplicates = -1;
  std::vector<std::string> events;
};

class ReportingTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    testsupport::KitTest::SetUp();
    standin_.emplace();
    reporting().registerApp("305_2", "2");
  }
  void TearDown() override {
    EXPECT_TRUE(
        testsupport::spinUntil([] { return testsupport::seen(Reporting::sharedInstance().uploadsInFlight()) == 0; }));
    kit::Clock::install(nullptr);
    standin_.reset();
    testsupport::KitTest::TearDown();
  }

  static Reporting& reporting() { return Reporting::sharedInstance(); }

  Tally tally() {
    auto reply = kit::HttpRequest::create(standin_->url("standin_statistics.txt", true))->startSynchronous();
    Tally result;
    if (!reply) return result;
    std::istringstream text(reply->body);
    std::string word;
    text >> word >> result.malformed >> word >> result.duplicates;
    text.ignore();
    for (std::string line; std::getline(text, line);) result.events.push_back(line);
    return result;
  }

  std::size_t uploads() { return standin_->requests().withPathEnding("phone_tj_post.php").size(); }

  // Uploads the queue and waits until every upload has ended.
  void uploadAndWait() {
    reporting().reportEvents();
    ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(reporting().uploadsInFlight()) == 0; }));
  }

  std::vector<std::string> queuedFiles() {
    std::vector<std::string> names;
    for (const auto& path : reporting().getReportingFiles()) names.push_back(path.filename().string());
    return names;
  }

  std::optional<testsupport::RecipeStandin> standin_;
  // For the tests that install it: it outlives TearDown, which waits for uploads that may read it.
  kit::TestClock clock;
};

// Event lines "event_id=<id>&event_time=<t>&seq=<n>" for n in [from, to).
std::vector<std::string> pushSequence(int eventId, int from, int to) {
  std::vector<std::string> suffixes;
  for (int n = from; n < to; ++n) {
    Reporting::sharedInstance().pushEvent(eventId, "seq=" + std::to_string(n));
    suffixes.push_back("&seq=" + std::to_string(n));
  }
  return suffixes;
}

std::vector<std::string> seqSuffixes(const std::vector<std::string>& lines) {
  std::vector<std::string> suffixes;
  for (const auto& line : lines) suffixes.push_back(line.substr(line.rfind('&')));
  return suffixes;
}

TEST_F(ReportingTest, queuedEventsGoUpOnceAsWellFormedMultipart) {
  kit::Clock::install(&clock);  // so that the second cannot change between the upload and the check
  const auto pushed = pushSequence(112004, 0, 3);
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"reporting-0"}));
  const auto firstLine = kit::files::readAll(reporting().reportingFolder() / "reporting-0")->substr(0, 40);
  EXPECT_TRUE(firstLine.starts_with("event_id=112004&event_time=")) << firstLine;

  const auto beforeUpload = kit::wholeSecondsSince1970();
  uploadAndWait();
  EXPECT_TRUE(queuedFiles().empty()) << "an uploaded file is deleted";
  const Tally accepted = tally();
  EXPECT_EQ(accepted.malformed, 0);
  EXPECT_EQ(accepted.duplicates, 0);
  EXPECT_EQ(seqSuffixes(accepted.events), pushed);
  // The upload may cross a second boundary on a loaded machine.
  const auto reported = kit::UserDefaults::standard().integerForKey("last-report-time");
  EXPECT_GE(reported, beforeUpload);
  EXPECT_LE(reported, kit::wholeSecondsSince1970());

  const auto request = standin_->requests().withPathEnding("phone_tj_post.php").at(0);
  EXPECT_EQ(request.service, "recipe-wwan") << "statistics always go to the mobile-data host";
  const standins::FormPart* part = request.part("tongji");
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->fileName.starts_with("events-305_2-")) << part->fileName;
  EXPECT_TRUE(part->fileName.ends_with(".txt"));
  EXPECT_TRUE(part->content.starts_with("tj_ver=2&sub_type=use&client_ver=" + reporting().bundleVersion() +
                                        "&client_id=305_2&uid=" + reporting().uniqueIdentifier() + "\r\n"))
      << part->content;
}

TEST_F(ReportingTest, fullFileRollsOverAndEveryFileIsSent) {
  // A first file at the 2 MiB limit, of distinct lines. Long lines keep their count low: each line
  // is checked and counted on its own (by the stand-in and here), which for 50,000 short ones takes
  // many seconds on a loaded machine.
  const std::string pad(1000, 'p');
  std::string full;
  for (int n = 0; full.size() < Reporting::kMaxEventFileBytes; ++n)
    full += "event_id=1&event_time=0&fill=" + std::to_string(n) + "&pad=" + pad + "\r\n";
  const auto folder = reporting().reportingFolder();
  ASSERT_TRUE(kit::files::writeAtomically(folder / "reporting-0", full));
  pushSequence(112005, 0, 1);
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"reporting-0", "reporting-1"}));

  uploadAndWait();
  EXPECT_EQ(uploads(), 2u);
  EXPECT_TRUE(queuedFiles().empty());
  const Tally accepted = tally();
  EXPECT_EQ(accepted.duplicates, 0);
  EXPECT_EQ(accepted.malformed, 0);
  EXPECT_EQ(static_cast<long>(accepted.events.size()), std::count(full.begin(), full.end(), '\n') + 1);
  // New events start a new reporting-0.
  pushSequence(112005, 1, 2);
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"reporting-0"}));
}

TEST_F(ReportingTest, filesAfterAGapAreStillFound) {
  const auto folder = reporting().reportingFolder();
  ASSERT_TRUE(kit::files::writeAtomically(folder / "reporting-3", "event_id=1&event_time=5&left=behind\r\n"));
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"reporting-3"}));
  pushSequence(112006, 0, 1);
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"reporting-0", "reporting-3"}));
  uploadAndWait();
  EXPECT_TRUE(queuedFiles().empty());
  EXPECT_EQ(tally().events.size(), 2u);
}

TEST_F(ReportingTest, dictionaryParametersAreEscapedIntoOneLine) {
  clock.setSecondsSince1970(1710475200);
  kit::Clock::install(&clock);
  reporting().pushEvent(1123006, {{"net work", "vanu&sina"}, {"text", "line\r\nbreak"}});
  EXPECT_EQ(*kit::files::readAll(reporting().getWritableFilename()),
            "event_id=1123006&event_time=1710475200&net%20work=vanu%26sina&text=line%0D%0Abreak\r\n");
}

TEST_F(ReportingTest, eventsQueuedDuringAnUploadAreKeptAndSentOnce) {
  kit::Clock::install(&clock);
  // The first upload's answer is held until the second call and the late events are in.
  standin_->misbehaviour().add({standins::Fault::Hold, 0ms, "phone_tj_post", 1});
  auto expected = pushSequence(112004, 0, 2);
  reporting().reportEvents();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(uploads()) == 1; }));
  // A second upload of the same file while the first runs must not start.
  reporting().reportEvents();
  const auto late = pushSequence(112004, 2, 4);
  expected.insert(expected.end(), late.begin(), late.end());
  standin_->misbehaviour().releaseAll();
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(reporting().uploadsInFlight()) == 0; }));
  EXPECT_EQ(uploads(), 1u);
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"reporting-0"})) << "the late events stay queued";

  clock.advance(1s);  // a small queue waits for the next second after an upload
  uploadAndWait();
  EXPECT_TRUE(queuedFiles().empty());
  const Tally accepted = tally();
  EXPECT_EQ(accepted.duplicates, 0);
  EXPECT_EQ(seqSuffixes(accepted.events), expected);
}

TEST_F(ReportingTest, failedUploadKeepsItsFileForTheNextOne) {
  standin_->misbehaviour().add({standins::Fault::Status, 0ms, "phone_tj_post", 1});
  pushSequence(112004, 0, 2);
  uploadAndWait();
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"pending-0"}));
  EXPECT_TRUE(tally().events.empty());
  EXPECT_EQ(kit::UserDefaults::standard().integerForKey("last-report-time"), 0);

  const auto more = pushSequence(112004, 2, 3);
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"pending-0", "reporting-0"}));
  uploadAndWait();
  EXPECT_TRUE(queuedFiles().empty());
  const Tally accepted = tally();
  EXPECT_EQ(accepted.duplicates, 0);
  // The kept file and the new one go up on threads of their own, so they may arrive in either order.
  auto arrived = seqSuffixes(accepted.events);
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(arrived, (std::vector<std::string>{"&seq=0", "&seq=1", "&seq=2"}));
}

// The service read the upload whole and the connection was reset before it answered: it may have
// counted the events, so the next upload (the next launch's) must not send them again.
TEST_F(ReportingTest, anUploadTakenThenResetIsCountedOnce) {
  standin_->misbehaviour().add({standins::Fault::Swallow, 0ms, "phone_tj_post", 1});
  pushSequence(112004, 0, 4);
  {
    testsupport::LogCapture log;
    uploadAndWait();
    EXPECT_EQ(log.count("events dropped, may have been taken"), 1u) << log.text();
  }
  EXPECT_TRUE(queuedFiles().empty());

  pushSequence(112004, 4, 5);
  uploadAndWait();
  // Every event line of every upload the stand-in read, the reset one included.
  std::vector<std::string> arrived;
  for (const auto& upload : standin_->requests().withPathEnding("phone_tj_post.php")) {
    const auto* part = upload.part("tongji");
    ASSERT_NE(part, nullptr);
    std::istringstream lines(part->content);
    std::string line;
    std::getline(lines, line);  // the upload's header
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) arrived.push_back(line.substr(line.rfind('&')));
    }
  }
  EXPECT_EQ(arrived, (std::vector<std::string>{"&seq=0", "&seq=1", "&seq=2", "&seq=3", "&seq=4"}));
}

// Offline for long: every failed upload leaves a file, but the queue keeps only the newest few.
// A trickled answer counts as silence, but the upload's time-out (two minutes) is longer than the
// requests' shared deadline: the upload ends at the deadline. Sent whole, its events may have been
// counted, so they are dropped rather than sent again.
TEST_F(ReportingTest, aTricklingServiceEndsTheUploadAtTheSharedDeadline) {
  kit::Settings::setOverride("http.request_deadline_seconds", "20");
  pushSequence(112004, 0, 2);
  standin_->misbehaviour().add({.fault = standins::Fault::Trickle,
                                .delay = 300ms,
                                .match = "phone_tj_post.php",
                                .partBytes = standins::kOutlastingTrickleBytes});
  testsupport::SteppedTimeouts timeouts;
  reporting().reportEvents();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(uploads()) == 1; }));
  const auto stepped = timeouts.stepUntil([] { return reporting().uploadsInFlight() == 0; }, 1s, 40);
  ASSERT_TRUE(stepped) << "the upload was still connected after 40 s";
  EXPECT_GE(*stepped, 20s);
  EXPECT_LE(*stepped, 26s);
  EXPECT_TRUE(queuedFiles().empty());

  uploadAndWait();
  EXPECT_EQ(uploads(), 1u);
}

TEST_F(ReportingTest, failingUploadsKeepOnlyTheNewestFiles) {
  kit::Settings::setOverride("statistics.max_queued_files", "3");
  standin_->misbehaviour().add({standins::Fault::Status, 0ms, "phone_tj_post", -1});
  for (int round = 0; round < 5; ++round) {
    pushSequence(112004, round, round + 1);
    uploadAndWait();
  }
  pushSequence(112004, 5, 6);
  EXPECT_EQ(queuedFiles(), (std::vector<std::string>{"pending-3", "pending-4", "reporting-0"}));

  standin_->misbehaviour().clear();
  uploadAndWait();
  EXPECT_TRUE(queuedFiles().empty());
  auto arrived = seqSuffixes(tally().events);
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(arrived, (std::vector<std::string>{"&seq=3", "&seq=4", "&seq=5"}));
}

// The replies an upload may meet: the service's own, which alone says the upload was taken, and
// what a captive portal, a failing service or a dead link give instead.
struct UploadReply {
  const char* what;
  standins::Fault fault;  // None: the service's own reply
  bool goes;              // the file leaves the queue
  bool logged;            // told in one line, by status and size
};
const UploadReply kUploadReplies[] = {
    {"taken", standins::Fault::None, true, false},
    {"200 with a portal's page", standins::Fault::NotXml, false, true},
    {"200 empty", standins::Fault::EmptyBody, false, true},
    {"200 with another result", standins::Fault::ResultFail, false, true},
    {"500", standins::Fault::Status, false, true},
    {"no answer once sent whole: it may have been taken", standins::Fault::Drop, true, false},
    {"half a reply, then a close: it may have been taken", standins::Fault::CloseEarly, true, false},
};
constexpr const char* kPortalPageText = "Service temporarily unavailable";  // what Fault::NotXml answers

// An event file goes when the reply says it was taken, or when it was sent whole and got no answer
// (it may have been taken); else it stays for the next upload.
TEST_F(ReportingTest, anEventFileGoesOnlyWhenTheReplySaysItWasTaken) {
  kit::Clock::install(&clock);
  for (const UploadReply& reply : kUploadReplies) {
    SCOPED_TRACE(reply.what);
    clock.advance(1s);  // a small queue waits for the next second after an upload
    if (reply.fault != standins::Fault::None) standin_->misbehaviour().add({reply.fault, 0ms, "phone_tj_post", -1});
    pushSequence(112004, 0, 1);
    {
      testsupport::LogCapture log;
      uploadAndWait();
      EXPECT_EQ(log.count("events kept, not taken"), reply.logged ? 1u : 0u) << log.text();
      EXPECT_FALSE(log.contains(kPortalPageText)) << log.text();
    }
    EXPECT_EQ(queuedFiles().empty(), reply.goes);

    standin_->misbehaviour().clear();
    clock.advance(1s);
    uploadAndWait();
    ASSERT_TRUE(queuedFiles().empty()) << "a kept file goes with the next upload";
  }
}

// A crash report goes as an event file does: taken, or sent whole with no answer; else the next
// start sends it again.
TEST_F(ReportingTest, aCrashReportGoesOnlyWhenTheReplySaysItWasTaken) {
  const auto file = reporting().crashReportFile();
  for (const UploadReply& reply : kUploadReplies) {
    SCOPED_TRACE(reply.what);
    ASSERT_TRUE(
        CrashReport::write(file, CrashReport::Fields{"305_2", "2.0.0", "device", "zh_CN", "Linux", "6.1", "x86_64", 1},
                           "runtime_error", "portal", "#0 main"));
    if (reply.fault != standins::Fault::None) standin_->misbehaviour().add({reply.fault, 0ms, "phone_tj.php", -1});
    const std::size_t before = standin_->requests().withPathEnding("phone_tj.php").size();
    {
      testsupport::LogCapture log;
      reporting().registerApp("305_2", "2");
      ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(reporting().uploadsInFlight()) == 0; }));
      EXPECT_EQ(log.count("crash report kept, not taken"), reply.logged ? 1u : 0u) << log.text();
      EXPECT_FALSE(log.contains(kPortalPageText)) << log.text();
    }
    EXPECT_GT(standin_->requests().withPathEnding("phone_tj.php").size(), before);
    EXPECT_EQ(kit::files::exists(file), !reply.goes);
    standin_->misbehaviour().clear();
    (void)kit::files::remove(file);
  }
}

TEST_F(ReportingTest, smallQueueIsNotSentAgainWithinTheSameSecond) {
  kit::Clock::install(&clock);
  pushSequence(112004, 0, 1);
  uploadAndWait();
  ASSERT_EQ(uploads(), 1u);

  pushSequence(112004, 1, 2);
  reporting().reportEvents();
  // Every request's outcome has reached the main thread: an upload started would be in by now.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(uploads(), 1u);
  EXPECT_EQ(reporting().uploadsInFlight(), 0u);

  // A large first file goes even within the same second.
  const std::string big(Reporting::kResendThresholdBytes, 'x');
  reporting().pushEvent(112004, "seq=2&pad=" + big);
  uploadAndWait();
  EXPECT_EQ(uploads(), 2u);

  pushSequence(112004, 3, 4);
  reporting().reportEvents();
  // Every request's outcome has reached the main thread: an upload started would be in by now.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(uploads(), 2u);
  clock.advance(1s);
  uploadAndWait();
  EXPECT_EQ(uploads(), 3u);
}

TEST_F(ReportingTest, reportsEscapeEachValueOnItsOwn) {
  kit::Clock::install(&clock);
  reporting().registerApp("305_2", "2");
  const auto runs = kit::UserDefaults::standard().integerForKey("app-used-times");
  EXPECT_EQ(runs, 2) << "one registration in SetUp, one here";
  clock.advance(30s);
  reporting().reportStartInfo();
  reporting().reportTag("a&b=c d");
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return testsupport::seen(standin_->requests().withPathEnding("phone_tj.php").size()) == 2; }));

  const auto requests = standin_->requests().withPathEnding("phone_tj.php");
  const auto& env = requests[0].param("sub_type") == "env" ? requests[0] : requests[1];
  const auto& tag = requests[0].param("sub_type") == "env" ? requests[1] : requests[0];
  EXPECT_EQ(env.service, "recipe-wwan");
  EXPECT_EQ(env.param("tj_ver"), "2");
  EXPECT_EQ(env.param("client_id"), "305_2");
  EXPECT_EQ(env.param("screen"), "320*480");
  EXPECT_EQ(env.param("run_interval"), "30");
  EXPECT_EQ(env.param("run_num"), "2");
  EXPECT_EQ(tag.param("tag"), "a&b=c d");
  EXPECT_NE(tag.query.find("tag=a%26b%3Dc%20d"), std::string::npos) << tag.query;
  EXPECT_FALSE(tag.hasParam("b"));
}

// A run that ends keeps its environment report rather than start a request that no loop would
// answer; the next registration sends it once, as it stood at the end. A kept file that is not such
// a report goes unsent.
TEST_F(ReportingTest, anEndingRunKeepsItsEnvironmentReportForTheNextRegistration) {
  kit::Clock::install(&clock);
  reporting().registerApp("305_2", "2");
  clock.advance(45s);
  const std::size_t underway = kit::httpRequestsUnderway();
  reporting().keepStartInfoForNextLaunch();
  EXPECT_EQ(kit::httpRequestsUnderway(), underway) << "a request started as the run ends";
  EXPECT_TRUE(standin_->requests().withPathEnding("phone_tj.php").empty());

  clock.advance(600s);
  reporting().registerApp("305_2", "2");
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return testsupport::seen(standin_->requests().withPathEnding("phone_tj.php").size()) == 1; }));
  const auto env = standin_->requests().withPathEnding("phone_tj.php").at(0);
  EXPECT_EQ(env.param("sub_type"), "env");
  EXPECT_EQ(env.param("run_interval"), "45");
  EXPECT_EQ(env.param("run_num"), "2");
  EXPECT_FALSE(kit::files::exists(reporting().keptStartInfoFile()));
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(kit::httpRequestsUnderway()) == underway; }));

  ASSERT_TRUE(kit::files::writeAtomically(reporting().keptStartInfoFile(), "tj_ver=2&sub_type=env\r\nHost: elsewhere"));
  reporting().registerApp("305_2", "2");
  EXPECT_EQ(kit::httpRequestsUnderway(), underway) << "a malformed kept report was sent";
  EXPECT_FALSE(kit::files::exists(reporting().keptStartInfoFile()));
}

TEST_F(ReportingTest, userLocationIsReportedWithItsPlaceOrUnknown) {
  struct Case {
    const char* placemark;  // what the geocoder finds ("": nothing)
    double latitude, longitude;
    const char* locality;
    const char* country;
  };
  const Case cases[] = {
      {"Hangzhou,CN", 30.25, 120.1666, "Hangzhou", "CN"},
      {"Saint-Denis & Co,RE", -20.882, 55.4504, "Saint-Denis & Co", "RE"},
      {"", 0.5, -0.25, "Unknown locality", "Unknown country"},
  };
  reporting().reportUserLocation(std::nullopt);  // no position: nothing to report
  std::size_t sent = 0;
  for (const Case& c : cases) {
    kit::Settings::setOverride("location.placemark", c.placemark);
    kit::Location position;
    position.latitude = c.latitude;
    position.longitude = c.longitude;
    reporting().reportUserLocation(position);
    ++sent;
    ASSERT_TRUE(testsupport::spinUntil([&] {
      return standin_->requests().withPathEnding("phone_tj.php").size() == sent;
    })) << c.placemark;
    const auto report = standin_->requests().withPathEnding("phone_tj.php").back();
    EXPECT_EQ(report.service, "recipe-wwan");
    EXPECT_EQ(report.param("type"), "addUserLocation");
    EXPECT_EQ(report.param("appKey"), "305_2");
    EXPECT_EQ(report.param("uniqueIdentifier"), reporting().uniqueIdentifier());
    char latitude[32], longitude[32];
    std::snprintf(latitude, sizeof latitude, "%f", c.latitude);
    std::snprintf(longitude, sizeof longitude, "%f", c.longitude);
    EXPECT_EQ(report.param("latitude"), latitude);
    EXPECT_EQ(report.param("longitude"), longitude);
    EXPECT_EQ(report.param("locality"), c.locality);
    EXPECT_EQ(report.param("country"), c.country);
    EXPECT_FALSE(report.hasParam(" Co")) << "a place's text stays one value";
  }
}

TEST_F(ReportingTest, screenIsWrittenWholeOrWithSixDecimals) {
  reporting().setScreenSize(1024.5, 768);
  EXPECT_EQ(reporting().currentScreen(), "1024*768");
  reporting().initScreen();
  EXPECT_EQ(reporting().currentScreen(), "1024.500000*768.000000");
  reporting().setScreenSize(320, 480);  // the reporter is the process's: back to the start
  EXPECT_EQ(reporting().currentScreen(), "320*480");
}

// A crash report that cannot be read at a start is no empty one: it stays, and a start that can
// read it sends it.
TEST_F(ReportingTest, aCrashReportThatCannotBeReadIsKeptForALaterStart) {
  const auto file = reporting().crashReportFile();
  ASSERT_TRUE(CrashReport::write(file,
                                 CrashReport::Fields{"305_2", "2.0.0", "device", "zh_CN", "Linux", "6.1", "x86_64", 1},
                                 "runtime_error", "kept", "#0 main"));
  {
    testsupport::ModeFor unreadable(file, std::filesystem::perms::none);
    testsupport::PermissionsApply asAUser;
    testsupport::LogCapture log;
    reporting().registerApp("305_2", "2");
    EXPECT_EQ(log.count("crash report kept, not sent"), 1u) << log.text();
  }
  EXPECT_TRUE(kit::files::exists(file));
  EXPECT_TRUE(standin_->requests().withPathEnding("phone_tj.php").empty());
  reporting().registerApp("305_2", "2");
  ASSERT_TRUE(testsupport::spinUntil([&] { return !kit::files::exists(file); }));
  EXPECT_EQ(standin_->requests().withPathEnding("phone_tj.php").size(), 1u);
}

TEST_F(ReportingTest, crashIsWrittenByTheHandlerAndSentAtTheNextStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying child runs this test again in a home of its own: it must write where the parent looks.
  if (!std::getenv("LUMORA_TEST_CRASH_FILE")) {
    ::setenv("LUMORA_TEST_CRASH_FILE", reporting().crashReportFile().c_str(), 1);
  }
  const std::filesystem::path crashFile = std::getenv("LUMORA_TEST_CRASH_FILE");
  EXPECT_DEATH(
      {
        CrashReport::install(crashFile,
                             CrashReport::Fields{"305_2", "2.0.0", "device", "zh_CN", "Linux", "6.1", "x86_64", 1});
        std::thread([] { throw std::runtime_error("boom & bust"); }).join();
      },
      "boom & bust");
  ::unsetenv("LUMORA_TEST_CRASH_FILE");

  auto report = CrashReport::read(crashFile);
  ASSERT_TRUE(report) << "the handler wrote the report";
  EXPECT_TRUE(report->query.starts_with("addException&=305_2&=2.0.0&=device&=")) << report->query;
  EXPECT_NE(report->query.find("runtime_error"), std::string::npos);
  EXPECT_NE(report->query.find("&=boom%20%26%20bust&=zh_CN&=Linux&=6.1&=x86_64&=1"), std::string::npos);
  EXPECT_FALSE(report->stackTrace.empty());
  EXPECT_TRUE(standin_->requests().all().empty()) << "nothing is sent while dying";

  reporting().registerApp("305_2", "2");
  ASSERT_TRUE(testsupport::spinUntil([&] { return !kit::files::exists(crashFile); }));
  const auto sent = standin_->requests().withPathEnding("phone_tj.php").at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.query, report->query);
  EXPECT_EQ(sent.param("boom & bust"), "") << "the reason is one value, not a field";
  const standins::FormPart* stack = sent.part("stacktrace");
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->content, report->stackTrace);
  EXPECT_EQ(tally().malformed, 0);
}

}  // namespace
