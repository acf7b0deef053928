/*
 * Registers handlers that turn text into coded audio and hand it out part by part. A session is
 * opened empty, filled with parts by the synthesis command, read by repeated fetches that advance
 * its position, and then erased; a request without a command gets all its audio in one reply.
 * Handlers and the test-facing setters share one State under its mutex, where the setters leave
 * switches that later requests use up.
 */
#include "speech/SpeechSynthesis.h"

#include "speech/SpeechRenderer.h"
#include "speech/SpeechService.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace standins::speech {
namespace {

constexpr size_t kPacketsPerPart = 50;  // about one second of 20 ms frames
constexpr int kNoSession = 10108;
constexpr int kNoText = 10118;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The text a request carries in its synthesis part.
std::string textOf(const SpeechRequest& request) {
  // The first part with a matching type wins; an empty result makes the callers answer kNoText.
  for (const SpeechPart& part : request.parts)
    if (startsWith(part.type, "binary/synth+")) return part.data;
  return {};
}

// Cuts a packet stream into parts of whole packets.
std::vector<std::string> cutIntoParts(const std::string& coded) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < coded.size()) {
    size_t end = at;
    // Each packet is a length byte followed by that many bytes, so lengths 3 and 2 move end from 0
    // to 4 to 7. The unsigned cast keeps lengths above 127 from turning negative. A stream of 120
    // packets gives parts of 50, 50 and 20; an empty one gives none.
    for (size_t packets = 0; packets < kPacketsPerPart && end < coded.size(); ++packets)
      end += 1 + static_cast<unsigned char>(coded[end]);
    // A last packet whose length byte promises more than is there would put end beyond the data.
    end = std::min(end, coded.size());
    parts.push_back(coded.substr(at, end - at));
    at = end;
  }
  return parts;
}

}  // namespace

// Named, not anonymous: the stand-in's state holds these.
namespace detail {

// next is the index of the part the following fetch delivers; it equals parts.size() when all are
// out, and also before any text was synthesised.
struct SynthesisSession {
  std::vector<std::string> parts;
  size_t next = 0;
  size_t textLength = 0;
};

}  // namespace detail

struct SpeechSynthesis::State {
  mutable std::mutex mutex;
  std::map<std::string, detail::SynthesisSession> sessions;
  int nextSession = 0;
  std::string location;
  int relocations = 0;
  int relocationStatus = 301;
  int truncations = 0;
  int emptyParts = 0;
  std::chrono::milliseconds stall{0};
  int failCode = 0;
  std::string lastText;

  // Call with the mutex held, as it counts truncations down. A part of 100 bytes keeps its first
  // 51.
  std::string audioPart(const std::string& part) {
    if (truncations == 0) return part;
    --truncations;
    return part.substr(0, part.size() / 2 + 1);
  }
};

SpeechSynthesis::SpeechSynthesis(SpeechService& service) : state_(std::make_shared<State>()) {
  // The handlers stay registered in the service and may outlive this object. The weak pointer lets
  // the state go with it, and lock keeps the state alive for the length of one call.
  std::weak_ptr<State> weak = state_;
  service.setHandler("tts", "ssb", [weak](const SpeechRequest&, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(kNoSession);
    std::lock_guard lock(state->mutex);
    // A relocated begin opens no session and uses up one of the requested times.
    if (state->relocations > 0) {
      --state->relocations;
      reply.setStatus(state->relocationStatus, "Moved");
      reply.addHeader("Location", state->location);
      return;
    }
    // The counter only grows, so ids such as "tts-1" and "tts-2" are not reused after a session
    // closes.
    const std::string id = "tts-" + std::to_string(++state->nextSession);
    state->sessions[id] = detail::SynthesisSession{};
    reply.setSessionId(id);
  });
  service.setHandler("tts", "syn", [weak](const SpeechRequest& request, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(kNoSession);
    const std::string text = textOf(request);
    if (text.empty()) return reply.setRet(kNoText);
    // Rendering takes a while: outside the lock, so other sessions go on.
    std::vector<std::string> parts = cutIntoParts(encodeWideband(renderSpeech(text)));
    std::lock_guard lock(state->mutex);
    // Recorded before the session is looked up, so lastText also shows text sent with an unknown
    // session id.
    state->lastText = text;
    auto found = state->sessions.find(request.sessionId);
    if (found == state->sessions.end()) return reply.setRet(kNoSession);
    // Replaces the whole session, so a second synthesis starts again at the first part.
    found->second = detail::SynthesisSession{std::move(parts), 0, text.size()};
  });
  service.setHandler("tts", "fch", [weak](const SpeechRequest& request, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(kNoSession);
    std::unique_lock lock(state->mutex);
    auto found = state->sessions.find(request.sessionId);
    if (found == state->sessions.end()) return reply.setRet(kNoSession);
    // True when at least one part is out and at least one remains: with three parts, while next is
    // 1 or 2.
    const bool midStream = found->second.next >= 1 && found->second.next < found->second.parts.size();
    if (midStream && state->stall.count() > 0) {
      // The stall is cleared before unlocking, so only one fetch waits; the sleep without the lock
      // lets other sessions continue.
      const auto pause = std::exchange(state->stall, std::chrono::milliseconds(0));
      lock.unlock();
      std::this_thread::sleep_for(pause);
      lock.lock();
      // The session may have been closed during the pause, which would leave the old iterator
      // invalid.
      found = state->sessions.find(request.sessionId);
      if (found == state->sessions.end()) return reply.setRet(kNoSession);
    }
    detail::SynthesisSession& session = found->second;
    // Spreads the text evenly over the parts, multiplying first to keep precision: 100 bytes in 3
    // parts gives 33, 66 and 100 as next goes from 1 to 3.
    auto coveredText = [&] { return std::to_string(session.textLength * session.next / session.parts.size()); };
    // The code is cleared as it is used and next stays put, so a repeated fetch can still get the
    // part.
    if (midStream && state->failCode != 0) return reply.setRet(std::exchange(state->failCode, 0));
    if (midStream && state->emptyParts > 0) {
      // next does not move, so "ced" stays the same and the real audio is only postponed.
      --state->emptyParts;
      reply.set("ofg", "1");
      reply.set("ced", coveredText());
      reply.addPart("binary/audio", "speex-wb", "");  // an audio part with no audio in it
      return;
    }
    // Reached when fetching past the end or before any synthesis; the reply says finished and
    // carries no audio part.
    if (session.next >= session.parts.size()) {
      reply.set("ofg", "2");
      reply.set("ced", std::to_string(session.textLength));
      return;
    }
    // next is advanced before coveredText runs, so "ced" includes the part in this reply.
    const std::string& part = session.parts[session.next++];
    const bool last = session.next == session.parts.size();
    reply.set("ofg", last ? "2" : "1");
    reply.set("ced", coveredText());
    reply.addPart("binary/audio", "speex-wb", state->audioPart(part));
  });
  service.setHandler("tts", "sse", [weak](const SpeechRequest& request, MsspReply&) {
    auto state = weak.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    // Erasing an unknown id does nothing, so closing twice is harmless.
    state->sessions.erase(request.sessionId);
  });
  service.setHandler("tts", "", [weak](const SpeechRequest& request, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(kNoSession);
    // This handler also receives "tts" commands that have no handler of their own; they leave with
    // the reply unchanged.
    if (!request.cmd.empty()) return;
    const std::string text = textOf(request);
    if (text.empty()) return reply.setRet(kNoText);
    const std::string coded = encodeWideband(renderSpeech(text));
    std::lock_guard lock(state->mutex);
    state->lastText = text;
    reply.set("ced", std::to_string(text.size()));
    reply.addPart("binary/audio", "speex-wb", state->audioPart(coded));
  });
}

// Like the other setters, this overwrites what was left from an earlier call instead of adding to
// it; 0 times switches it off.
void SpeechSynthesis::relocate(const std::string& location, int times, int status) {
  std::lock_guard lock(state_->mutex);
  state_->location = location;
  state_->relocations = times;
  state_->relocationStatus = status;
}

void SpeechSynthesis::truncateAudio(int times) {
  std::lock_guard lock(state_->mutex);
  state_->truncations = times;
}

void SpeechSynthesis::emptyPartsMidStream(int times) {
  std::lock_guard lock(state_->mutex);
  state_->emptyParts = times;
}

void SpeechSynthesis::stallMidStream(std::chrono::milliseconds pause) {
  std::lock_guard lock(state_->mutex);
  state_->stall = pause;
}

// A code of 0 means no failure is pending.
void SpeechSynthesis::failMidStream(int code) {
  std::lock_guard lock(state_->mutex);
  state_->failCode = code;
}

int SpeechSynthesis::sessionsOpen() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->sessions.size());
}

std::string SpeechSynthesis::lastText() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastText;
}

}  // namespace standins::speech
