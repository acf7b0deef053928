// Server selection against two speech stand-ins: the list server (A, also the plain HTTP port)
// names the thin port of a second one (B). The best-server worker fetches the list, probes the
// candidates, checks the thin protocol and hands B to the configuration; a busy B sends the
// session back to the list server's plain port.
#include "EngineTestSupport.h"
#include "SpeechClips.h"

#include "speech/SpeechRecognition.h"
#include "speech/SpeechService.h"
#include "speech/engine/isp_platform.h"
#include "speech/engine/msc_api.h"
#include "speech/engine/msc_assist.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_work_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace engine_test;
using standins::speech::SpeechRecognition;
using standins::speech::SpeechRequest;
using standins::speech::SpeechService;

size_t count(const SpeechService &service, const std::string &what) {
  size_t n = 0;
  for (const SpeechRequest &r : service.requests()) {
    if (r.path == what || (r.mssp && r.cmd == what)) ++n;
  }
  return n;
}

// The selection's rules as tables: the list reply's candidate order, the probe speed, the ranking.
TEST(MscAssistRulesTest, ListsSpeedsAndRankingFollowTheirRules) {
  struct ListCase {
    const char *reply;
    std::vector<std::pair<std::string, int>> candidates;
    int thin_port;
  };
  const ListCase lists[] = {
      // The last area first, each area's addresses last first.
      {"server-list:any-1.1.1.1,2.2.2.2|hf-3.3.3.3;extend-port:1100",
       {{"3.3.3.3", 1}, {"2.2.2.2", 0}, {"1.1.1.1", 0}},
       1100},
      {"server-list: bj- 4.4.4.4 , name.example | broken | any-5.5.5.5", {{"5.5.5.5", 0}, {"4.4.4.4", 2}}, 1028},
      {"no list here;extend-port:1200", {}, 1200},  // the candidates stay as they were
      {"server-list:", {}, 1028},
  };
  for (const ListCase &c : lists) {
    int thin_port = 1028;
    std::vector<std::pair<std::string, int>> got;
    for (const mast_listed &listed : mast_parse_server_list(c.reply, &thin_port))
      got.emplace_back(listed.address, listed.area);
    EXPECT_EQ(got, c.candidates) << c.reply;
    EXPECT_EQ(thin_port, c.thin_port) << c.reply;
  }

  struct SpeedCase {
    uint64_t total_ms;
    int good, failed;
    uint64_t bytes;
    uint32_t speed;
  };
  const SpeedCase speeds[] = {
      {400, 2, 2, 1000, 833},  // 400 x (2 x 2 + 2) / 2 = 1200 ms for 1000 bytes
      {400, 4, 0, 1000, 2500},
      {0, 4, 0, 1000, UINT32_MAX},
      {0, 0, 4, 0, 0},
  };
  for (const SpeedCase &c : speeds) {
    EXPECT_EQ(mast_probe_speed(c.total_ms, c.good, c.failed, c.bytes), c.speed) << c.total_ms << " " << c.failed;
  }

  // Fastest first; equal speeds keep candidate order; unusable ones are left out.
  EXPECT_EQ(mast_rank({{true, 100}, {false, 500}, {true, 300}, {true, 100}, {true, 300}}),
            (std::vector<size_t>{2, 4, 0, 3}));
  EXPECT_TRUE(mast_rank({{false, 1}}).empty());

  // With an empty ranking: the current server unless it is unknown or reported bad, else the
  // fastest candidate not reported bad, the later one on equal speeds.
  struct UnrankedCase {
    std::vector<mast_known> candidates;
    std::string current;
    std::string given;
  };
  const std::vector<mast_known> known = {
      {"1.1.1.1", true, 900}, {"2.2.2.2", false, 100}, {"3.3.3.3", false, 300}, {"4.4.4.4", false, 300}};
  const UnrankedCase unranked[] = {
      {known, "", "4.4.4.4"},
      {known, "1.1.1.1", "4.4.4.4"},       // the current server was reported bad
      {known, "2.2.2.2", "2.2.2.2"},       // the current server stands
      {known, "9.9.9.9", "9.9.9.9"},       // not a candidate, so never reported bad
      {{{"1.1.1.1", true, 900}}, "", ""},  // every candidate reported bad
      {{}, "", ""},
  };
  for (const UnrankedCase &c : unranked) {
    EXPECT_EQ(mast_pick_unranked(c.candidates, c.current), c.given) << "current '" << c.current << "'";
  }
}

class MscAssistTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    msc_set_work_dir((dir_ / "work").c_str());
    list_port_ = list_.start(0);
    best_port_ = best_.start(0);
    ASSERT_GT(list_port_, 0);
    ASSERT_GT(best_port_, 0);
    clips_ = speech_clips();
    ASSERT_FALSE(clips_.empty());
    // Names that are not dotted IPv4 text never become candidates.
    list_.setServerList("server-list:any-127.0.0.1,speech.example|hf-999.1.1.1;extend-port:" +
                        std::to_string(best_port_));
    const std::string configs = "server_url=http://127.0.0.1:" + std::to_string(list_port_) +
                                "/index.htm,timeout=10000,search_best_url=1,http_port=" + std::to_string(list_port_);
    ASSERT_EQ(QISRInit(configs.c_str()), MSC_OK);
  }
  void TearDown() override {
    QISRFini();
    list_.stop();
    best_.stop();
    msc_set_work_dir(nullptr);
    TempDirTest::TearDown();
  }

  static int handed_out_port() {
    common_conf *record = msc_conf_of(MSC_KIND_RECOG);
    ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
    const int port = record->best_pending ? record->best_port : record->server_port;
    ispmutex_release(record->mutex);
    return port;
  }

  // A session that speaks the clip and returns the words it got back.
  std::string recognise(const SpeechClip &clip) {
    int error = -1;
    const char *id = QISRSessionBegin(nullptr, "aue=speex-wb;7,auf=audio/L16;rate=16000,sub=iat", &error);
    EXPECT_EQ(error, MSC_OK);
    if (id == nullptr) return {};
    const std::string session = id;
    const std::string bytes(reinterpret_cast<const char *>(clip.samples.data()), clip.samples.size() * 2);
    int ep = -1;
    int rec = -1;
    EXPECT_EQ(QISRAudioWrite(session.c_str(), bytes.data(), static_cast<unsigned>(bytes.size()), 2, &ep, &rec), MSC_OK);
    EXPECT_EQ(QISRAudioWrite(session.c_str(), bytes.data(), 1, 4, &ep, &rec), MSC_OK);
    std::string words;
    int status = -1;
    EXPECT_TRUE(wait_until(
        [&] {
          const char *text = QISRGetResult(session.c_str(), &status, 100, &error);
          if (text != nullptr) words += text;
          return error != MSC_OK || status == 5;
        },
        k_session_limit));
    EXPECT_EQ(error, MSC_OK);
    EXPECT_EQ(QISRSessionEnd(session.c_str(), nullptr), MSC_OK);
    return words;
  }

  SpeechService list_;
  SpeechService best_;
  SpeechRecognition list_recognition_{list_, LUMORA_SPEECH_CLIPS_DIR};
  SpeechRecognition best_recognition_{best_, LUMORA_SPEECH_CLIPS_DIR};
  std::vector<SpeechClip> clips_;
  int list_port_ = 0;
  int best_port_ = 0;
};

TEST_F(MscAssistTest, TheWorkerFindsTheBestServerAndTheNextSessionUsesIt) {
  // The first session wakes the worker and goes to the configured server, unless the worker has
  // handed out the best one before the session's worker sent its begin (a loaded machine).
  EXPECT_EQ(recognise(clips_[0]), clips_[0].text);
  const size_t first_on_best = count(best_, "ssb");
  EXPECT_EQ(count(list_, "ssb") + first_on_best, 1u);
  ASSERT_TRUE(wait_until([&] { return handed_out_port() == best_port_; }, k_session_limit));
  EXPECT_EQ(count(list_, "/ServerList.txt"), 1u);
  EXPECT_EQ(count(list_, "/Ping.txt"), 4u);  // one candidate, four timed probes
  // The thin check on the list's extend-port, and the first session's end when it went there.
  EXPECT_TRUE(wait_until([&] { return count(best_, "sse") == 1u + first_on_best; }, k_session_limit));

  EXPECT_EQ(recognise(clips_[1]), clips_[1].text);
  EXPECT_EQ(count(best_, "ssb"), first_on_best + 1u);
  EXPECT_EQ(count(list_, "ssb"), 1u - first_on_best);
}

// A session that fails on the thin port blames the port, not the server: the server stays the
// choice and sessions go to the plain port. A failure on the plain port drops the server; with no
// other candidate none is handed out until the next round has checked the thin protocol again and
// measured the dropped server anew.
TEST_F(MscAssistTest, ABadReportOnTheThinPortKeepsTheServerAndChecksTheThinProtocolAgain) {
  EXPECT_EQ(recognise(clips_[0]), clips_[0].text);
  const size_t first_on_best = count(best_, "ssb");  // as in the tests above
  ASSERT_TRUE(wait_until([&] { return handed_out_port() == best_port_; }, k_session_limit));
  ASSERT_TRUE(wait_until([&] { return count(best_, "sse") == 1u + first_on_best; }, k_session_limit));
  ASSERT_TRUE(wait_until([] { return mast_between_rounds() == 1; }, k_session_limit));

  mast_report_invalid_svc("127.0.0.1", best_port_);
  char address[32] = "";
  int port = best_port_;
  ASSERT_EQ(mast_get_next_best_svc(address, sizeof address, &port), 1);
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_EQ(port, list_port_);  // the configured plain port

  mast_report_invalid_svc("127.0.0.1", list_port_);
  EXPECT_EQ(mast_get_next_best_svc(address, sizeof address, &port), 0);

  const size_t thin_checks = count(best_, "sse");
  mast_wakeup();
  mast_resume();
  EXPECT_TRUE(wait_until([&] { return count(best_, "sse") == thin_checks + 1; }, k_session_limit));
  EXPECT_TRUE(wait_until([&] { return mast_get_next_best_svc(address, sizeof address, &port) == 1; }, k_session_limit));
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_EQ(count(list_, "/Ping.txt"), 8u);  // the dropped server's four probes again
}

TEST_F(MscAssistTest, ABusyBestServerSendsTheSessionToThePlainPort) {
  EXPECT_EQ(recognise(clips_[0]), clips_[0].text);
  const size_t first_on_best = count(best_, "ssb");  // as in the test above
  ASSERT_TRUE(wait_until([&] { return handed_out_port() == best_port_; }, k_session_limit));
  best_recognition_.answerBusy(3);  // every attempt of the first contact
  EXPECT_EQ(recognise(clips_[2]), clips_[2].text);
  EXPECT_EQ(count(best_, "ssb"), first_on_best + 3u);
  EXPECT_EQ(count(list_, "ssb"), 2u - first_on_best);
  // The plain port hears the full header form, the thin port the thin one.
  for (const SpeechRequest &r : list_.requests()) {
    if (r.mssp && r.cmd == "ssb") {
      EXPECT_FALSE(r.thin);
    }
  }
  for (const SpeechRequest &r : best_.requests()) {
    if (r.mssp && r.cmd == "ssb") {
      EXPECT_TRUE(r.thin);
    }
  }
}

}  // namespace
