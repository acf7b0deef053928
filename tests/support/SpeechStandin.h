#pragma once
// The speech stand-in for a test program that plays the sample clips (rendered at build time into
// LUMORA_SPEECH_CLIPS_DIR, which the program defines) through the WAV input into the real engine.
// The engine keeps the service address it was first started with, so one service serves the whole
// program: start it from SetUpTestSuite and stop it from TearDownTestSuite (from a global test
// environment where several suites share it), and point each test's settings at it with hearClip.

#include <gtest/gtest.h>

#include <string>

#include "kit/Settings.h"
#include "speech/SpeechRecognition.h"
#include "speech/SpeechService.h"

#ifndef LUMORA_SPEECH_CLIPS_DIR
#error "a program using the speech stand-in defines LUMORA_SPEECH_CLIPS_DIR, the sample clips' folder"
#endif

namespace testsupport {

class SpeechStandin {
 public:
  static void startForProgram() {
    service_ = new standins::speech::SpeechService();
    ASSERT_GT(service_->start(0), 0) << "the speech stand-in could not bind a loopback port";
    recognition_ = new standins::speech::SpeechRecognition(*service_, LUMORA_SPEECH_CLIPS_DIR);
  }
  static void stop() {
    service_->stop();
    delete recognition_;
    delete service_;
    recognition_ = nullptr;
    service_ = nullptr;
  }

  // The next voice search hears `clip` (a file of the clips folder) and this service recognises it.
  static void hearClip(const std::string& clip) {
    kit::Settings::setOverride("audio.input", "wav");
    kit::Settings::setOverride("audio.input_wavs", std::string(LUMORA_SPEECH_CLIPS_DIR) + "/" + clip);
    kit::Settings::setOverride("speech.service_url",
                               "http://127.0.0.1:" + std::to_string(service_->port()) + "/index.htm");
  }

 private:
  static inline standins::speech::SpeechService* service_ = nullptr;
  static inline standins::speech::SpeechRecognition* recognition_ = nullptr;
};

}  // namespace testsupport
