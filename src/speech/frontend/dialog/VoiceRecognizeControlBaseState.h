#pragma once
// The base of the recognition dialog's state views: a transparent view of the dialog's size that
// draws a title and up to three lines of white text and carries its state's buttons, which act on
// the dialog's recognizer. Shown views post "viewMicBlogShow". Main thread: the dialog carries every
// recognizer report to the main thread before it touches a view.
#include <map>
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "speech/frontend/dialog/ISRBaseView.h"
#include "speech/frontend/recognition/VoiceRecognizer.h"

inline constexpr const char* kViewMicBlogShowNotification = "viewMicBlogShow";

class VoiceRecognizeControlBaseState;

class VoiceISRStateDelegate {
 public:
  virtual ~VoiceISRStateDelegate() = default;
  // The user dismissed the attempt.
  virtual void onFinish(VoiceRecognizeControlBaseState&) {}
};

class VoiceRecognizeControlBaseState : public ISRBaseView {
 public:
  // Dialog geometry shared by the states (the dialog is 282 x 210).
  static constexpr double kWidth = 282, kHeight = 210;
  static kit::Rect leftButtonRect();
  static kit::Rect rightButtonRect();
  static kit::Rect fullButtonRect();

  VoiceRecognizeControlBaseState(const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine, kit::View* superView);

  // "STATE_TITLE", "MESSAGE_LINE1", "MESSAGE_LINE2", "LONG_MESSAGE".
  void setDescription(const std::map<std::string, std::string>& description);
  virtual void show();
  virtual void hide();
  void setDelegate(kit::Guarded<VoiceISRStateDelegate> delegate) { delegate_ = delegate; }

  const std::string& title() const { return title_; }
  const std::string& message1() const { return message1_; }
  const std::string& message2() const { return message2_; }

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void describe(std::string& out) const override;

 protected:
  void setTexts(std::string title, std::string line1, std::string line2, std::string message = {});
  VoiceRecognizer& recognizer() { return *voiceRecognizer_; }
  void finishAttempt();

  std::string title_, message1_, message2_, message_;
  std::shared_ptr<VoiceRecognizer> voiceRecognizer_;
  kit::Guarded<VoiceISRStateDelegate> delegate_;
};
