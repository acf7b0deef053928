#pragma once
// The speech service's recognition commands, served on a SpeechService for the subjects "asr"
// and "iat":
//   "ssb"  opens a session: a new session id in key field 1 (busy switch: answers 10110).
//   "auw"  decodes the audio parts with the coder the session began with ("aue", Speex wideband
//          by default; "raw" is taken as it is), so a bad stream is answered with 10109; answers
//          "eps" 0, or 3 once "aus" says the last block came (or after the end-point switch, which
//          then takes the input as complete).
//   "grs"  once the audio is complete: the text of the sample clip the audio matches (or
//          "no match") in a "binary/recresult" part with "rss" 5 (for "ent=sms..." sessions a JSON
//          word lattice of those words and a closing "。"); before that a reply with
//          "rss" 0 and no part. Feature records ("aue=feature", 16 bytes a frame) are counted and
//          answered as "<n> feature frames"; a part that is not whole records is answered 10109.
//   (none) one-shot mode: the audio of the one request is decoded and answered as "grs" would.
//   "sse"  closes the session.  "lge"  acknowledges events.  "uup"  answers an "eid".
// Threads: handlers run on the service's connection threads; the sessions are guarded by one
// mutex.

#include <memory>
#include <string>

namespace standins::speech {

class SpeechService;

class SpeechRecognition {
 public:
  static constexpr int kBusy = 10110;
  static constexpr int kBadAudio = 10109;

  // Registers the commands on service (which must outlive this object's use); clips_folder
  // holds the sample clips the recogniser knows.
  SpeechRecognition(SpeechService& service, const std::string& clips_folder);

  void answerBusy(int times);                                  // the next `times` "ssb" answer 10110
  void answerRet(const std::string& cmd, int ret, int times);  // the next `times` of cmd answer ret
  void endPointAfter(int blocks);  // "eps" 3 once a session has taken that many audio blocks
  // Each "auw" reply also carries a result "part <sync id>" with "rss" 0.
  void answerPartialResults(bool on);
  int sessionsOpen() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace standins::speech
