/*
 * Builds a recognizer that owns its imp, while the imp reports back through a weak reference,
 * avoiding a cycle.
 */
#include "speech/frontend/recognition/VoiceRecognizer.h"

std::shared_ptr<VoiceRecognizer> VoiceRecognizer::create(const std::string& initParam) {
  auto recognizer = std::make_shared<VoiceRecognizer>();
  recognizer->imp_ = VoiceRecognizerImp::create(initParam);
  recognizer->imp_->setDelegate(recognizer);
  return recognizer;
}
