#pragma once
// The process's one recognition dialog for voice search, made on first use at (20, 70) with the
// speech service's address and app id, engine "sms" at 16000 Hz. It lives until the application
// ends (kit::atApplicationEnd), which ends it and the recognition engine. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "speech/frontend/dialog/VoiceRecognizeControl.h"

class VoiceRecognize {
 public:
  static std::shared_ptr<VoiceRecognizeControl> sharedRecognize();
  // Cancels the dialog's attempt (waiting up to 5 s for it to end), ends the recognition engine and
  // lets go of the dialog; the next sharedRecognize() makes a new one. Run at the application's end.
  static void endShared();
  // "server_url=<service>,appid=<app id>"
  static std::string initParam();
  // The phrases a result offers: each name minus its last character; names of fewer than two
  // characters are dropped.
  static std::vector<std::string> phrasesOf(const RecognitionResultList& result);
};
