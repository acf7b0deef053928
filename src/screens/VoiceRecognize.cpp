#include "screens/VoiceRecognize.h"

#include <chrono>
#include <mutex>

#include "kit/EventLoop.h"
#include "kit/ui/ApplicationEnd.h"
#include "kit/Utf8.h"
#include "speech/frontend/support/EngineFamilies.h"
#include "speech/frontend/support/SpeechSettings.h"

namespace {

std::mutex& dialogLock() {
  static std::mutex lock;
  return lock;
}

// Emptied at the application's end; a dialog left in it would end the engine from the exit handlers.
std::shared_ptr<VoiceRecognizeControl>& sharedDialog() {
  static std::shared_ptr<VoiceRecognizeControl> dialog;
  return dialog;
}

}  // namespace

std::string VoiceRecognize::initParam() {
  return "server_url=" + speech::settings::serviceUrl.string() + ",appid=" + speech::settings::appId.string();
}

std::shared_ptr<VoiceRecognizeControl> VoiceRecognize::sharedRecognize() {
  std::lock_guard guard(dialogLock());
  auto& dialog = sharedDialog();
  if (!dialog) {
    dialog = std::make_shared<VoiceRecognizeControl>(kit::Point{20, 70}, initParam());
    dialog->setEngine("sms", "", "");
    dialog->setSampleRate(16000);
    kit::atApplicationEnd([] { endShared(); });
  }
  return dialog;
}

void VoiceRecognize::endShared() {
  std::shared_ptr<VoiceRecognizeControl> dialog;
  {
    std::lock_guard guard(dialogLock());
    dialog = std::move(sharedDialog());
    sharedDialog().reset();
  }
  if (!dialog) return;
  // An attempt under way is cancelled and given a moment to end its session; the engine then ends
  // now, while the libraries it uses are still up, whoever still holds the dialog.
  dialog->cancel();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (dialog->imp().currentState() != nullptr && std::chrono::steady_clock::now() < deadline)
    kit::processEventsOnce(std::chrono::milliseconds(10));
  endEngineFamilyAtQuit(EngineFamily::Recognition);
  dialog->removeFromSuperview();
}

std::vector<std::string> VoiceRecognize::phrasesOf(const RecognitionResultList& result) {
  std::vector<std::string> phrases;
  for (const RecognitionResult& item : result) {
    const std::size_t length = kit::utf8Length(item.name);
    if (length < 2) continue;
    phrases.push_back(item.name.substr(0, kit::utf8Offset(item.name, length - 1)));
  }
  return phrases;
}
