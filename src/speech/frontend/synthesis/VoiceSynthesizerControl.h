#pragma once
// The synthesis dialog: a 282 x 210 panel that speaks a text through its synthesizer and shows one
// state view at a time (getting audio, playing with a two-layer progress bar, paused, cancelling,
// or an error with the choice to synthesise again) over its background, with a slogan strip and a
// credit line that opens the help page. It reports the end and both progress figures.
//
// Threads: the app calls it on the main thread. The synthesizer reports from its own threads; each
// report is posted to the main thread in arrival order (never waited for), so views change and the
// delegate hears everything there, the end after the progress reports before it.
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "speech/frontend/adverts/AdvertiseControl.h"
#include "speech/frontend/synthesis/TTSStateViews.h"

class VoiceSynthesizerControlImp;

class VoiceSynthesizerControlImpDelegate {
 public:
  virtual ~VoiceSynthesizerControlImpDelegate() = default;
  virtual void onSynthesizerEnd(VoiceSynthesizerControlImp&, int /*error*/) {}
  virtual void onSynthesizerBufferProgressImp(float) {}
  virtual void onSynthesizerPlayProgressImp(float) {}
};

class VoiceSynthesizerControlImp : public TTSBaseView, public BaseStateViewDelegate {
 public:
  static constexpr const char* kVersion = "1.0.1015.1034";
  static constexpr const char* kCreditLine = "语音合成核心技术由语音服务提供";
  static constexpr const char* kSlogan = "让文字开口说话";

  VoiceSynthesizerControlImp(const kit::Rect& frame, const std::string& initParam);
  ~VoiceSynthesizerControlImp() override;

  void setText(const std::string& text, const std::string& params) { voiceSynthesizer_->setText(text, params); }
  void setSampleRate(int rate) { voiceSynthesizer_->setSampleRate(rate); }
  void setBackgroundSound(const std::string& value) { voiceSynthesizer_->setBackgroundSound(value); }
  void setVoiceName(const std::string& name) { voiceSynthesizer_->setVoiceName(name); }
  void setSpeed(unsigned speed) { voiceSynthesizer_->setSpeed(speed); }
  void setVolume(unsigned volume) { voiceSynthesizer_->setVolume(volume); }
  void setShowUI(bool show);
  bool start();
  void cancel();
  void pause() { voiceSynthesizer_->pause(); }
  void resume() { voiceSynthesizer_->resume(); }
  void replay() { voiceSynthesizer_->rePlay(); }
  int getUpflow() { return voiceSynthesizer_->getUpflow(); }
  int getDownflow() { return voiceSynthesizer_->getDownflow(); }
  void setDelegate(kit::Guarded<VoiceSynthesizerControlImpDelegate> delegate) { delegate_ = delegate; }

  // The synthesizer's reports, on the main thread.
  void onVoiceSynthesizerState(int state);
  void onVoiceSynthesizerTTSEndState(int endCode);
  void onVoiceSynthesizerBufferProgress(float percent);
  void onVoiceSynthesizerPlayProgress(float percent);

  void onFinish(BaseStateView&) override;

  // For tests and the tour.
  VoiceSynthesizer& synthesizer() { return *voiceSynthesizer_; }
  BaseStateView* currentStateView() const { return currentStateView_; }
  SynthesizingStateView& synthesizingStateView() { return *synthesizingStateView_; }
  AudioPlayStataView& audioPlayStataView() { return *audioPlayStataView_; }
  AudioPauseStataView& audioPauseStateView() { return *audioPauseStateView_; }
  CancelStateView& cancelStateView() { return *cancelStateView_; }
  FinishStateView& finishStateView() { return *finishStateView_; }
  kit::Rect creditLineRect() const;
  int lastError() const { return error_; }

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void touchesBegan(const kit::Touch& t) override;

 private:
  class Reports;

  void initAdvertise();
  void selfShow();
  void selfHiddden();
  void setState(BaseStateView* view);
  void finish();

  std::shared_ptr<AdvertiseControl> advertiseControl_;
  kit::Image backgroundImage_;
  std::shared_ptr<VoiceSynthesizer> voiceSynthesizer_;
  std::shared_ptr<Reports> reports_;
  BaseStateView* currentStateView_ = nullptr;
  std::shared_ptr<SynthesizingStateView> synthesizingStateView_;
  std::shared_ptr<AudioPlayStataView> audioPlayStataView_;
  std::shared_ptr<AudioPauseStataView> audioPauseStateView_;
  std::shared_ptr<CancelStateView> cancelStateView_;
  std::shared_ptr<FinishStateView> finishStateView_;
  int bufferProgress_ = 0;
  int playProgress_ = 0;
  bool isShowUI_ = true;
  int error_ = 0;
  kit::Guarded<VoiceSynthesizerControlImpDelegate> delegate_;
};

class VoiceSynthesizerControl;

class VoiceSynthesizerControlDelegate {
 public:
  virtual ~VoiceSynthesizerControlDelegate() = default;
  // 0 for success or a cancel.
  virtual void onSynthesizerEnd(VoiceSynthesizerControl&, int /*error*/) {}
  virtual void onSynthesizerBufferProgress(float /*percent*/) {}
  virtual void onSynthesizerPlayProgress(float /*percent*/) {}
};

class VoiceSynthesizerControl : public kit::View, public VoiceSynthesizerControlImpDelegate {
 public:
  static constexpr double kWidth = 282, kHeight = 210;

  VoiceSynthesizerControl(kit::Point origin, const std::string& initParam);
  ~VoiceSynthesizerControl() override;

  void setText(const std::string& text, const std::string& params) { imp_->setText(text, params); }
  void setSampleRate(int rate) { imp_->setSampleRate(rate); }
  void setShowUI(bool show) { imp_->setShowUI(show); }
  void setBackgroundSound(const std::string& value) { imp_->setBackgroundSound(value); }
  void setVoiceName(const std::string& name) { imp_->setVoiceName(name); }
  void setSpeed(unsigned speed) { imp_->setSpeed(speed); }
  void setVolume(unsigned volume) { imp_->setVolume(volume); }
  bool start() { return imp_->start(); }
  void cancel() { imp_->cancel(); }
  void pause() { imp_->pause(); }
  void resume() { imp_->resume(); }
  void replay() { imp_->replay(); }
  int getUpflow() { return imp_->getUpflow(); }
  int getDownflow() { return imp_->getDownflow(); }
  static std::string getErrorDescription(int code);
  static void setShowLog(bool on);
  static std::string getVersion() { return VoiceSynthesizerControlImp::kVersion; }
  void setDelegate(kit::Guarded<VoiceSynthesizerControlDelegate> delegate) { delegate_ = delegate; }
  VoiceSynthesizerControlImp& imp() { return *imp_; }

  void onSynthesizerEnd(VoiceSynthesizerControlImp&, int error) override;
  void onSynthesizerBufferProgressImp(float percent) override;
  void onSynthesizerPlayProgressImp(float percent) override;

 private:
  std::shared_ptr<VoiceSynthesizerControlImp> imp_;
  kit::Guarded<VoiceSynthesizerControlDelegate> delegate_;
};
