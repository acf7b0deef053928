#include "screens/VoiceRecognize.h"

#include <mutex>

#include "kit/ui/Utf8.h"
#include "speech/frontend/support/SpeechSettings.h"

std::string VoiceRecognize::initParam() {
  return "server_url=" + speech::settings::serviceUrl.string() + ",appid=" + speech::settings::appId.string();
}

std::shared_ptr<VoiceRecognizeControl> VoiceRecognize::sharedRecognize() {
  static std::mutex lock;
  static std::shared_ptr<VoiceRecognizeControl> dialog;
  std::lock_guard guard(lock);
  if (!dialog) {
    dialog = std::make_shared<VoiceRecognizeControl>(kit::Point{20, 70}, initParam());
    dialog->setEngine("sms", "", "");
    dialog->setSampleRate(16000);
  }
  return dialog;
}

std::vector<std::string> VoiceRecognize::phrasesOf(const RecognitionResultList& result) {
  std::vector<std::string> phrases;
  for (const RecognitionResult& item : result) {
    const std::size_t length = kit::ui::utf8Length(item.name);
    if (length < 2) continue;
    phrases.push_back(item.name.substr(0, kit::ui::utf8Offset(item.name, length - 1)));
  }
  return phrases;
}
