#pragma once
// A one-line notice laid over the status bar: a black strip that slides open from the left and then
// shows its white text. One instance serves the whole process; showing and hiding run on the main
// thread. The caller pairs them: show, then hide about 2 s later.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

class CustomStatusBar : public kit::Window {
 public:
  static constexpr double kOpenSeconds = 0.1;
  static constexpr double kFadeSeconds = 0.5;

  // Made on first use (from any thread; the window itself is made on the main thread) and kept
  // for the life of the process.
  static CustomStatusBar& sharedInstance();

  // The window takes the status bar's frame whatever `frame` says.
  explicit CustomStatusBar(const kit::Rect& frame = {});

  // Opens the strip from width 0 over 0.1 s, and only then shows `message`. A new message while
  // one is shown starts over.
  void showStatusMessage(const std::string& message);
  // Fades out over 0.5 s, then clears the text and hides the window (unless a new message came
  // in meanwhile).
  void hide();

  const kit::Label& statusMsgLabel() const { return *statusMsgLabel_; }
  // Every message asked for, oldest first. Tests read it: a notice is on screen two seconds, which a
  // loaded machine can spend in one turn of the loop.
  const std::vector<std::string>& shownLog() const { return shownLog_; }
  void clearShownLog() { shownLog_.clear(); }

 private:
  std::shared_ptr<kit::Label> statusMsgLabel_;
  // Counts shows and hides, so that the end of an animation that was overtaken changes nothing.
  std::uint64_t generation_ = 0;
  std::vector<std::string> shownLog_;
};
