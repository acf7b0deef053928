#pragma once
// The process's one recognition dialog for voice search, made on first use at (20, 70) with the
// speech service's address and app id, engine "sms" at 16000 Hz, and never released. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "speech/frontend/dialog/VoiceRecognizeControl.h"

class VoiceRecognize {
public:
  static std::shared_ptr<VoiceRecognizeControl> sharedRecognize();
  // "server_url=<service>,appid=<app id>"
  static std::string initParam();
  // The phrases a result offers: each name minus its last character; names of fewer than two
  // characters are dropped.
  static std::vector<std::string> phrasesOf(const RecognitionResultList& result);
};
