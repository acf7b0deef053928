#pragma once
// The recognizer's public face: forwards every operation to its VoiceRecognizerImp and re-sends the
// imp's reports to its own delegate (on the thread they arrive on).
#include <memory>
#include <mutex>
#include <string>

#include "speech/frontend/recognition/VoiceRecognizerImp.h"

class VoiceRecognizerDelegate {
 public:
  virtual ~VoiceRecognizerDelegate() = default;
  virtual void onVoiceRecognizerState(int /*state*/) {}
  virtual void onVoiceRecognizerISREndState(int /*endCode*/) {}
  virtual void onVoiceRecognizerResult(const RecognitionResultList&) {}
  virtual void onVoiceRecognizerProgress(float /*progress*/) {}
};

class VoiceRecognizer : public VoiceRecognizerImpDelegate, public std::enable_shared_from_this<VoiceRecognizer> {
 public:
  static std::shared_ptr<VoiceRecognizer> create(const std::string& initParam);

  void setEngine(const std::string& engineType, const std::string& engineParam, const std::string& grammarId) {
    imp_->setEngine(engineType, engineParam, grammarId);
  }
  void setSampleRate(int sampleRate) { imp_->setSampleRate(sampleRate); }
  bool start() { return imp_->start(); }
  void cancel() { imp_->cancel(); }
  void stop() { imp_->stop(); }
  float getPower() const { return imp_->getPower(); }
  int getUpflow() { return imp_->getUpflow(); }
  int getDownflow() { return imp_->getDownflow(); }
  void playPrevRecord() { imp_->playPrevRecord(); }
  void pausePrevRecord() { imp_->pausePrevRecord(); }
  void resumePrevRecord() { imp_->resumePrevRecord(); }
  void stopPrevRecord() { imp_->stopPrevRecord(); }
  void reGetData() { imp_->reGetData(); }
  bool reSpeak() { return imp_->reSpeak(); }

  // Reports arrive on the engine's threads while the owner may set or clear the delegate on the
  // main thread: the delegate is read and written under a lock.
  void setDelegate(std::weak_ptr<VoiceRecognizerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
  }
  VoiceRecognizerImp& imp() { return *imp_; }

 private:
  void onVoiceRecognizerImpState(int state) override {
    if (auto d = delegate()) d->onVoiceRecognizerState(state);
  }
  void onVoiceRecognizerImpISREndState(int endCode) override {
    if (auto d = delegate()) d->onVoiceRecognizerISREndState(endCode);
  }
  void onVoiceRecognizerImpResult(const RecognitionResultList& results) override {
    if (auto d = delegate()) d->onVoiceRecognizerResult(results);
  }
  void onVoiceRecognizerImpProgress(float progress) override {
    if (auto d = delegate()) d->onVoiceRecognizerProgress(progress);
  }

  std::shared_ptr<VoiceRecognizerDelegate> delegate() {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
  }

  std::shared_ptr<VoiceRecognizerImp> imp_;
  std::mutex delegateMutex_;
  std::weak_ptr<VoiceRecognizerDelegate> delegate_;
};
