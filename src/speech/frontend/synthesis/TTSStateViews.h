#pragma once
// The synthesis dialog's pieces: its drawing base (the recognition dialog's), the two-layer progress
// bar, and the five state views (getting audio, cancelling, playing, paused, finish). Each state
// view is as large as the dialog, draws a title and up to three lines of white text, and carries
// buttons that act on the dialog's synthesizer. Main thread: the dialog carries every synthesizer
// report there before it touches a view.
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ImageView.h"
#include "speech/frontend/dialog/ISRBaseView.h"
#include "speech/frontend/synthesis/VoiceSynthesizer.h"

using TTSBaseView = ISRBaseView;

// Buffered and played parts over an empty track, each a percentage kept as a whole number.
class ProgressControl : public kit::View {
 public:
  explicit ProgressControl(const kit::Rect& frame);
  void setBuffer(float percent);
  void setPlay(float percent);
  int bufferProgress() const { return bufferProgress_; }
  int playProgress() const { return playProgress_; }
  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  kit::Image backgroundImage_, bufferImage_, playImage_;
  int bufferProgress_ = 0;
  int playProgress_ = 0;
};

class BaseStateView;

class BaseStateViewDelegate {
 public:
  virtual ~BaseStateViewDelegate() = default;
  virtual void onFinish(BaseStateView&) {}
};

class BaseStateView : public TTSBaseView {
 public:
  static constexpr double kWidth = 282, kHeight = 210;

  BaseStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer);
  void show() { setHidden(false); }
  void hide() { setHidden(true); }
  void setDelegate(kit::Guarded<BaseStateViewDelegate> delegate) { delegate_ = delegate; }
  const std::string& title() const { return szTitle_; }

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void describe(std::string& out) const override;

 protected:
  void setTexts(std::string title, std::string message1 = {}, std::string message2 = {}, std::string message = {});
  void addSpinner();
  std::shared_ptr<kit::Button> addCancelButton(std::function<void()> action);
  VoiceSynthesizer& synthesizer() { return *voiceSynthesizer_; }

  std::string szTitle_, szMessage1_, szMessage2_, szMessage_;
  std::shared_ptr<VoiceSynthesizer> voiceSynthesizer_;
  kit::Guarded<BaseStateViewDelegate> delegate_;
};

class SynthesizingStateView : public BaseStateView {
 public:
  SynthesizingStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer);
};

class CancelStateView : public BaseStateView {
 public:
  CancelStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer);
};

class AudioPlayStataView : public BaseStateView {
 public:
  AudioPlayStataView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer);
  void setBuffer(float percent) { progressControl_->setBuffer(percent); }
  void setPlay(float percent) { progressControl_->setPlay(percent); }
  ProgressControl& progressControl() { return *progressControl_; }
  kit::Button& pauseButton() { return *buttonPause_; }
  kit::Button& cancelButton() { return *buttonCancel_; }

 private:
  std::shared_ptr<kit::Button> buttonCancel_, buttonPause_;
  std::shared_ptr<ProgressControl> progressControl_;
};

class AudioPauseStataView : public BaseStateView {
 public:
  AudioPauseStataView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer);
  void setBuffer(float percent);
  void setPlay(float percent);
  ProgressControl& progressControl() { return *progressControl_; }
  kit::Button& resumeButton() { return *buttonResume_; }
  kit::Button& cancelButton() { return *buttonCancel_; }

 private:
  void onResume();

  std::shared_ptr<kit::Button> buttonCancel_, buttonResume_;
  std::shared_ptr<ProgressControl> progressControl_;
  int bufferProgress_ = 0;
  int playProgress_ = 0;
};

class FinishStateView : public BaseStateView {
 public:
  FinishStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer);
  // The failing end's code and its text.
  void setInfo(int code);
  kit::Button& againButton() { return *buttonAgain_; }
  kit::Button& cancelButton() { return *buttonCancel_; }

 private:
  std::shared_ptr<kit::Button> buttonAgain_, buttonCancel_;
};
