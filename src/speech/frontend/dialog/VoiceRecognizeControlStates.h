/*
 * Gives each phase of the dialog its own view class, all built from a frame, a shared engine and a
 * superview through one base class. Recording and waiting override both show and hide, while the
 * replay views and the error view with choices override hide alone; the others keep the base's
 * behaviour. The accessors that return references hand out a state's own subviews without passing
 * ownership. Error codes enter through setInfo in the two finish states, and both can word them
 * with the functions at the end.
 */
#pragma once
// The recognition dialog's state views: recording (with its level meter), waiting for the result
// (curve or advert GIF), cancelling, uploading, replay playing and paused, error, error with more
// choices, and help. Main thread.
#include <memory>

#include "kit/Timer.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ImageView.h"
#include "speech/frontend/adverts/AdvertiseData.h"
#include "speech/frontend/adverts/GifAdversiteControl.h"
#include "speech/frontend/dialog/FinishListControl.h"
#include "speech/frontend/dialog/PaintCurveControl.h"
#include "speech/frontend/dialog/VoiceRecognizeControlBaseState.h"
#include "speech/frontend/dialog/VolumeControl.h"

// A plain horizontal progress bar for the replay states.
class SpeechProgressBar : public kit::View {
 public:
  explicit SpeechProgressBar(const kit::Rect& frame) : kit::View(frame) {}
  double progress() const { return progress_; }
  void setProgress(double progress);
  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  // A new bar is empty, the same value the replay states go back to on hide.
  double progress_ = 0;
};

class VoiceRecognizeControlRecordingState : public VoiceRecognizeControlBaseState {
 public:
  // At 500 ms the level is taken twice a second.
  static constexpr auto kLevelInterval = std::chrono::milliseconds(500);
  VoiceRecognizeControlRecordingState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                      kit::View* superView);
  void show() override;
  void hide() override;
  void powerHander();  // the level timer's tick
  // Dereferences without a check, so the control must exist before this is called.
  VolumeControl& volumeControl() { return *volumeControl_; }
  // Asks the timer itself, so there is no separate flag that could disagree with it.
  bool isMetering() const { return timer_.isActive(); }

 private:
  std::shared_ptr<kit::Button> buttonStop_, buttonCancel_;
  std::shared_ptr<VolumeControl> volumeControl_;
  // Held by value: the timer cannot outlive the view whose meter it drives.
  kit::Timer timer_;
};

class VoiceRecognizeControlWaittingResultState : public VoiceRecognizeControlBaseState {
 public:
  VoiceRecognizeControlWaittingResultState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                           kit::View* superView);
  // Only stores the pointer: a call while the view is up changes nothing on screen by itself. The
  // data is shared and read-only here.
  void setAdvertiseData(std::shared_ptr<const AdvertiseData> data) { advertiseData_ = std::move(data); }
  void show() override;
  void hide() override;
  // A plain pointer that the caller does not own and must test, since it is null while there is no
  // curve. The GIF accessor below returns a reference instead and needs its control to exist.
  PaintCurveControl* paintCurve() const { return paintCurve_.get(); }
  GifAdversiteControl& gifAdversiteControl() { return *gifAdversiteControl_; }

 private:
  void showCurve();
  std::shared_ptr<kit::Button> buttonStop_, buttonCancel_;
  std::shared_ptr<PaintCurveControl> paintCurve_;
  std::shared_ptr<GifAdversiteControl> gifAdversiteControl_;
  // Null until setAdvertiseData is called, so readers must cope with having no advert.
  std::shared_ptr<const AdvertiseData> advertiseData_;
};

// Has an indicator but no button of its own, and leaves show and hide to the base.
class VoiceRecognizeControlCancelState : public VoiceRecognizeControlBaseState {
 public:
  VoiceRecognizeControlCancelState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                   kit::View* superView);

 private:
  std::shared_ptr<kit::ActivityIndicator> activity_;
};

// Unlike the cancelling view, this one keeps a button beside its indicator, so the wait can be
// answered by the user.
class VoiceRecognizeControlUploadingState : public VoiceRecognizeControlBaseState {
 public:
  VoiceRecognizeControlUploadingState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                      kit::View* superView);

 private:
  std::shared_ptr<kit::Button> buttonCancle_;
  std::shared_ptr<kit::ActivityIndicator> activity_;
};

// The two replay states: the progress bar restarts from 0 whenever the view hides.
class VoiceRecognizeControlReplayState : public VoiceRecognizeControlBaseState {
 public:
  // The playing flag is what tells the two replay views apart: the play subclass passes true and
  // the pause subclass false.
  VoiceRecognizeControlReplayState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                   kit::View* superView, bool playing);
  void setProgress(float percent);
  void hide() override;
  SpeechProgressBar& progressBar() { return *audioProgress_; }

 private:
  std::shared_ptr<SpeechProgressBar> audioProgress_;
  std::shared_ptr<kit::Button> buttonCancel_, buttonPause_;
};

// Adds nothing beyond the flag. A change meant for both replay views belongs in the base class,
// where the paused view gets it too.
class VoiceRecognizeControlAudioPlayState : public VoiceRecognizeControlReplayState {
 public:
  VoiceRecognizeControlAudioPlayState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                      kit::View* superView)
      : VoiceRecognizeControlReplayState(frame, std::move(engine), superView, true) {}
};

class VoiceRecognizeControlAudioPauseState : public VoiceRecognizeControlReplayState {
 public:
  VoiceRecognizeControlAudioPauseState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                       kit::View* superView)
      : VoiceRecognizeControlReplayState(frame, std::move(engine), superView, false) {}
};

// The plain error view: its two buttons match the two handlers, speaking again and cancelling.
class VoiceRecognizeControlFinishState : public VoiceRecognizeControlBaseState {
 public:
  VoiceRecognizeControlFinishState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                   kit::View* superView);
  // Title "出错", the code and its text.
  void setInfo(int code);
  void onReSpeak();
  void onCancel();

 private:
  std::shared_ptr<kit::Button> buttonReSpeak_, buttonCancle_;
};

// The view owns the list and also implements its delegate interface, so a choice made in the list
// comes back here as one of the three overrides. Each override receives the list as its argument.
class VoiceRecognizeControlFinishMoreState : public VoiceRecognizeControlBaseState, public FinishListControlDelegate {
 public:
  VoiceRecognizeControlFinishMoreState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine,
                                       kit::View* superView);
  void setInfo(int code);
  void onListButtonDown();
  void hide() override;
  void alert();
  FinishListControl& finishList() { return *finishListControl_; }
  kit::Button& listButton() { return *buttonList_; }

  void onResay(FinishListControl&) override;
  void onResumeRecord(FinishListControl&) override;
  void onGet(FinishListControl&) override;

 private:
  // The wanted state is passed in rather than toggled, so the caller decides which one the images
  // show.
  void showListImages(bool open);
  std::shared_ptr<kit::Button> buttonList_, buttonCanel_;
  std::shared_ptr<FinishListControl> finishListControl_;
};

class VoiceRecognizeControlHelpState : public VoiceRecognizeControlBaseState {
 public:
  VoiceRecognizeControlHelpState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine, kit::View* superView);

 private:
  std::shared_ptr<kit::Button> buttonLeft_, buttonRight_;
};

// Shared by the finish states: the code's two lines.
std::string errorCodeLine(int code);
// Both functions depend on the code alone, so the two error views word the same code alike.
std::string errorReasonLine(int code);
