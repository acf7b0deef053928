#pragma once
// Tap and pan recognisers. A recogniser sees the touches of the view it is attached to (and of its
// subviews) next to the view itself; once it recognises, the view's touch is cancelled (unless
// cancelsTouchesInView is off) and its actions run.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Responder.h"

namespace kit {

class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  explicit GestureRecognizer(Action action = {});
  // Its action is dropped once `owner` is gone (the view may outlive the screen that set it up).
  GestureRecognizer(const LifeGuard& owner, Action action);
  virtual ~GestureRecognizer() = default;

  void addAction(Action a) { actions_.push_back(std::move(a)); }
  // The same, dropped once `owner` is gone.
  void addAction(const LifeGuard& owner, Action a);
  GestureState state() const { return state_; }
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool cancelsTouchesInView() const { return cancelsTouches_; }
  void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
  // The delegate's say on each touch: false keeps the touch from this recogniser.
  std::function<bool(const Touch&)> shouldReceiveTouch;
  // The delegate's say when this recogniser and another of the same touch both recognise: true
  // from either lets both; false (and no true from the other) leaves the touch with the one that
  // recognised first, and the later one fails. With no say from either, both recognise.
  std::function<bool(GestureRecognizer& other)> shouldRecognizeSimultaneously;
  // The window's side: the other recognisers of the touch now under way (cleared by reset()).
  void setPeers(std::vector<std::weak_ptr<GestureRecognizer>> peers) { peers_ = std::move(peers); }
  // Location of the last touch in `v`'s coordinates (window coordinates for nullptr).
  Point locationIn(const View* v) const;

  // The dispatcher's side (see Window).
  virtual void touchBegan(const Touch& t) = 0;
  virtual void touchMoved(const Touch& t) = 0;
  virtual void touchEnded(const Touch& t) = 0;
  virtual void touchCancelled(const Touch& t);
  // Back to Possible once the touch is over.
  virtual void reset();
  bool hasRecognized() const {
    return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
  }

  void attach(View* v) { view_ = v; }

 protected:
  void setState(GestureState s);
  Touch last_;

 private:
  // Whether a peer that has recognised already keeps this one from recognising.
  bool blockedByPeer();
  std::vector<Action> actions_;
  std::vector<std::weak_ptr<GestureRecognizer>> peers_;
  GestureState state_ = GestureState::Possible;
  View* view_ = nullptr;
  bool enabled_ = true;
  bool cancelsTouches_ = true;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  void setNumberOfTapsRequired(int n) { taps_ = n; }
  int numberOfTapsRequired() const { return taps_; }

  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  int taps_ = 1;
  Point start_;
};

// A press held within `allowableMovement` points for `minimumPressDuration` seconds of the kit
// clock begins it (so tests step a TestClock instead of waiting); moving afterwards changes it and
// lifting ends it. Lifting or moving away before that fails it.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;

  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }
  double allowableMovement() const { return allowableMovement_; }

  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;
  void touchCancelled(const Touch& t) override;
  void reset() override;

 private:
  void checkHeld();
  void stopWatching();

  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = kTapSlop;
  Point start_;
  std::chrono::system_clock::time_point pressedAt_;
  std::shared_ptr<struct LongPressWatch> watch_;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  // Movement since the pan began, in `v`'s coordinates.
  Point translationIn(const View* v) const;
  void setTranslation(Point p, const View* v);
  // Points per second at the last move, in `v`'s coordinates.
  Point velocityIn(const View* v) const;

  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  Point start_;
  Point velocity_;
  Point previous_;
  double previousTime_ = 0;
};

}  // namespace kit
