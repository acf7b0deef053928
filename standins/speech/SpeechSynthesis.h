#pragma once
// The speech service's synthesis commands, served on a SpeechService for the subject "tts":
//   "ssb"  opens a session: a new session id in key field 1.
//   "syn"  takes the text of the "binary/synth+..." part and renders it (SpeechRenderer); the
//          audio is cut into parts of about one second.
//   "fch"  the next audio part ("binary/audio", "speex-wb") with "ofg" 1, the last one with
//          "ofg" 2; "ced" tells how many bytes of the text the audio handed out so far covers.
//   (none) one-shot mode: the text of the one request is rendered and all its audio answered,
//          with "ced" equal to the length of the text the request carried.
//   "sse"  closes the session.
// Misbehaviour of its own: session begins answered with a 301 relocation, a relocation to a
// host that is not this service, and audio parts cut short; once a stream's first part has gone
// out: fetches answered without audio, a fetch held back for a while, a fetch answered with an
// error. A fetch that never ends is the switchboard's Hang on "fch".
// Threads: handlers run on the service's connection threads; the state is guarded by one mutex.

#include <chrono>
#include <memory>
#include <string>

namespace standins::speech {

class SpeechService;

class SpeechSynthesis {
 public:
  explicit SpeechSynthesis(SpeechService& service);

  // The next `times` session begins answer `status` (a 3xx) with this "Location".
  void relocate(const std::string& location, int times, int status = 301);
  // The next `times` audio parts lose their second half.
  void truncateAudio(int times);
  // After a stream's first part: the next `times` fetches carry an empty audio part (more
  // follows)...
  void emptyPartsMidStream(int times);
  // ... the next fetch answers only after `pause`...
  void stallMidStream(std::chrono::milliseconds pause);
  // ... the next fetch fails with `code`.
  void failMidStream(int code);
  int sessionsOpen() const;
  std::string lastText() const;  // the text of the latest "syn" or one-shot request

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace standins::speech
