// Recognition sessions end to end through the QISR entry points against the speech stand-in:
// the sample clips written as the front end writes them come back as their words; the block
// flags, the server's end point, one-shot mode, uploads, busy and failing servers, results that
// arrive out of order and a session ended while it streams.
#include "EngineTestSupport.h"
#include "SpeechAudio.h"
#include "SpeechClips.h"

#include "speech/SpeechRecognition.h"
#include "speech/SpeechService.h"
#include "speech/engine/isp_platform.h"
#include "speech/engine/msc_api.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_recognizer.h"
#include "speech/engine/msc_work_dir.h"
#include "speech/engine/recog_result.h"
#include "speech/engine/recog_session.h"
#include "speech/engine/recog_workers.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/sess_mngr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace engine_test;
using standins::Fault;
using standins::speech::SpeechRecognition;
using standins::speech::SpeechRequest;
using standins::speech::SpeechService;

constexpr const char *k_session_params = "aue=speex-wb;7,ssm=1,auf=audio/L16;rate=16000,rst=plain,sub=iat";
constexpr size_t k_block_bytes = 6400;  // 200 ms of 16 kHz audio, as a recorder hands it over

// Writes that repeat until the engine reacts come at a recorder's pace, not as fast as the
// buffers fill.
void pace_like_a_recorder() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

struct Written {
  int code = MSC_OK;
  int ep = -1;
  int rec = -1;
  int blocks = 0;  // writes with audioStatus 2 that were made
};

struct Fetched {
  int code = MSC_OK;
  int status = -1;
  std::string text;
};

// The engine's clock, read as usual, except that a thread other than the test's waits in its read
// while the session has a result filed that the test has not taken, or while the test holds it.
// The worker reads the clock just after it files a result, so the test can act in the moment
// between the filing and whatever the worker does next.
class HeldWorkerTick {
 public:
  explicit HeldWorkerTick(recognizer *object) {
    object_ = object;
    test_thread_ = std::this_thread::get_id();
    holding_ = false;
    gave_up_ = false;
    previous_ = isp_set_tick_source(&read);
  }
  ~HeldWorkerTick() {
    holding_ = false;
    isp_set_tick_source(previous_);
  }
  HeldWorkerTick(const HeldWorkerTick &) = delete;
  HeldWorkerTick &operator=(const HeldWorkerTick &) = delete;

  void hold() { holding_ = true; }
  void release() { holding_ = false; }
  // A wait that ran into its limit: the test then did not control the order it meant to.
  bool gave_up() const { return gave_up_.load(); }

 private:
  static uint32_t now() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  static bool held() { return holding_.load() || !recog_results_empty(object_.load()->results); }
  static uint32_t read() {
    if (std::this_thread::get_id() != test_thread_ && !wait_until([] { return !held(); }, std::chrono::seconds(10))) {
      gave_up_ = true;
    }
    return now();
  }
  static inline std::atomic<recognizer *> object_{nullptr};
  static inline std::thread::id test_thread_;
  static inline std::atomic<bool> holding_{false};
  static inline std::atomic<bool> gave_up_{false};
  isp_tick_source previous_ = nullptr;
};

class RecognitionSessionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    msc_set_work_dir((dir_ / "work").c_str());
    port_ = service_.start(0);
    ASSERT_GT(port_, 0);
    clips_ = speech_clips();
    ASSERT_FALSE(clips_.empty());
  }
  void TearDown() override {
    QISRFini();
    service_.stop();
    msc_set_work_dir(nullptr);
    TempDirTest::TearDown();
  }

  std::string configs(const std::string &extra = "") const {
    return "server_url=http://127.0.0.1:" + std::to_string(port_) + "/index.htm,timeout=10000" + extra;
  }
  void init(const std::string &extra = "") { ASSERT_EQ(QISRInit(configs(extra).c_str()), MSC_OK); }

  std::string begin(const std::string &params = k_session_params, const char *grammar = nullptr) {
    int error = -1;
    const char *id = QISRSessionBegin(grammar, params.c_str(), &error);
    EXPECT_EQ(error, MSC_OK);
    return id == nullptr ? std::string() : std::string(id);
  }

  // The front end's pattern: blocks with audioStatus 2 until the detector or the server says the
  // input is over, then one byte with audioStatus 4.
  static Written write_clip(const std::string &id, const std::vector<int16_t> &samples) {
    const std::string bytes = as_bytes(samples);
    Written w;
    for (size_t at = 0; at < bytes.size(); at += k_block_bytes) {
      const size_t n = std::min(k_block_bytes, bytes.size() - at);
      w.code = QISRAudioWrite(id.c_str(), bytes.data() + at, static_cast<unsigned>(n), 2, &w.ep, &w.rec);
      ++w.blocks;
      if (w.code != MSC_OK || w.ep == 3) return w;
    }
    const char last = 0;
    w.code = QISRAudioWrite(id.c_str(), &last, 1, 4, &w.ep, &w.rec);
    return w;
  }

  // Polls the result until the last one (status 5), an error or the limit.
  static Fetched fetch_last(const std::string &id, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    Fetched f;
    const bool ended = wait_until(
        [&] {
          const char *text = QISRGetResult(id.c_str(), &f.status, 100, &f.code);
          if (text != nullptr) f.text += text;
          return f.code != MSC_OK || f.status == 5;
        },
        limit);
    if (!ended) f.code = -2;
    return f;
  }

  std::vector<SpeechRequest> sent(const std::string &cmd) const {
    std::vector<SpeechRequest> found;
    for (const SpeechRequest &r : service_.requests()) {
      if (r.cmd == cmd) found.push_back(r);
    }
    return found;
  }

  SpeechService service_;
  SpeechRecognition recognition_{service_, LUMORA_SPEECH_CLIPS_DIR};
  std::vector<SpeechClip> clips_;
  int port_ = 0;
};

TEST_F(RecognitionSessionTest, EachSampleClipComesBackAsItsWords) {
  init();
  for (const SpeechClip &clip : clips_) {
    SCOPED_TRACE(clip.file);
    const std::string id = begin();
    ASSERT_FALSE(id.empty());
    const Written w = write_clip(id, clip.samples);
    ASSERT_EQ(w.code, MSC_OK);
    const Fetched f = fetch_last(id);
    EXPECT_EQ(f.code, MSC_OK);
    EXPECT_EQ(f.status, 5);
    EXPECT_EQ(f.text, clip.text);
    EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
  }
  ASSERT_TRUE(service_.waitForRequests(service_.requestCount(), std::chrono::seconds(1)));
  ASSERT_TRUE(wait_until([&] { return recognition_.sessionsOpen() == 0; }, k_session_limit));
  EXPECT_EQ(sent("sse").size(), clips_.size());
}

TEST_F(RecognitionSessionTest, BlockFlagsMarkTheFirstAndTheLastAudioMessage) {
  init(",vad_enable=0");
  const std::string id = begin();
  const std::string bytes = as_bytes(clips_[0].samples);
  int ep = -1;
  int rec = -1;
  // Two writes far enough apart that the first goes out alone, then the last byte.
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 20480, 2, &ep, &rec), MSC_OK);
  ASSERT_TRUE(wait_until([&] { return !sent("auw").empty(); }, k_session_limit));
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data() + 20480, 20480, 2, &ep, &rec), MSC_OK);
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 1, 4, &ep, &rec), MSC_OK);
  EXPECT_EQ(fetch_last(id).status, 5);
  std::vector<SpeechRequest> audio = sent("auw");
  ASSERT_GE(audio.size(), 2u);
  EXPECT_EQ(audio.front().param("aus"), "1");
  for (size_t i = 1; i + 1 < audio.size(); ++i) EXPECT_EQ(audio[i].param("aus"), "2");
  EXPECT_EQ(audio.back().param("aus"), "4");
  std::vector<SpeechRequest> results = sent("grs");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.front().param("wtt"), "5000");
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);

  // One write that is also the last: a single message with both flags.
  service_.clearRequests();
  const std::string second = begin();
  ASSERT_EQ(QISRAudioWrite(second.c_str(), bytes.data(), 20480, 4, &ep, &rec), MSC_OK);
  EXPECT_EQ(fetch_last(second).status, 5);
  audio = sent("auw");
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].param("aus"), "5");
  EXPECT_EQ(QISRSessionEnd(second.c_str(), "done"), MSC_OK);
}

TEST_F(RecognitionSessionTest, ServerEndPointStopsTheAudio) {
  init(",vad_enable=0");
  recognition_.endPointAfter(1);
  // Raw audio, so that what the server got can be held against what was written.
  const std::string id = begin("aue=raw,ssm=1,auf=audio/L16;rate=16000,rst=plain,sub=iat");
  const std::string bytes = as_bytes(clips_[1].samples);
  int ep = -1;
  int rec = -1;
  size_t written = 0;  // up to the write that reported the end point
  ASSERT_TRUE(wait_until(
      [&] {
        pace_like_a_recorder();
        EXPECT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), k_block_bytes, 2, &ep, &rec), MSC_OK);
        written += k_block_bytes;
        return ep == 3;
      },
      k_session_limit));
  for (int late = 0; late < 3; ++late) {
    ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), k_block_bytes, 2, &ep, &rec), MSC_OK);
    EXPECT_EQ(ep, 3);
  }
  const Fetched f = fetch_last(id);  // the results are asked for without a last block
  EXPECT_EQ(f.code, MSC_OK);
  EXPECT_EQ(f.status, 5);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
  // The session end goes out behind every audio message, so the server has them all by then.
  ASSERT_TRUE(wait_until([&] { return !sent("sse").empty(); }, k_session_limit));
  // Audio queued before the end point came may still go out; none written after it does.
  size_t audio_sent = 0;
  for (const SpeechRequest &r : sent("auw")) {
    for (const auto &part : r.parts) {
      if (part.type.rfind("audio/", 0) == 0) audio_sent += part.data.size();
    }
  }
  EXPECT_GT(audio_sent, 0u);
  EXPECT_LE(audio_sent, written);
}

TEST_F(RecognitionSessionTest, OneShotModeSendsEverythingWithTheFirstFetch) {
  init(",vad_enable=0");
  const std::string id = begin("aue=speex-wb;7,ssm=0,auf=audio/L16;rate=16000,rst=plain,sub=iat");
  int ep = -1;
  int rec = -1;
  const std::string bytes = as_bytes(clips_[2].samples);
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), static_cast<unsigned>(bytes.size()), 2, &ep, &rec), MSC_OK);
  EXPECT_EQ(ep, 1);
  EXPECT_EQ(rec, 2);
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 0, 4, &ep, &rec), MSC_OK);
  EXPECT_EQ(ep, 3);
  EXPECT_EQ(rec, 5);
  EXPECT_EQ(service_.requestCount(), 0u);  // nothing is sent while audio is written

  // The stand-in answers one request with no session: it recognises the audio it carries.
  int status = -1;
  int error = -1;
  const char *text = QISRGetResult(id.c_str(), &status, 100, &error);
  EXPECT_EQ(error, MSC_OK);
  ASSERT_EQ(service_.requestCount(), 1u);
  const SpeechRequest request = service_.requests()[0];
  EXPECT_FALSE(request.hasParam("cmd"));
  EXPECT_EQ(request.param("aue"), "speex-wb");
  EXPECT_EQ(request.param("rst"), "plain");
  EXPECT_EQ(status, 5);
  EXPECT_EQ(text == nullptr ? std::string() : std::string(text), clips_[2].text);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
  EXPECT_TRUE(sent("sse").empty());
}

TEST_F(RecognitionSessionTest, UploadReturnsTheServersId) {
  init();
  const std::string id = begin();
  std::string keywords = "红烧肉\n宫保鸡丁\n";
  int error = -1;
  const char *eid =
      QISRUploadData(id.c_str(), "contact", keywords.data(), static_cast<int>(keywords.size()), "dtt=keylist", &error);
  ASSERT_EQ(error, MSC_OK);
  ASSERT_NE(eid, nullptr);
  EXPECT_EQ(std::string(eid).rfind("grammar-", 0), 0u);
  const std::vector<SpeechRequest> uploads = sent("uup");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].param("udn"), "contact");
  ASSERT_EQ(uploads[0].parts.size(), 1u);
  EXPECT_EQ(uploads[0].parts[0].type, "binary/userdata+keylist");
  EXPECT_EQ(uploads[0].parts[0].data, keywords);
  EXPECT_FALSE(uploads[0].hasParam("dtt"));
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);

  // Not in one-shot mode, and not with missing arguments.
  const std::string once = begin("ssm=0");
  QISRUploadData(once.c_str(), "contact", keywords.data(), 3, "dtt=keylist", &error);
  EXPECT_EQ(error, MSC_ERR_NOT_ALLOWED);
  QISRUploadData(once.c_str(), "contact", keywords.data(), 0, "dtt=keylist", &error);
  EXPECT_EQ(error, MSC_ERR_INVALID_ARG);
  EXPECT_EQ(QISRSessionEnd(once.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, BusyServerIsLeftForTheNextAttempt) {
  init();
  recognition_.answerBusy(2);
  const std::string id = begin();
  const Fetched f = [&] {
    EXPECT_EQ(write_clip(id, clips_[3].samples).code, MSC_OK);
    return fetch_last(id);
  }();
  EXPECT_EQ(f.text, clips_[3].text);
  EXPECT_EQ(sent("ssb").size(), 3u);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

// Whether the running recognition's error notes hold `text`.
bool noted(const std::string &text) {
  sess_info_store *store = msc_engine()->info;
  ispmutex_acquire(store->error_lock, ISP_LOCK_TIMEOUT_MS);
  const sess_err_record *current = store->current_error[SESS_KIND_RECOG];
  const bool found = current != nullptr && std::string(current->edes).find(text) != std::string::npos;
  ispmutex_release(store->error_lock);
  return found;
}

// The next first contact waits its spacing even when the busy answer has left no attempt running.
TEST_F(RecognitionSessionTest, FirstContactAttemptsStaySpacedWhenNoneIsActive) {
  StepTick tick;
  init();
  recognition_.answerBusy(1);
  const std::string id = begin();
  ASSERT_TRUE(wait_until([&] { return noted("got " + std::to_string(MSC_ERR_SERVER_BUSY) + "."); }, k_session_limit));
  // The busy attempt is over and the tick stands still: no new attempt may start (one that did
  // would reach the stand-in within milliseconds).
  EXPECT_FALSE(wait_until([&] { return service_.connectionCount() > 1; }, std::chrono::milliseconds(500)));
  tick.step(RECOG_CONNECT_SPACING_MS - 1);
  ASSERT_TRUE(tick.wait_for_reads(100));
  EXPECT_EQ(service_.connectionCount(), 1) << "a second attempt before its spacing";
  ASSERT_TRUE(tick.step_until(1, [&] { return sent("ssb").size() == 2; }));
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, FailedSessionBeginIsReportedOnceThen10112) {
  init();
  recognition_.answerRet("ssb", 10555, 3);
  const std::string id = begin();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_until([&] { return sent("ssb").size() == 1; }, k_session_limit));
  const std::string bytes = as_bytes(clips_[0].samples);
  int ep = -1;
  int rec = -1;
  int code = MSC_OK;
  ASSERT_TRUE(wait_until(
      [&] {
        pace_like_a_recorder();
        code = QISRAudioWrite(id.c_str(), bytes.data(), k_block_bytes, 2, &ep, &rec);
        return code != MSC_OK;
      },
      k_session_limit));
  EXPECT_EQ(code, 10555);
  EXPECT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), k_block_bytes, 2, &ep, &rec), MSC_ERR_INVALID_HANDLE);
  int status = -1;
  int error = -1;
  EXPECT_EQ(QISRGetResult(id.c_str(), &status, 100, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_INVALID_HANDLE);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
  EXPECT_EQ(sent("ssb").size(), 1u);  // a server's own code is not retried
}

// The worker files the server's code a moment before it marks the begin as failed. A write or a
// fetch that comes in between hands the code over as any worker failure; every call after it
// must still fail with 10112 and never succeed on a session that does not exist.
TEST_F(RecognitionSessionTest, ABeginFailureHandedOverBeforeTheStateMovesIsStill10112After) {
  struct Case {
    const char *first_call;
    bool by_write;
  };
  init();
  for (const Case &c : {Case{"write", true}, Case{"fetch", false}}) {
    SCOPED_TRACE(c.first_call);
    recognizer *object = new_recognizer();
    ASSERT_NE(object, nullptr);
    object->config = msc_engine()->recog;
    object->speech_written = 1;  // so that a fetch looks for results at all
    object->pending_code = 10555;
    int ep = -1;
    int rec = -1;
    const char *text = nullptr;
    int status = -1;
    if (c.by_write) {
      EXPECT_EQ(recog_audio_write(object, nullptr, 0, 2, &ep, &rec), 10555);
    } else {
      EXPECT_EQ(recog_get_result(object, 0, &text, &status), 10555);
    }
    object->state = RECOG_STATE_BEGIN_FAILED;
    EXPECT_EQ(recog_audio_write(object, nullptr, 0, 2, &ep, &rec), MSC_ERR_INVALID_HANDLE);
    EXPECT_EQ(recog_get_result(object, 0, &text, &status), MSC_ERR_INVALID_HANDLE);
    EXPECT_EQ(text, nullptr);
    release_recognizer(object);
  }
}

TEST_F(RecognitionSessionTest, DroppedResultReplyIsAskedForAgain) {
  init(",vad_enable=0");
  service_.misbehave({.fault = Fault::Drop, .match = "grs"});
  const std::string id = begin();
  ASSERT_EQ(write_clip(id, clips_[1].samples).code, MSC_OK);
  const Fetched f = fetch_last(id);
  EXPECT_EQ(f.code, MSC_OK);
  EXPECT_EQ(f.text, clips_[1].text);
  EXPECT_GE(sent("grs").size(), 2u);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, SessionEndedWhileStreamingFreesEverything) {
  init();
  const std::string id = begin();
  const std::vector<int16_t> speech = speech_like_samples(16000 * 3, 16000);
  const std::string bytes = as_bytes(speech);
  int ep = -1;
  int rec = -1;
  for (size_t at = 0; at + k_block_bytes <= bytes.size() / 2; at += k_block_bytes) {
    ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data() + at, k_block_bytes, 2, &ep, &rec), MSC_OK);
  }
  EXPECT_EQ(QISRSessionEnd(id.c_str(), "cancelled"), MSC_OK);
  EXPECT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 2, 2, &ep, &rec), MSC_ERR_INVALID_SESSION);
  // A new session begins at once: the slot is free again.
  const std::string next = begin();
  EXPECT_FALSE(next.empty());
  EXPECT_EQ(QISRSessionEnd(next.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, FetchBeforeAnyAudioIsNoData) {
  init();
  const std::string id = begin();
  int status = -1;
  int error = -1;
  EXPECT_EQ(QISRGetResult(id.c_str(), &status, 100, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_NO_DATA);
  EXPECT_EQ(QISRGetResult("msc-resource9999@recognizer", &status, 100, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_INVALID_SESSION);
  int second_error = -1;
  EXPECT_EQ(QISRSessionBegin(nullptr, k_session_params, &second_error), nullptr);
  EXPECT_EQ(second_error, MSC_ERR_CREATE_INSTANCE);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

// The caller polls for results all through a session: at the default level only the polls that
// hand out a result (or fail) write a line, so a long session does not fill the log.
TEST_F(RecognitionSessionTest, OnlyPollsThatFindSomethingAreLogged) {
  init();
  const std::string id = begin();
  ASSERT_FALSE(id.empty());
  // The whole clip but its end: the results wait for the last block.
  const std::string bytes = as_bytes(clips_.front().samples);
  int ep = -1;
  int rec = -1;
  for (size_t at = 0; at < bytes.size() && ep != 3; at += k_block_bytes) {
    const auto n = static_cast<unsigned>(std::min(k_block_bytes, bytes.size() - at));
    ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data() + at, n, 2, &ep, &rec), MSC_OK);
  }
  int empty_polls = 0;
  for (int i = 0; i < 5; ++i) {
    int status = -1;
    int error = -1;
    if (QISRGetResult(id.c_str(), &status, 100, &error) == nullptr && error == MSC_OK) ++empty_polls;
  }
  EXPECT_GT(empty_polls, 0);

  const char last = 0;
  ASSERT_EQ(QISRAudioWrite(id.c_str(), &last, 1, 4, &ep, &rec), MSC_OK);
  int handed_out = 0;
  Fetched f;
  ASSERT_TRUE(wait_until(
      [&] {
        const char *text = QISRGetResult(id.c_str(), &f.status, 100, &f.code);
        if (text != nullptr) ++handed_out;
        return f.code != MSC_OK || f.status == 5;
      },
      std::chrono::seconds(30)));
  ASSERT_EQ(f.code, MSC_OK);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
  log_close();

  const std::string log = read_file(dir_ / "msc.log");
  int poll_lines = 0;
  for (size_t at = log.find("QISRGetResult|"); at != std::string::npos; at = log.find("QISRGetResult|", at + 1)) {
    ++poll_lines;
  }
  EXPECT_EQ(poll_lines, handed_out) << log;
  EXPECT_GT(handed_out, 0);
}

TEST_F(RecognitionSessionTest, SilenceRunsIntoTheBeginTimeout) {
  init();
  const std::string id = begin(std::string(k_session_params) + ",vad_timeout=1000");
  const std::vector<int16_t> silence(k_block_bytes / 2, 0);
  int ep = -1;
  int rec = -1;
  int code = MSC_OK;
  int writes = 0;
  while (code == MSC_OK && writes < 40) {
    code = QISRAudioWrite(id.c_str(), silence.data(), k_block_bytes, 2, &ep, &rec);
    ++writes;
    if (code == MSC_OK) {
      ASSERT_EQ(ep, 0) << "write " << writes;
    }
  }
  EXPECT_EQ(code, MSC_ERR_NO_DATA);
  EXPECT_EQ(ep, 3);
  EXPECT_GE(writes, 5);  // not before a second of audio
  EXPECT_LE(writes, 10);
  EXPECT_EQ(QISRAudioWrite(id.c_str(), silence.data(), k_block_bytes, 2, &ep, &rec), MSC_OK);
  EXPECT_EQ(ep, 3);
  EXPECT_TRUE(sent("auw").empty());  // nothing was speech
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, SessionBeginKeepsItsOwnParametersFromTheServer) {
  struct Case {
    const char *configs;
    bool vad_items_sent;
  };
  for (const Case &c : {Case{"", false}, Case{",vad_enable=0", true}}) {
    SCOPED_TRACE(c.configs);
    init(c.configs);
    service_.clearRequests();
    const std::string id =
        begin("aue=bogus;3,vad_timeout=1000,vad_speech_tail=500,sub=asr,rst=plain,ptt=0,extid=0123456789abcdefXYZ");
    ASSERT_TRUE(wait_until([&] { return !sent("ssb").empty(); }, k_session_limit));
    const SpeechRequest ssb = sent("ssb")[0];
    EXPECT_EQ(ssb.sub, "asr");
    EXPECT_FALSE(ssb.hasParam("extid"));
    EXPECT_STREQ(msc_engine()->recog->extid, "0123456789abcdef");  // kept in the configuration, cut to 16
    EXPECT_EQ(ssb.param("aue"), "speex-wb");                       // an unknown coding keeps the configured one
    EXPECT_EQ(ssb.param("rst"), "plain");
    EXPECT_EQ(ssb.param("ptt"), "0");
    EXPECT_EQ(ssb.hasParam("vad_timeout"), c.vad_items_sent);
    EXPECT_EQ(ssb.hasParam("vad_speech_tail"), c.vad_items_sent);
    EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
    QISRFini();
  }
}

TEST_F(RecognitionSessionTest, AudioWriteChecksItsArguments) {
  int ep = -1;
  int rec = -1;
  const std::string bytes(262145, '\0');
  EXPECT_EQ(QISRAudioWrite("msc-resource0001@recognizer", bytes.data(), 2, 2, &ep, &rec), MSC_ERR_NOT_INIT);
  init(",vad_enable=0");
  const std::string id = begin();
  EXPECT_EQ(QISRAudioWrite("msc-resource9999@recognizer", bytes.data(), 2, 2, &ep, &rec), MSC_ERR_INVALID_SESSION);
  EXPECT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 2, 2, nullptr, &rec), MSC_ERR_INVALID_ARG);
  EXPECT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 262145, 2, &ep, &rec), MSC_ERR_INVALID_VALUE);
  EXPECT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 262144, 2, &ep, &rec), MSC_OK);  // max_audio_size
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, ResultsThatArriveOutOfOrderAreHandedOutInSyncIdOrder) {
  // On the plain HTTP port the session speaks the full form, whose results wait for the gaps.
  init(",vad_enable=0,http_port=" + std::to_string(port_));
  recognition_.answerPartialResults(true);
  service_.misbehave({.fault = Fault::Reorder, .match = "auw"});  // the first reply follows the second
  const std::string id = begin();
  const std::string bytes = as_bytes(clips_[0].samples);
  int ep = -1;
  int rec = -1;
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 20480, 2, &ep, &rec), MSC_OK);
  ASSERT_TRUE(wait_until([&] { return sent("auw").size() == 1; }, k_session_limit));
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data() + 20480, 20480, 2, &ep, &rec), MSC_OK);
  ASSERT_TRUE(wait_until([&] { return sent("auw").size() == 2; }, k_session_limit));
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 1, 4, &ep, &rec), MSC_OK);

  std::vector<std::string> texts;
  int status = -1;
  int error = MSC_OK;
  ASSERT_TRUE(wait_until(
      [&] {
        const char *text = QISRGetResult(id.c_str(), &status, 100, &error);
        if (text != nullptr) texts.emplace_back(text);
        return error != MSC_OK || status == 5;
      },
      k_session_limit));
  EXPECT_EQ(error, MSC_OK);
  const std::vector<SpeechRequest> audio = sent("auw");
  ASSERT_GE(texts.size(), audio.size() + 1);
  for (size_t i = 0; i < audio.size(); ++i) EXPECT_EQ(texts[i], "part " + audio[i].syncId);
  EXPECT_EQ(texts.back(), clips_[0].text);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, AudioNotYetEncodedLeavesNoGapInTheSyncIds) {
  // On the plain port the results wait for every sync id below theirs. A whole clip in one write
  // wakes the worker (the detector finds speech) while the encoder is still at work: the worker then
  // has nothing to send, and the message it drops must not have taken an id, or the results would
  // wait for that id until the session's time-out. The race is the encoder's, so a few sessions.
  init(",http_port=" + std::to_string(port_));
  const std::string bytes = as_bytes(clips_[0].samples);
  for (int attempt = 0; attempt < 3; ++attempt) {
    service_.clearRequests();
    const std::string id = begin();
    int ep = -1;
    int rec = -1;
    ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), static_cast<unsigned>(bytes.size()), 2, &ep, &rec), MSC_OK);
    ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 1, 4, &ep, &rec), MSC_OK);
    const Fetched f = fetch_last(id, k_session_limit);
    EXPECT_EQ(f.code, MSC_OK);
    EXPECT_EQ(f.text, clips_[0].text);
    std::vector<int> ids;
    for (const SpeechRequest &r : service_.requests()) {
      if (r.mssp && !r.syncId.empty()) ids.push_back(std::stoi(r.syncId));
    }
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1) << "after sync id " << ids[i - 1];
    EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
  }
}

TEST_F(RecognitionSessionTest, AWriteAfterTheLastResultBeginsTheNextUtterance) {
  init();
  const std::string id = begin();
  for (const SpeechClip *clip : {&clips_[1], &clips_[3]}) {
    SCOPED_TRACE(clip->file);
    const size_t audio_before = sent("auw").size();
    ASSERT_EQ(write_clip(id, clip->samples).code, MSC_OK);
    const Fetched f = fetch_last(id);
    EXPECT_EQ(f.code, MSC_OK);
    EXPECT_EQ(f.text, clip->text);
    const std::vector<SpeechRequest> audio = sent("auw");
    ASSERT_GT(audio.size(), audio_before);
    const std::string first = audio[audio_before].param("aus");
    EXPECT_TRUE(first == "1" || first == "5") << first;  // the utterance's first block again
  }
  EXPECT_EQ(sent("ssb").size(), 1u);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

// A caller that writes the next utterance as soon as it has the last result, while the worker
// that filed that result has not gone on yet: the new utterance is streamed and heard.
TEST_F(RecognitionSessionTest, TheNextUtteranceBegunTheMomentTheLastResultIsTakenIsHeard) {
  init();
  const std::string id = begin();
  auto *object = static_cast<recognizer *>(sess_of_kind(&msc_engine()->sessions, MSC_KIND_RECOG));
  ASSERT_NE(object, nullptr);
  std::optional<HeldWorkerTick> tick(std::in_place, object);
  ASSERT_EQ(write_clip(id, clips_[1].samples).code, MSC_OK);
  Fetched first;
  ASSERT_TRUE(wait_until(
      [&] {
        tick->hold();  // kept on once the last result is in hand
        const char *text = QISRGetResult(id.c_str(), &first.status, 100, &first.code);
        if (text != nullptr) first.text += text;
        if (first.code != MSC_OK || first.status == 5) return true;
        tick->release();
        return false;
      },
      k_session_limit));
  EXPECT_EQ(first.code, MSC_OK);
  EXPECT_EQ(first.text, clips_[1].text);

  const size_t audio_before = sent("auw").size();
  const std::vector<int16_t> &next = clips_[3].samples;
  const std::string opening = as_bytes(next).substr(0, k_block_bytes);
  int ep = -1;
  int rec = -1;
  ASSERT_EQ(QISRAudioWrite(id.c_str(), opening.data(), k_block_bytes, 2, &ep, &rec), MSC_OK);
  tick->release();
  const std::vector<int16_t> rest(next.begin() + static_cast<std::ptrdiff_t>(k_block_bytes / 2), next.end());
  ASSERT_EQ(write_clip(id, rest).code, MSC_OK);
  const Fetched second = fetch_last(id, k_session_limit);
  EXPECT_EQ(second.code, MSC_OK);
  EXPECT_EQ(second.text, clips_[3].text);
  EXPECT_GT(sent("auw").size(), audio_before);
  EXPECT_FALSE(tick->gave_up());
  tick.reset();  // before the session end frees the recognizer it looks at
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, AServerThatStopsAnsweringIsATimeOut) {
  StepTick tick;
  init(",vad_enable=0");
  service_.misbehave({.fault = Fault::Hang, .match = "grs"});
  const std::string id = begin();
  ASSERT_EQ(write_clip(id, clips_[0].samples).code, MSC_OK);
  ASSERT_TRUE(wait_until([&] { return sent("grs").size() == 1; }, k_session_limit));
  int status = -1;
  int error = -1;
  EXPECT_EQ(QISRGetResult(id.c_str(), &status, 100, &error), nullptr);
  EXPECT_EQ(error, MSC_OK);
  EXPECT_EQ(status, 2);
  // The configured time-out passes without a reply.
  ASSERT_TRUE(tick.step_until(10001, [&] {
    QISRGetResult(id.c_str(), &status, 100, &error);
    return error != MSC_OK;
  }));
  EXPECT_EQ(error, MSC_ERR_TIMEOUT);
  service_.clearMisbehaviours();
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, AServerErrorOnAResultRequestReachesTheCaller) {
  init(",vad_enable=0");
  recognition_.answerRet("grs", 10555, 1);
  const std::string id = begin();
  ASSERT_EQ(write_clip(id, clips_[2].samples).code, MSC_OK);
  EXPECT_EQ(fetch_last(id).code, 10555);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, FiniWithASessionStillStreamingFreesIt) {
  init();
  const std::string id = begin();
  const std::string bytes = as_bytes(clips_[0].samples);
  int ep = -1;
  int rec = -1;
  ASSERT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), static_cast<unsigned>(bytes.size() / 2), 2, &ep, &rec), MSC_OK);
  EXPECT_EQ(QISRFini(), MSC_OK);
  EXPECT_EQ(QISRAudioWrite(id.c_str(), bytes.data(), 2, 2, &ep, &rec), MSC_ERR_NOT_INIT);
  init();  // a fresh start works
  const std::string next = begin();
  EXPECT_FALSE(next.empty());
  EXPECT_EQ(QISRSessionEnd(next.c_str(), nullptr), MSC_OK);
}

TEST_F(RecognitionSessionTest, AGrammarListTravelsWithTheSessionBegin) {
  struct Case {
    const char *params;
    const char *type;
  };
  init();
  for (const Case &c :
       {Case{k_session_params, "binary/grammar+uri-list"}, Case{"sub=asr,grt=abnf", "binary/grammar+abnf"}}) {
    SCOPED_TRACE(c.params);
    service_.clearRequests();
    const std::string id = begin(c.params, "builtin:grammar/recipes");
    ASSERT_TRUE(wait_until([&] { return !sent("ssb").empty(); }, k_session_limit));
    const SpeechRequest ssb = sent("ssb")[0];
    std::vector<std::string> grammars;  // the session records of earlier sessions may come along
    for (const auto &part : ssb.parts) {
      if (part.type.rfind("binary/grammar", 0) == 0) grammars.push_back(part.type + " " + part.data);
    }
    EXPECT_EQ(grammars, std::vector<std::string>{std::string(c.type) + " builtin:grammar/recipes"});
    EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
  }
}

// The "feature" coding: the detector's 16-byte records travel instead of audio, and every frame of
// the utterance reaches the service once the last block closes the detector's input.
TEST_F(RecognitionSessionTest, FeatureCodingSendsOneRecordPerFrame) {
  init();
  const std::string id = begin("aue=feature,ssm=1,auf=audio/L16;rate=16000,rst=plain,sub=iat,vad_speech_tail=5000");
  ASSERT_FALSE(id.empty());
  const std::vector<int16_t> &samples = clips_[0].samples;
  const std::string bytes = as_bytes(samples);
  Written w;
  for (size_t at = 0; at < bytes.size() && w.code == MSC_OK; at += k_block_bytes) {
    const size_t n = std::min(k_block_bytes, bytes.size() - at);
    const int status = at + n >= bytes.size() ? 4 : 2;
    w.code = QISRAudioWrite(id.c_str(), bytes.data() + at, static_cast<unsigned>(n), status, &w.ep, &w.rec);
  }
  ASSERT_EQ(w.code, MSC_OK);
  const Fetched f = fetch_last(id);
  EXPECT_EQ(f.code, MSC_OK);
  const size_t frames = (samples.size() - 800) / 160 + 1;  // 50 ms windows every 10 ms
  EXPECT_EQ(f.text, std::to_string(frames) + " feature frames");
  const auto audio = sent("auw");
  ASSERT_FALSE(audio.empty());
  for (const SpeechRequest &r : audio) {
    for (const auto &part : r.parts) EXPECT_EQ(part.encoding, "feature");
  }
  EXPECT_EQ(sent("ssb").at(0).param("aue").rfind("feature", 0), 0u);
  EXPECT_EQ(QISRSessionEnd(id.c_str(), nullptr), MSC_OK);
}

}  // namespace
