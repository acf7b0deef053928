// The speech stand-in's recognition commands over a real loopback exchange: a session begun with
// "ssb", a sample clip streamed as Speex "auw" blocks, its words back from "grs"; the busy
// answer, a bad audio stream, the end-point switch and a switched error.
#include "StandinFixture.h"
#include "SpeechClips.h"

#include "speech/SpeechRecognition.h"
#include "speech/engine/audio_coding.h"
#include "speech/engine/mssp_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine_test::message_ptr;
using engine_test::param_pairs;
using standins::speech::SpeechRecognition;

// Sends recognition commands through the client's own message building, HTTP exchange and reply
// parsing to a service on loopback. One helper makes a whole round trip and flattens the reply
// into plain strings; another turns samples into Speex payloads for it. The session id returned by
// "ssb" has to be passed to the later commands, and the block sent with "aus" 4 must come before a
// full result can be fetched.
class SpeechRecognitionTest : public engine_test::StandinTest {
 protected:
  // The strings stay empty when the exchange fails or no reply is parsed, so an empty text alone
  // does not tell a failure from a result that is not ready.
  struct Answer {
    int result = -1;
    std::string session;
    std::string eps;
    std::string rss;
    std::string text;
  };

  // An empty session leaves the key blank, as "ssb" needs. Empty audio sends no audio part at all,
  // rather than an empty one.
  Answer send(const std::string &session, const param_pairs &params, const std::string &audio = {}) {
    mssp_key_info key{};
    if (!session.empty()) mssp_set_key_field(&key, MSSP_KEY_SESSION, session.c_str());
    message_ptr message(mssp_new_message("asr", &key, 0));
    mssp_clear_key_info(&key);
    for (const auto &[name, value] : params) {
      mssp_set_param(message.get(), name.c_str(), value.c_str(), static_cast<uint32_t>(value.size()), nullptr);
    }
    if (!audio.empty()) {
      mssp_content *part = mssp_new_content(message.get(), "audio/L16;rate=16000", "speex-wb");
      mssp_set_content_data(part, audio.data(), static_cast<uint32_t>(audio.size()), 0);
    }
    http_request_message *raw = nullptr;
    EXPECT_EQ(build_http_message(message.get(), &raw, static_cast<uint32_t>(audio.size()) + 4096,
                                 audio.empty() ? "text/plain" : "multipart/mixed", &config_),
              MSC_OK);
    // Owned from here on, so the early returns below release the request too.
    engine_test::request_ptr request(raw);
    engine_test::response_ptr response = make_response(65536);
    Answer answer;
    answer.result = exchange(request.get(), response.get());
    if (answer.result != MSC_OK) return answer;
    mssp_message *reply = nullptr;
    answer.result = parse_http_response_msg(response.get(), &reply, link_);
    // Only a missing reply stops here; a reply that came with an error code still has its fields
    // read.
    if (reply == nullptr) return answer;
    answer.session = reply->key.field1;
    answer.eps = engine_test::param(reply, "eps");
    answer.rss = engine_test::param(reply, "rss");
    if (mssp_content *part = mssp_next_content(reply, nullptr)) answer.text = engine_test::data_of(part);
    mssp_release_message(reply);
    return answer;
  }

  // The clip coded with Speex wideband, cut into blocks of at most `block` bytes on packet bounds.
  static std::vector<std::string> coded_blocks(const std::vector<int16_t> &pcm, size_t block = 2000) {
    // One coder serves the whole clip, so its state carries over from chunk to chunk.
    coding_handle *coder = nullptr;
    EXPECT_EQ(AudioCodingStart(&coder, "speex-wb", nullptr), MSC_OK);
    std::vector<std::string> blocks;
    // 5120 bytes are 2560 samples, or eight wideband frames of 320, so only the clip's last chunk
    // can end inside a frame.
    const size_t chunk = 5120;
    const auto *bytes = reinterpret_cast<const unsigned char *>(pcm.data());
    for (size_t at = 0; at < pcm.size() * 2; at += chunk) {
      std::string out(block, '\0');
      // Goes in as the room in the buffer and comes back as the bytes written.
      auto length = static_cast<uint32_t>(out.size());
      EXPECT_EQ(AudioCodingEncode(coder, bytes + at, static_cast<uint32_t>(std::min(chunk, pcm.size() * 2 - at)),
                                  out.data(), &length, "mode=7"),
                MSC_OK);
      // A chunk that gave no packets is dropped, since send would turn an empty block into a
      // request without audio.
      if (length > 0) blocks.emplace_back(out.data(), length);
    }
    AudioCodingFini(coder);
    return blocks;
  }

  // The base fixture's service_ is built before this member and destroyed after it, so the
  // reference stays valid throughout.
  SpeechRecognition recognition_{service_, LUMORA_SPEECH_CLIPS_DIR};
};

TEST_F(SpeechRecognitionTest, EachClipStreamedInBlocksComesBackAsItsWords) {
  const auto clips = engine_test::speech_clips();
  ASSERT_FALSE(clips.empty());
  for (const auto &clip : clips) {
    const Answer begun = send("", {{"cmd", "ssb"}, {"aue", "speex-wb;7"}});
    ASSERT_EQ(begun.result, MSC_OK) << clip.file;
    ASSERT_FALSE(begun.session.empty());
    const auto blocks = coded_blocks(clip.samples);
    // At least two blocks are needed to see both the "0" and the "3" answers.
    ASSERT_GT(blocks.size(), 1u);
    for (size_t i = 0; i < blocks.size(); ++i) {
      const bool last = i + 1 == blocks.size();
      const Answer written = send(begun.session, {{"cmd", "auw"}, {"aus", last ? "4" : "2"}}, blocks[i]);
      ASSERT_EQ(written.result, MSC_OK) << clip.file;
      EXPECT_EQ(written.eps, last ? "3" : "0") << clip.file;
    }
    const Answer result = send(begun.session, {{"cmd", "grs"}});
    ASSERT_EQ(result.result, MSC_OK);
    EXPECT_EQ(result.rss, "5");
    EXPECT_EQ(result.text, clip.text) << clip.file;
    EXPECT_EQ(send(begun.session, {{"cmd", "sse"}}).result, MSC_OK);
  }
  // Each pass closed its session with "sse", so none may be left over.
  EXPECT_EQ(recognition_.sessionsOpen(), 0);
}

TEST_F(SpeechRecognitionTest, ResultsWaitForTheLastBlock) {
  const Answer begun = send("", {{"cmd", "ssb"}});
  ASSERT_EQ(begun.result, MSC_OK);
  const auto blocks = coded_blocks(engine_test::speech_clips().at(0).samples);
  ASSERT_EQ(send(begun.session, {{"cmd", "auw"}, {"aus", "1"}}, blocks[0]).result, MSC_OK);
  const Answer early = send(begun.session, {{"cmd", "grs"}});
  ASSERT_EQ(early.result, MSC_OK);
  // The call succeeds although nothing is ready: a caller has to look at "rss", not the return
  // code, to know whether to ask again.
  EXPECT_EQ(early.rss, "0");
  EXPECT_TRUE(early.text.empty());
}

TEST_F(SpeechRecognitionTest, SwitchesAndBadInput) {
  // The count covers one answer: the first begin is refused and the next goes through.
  recognition_.answerBusy(1);
  EXPECT_EQ(send("", {{"cmd", "ssb"}}).result, SpeechRecognition::kBusy);
  const Answer begun = send("", {{"cmd", "ssb"}});
  ASSERT_EQ(begun.result, MSC_OK);

  // A stream that is not Speex is caught by the decoder.
  EXPECT_EQ(send(begun.session, {{"cmd", "auw"}, {"aus", "2"}}, std::string("\x7f\xff\xff\xff garbage", 12)).result,
            SpeechRecognition::kBadAudio);
  // Audio for a session the service does not know.
  EXPECT_EQ(send("rec-unknown", {{"cmd", "auw"}, {"aus", "2"}}, "ab").result, SpeechRecognition::kBadAudio);

  const Answer second = send("", {{"cmd", "ssb"}});
  recognition_.endPointAfter(1);
  const auto blocks = coded_blocks(engine_test::speech_clips().at(0).samples);
  // The block is marked "1", not "4", so this "3" comes from the end-point switch and not from the
  // client closing the stream.
  EXPECT_EQ(send(second.session, {{"cmd", "auw"}, {"aus", "1"}}, blocks[0]).eps, "3");

  recognition_.answerRet("grs", 10700, 1);
  // The switched code reaches the caller unchanged as the result, and the "uup" after it succeeds
  // in the same session.
  EXPECT_EQ(send(second.session, {{"cmd", "grs"}}).result, 10700);
  EXPECT_EQ(send(second.session, {{"cmd", "uup"}}).result, MSC_OK);
}

}  // namespace
