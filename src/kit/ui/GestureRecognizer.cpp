/*
 * Turns touches into tap, long press and pan gestures and runs the actions added for them. Each
 * recogniser keeps the newest touch in last_ and advances through setState, the one place that
 * consults the peers and calls actions; a failure before recognition sets the state without a
 * call. A long press also advances without touches, through a timer that polls the kit clock.
 * Recognition starts from Possible alone, so reset has to run before a recogniser can recognise
 * again.
 */
#include "kit/ui/GestureRecognizer.h"

#include <cmath>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Timer.h"
#include "kit/ui/View.h"

namespace kit {
namespace {
constexpr double kPanStart = 10;  // a pan begins after this much movement
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
  // An empty action is left out because setState calls each stored one without testing it.
  if (action) actions_.push_back(std::move(action));
}

GestureRecognizer::GestureRecognizer(const LifeGuard& owner, Action action) { addAction(owner, std::move(action)); }

void GestureRecognizer::addAction(const LifeGuard& owner, Action a) {
  // The closure holds the owner's token, not the owner: once the owner is gone the entry stays in
  // the list but does nothing.
  actions_.push_back([alive = owner.token(), a = std::move(a)](GestureRecognizer& g) {
    if (alive.alive()) a(g);
  });
}

Point GestureRecognizer::locationIn(const View* v) const { return last_.locationIn(v); }

void GestureRecognizer::touchCancelled(const Touch& t) {
  last_ = t;
  // Only a gesture whose actions have heard of its beginning reports a cancellation; otherwise the
  // state becomes Failed silently.
  if (state_ == GestureState::Began || state_ == GestureState::Changed)
    setState(GestureState::Cancelled);
  else
    state_ = GestureState::Failed;
}

void GestureRecognizer::reset() {
  state_ = GestureState::Possible;
  peers_.clear();
}

// The first to recognise wins: a later recogniser is blocked by a peer that has already
// recognised, unless one of the two allows both.
bool GestureRecognizer::blockedByPeer() {
  for (const auto& weak : peers_) {
    auto peer = weak.lock();
    if (!peer || peer.get() == this || !peer->hasRecognized()) continue;
    // Without a say from either side both recognise, as the kit's recognisers always have.
    if (!shouldRecognizeSimultaneously && !peer->shouldRecognizeSimultaneously) continue;
    // One yes is enough. If only one side has a say and it answers no, this recogniser is blocked.
    const bool together = (shouldRecognizeSimultaneously && shouldRecognizeSimultaneously(*peer)) ||
                          (peer->shouldRecognizeSimultaneously && peer->shouldRecognizeSimultaneously(*this));
    if (!together) return true;
  }
  return false;
}

void GestureRecognizer::setState(GestureState s) {
  // Peers are asked only on the way out of Possible; a gesture under way is not stopped by one
  // that recognises later.
  const bool recognising = state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
  if (recognising && blockedByPeer()) {
    state_ = GestureState::Failed;
    return;
  }
  // Set before the actions run, so that they read the new state from the recogniser.
  state_ = s;
  if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
      s == GestureState::Cancelled) {
    // An action may add another to this recogniser, which would upset a loop over actions_ itself.
    const auto copy = actions_;
    for (const Action& a : copy) a(*this);
  }
}

// ---- tap --------------------------------------------------------------------------------------

void TapGestureRecognizer::touchBegan(const Touch& t) {
  last_ = t;
  start_ = t.windowLocation;
}

void TapGestureRecognizer::touchMoved(const Touch& t) {
  last_ = t;
  if (std::hypot(t.windowLocation.x - start_.x, t.windowLocation.y - start_.y) > kTapSlop)
    if (state() == GestureState::Possible) touchCancelled(t);
}

void TapGestureRecognizer::touchEnded(const Touch& t) {
  last_ = t;
  if (state() != GestureState::Possible) return;
  // With taps_ at 2, a lift whose count is 1 leaves the state Possible and runs nothing; a lift
  // with count 2 ends the gesture.
  if (t.tapCount == taps_) setState(GestureState::Ended);
}

// ---- long press -------------------------------------------------------------------------------

// The poll that looks at the kit clock while a press is held; dropped with the press.
struct LongPressWatch {
  // Held by a shared pointer so that stopWatching can move it into a closure and let it outlive
  // the call.
  Timer timer;
};

namespace {
constexpr auto kHeldPoll = std::chrono::milliseconds(20);
}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

void LongPressGestureRecognizer::touchBegan(const Touch& t) {
  last_ = t;
  start_ = t.windowLocation;
  pressedAt_ = kit::now();
  watch_ = std::make_shared<LongPressWatch>();
  watch_->timer.start(kHeldPoll, true, [this] { checkHeld(); });
}

void LongPressGestureRecognizer::checkHeld() {
  // Something else may have settled the state since the last poll, so the poll ends itself here.
  if (state() != GestureState::Possible) return stopWatching();
  const std::chrono::duration<double> held = kit::now() - pressedAt_;
  if (held.count() < minimumPressDuration_) return;
  // The poll stops first, so the actions run with no watch left behind.
  stopWatching();
  setState(GestureState::Began);
}

void LongPressGestureRecognizer::touchMoved(const Touch& t) {
  last_ = t;
  // Once the press has begun, distance no longer matters: each move is reported as a change.
  if (state() == GestureState::Began || state() == GestureState::Changed) return setState(GestureState::Changed);
  if (state() != GestureState::Possible) return;
  // The clock may have passed the minimum without a poll since; a press held long enough counts.
  checkHeld();
  // checkHeld may just have begun the press, or failed it because of a peer; the movement limit
  // applies only to one still waiting.
  if (state() != GestureState::Possible) return;
  if (std::hypot(t.windowLocation.x - start_.x, t.windowLocation.y - start_.y) > allowableMovement_) {
    stopWatching();
    GestureRecognizer::touchCancelled(t);
  }
}

void LongPressGestureRecognizer::touchEnded(const Touch& t) {
  last_ = t;
  // A press that reached the minimum between polls is recognised at the lift, so its actions hear
  // Began and then Ended at once. A shorter one stays Possible and runs nothing.
  if (state() == GestureState::Possible) checkHeld();
  stopWatching();
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
}

void LongPressGestureRecognizer::touchCancelled(const Touch& t) {
  stopWatching();
  GestureRecognizer::touchCancelled(t);
}

void LongPressGestureRecognizer::reset() {
  stopWatching();
  GestureRecognizer::reset();
}

void LongPressGestureRecognizer::stopWatching() {
  // The timer may be the caller: it goes on the next turn of the loop.
  if (watch_) {
    watch_->timer.stop();
    // The move empties watch_, so a second call does nothing.
    kit::runOnMain([gone = std::move(watch_)] {});
  }
}

// ---- pan --------------------------------------------------------------------------------------

void PanGestureRecognizer::touchBegan(const Touch& t) {
  last_ = t;
  start_ = t.windowLocation;
  previous_ = t.windowLocation;
  previousTime_ = t.timestamp;
  velocity_ = {};
}

void PanGestureRecognizer::touchMoved(const Touch& t) {
  last_ = t;
  const double dt = t.timestamp - previousTime_;
  // Two moves with the same timestamp keep the earlier velocity instead of dividing by zero.
  // Otherwise 5 points over a dt of 0.01 give 500.
  if (dt > 0) velocity_ = {(t.windowLocation.x - previous_.x) / dt, (t.windowLocation.y - previous_.y) / dt};
  previous_ = t.windowLocation;
  previousTime_ = t.timestamp;
  if (state() == GestureState::Possible) {
    // start_ stays where the finger landed, so the first translation includes the distance that
    // started the pan: 12 points, say, not 2.
    if (std::hypot(t.windowLocation.x - start_.x, t.windowLocation.y - start_.y) >= kPanStart)
      setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PanGestureRecognizer::touchEnded(const Touch& t) {
  last_ = t;
  // Without a beginning the touch was no pan, and touchCancelled turns Possible into Failed
  // without running actions.
  if (state() == GestureState::Began || state() == GestureState::Changed)
    setState(GestureState::Ended);
  else
    touchCancelled(t);
}

Point PanGestureRecognizer::translationIn(const View* v) const {
  // Both points are converted before subtracting, so the result is in the view's own coordinates;
  // a null view means window coordinates.
  const Point a = v ? v->convertPointFrom(start_, nullptr) : start_;
  const Point b = v ? v->convertPointFrom(last_.windowLocation, nullptr) : last_.windowLocation;
  return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point p, const View* v) {
  const Point now = v ? v->convertPointFrom(last_.windowLocation, nullptr) : last_.windowLocation;
  // Moves the start so that translationIn gives p for the current touch: with the finger at 50 and
  // p.x = 20 the start becomes 30, and a move to 55 then reads 25.
  const Point start{now.x - p.x, now.y - p.y};
  start_ = v ? v->convertPointTo(start, nullptr) : start;
}

Point PanGestureRecognizer::velocityIn(const View*) const { return velocity_; }

}  // namespace kit
