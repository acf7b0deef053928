/*
 * Answers the recognition commands by keeping, for each session id, the samples decoded so far and
 * matching them against known clips. "ssb" creates the session with its coding, "auw" feeds audio
 * parts into it until something marks the input complete, "grs" turns the collected audio into
 * words, and "sse" drops the session. The handlers reach the shared state through a weak
 * reference, and the test switches set through the public methods act through that same state.
 */
#include "speech/SpeechRecognition.h"

#include "speech/ClipMatcher.h"
#include "speech/SpeechService.h"
#include "speech/engine/audio_coding.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace standins::speech {
namespace {

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Named, not anonymous: the stand-in's state holds these.
namespace detail {

struct RecognitionSession {
  std::string coding = "speex-wb";
  coding_handle* decoder = nullptr;
  std::vector<int16_t> audio;
  int blocks = 0;
  bool complete = false;
  bool failed = false;
  std::string entity;  // "ent" of the session's parameters

  RecognitionSession() = default;
  // A copy would share the decoder handle, and the two destructors would both finish it.
  RecognitionSession(const RecognitionSession&) = delete;
  RecognitionSession& operator=(const RecognitionSession&) = delete;
  ~RecognitionSession() {
    if (decoder != nullptr) AudioCodingFini(decoder);
  }

  // Appends the decoded samples of one audio part; false when the stream does not decode.
  bool take(const std::string& data) {
    if (coding == "feature") return takeFeatures(data);
    if (coding == "raw") {
      // Raw data is taken as 16-bit samples in the machine's byte order; an odd last byte is
      // dropped, so 5 bytes give 2 samples.
      const size_t count = data.size() / 2;
      const size_t at = audio.size();
      audio.resize(at + count);
      std::memcpy(audio.data() + at, data.data(), count * 2);
      return true;
    }
    // The decoder is started with the first part, because `coding` is set only after construction.
    // It is then kept for the whole session, also across utterances, so the coding must not change
    // once audio has been taken.
    if (decoder == nullptr && AudioCodingStart(&decoder, coding.c_str(), nullptr) != 0) return false;
    // A wideband packet decodes to at most 320 samples, and a packet is at least 2 bytes.
    std::vector<int16_t> out((data.size() / 2 + 1) * 320);
    // The length is in bytes both ways: the room in `out` going in, the bytes decoded coming back.
    // Hence the halving below, where 640 bytes append 320 samples.
    auto length = static_cast<uint32_t>(out.size() * 2);
    if (AudioCodingDecode(decoder, data.data(), static_cast<uint32_t>(data.size()), out.data(), &length) != 0)
      return false;
    audio.insert(audio.end(), out.begin(), out.begin() + length / 2);
    return true;
  }

  // Feature records: 16 bytes a frame; a part of any other size is refused.
  static constexpr size_t kFeatureRecordBytes = 16;
  size_t featureFrames = 0;
  bool takeFeatures(const std::string& data) {
    // The size is checked before anything is counted, so a refused part leaves the total alone: 48
    // bytes add 3 frames, 40 bytes add none.
    if (data.empty() || data.size() % kFeatureRecordBytes != 0) return false;
    featureFrames += data.size() / kFeatureRecordBytes;
    return true;
  }
  // What the recogniser answers: the clip's words, or for features the frame count it took.
  std::string words(const ClipMatcher& matcher) const {
    if (coding == "feature") return std::to_string(featureFrames) + " feature frames";
    return matcher.match(audio);
  }
};

}  // namespace detail

// Everything the handlers share. It is held by shared_ptr so that a handler already running keeps
// it alive while the SpeechRecognition object goes away.
struct SpeechRecognition::State {
  explicit State(const std::string& folder) : matcher(folder) {}
  ClipMatcher matcher;
  mutable std::mutex mutex;
  std::map<std::string, std::unique_ptr<detail::RecognitionSession>> sessions;
  int nextSession = 0;
  int busyTimes = 0;
  std::map<std::string, std::pair<int, int>> retSwitches;  // cmd -> (ret, times)
  int endPointBlocks = -1;
  bool partialResults = false;

  // A switched "ret" for this command, counting it as used; 0 when none.
  int switchedRet(const std::string& cmd) {
    auto found = retSwitches.find(cmd);
    // A negative count never equals zero here, so it keeps the switch on. A used-up entry stays in
    // the map with count 0 until answerRet() overwrites it.
    if (found == retSwitches.end() || found->second.second == 0) return 0;
    --found->second.second;
    return found->second.first;
  }
};

// The short-message engine ("ent=sms16k", "sms8k") answers a JSON word lattice: the clip's words,
// then the full stop the sentence ends with; no match is a lattice without words.
static std::string resultText(const std::string& entity, const std::string& words) {
  // Sessions whose "ent" does not begin with "sms" get the plain words. The others get two lattice
  // entries, one for all the words together and one for the full stop.
  if (!startsWith(entity, "sms")) return words;
  if (words == ClipMatcher::kNoMatch) return R"({"sn":1,"ls":true,"ws":[]})";
  return R"({"sn":1,"ls":true,"ws":[{"bg":0,"cw":[{"w":")" + words +
         R"(","sc":90}]},{"bg":0,"cw":[{"w":"。","sc":0}]}]})";
}

SpeechRecognition::SpeechRecognition(SpeechService& service, const std::string& clips_folder)
    : state_(std::make_shared<State>(clips_folder)) {
  // The service keeps the handlers, so a shared_ptr captured in them would keep the state alive as
  // long as the service holds them. With a weak one, a late "ssb" finds the state gone and answers
  // busy.
  std::weak_ptr<State> weak = state_;
  for (const char* sub : {"asr", "iat"}) {
    service.setHandler(sub, "ssb", [weak](const SpeechRequest& request, MsspReply& reply) {
      auto state = weak.lock();
      if (!state) return reply.setRet(kBusy);
      // `state` is declared before the lock so that the mutex is unlocked before what may be the
      // last reference to it is dropped. The other handlers keep the same order.
      std::lock_guard lock(state->mutex);
      // The busy switch is tested first, so a busy answer does not use up a "ret" switch set for
      // "ssb". Neither answer creates a session.
      if (state->busyTimes > 0) {
        --state->busyTimes;
        return reply.setRet(kBusy);
      }
      if (int ret = state->switchedRet("ssb")) return reply.setRet(ret);
      auto session = std::make_unique<detail::RecognitionSession>();
      const std::string aue = request.param("aue");
      // Only the name before the first semicolon is the coding: "speex-wb;7" becomes "speex-wb",
      // and a value without a semicolon is taken whole.
      if (!aue.empty()) session->coding = aue.substr(0, aue.find(';'));
      session->entity = request.param("ent");
      // The counter only goes up, so the first session is "rec-1" and the id of a closed session
      // is not given out again.
      const std::string id = "rec-" + std::to_string(++state->nextSession);
      state->sessions[id] = std::move(session);
      reply.setSessionId(id);
    });
    service.setHandler(sub, "auw", [weak](const SpeechRequest& request, MsspReply& reply) {
      auto state = weak.lock();
      if (!state) return reply.setRet(kBusy);
      std::lock_guard lock(state->mutex);
      if (int ret = state->switchedRet("auw")) return reply.setRet(ret);
      auto found = state->sessions.find(request.sessionId);
      // An id that was never opened, or was closed by "sse", gets the same code as audio that does
      // not decode.
      if (found == state->sessions.end()) return reply.setRet(kBadAudio);
      detail::RecognitionSession& session = *found->second;
      const std::string aus = request.param("aus");
      // Without this reset the new utterance would be matched together with the previous one's
      // samples, and `complete` would still be set from before. Value 5 both starts and ends an
      // utterance, so it is tested here and again after the parts are read.
      if (aus == "1" || aus == "5") {  // a new utterance of the same session
        session.audio.clear();
        session.featureFrames = 0;
        session.blocks = 0;
        session.complete = false;
      }
      for (const SpeechPart& part : request.parts) {
        if (!startsWith(part.type, "audio/")) continue;
        // Parts before the bad one stay in the session and in its block count; those after it are
        // not looked at.
        if (!session.take(part.data)) {
          session.failed = true;
          return reply.setRet(kBadAudio);
        }
        ++session.blocks;
      }
      if (aus == "4" || aus == "5") session.complete = true;
      // The service's own end point: the input is over as if the last block had come.
      if (state->endPointBlocks >= 0 && session.blocks >= state->endPointBlocks) session.complete = true;
      reply.set("eps", session.complete ? "3" : "0");
      if (state->partialResults) {
        reply.set("rss", "0");
        reply.addPart("binary/recresult", "", "part " + request.syncId);
      }
    });
    service.setHandler(sub, "grs", [weak](const SpeechRequest& request, MsspReply& reply) {
      auto state = weak.lock();
      if (!state) return reply.setRet(kBusy);
      std::lock_guard lock(state->mutex);
      if (int ret = state->switchedRet("grs")) return reply.setRet(ret);
      auto found = state->sessions.find(request.sessionId);
      if (found == state->sessions.end()) return reply.setRet(kBadAudio);
      detail::RecognitionSession& session = *found->second;
      // The session stays in the map after a result too, so asking again repeats the answer until
      // a new utterance or "sse".
      if (!session.complete) return reply.set("rss", "0");
      reply.set("rss", "5");
      reply.addPart("binary/recresult", "", resultText(session.entity, session.words(state->matcher)));
    });
    service.setHandler(sub, "sse", [weak](const SpeechRequest& request, MsspReply& reply) {
      auto state = weak.lock();
      if (!state) return;
      std::lock_guard lock(state->mutex);
      // A switched answer returns before the erase, so the session stays open and sessionsOpen()
      // still counts it.
      if (int ret = state->switchedRet("sse")) return reply.setRet(ret);
      state->sessions.erase(request.sessionId);
    });
    // One-shot mode: a request without a command carries all the audio and gets the words.
    service.setHandler(sub, "", [weak](const SpeechRequest& request, MsspReply& reply) {
      auto state = weak.lock();
      if (!state) return reply.setRet(kBusy);
      // A request that names a command leaves with its reply untouched.
      if (!request.cmd.empty()) return;
      // The session lives only for this call: it gets no id, and sessionsOpen() does not count it.
      detail::RecognitionSession session;
      const std::string aue = request.param("aue");
      if (!aue.empty()) session.coding = aue.substr(0, aue.find(';'));
      for (const SpeechPart& part : request.parts) {
        if (startsWith(part.type, "audio/") && !session.take(part.data)) return reply.setRet(kBadAudio);
      }
      reply.set("rss", "5");
      reply.addPart("binary/recresult", "", state->matcher.match(session.audio));
    });
    service.setHandler(sub, "lge", [](const SpeechRequest&, MsspReply&) {});
    service.setHandler(sub, "uup", [weak](const SpeechRequest&, MsspReply& reply) {
      auto state = weak.lock();
      if (!state) return reply.setRet(kBusy);
      std::lock_guard lock(state->mutex);
      if (int ret = state->switchedRet("uup")) return reply.setRet(ret);
      // The counter is read, not raised, so two "uup" requests with no "ssb" between them get the
      // same "eid".
      reply.set("eid", "grammar-" + std::to_string(state->nextSession));
    });
  }
}

void SpeechRecognition::answerBusy(int times) {
  std::lock_guard lock(state_->mutex);
  state_->busyTimes = times;
}

void SpeechRecognition::answerRet(const std::string& cmd, int ret, int times) {
  std::lock_guard lock(state_->mutex);
  state_->retSwitches[cmd] = {ret, times};
}

void SpeechRecognition::endPointAfter(int blocks) {
  std::lock_guard lock(state_->mutex);
  state_->endPointBlocks = blocks;
}

void SpeechRecognition::answerPartialResults(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->partialResults = on;
}

int SpeechRecognition::sessionsOpen() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->sessions.size());
}

}  // namespace standins::speech
