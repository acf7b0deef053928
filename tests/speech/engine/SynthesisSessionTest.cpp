// Synthesis sessions end to end through the QTTS entry points against the speech stand-in, which
// speaks the text with espeak-ng: session and one-shot mode, text pieces, relocation of the
// session begin within its origin (and no further), the text-size limit, the audio information,
// and failing fetches.
#include "EngineTestSupport.h"

#include "speech/SpeechService.h"
#include "speech/SpeechSynthesis.h"
#include "speech/engine/msc_api.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_work_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace engine_test;
using standins::Fault;
using standins::speech::SpeechRequest;
using standins::speech::SpeechService;
using standins::speech::SpeechSynthesis;

constexpr const char *k_sentence = "今天晚上我们做红烧肉";  // ten characters, 30 bytes
constexpr const char *k_session_params = "ssm=1,aue=speex-wb;7,ttp=text";
constexpr int k_frame = 320;  // 20 ms at 16 kHz

struct Synthesized {
  int code = MSC_OK;
  std::vector<int> statuses;
  std::vector<int16_t> samples;
};

// Fractions of 20 ms frames louder than silence.
double voiced_fraction(const std::vector<int16_t> &samples) {
  size_t loud = 0;
  size_t frames = 0;
  for (size_t at = 0; at + k_frame <= samples.size(); at += k_frame, ++frames) {
    double sum = 0;
    for (size_t i = at; i < at + k_frame; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    if (std::sqrt(sum / k_frame) > 300) ++loud;
  }
  return frames == 0 ? 0 : static_cast<double>(loud) / static_cast<double>(frames);
}

double seconds(const std::vector<int16_t> &samples) { return static_cast<double>(samples.size()) / 16000.0; }

class SynthesisSessionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    msc_set_work_dir((dir_ / "work").c_str());
    port_ = service_.start(0);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    QTTSFini();
    service_.stop();
    msc_set_work_dir(nullptr);
    TempDirTest::TearDown();
  }

  void init(const std::string &extra = "") {
    const std::string configs =
        "server_url=http://127.0.0.1:" + std::to_string(port_) + "/index.htm,timeout=10000" + extra;
    ASSERT_EQ(QTTSInit(configs.c_str()), MSC_OK);
  }

  static std::string begin(const std::string &params, int *error) {
    const char *id = QTTSSessionBegin(params.c_str(), error);
    return id == nullptr ? std::string() : std::string(id);
  }

  // Fetches until status 2 or an error, at most `limit` fetches.
  static Synthesized fetch_all(const std::string &id, int limit = 200) {
    Synthesized s;
    for (int i = 0; i < limit; ++i) {
      unsigned int length = 0;
      int status = 0;
      const void *audio = QTTSAudioGet(id.c_str(), &length, &status, &s.code);
      if (s.code != MSC_OK) return s;
      s.statuses.push_back(status);
      const auto *samples = static_cast<const int16_t *>(audio);
      if (length > 0) s.samples.insert(s.samples.end(), samples, samples + length / 2);
      if (status == 2) return s;
    }
    s.code = -2;
    return s;
  }

  std::vector<SpeechRequest> sent(const SpeechService &service, const std::string &cmd) const {
    std::vector<SpeechRequest> found;
    for (const SpeechRequest &r : service.requests()) {
      if (r.sub == "tts" && r.cmd == cmd) found.push_back(r);
    }
    return found;
  }

  SpeechService service_;
  SpeechSynthesis synthesis_{service_};
  int port_ = 0;
};

TEST_F(SynthesisSessionTest, SessionModeGivesSpokenAudioOfTheSentence) {
  init();
  int error = -1;
  const std::string id = begin(k_session_params, &error);
  ASSERT_EQ(error, MSC_OK);
  ASSERT_FALSE(id.empty());
  EXPECT_NE(id.find("@synthesizer"), std::string::npos);
  ASSERT_EQ(QTTSTextPut(id.c_str(), k_sentence, static_cast<int>(std::strlen(k_sentence)), nullptr), MSC_OK);
  const Synthesized s = fetch_all(id);
  ASSERT_EQ(s.code, MSC_OK);
  ASSERT_GE(s.statuses.size(), 2u);
  EXPECT_EQ(s.statuses.front(), 1);
  EXPECT_EQ(s.statuses.back(), 2);
  // Ten syllables: between one and six seconds of audio, most of it louder than silence.
  EXPECT_GT(seconds(s.samples), 1.0);
  EXPECT_LT(seconds(s.samples), 6.0);
  EXPECT_GT(voiced_fraction(s.samples), 0.4);
  EXPECT_STREQ(QTTSAudioInfo(id.c_str()), "ced=30");

  const auto begins = sent(service_, "ssb");
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_FALSE(begins[0].hasParam("fcn"));  // no empty value goes out
  EXPECT_EQ(begins[0].param("aue"), "speex-wb;7");
  const auto texts = sent(service_, "syn");
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(texts[0].parts.size(), 1u);
  EXPECT_EQ(texts[0].parts[0].type, "binary/synth+text");
  EXPECT_EQ(texts[0].parts[0].data, k_sentence);
  EXPECT_EQ(texts[0].sessionId, "tts-1");

  // A second text in the same session, then the end notice.
  ASSERT_EQ(QTTSTextPut(id.c_str(), "hello", 5, nullptr), MSC_OK);
  const Synthesized again = fetch_all(id);
  EXPECT_EQ(again.code, MSC_OK);
  EXPECT_GT(voiced_fraction(again.samples), 0.3);
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), "done"), MSC_OK);
  EXPECT_TRUE(wait_until([&] { return synthesis_.sessionsOpen() == 0; }, std::chrono::seconds(10)));
}

TEST_F(SynthesisSessionTest, OneShotModeSendsEverythingWithTheFetch) {
  init();
  int error = -1;
  const std::string id = begin("ssm=0,aue=speex-wb,vcn=xiaoyan", &error);
  ASSERT_EQ(error, MSC_OK);
  EXPECT_EQ(service_.requestCount(), 0u);  // nothing at begin
  ASSERT_EQ(QTTSTextPut(id.c_str(), k_sentence, static_cast<int>(std::strlen(k_sentence)), "ttp=cssml"), MSC_OK);
  EXPECT_EQ(service_.requestCount(), 0u);
  const Synthesized s = fetch_all(id);
  ASSERT_EQ(s.code, MSC_OK);
  EXPECT_EQ(s.statuses, std::vector<int>{2});
  EXPECT_GT(voiced_fraction(s.samples), 0.4);
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("vcn"), "xiaoyan");
  EXPECT_EQ(requests[0].param("ssm"), "0");
  ASSERT_EQ(requests[0].parts.size(), 1u);
  EXPECT_EQ(requests[0].parts[0].type, "binary/synth+cssml");
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(SynthesisSessionTest, TextPiecesGoOutAs256And256And88Bytes) {
  init();
  int error = -1;
  const std::string id = begin("ssm=0,sym=stn,aue=speex-wb", &error);
  ASSERT_EQ(error, MSC_OK);
  std::string text;
  while (text.size() < 600) text += "we cook red braised pork. ";
  text.resize(600);
  ASSERT_EQ(QTTSTextPut(id.c_str(), text.c_str(), 600, nullptr), MSC_OK);
  const Synthesized s = fetch_all(id);
  ASSERT_EQ(s.code, MSC_OK);
  EXPECT_EQ(s.statuses, (std::vector<int>{1, 1, 2}));
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 3u);
  const size_t sizes[] = {256, 256, 88};
  size_t offset = 0;
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(requests[i].parts.size(), 1u);
    EXPECT_EQ(requests[i].parts[0].data, text.substr(offset, sizes[i]));
    offset += sizes[i];
  }
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
}

TEST_F(SynthesisSessionTest, RelocationWithinTheOriginIsFollowedAndLimited) {
  init();
  synthesis_.relocate("http://127.0.0.1:" + std::to_string(port_) + "/moved.htm", 1);
  int error = -1;
  const std::string id = begin(k_session_params, &error);
  ASSERT_EQ(error, MSC_OK);
  EXPECT_EQ(sent(service_, "ssb").size(), 2u);
  // The session goes on at the new path.
  ASSERT_EQ(QTTSTextPut(id.c_str(), "hello", 5, nullptr), MSC_OK);
  EXPECT_EQ(sent(service_, "syn").size(), 1u);
  EXPECT_EQ(fetch_all(id).code, MSC_OK);
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
  QTTSFini();

  // A service that keeps moving: three sends in all, then the begin fails with 12301.
  service_.clearRequests();
  init();
  synthesis_.relocate("http://127.0.0.1:" + std::to_string(port_) + "/index.htm", 5);
  EXPECT_TRUE(begin(k_session_params, &error).empty());
  EXPECT_EQ(error, 12301);
  EXPECT_EQ(sent(service_, "ssb").size(), 3u);
}

// The session begin carries the log-in fields: a redirect to another origin (another port of the
// same host, another host) is never followed, whatever its status, and nothing reaches the other
// server; the configuration still points here afterwards. Only a 301 is ever followed, so the other
// statuses guard that none starts to be followed elsewhere.
TEST_F(SynthesisSessionTest, ARedirectToAnotherOriginIsRefusedUnsent) {
  SpeechService elsewhere;
  SpeechSynthesis elsewhere_synthesis{elsewhere};
  const int elsewhere_port = elsewhere.start(0);
  ASSERT_GT(elsewhere_port, 0);
  init();
  const std::string other_port = "http://127.0.0.1:" + std::to_string(elsewhere_port) + "/index.htm";
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const std::string &location : {other_port, std::string("http://10.1.2.3:8080/index.htm"),
                                        std::string("http://speech.elsewhere.example/"), std::string("not a url")}) {
      SCOPED_TRACE(std::to_string(status) + " " + location);
      service_.clearRequests();
      synthesis_.relocate(location, 1, status);
      int error = -1;
      EXPECT_TRUE(begin(k_session_params, &error).empty());
      EXPECT_EQ(error, MSC_ERR_HTTP_BASE + status);
      EXPECT_EQ(sent(service_, "ssb").size(), 1u);
      EXPECT_TRUE(elsewhere.requests().empty()) << "the log-in fields reached another origin";
    }
  }
  int error = -1;
  const std::string id = begin(k_session_params, &error);
  EXPECT_EQ(error, MSC_OK);
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
  elsewhere.stop();
}

TEST_F(SynthesisSessionTest, TextSizeLimitAndArgumentChecks) {
  EXPECT_EQ(QTTSTextPut("x", "a", 1, nullptr), MSC_ERR_NOT_INIT);
  init(",max_text_size=64");
  int error = -1;
  EXPECT_TRUE(begin("ssm=1,fcn=sixteen-chars-fcn", &error).empty());
  EXPECT_EQ(error, MSC_ERR_INVALID_VALUE);
  EXPECT_TRUE(begin("ssm=1,", &error).empty());
  EXPECT_EQ(error, MSC_ERR_INVALID_ARG);
  const std::string id = begin("ssm=0,aue=speex-wb", &error);
  ASSERT_EQ(error, MSC_OK);
  const std::string text(65, 'a');
  EXPECT_EQ(QTTSTextPut(id.c_str(), text.c_str(), 65, nullptr), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(QTTSTextPut(id.c_str(), text.c_str(), 0, nullptr), MSC_ERR_NO_DATA);
  EXPECT_EQ(QTTSTextPut(id.c_str(), text.c_str(), -1, nullptr), MSC_ERR_INVALID_VALUE);
  EXPECT_EQ(QTTSTextPut(id.c_str(), nullptr, 1, nullptr), MSC_ERR_INVALID_ARG);
  EXPECT_EQ(QTTSTextPut("msc-resource0000@synthesizer", "a", 1, nullptr), MSC_ERR_INVALID_SESSION);
  unsigned int length = 0;
  int status = 0;
  EXPECT_EQ(QTTSAudioGet(id.c_str(), &length, &status, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_NO_DATA);  // no text yet
  EXPECT_EQ(QTTSAudioGet(id.c_str(), nullptr, &status, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_INVALID_ARG);
  EXPECT_EQ(QTTSAudioInfo("unknown"), nullptr);
  EXPECT_STREQ(QTTSAudioInfo(id.c_str()), "ced=0");
  EXPECT_TRUE(begin("ssm=0", &error).empty());
  EXPECT_EQ(error, MSC_ERR_CREATE_INSTANCE);                              // one session at a time
  EXPECT_EQ(QTTSTextPut(id.c_str(), text.c_str(), 64, nullptr), MSC_OK);  // exactly the limit
  EXPECT_EQ(fetch_all(id).code, MSC_OK);
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_ERR_INVALID_SESSION);
}

TEST_F(SynthesisSessionTest, FailingFetchesReportTheirCodes) {
  // The time-out is what the hung fetch below runs into; it also bounds every answer before it,
  // the first of which waits for the stand-in to render three sentences (slow on a loaded machine).
  init(",timeout=5000");
  int error = -1;
  const std::string id = begin(k_session_params, &error);
  ASSERT_EQ(error, MSC_OK);
  const std::string text = std::string(k_sentence) + k_sentence + k_sentence;  // audio parts to spare
  ASSERT_EQ(QTTSTextPut(id.c_str(), text.c_str(), static_cast<int>(text.size()), nullptr), MSC_OK);
  unsigned int length = 0;
  int status = 0;

  // An audio part cut short does not decode.
  synthesis_.truncateAudio(1);
  EXPECT_EQ(QTTSAudioGet(id.c_str(), &length, &status, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_INVALID_DATA);

  // A fetch that is never answered runs into the time-out.
  service_.misbehave({.fault = Fault::Hang, .match = "fch", .times = 1});
  EXPECT_EQ(QTTSAudioGet(id.c_str(), &length, &status, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_TIMEOUT);
  service_.clearMisbehaviours();

  // The session ends in the middle of the text: everything is freed, the service is told.
  EXPECT_NE(QTTSAudioGet(id.c_str(), &length, &status, &error), nullptr);
  EXPECT_EQ(error, MSC_OK);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
  EXPECT_TRUE(wait_until([&] { return synthesis_.sessionsOpen() == 0; }, std::chrono::seconds(10)));
}

// A low bit rate packs a 20 ms frame into fewer bytes than the per-byte decode factor allows for:
// here one-byte silence frames. The audio block holds a whole frame per packet, so none is lost.
TEST_F(SynthesisSessionTest, LowBitRateAudioComesOutWhole) {
  constexpr int k_packets = 50;
  std::string packets;
  for (int i = 0; i < k_packets; ++i) packets += std::string("\x01\x00", 2);
  service_.setHandler("tts", "fch", [&](const SpeechRequest &, standins::speech::MsspReply &reply) {
    reply.set("ofg", "2");
    reply.set("ced", "5");
    reply.addPart("binary/audio", "speex-wb", packets);
  });
  init();
  int error = -1;
  const std::string id = begin(k_session_params, &error);
  ASSERT_EQ(error, MSC_OK);
  ASSERT_EQ(QTTSTextPut(id.c_str(), "hello", 5, nullptr), MSC_OK);
  unsigned int length = 0;
  int status = 0;
  EXPECT_NE(QTTSAudioGet(id.c_str(), &length, &status, &error), nullptr);
  EXPECT_EQ(error, MSC_OK);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(length, k_packets * 640u);
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
}

// Fetch answers as the service may shape them, scripted one by one: what each gives the caller.
TEST_F(SynthesisSessionTest, FetchAnswersAreReadByTheirFlagsAndParts) {
  struct Answer {
    const char *name;
    const char *ofg;  // null: none
    const char *encoding;
    std::string audio;  // empty: no audio part
    std::string marks;  // empty: no mark information part
    int code;
    int status;
    unsigned int length;
    const char *info;
  };
  const std::string raw = "\x01\x02\x03\x04";
  const std::vector<Answer> script = {
      {"more audio, raw, with marks", "1", "raw", raw, std::string("mark=1\0tail", 11), MSC_OK, 1, 4, "mark=1"},
      {"no flag", nullptr, "raw", raw, "", MSC_ERR_INVALID_DATA, 0, 0, nullptr},
      {"more promised, no audio", "1", "raw", "", "", MSC_ERR_NO_RESULT, 0, 0, nullptr},
      {"audio without its encoding", "1", "", raw, "", MSC_ERR_INVALID_DATA, 0, 0, nullptr},
      {"done, no audio", "2", "raw", "", "", MSC_OK, 2, 0, ""},
  };
  size_t next = 0;
  service_.setHandler("tts", "fch", [&](const SpeechRequest &, standins::speech::MsspReply &reply) {
    const Answer &a = script.at(next++);
    if (a.ofg != nullptr) reply.set("ofg", a.ofg);
    reply.set("ced", "3");
    if (!a.audio.empty()) reply.addPart("binary/audio", a.encoding, a.audio);
    if (!a.marks.empty()) reply.addPart("binary/markinfo", "", a.marks);
  });
  init();
  int error = -1;
  const std::string id = begin(k_session_params, &error);
  ASSERT_EQ(error, MSC_OK);
  ASSERT_EQ(QTTSTextPut(id.c_str(), "hello", 5, nullptr), MSC_OK);
  for (const Answer &a : script) {
    SCOPED_TRACE(a.name);
    unsigned int length = 99;
    int status = 0;
    const void *audio = QTTSAudioGet(id.c_str(), &length, &status, &error);
    EXPECT_EQ(error, a.code);
    EXPECT_EQ(length, a.length);
    if (a.code == MSC_OK) {
      EXPECT_EQ(status, a.status);
    }
    if (a.length > 0 && audio != nullptr) {
      EXPECT_EQ(std::string(static_cast<const char *>(audio), length), a.audio);
    }
    if (a.info != nullptr) {
      EXPECT_STREQ(QTTSAudioInfo(id.c_str()), a.info);
    }
  }
  EXPECT_EQ(QTTSSessionEnd(id.c_str(), nullptr), MSC_OK);
}

}  // namespace
