/*
 * Passes calls down to one imp and its reports back up through a weak delegate pointer. create()
 * has to build the object, because the imp can be given its delegate only once a shared pointer
 * owns that delegate. A report takes a strong pointer under delegateMutex_, releases the mutex and
 * then makes the call; if the delegate is gone or unset, the report is dropped.
 */
#pragma once
// The synthesizer's public face: forwards every operation to its VoiceSynthesizerImp and re-sends
// the imp's reports to its own delegate (on the thread they arrive on).
#include <memory>
#include <mutex>
#include <string>

#include "speech/frontend/synthesis/VoiceSynthesizerImp.h"

class VoiceSynthesizerDelegate {
 public:
  virtual ~VoiceSynthesizerDelegate() = default;
  virtual void onVoiceSynthesizerState(int /*state*/) {}
  virtual void onVoiceSynthesizerTTSEndState(int /*endCode*/) {}
  virtual void onVoiceSynthesizerBufferProgress(float /*percent*/) {}
  virtual void onVoiceSynthesizerPlayProgress(float /*percent*/) {}
};

class VoiceSynthesizer : public VoiceSynthesizerImpDelegate, public std::enable_shared_from_this<VoiceSynthesizer> {
 public:
  // The imp holds s only weakly, so the two do not keep each other alive.
  static std::shared_ptr<VoiceSynthesizer> create(const std::string& initParam) {
    std::shared_ptr<VoiceSynthesizer> s(new VoiceSynthesizer(VoiceSynthesizerImp::create(initParam)));
    s->imp_->setDelegate(s);
    return s;
  }

  void setText(const std::string& text, const std::string& params) { imp_->setText(text, params); }
  void setSampleRate(int rate) { imp_->setSampleRate(rate); }
  void setBackgroundSound(const std::string& value) { imp_->setBackgroundSound(value); }
  void setVoiceName(const std::string& name) { imp_->setVoiceName(name); }
  void setSpeed(unsigned speed) { imp_->setSpeed(speed); }
  void setVolume(unsigned volume) { imp_->setVolume(volume); }
  // False means a run is in progress or still winding down after an error. A missing network or an
  // empty text returns true, and its code arrives as an end report.
  bool start() { return imp_->start(); }
  void cancel() { imp_->cancel(); }
  void pause() { imp_->pause(); }
  void resume() { imp_->resume(); }
  void rePlay() { imp_->rePlay(); }
  void stop() { imp_->stop(); }
  int getUpflow() { return imp_->getUpflow(); }
  int getDownflow() { return imp_->getDownflow(); }

  // An empty pointer turns the reports off. A report that took its strong pointer just before the
  // swap can still reach the old delegate after this returns.
  void setDelegate(std::weak_ptr<VoiceSynthesizerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
  }
  VoiceSynthesizerImp& imp() { return *imp_; }

 private:
  explicit VoiceSynthesizer(std::shared_ptr<VoiceSynthesizerImp> imp) : imp_(std::move(imp)) {}

  void onVoiceSynthesizerImpState(int state) override {
    if (auto d = delegate()) d->onVoiceSynthesizerState(state);
  }
  void onVoiceSynthesizerImpTTSEndState(int endCode) override {
    if (auto d = delegate()) d->onVoiceSynthesizerTTSEndState(endCode);
  }
  void onVoiceSynthesizerImpBufferProgress(float percent) override {
    if (auto d = delegate()) d->onVoiceSynthesizerBufferProgress(percent);
  }
  void onVoiceSynthesizerImpPlayProgress(float percent) override {
    if (auto d = delegate()) d->onVoiceSynthesizerPlayProgress(percent);
  }

  // The strong pointer keeps the delegate alive through the call, and since the mutex is free
  // again by then, a delegate may call setDelegate() from inside a report without deadlock.
  std::shared_ptr<VoiceSynthesizerDelegate> delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
  }

  std::shared_ptr<VoiceSynthesizerImp> imp_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<VoiceSynthesizerDelegate> delegate_;
};
