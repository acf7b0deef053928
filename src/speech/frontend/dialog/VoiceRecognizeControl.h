#pragma once
// The recognition dialog: a 282 x 210 panel that drives the recognizer, shows one state view at a
// time over its background, runs the advert strip under it, and reports each result list and the
// end of each attempt to its delegate.
//
// Threads: the app calls it on the main thread. The recognizer reports from its own threads; every
// report is carried to the main thread (kit::runOnMain, in arrival order) before any view changes,
// so views are made, switched, shown and hidden there, and the delegate hears results and the end
// on the main thread, results always before the end. Nothing waits for the main thread.
#include <map>
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "speech/frontend/adverts/AdvertiseControl.h"
#include "speech/frontend/adverts/RegulateAdversiteControl.h"
#include "speech/frontend/dialog/VoiceRecognizeControlStates.h"

class VoiceRecognizeControl;

class VoiceRecognizeControlDelegate {
 public:
  virtual ~VoiceRecognizeControlDelegate() = default;
  virtual void onResult(VoiceRecognizeControl&, const RecognitionResultList&) {}
  virtual void onRecognizeEnd(VoiceRecognizeControl&, int /*error*/) {}
};

class VoiceRecognizeControlImp;

class VoiceRecognizeControlImpDelegate {
 public:
  virtual ~VoiceRecognizeControlImpDelegate() = default;
  virtual void onResult(VoiceRecognizeControlImp&, const RecognitionResultList&) {}
  virtual void onRecognizeEnd(VoiceRecognizeControlImp&, int) {}
};

class VoiceRecognizeControlImp : public ISRBaseView, public VoiceISRStateDelegate {
 public:
  static constexpr const char* kVersion = "1.0.1015.1034";

  VoiceRecognizeControlImp(const kit::Rect& frame, const std::string& initParam);
  ~VoiceRecognizeControlImp() override;

  void setDescription(const std::map<std::string, std::map<std::string, std::string>>& description);
  void setEngine(const std::string& engineType, const std::string& engineParam, const std::string& grammarId);
  void setSampleRate(int sampleRate);
  bool start();
  void rePlay();
  void cancel();
  int getUpflow();
  int getDownflow();
  void setShowUI(bool show);
  void setDelegate(kit::Guarded<VoiceRecognizeControlImpDelegate> delegate) { delegate_ = delegate; }
  // Called by the delegate while it hears results it can make nothing of: an attempt that then
  // ends as a success ends on the error face of no result ("没有匹配的结果", with 重新说话), not
  // closed as if it had given something. Later results undo it.
  void resultsUnusable() { resultsUnusable_ = true; }

  // The recognizer's reports, on the main thread.
  void onVoiceRecognizerResult(const RecognitionResultList& results);
  void onVoiceRecognizerState(int state);
  void onVoiceRecognizerISREndState(int endCode);
  void onVoiceRecognizerProgress(float progress);

  void onFinish(VoiceRecognizeControlBaseState&) override;

  // For tests and the tour.
  VoiceRecognizer& recognizer() { return *voiceRecognizer_; }
  VoiceRecognizeControlBaseState* currentState() const { return curState_; }
  VoiceRecognizeControlRecordingState* recordingState() const { return recordingState_.get(); }
  VoiceRecognizeControlWaittingResultState* waitingState() const { return waitingState_.get(); }
  VoiceRecognizeControlFinishState* finishState() const { return finishState_.get(); }
  AdvertiseControl& advertiseControl() { return *advertiseControl_; }
  RegulateAdversiteControl& regulateAdversiteControl() { return *regulateAdversiteControl_; }
  int lastError() const { return error_; }

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void touchesBegan(const kit::Touch& t) override;

 private:
  class Reports;

  template <class State>
  State& ensureState(std::shared_ptr<State>& slot);
  void setState(VoiceRecognizeControlBaseState* state);
  void selfHiddden();
  void selfShow();
  void finish();
  void initAdvertise();
  void setAdvertise(const std::string& engineType);
  void viewMicBlogShow(kit::View* shown);
  void setHiddenWithSuperview(bool hidden);

  kit::Image backgroundImage_;
  std::shared_ptr<VoiceRecognizer> voiceRecognizer_;
  std::shared_ptr<Reports> reports_;
  VoiceRecognizeControlBaseState* curState_ = nullptr;
  std::shared_ptr<VoiceRecognizeControlRecordingState> recordingState_;
  std::shared_ptr<VoiceRecognizeControlWaittingResultState> waitingState_;
  std::shared_ptr<VoiceRecognizeControlFinishMoreState> finishMoreState_;
  std::shared_ptr<VoiceRecognizeControlCancelState> cancelState_;
  std::shared_ptr<VoiceRecognizeControlUploadingState> uploadState_;
  std::shared_ptr<VoiceRecognizeControlFinishState> finishState_;
  std::shared_ptr<VoiceRecognizeControlAudioPlayState> audioPlayState_;
  std::shared_ptr<VoiceRecognizeControlAudioPauseState> audioPauseState_;
  std::shared_ptr<AdvertiseControl> advertiseControl_;
  std::shared_ptr<RegulateAdversiteControl> regulateAdversiteControl_;
  std::shared_ptr<const AdvertiseData> advertiseData_;
  std::map<std::string, std::map<std::string, std::string>> description_;
  bool observingDescription_ = false;
  std::string engineType_;
  int error_ = 0;
  std::string initParam_;
  bool isShowUI_ = true;
  bool attempting_ = false;       // from a successful start until the end is reported
  bool resultsUnusable_ = false;  // the last results reported were of no use to the delegate
  kit::Guarded<VoiceRecognizeControlImpDelegate> delegate_;
};

class VoiceRecognizeControl : public kit::View, public VoiceRecognizeControlImpDelegate {
 public:
  static constexpr double kWidth = 282, kHeight = 210;

  VoiceRecognizeControl(kit::Point origin, const std::string& initParam);
  ~VoiceRecognizeControl() override;

  void setDescription(const std::map<std::string, std::map<std::string, std::string>>& description) {
    imp_->setDescription(description);
  }
  void setEngine(const std::string& engineType, const std::string& engineParam, const std::string& grammarId) {
    imp_->setEngine(engineType, engineParam, grammarId);
  }
  void setSampleRate(int sampleRate) { imp_->setSampleRate(sampleRate); }
  bool start() { return imp_->start(); }
  void resultsUnusable() { imp_->resultsUnusable(); }
  void cancel() { imp_->cancel(); }
  int getUpflow() { return imp_->getUpflow(); }
  int getDownflow() { return imp_->getDownflow(); }
  static std::string getErrorDescription(int code);
  static void setShowLog(bool on);
  static std::string getVersion() { return VoiceRecognizeControlImp::kVersion; }
  void setDelegate(kit::Guarded<VoiceRecognizeControlDelegate> delegate) { delegate_ = delegate; }
  kit::Guarded<VoiceRecognizeControlDelegate> delegate() const { return delegate_; }
  VoiceRecognizeControlImp& imp() { return *imp_; }

  void onResult(VoiceRecognizeControlImp&, const RecognitionResultList& results) override;
  void onRecognizeEnd(VoiceRecognizeControlImp&, int error) override;

 private:
  std::shared_ptr<VoiceRecognizeControlImp> imp_;
  kit::Guarded<VoiceRecognizeControlDelegate> delegate_;
};
