/*
 * Turns property changes made inside an animation block into timed interpolations and works out
 * the value to draw at a given moment. run() opens a capture, the change hooks called meanwhile
 * store one animation per changed property under the view's address, and the presentation
 * functions read those entries, falling back to the view's own values. A repeating timer drops
 * expired entries. Animations from one block share a group that counts them, and its completion is
 * called when the count returns to zero, so an entry with a group must leave the map through
 * finish() or finishLater().
 */
#include "kit/ui/Animator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kit/EventLoop.h"
#include "kit/ui/AnimationClock.h"
#include "kit/ui/Internal.h"

namespace kit::ui {
namespace {

// The clamp holds a delayed animation at its starting value, since x is negative until the start
// time, and at its end value until a tick removes it.
double eased(AnimationCurve curve, double x) {
  x = std::clamp(x, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear:
      return x;
    case AnimationCurve::EaseIn:
      return x * x;
    case AnimationCurve::EaseOut:
      return 1 - (1 - x) * (1 - x);
    case AnimationCurve::EaseInOut:
      // Two parabolas that meet at 0.5: x = 0.25 gives 0.125 and x = 0.75 gives 0.875.
      return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
  }
  return x;
}

double mix(double a, double b, double p) { return a + (b - a) * p; }

// One guard shared by the posted completions, so that they are not tied to the life of a view.
LifeGuard& completionGuard() {
  static LifeGuard guard;
  return guard;
}

}  // namespace

Animator& Animator::shared() {
  static Animator* animator = new Animator();  // lives as long as the process; views outlive statics
  return *animator;
}

// A negative override means setInstant() was not called, and the platform decides.
bool Animator::instant() const { return instantOverride_ >= 0 ? instantOverride_ == 1 : platformIsOffscreen(); }

void Animator::run(double seconds, double delay, AnimationCurve curve, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
  // Here the completion runs before run() returns and the delay is ignored, so callers can't count
  // on it coming later.
  if (instant() || seconds <= 0) {
    if (changes) changes();
    if (completion) completion(true);
    return;
  }
  auto group = std::make_shared<Group>();
  group->completion = std::move(completion);
  captures_.push_back({seconds, delay, curve, group});
  if (changes) changes();
  captures_.pop_back();
  if (group->pending == 0 && group->completion) {
    // Nothing to animate: the completion still comes after the animation's time.
    auto done = std::move(group->completion);
    // With no entry in the map, no tick would end this group. 0.25 s after a 0.5 s delay posts the
    // completion in 750 ms.
    callAfter(completionGuard(), std::chrono::milliseconds(static_cast<long long>((seconds + delay) * 1000)),
              [done = std::move(done)] { done(true); });
  }
}

const Animator::Anim* Animator::find(const View& v, Prop p) const {
  auto it = byView_.find(&v);
  if (it == byView_.end()) return nullptr;
  for (const Anim& a : it->second)
    if (a.prop == p) return &a;
  return nullptr;
}

// Callers read the presentation value for the new starting point before calling this, because the
// old entry is removed here. Bounces are exempt from replacement: several can run on one view and
// their offsets add up.
void Animator::add(View& v, Anim a) {
  auto& list = byView_[&v];
  // A new animation of the same property replaces the running one (from where it was drawn).
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->prop == a.prop && a.prop != Prop::Bounce) {
      Anim old = std::move(*it);
      list.erase(it);
      finishLater(old);
      break;
    }
  }
  if (a.group) ++a.group->pending;
  a.view = v.weak_from_this();
  list.push_back(std::move(a));
  if (!timer_.isActive()) timer_.start(std::chrono::milliseconds(16), true, [this] { tick(); });
  requestRedraw();
}

std::optional<Animator::Anim> Animator::captured(Prop prop) const {
  if (captures_.empty()) return std::nullopt;
  const Capture& c = captures_.back();
  Anim a;
  a.prop = prop;
  // The delay is folded into the start time, so the end is simply start + seconds.
  a.start = now() + c.delay;
  a.seconds = c.seconds;
  a.curve = c.curve;
  a.group = c.group;
  return a;
}

void Animator::frameChanged(View& v, const Rect& from, const Rect& to) {
  auto a = captured(Prop::Frame);
  if (!a) {
    // A change outside an animation block ends a running frame animation where the model now is.
    // Its completion still runs (not finished), as for any interrupted animation.
    auto it = byView_.find(&v);
    if (it == byView_.end()) return;
    auto& list = it->second;
    auto frame = std::find_if(list.begin(), list.end(), [](const Anim& x) { return x.prop == Prop::Frame; });
    if (frame == list.end()) return;
    Anim old = std::move(*frame);
    list.erase(frame);
    // An empty list must not stay in the map: animating() and hasAny() test only for entries.
    if (list.empty()) byView_.erase(it);
    finishLater(old);
    return;
  }
  a->fromFrame = find(v, Prop::Frame) ? presentationFrame(v) : from;
  a->toFrame = to;
  add(v, std::move(*a));
}

void Animator::alphaChanged(View& v, double from, double to) {
  auto a = captured(Prop::Alpha);
  if (!a) return;
  a->fromAlpha = find(v, Prop::Alpha) ? presentationAlpha(v) : from;
  a->toAlpha = to;
  add(v, std::move(*a));
}

void Animator::transformChanged(View& v, const AffineTransform& from, const AffineTransform& to) {
  auto a = captured(Prop::Transform);
  if (!a) return;
  a->fromT = find(v, Prop::Transform) ? presentationTransform(v) : from;
  a->toT = to;
  add(v, std::move(*a));
}

void Animator::addBounce(View& v, const std::string& key, Point offset, double seconds, int repeats) {
  if (instant()) return;
  Anim a;
  a.prop = Prop::Bounce;
  a.key = key;
  a.offset = offset;
  a.repeats = std::max(1, repeats);
  a.start = now();
  // `seconds` is the time of one way, out or back. With 0.5 s and 3 repeats the whole bounce lasts
  // 2 * 0.5 * 3 = 3 s.
  a.seconds = 2 * seconds * a.repeats;
  a.curve = AnimationCurve::EaseInOut;
  add(v, std::move(a));
}

void Animator::removeAll(View& v) {
  auto it = byView_.find(&v);
  if (it == byView_.end()) return;
  // The list leaves the map before any completion runs, as a completion may animate this view
  // again and change the map.
  std::vector<Anim> list = std::move(it->second);
  byView_.erase(it);
  for (Anim& a : list) finish(a, false);
  requestRedraw();
}

// Uses the view only as a key. The entry has to go with the view, or a later view at the same
// address would inherit its animations.
void Animator::forget(const View& v) {
  auto it = byView_.find(&v);
  if (it == byView_.end()) return;
  std::vector<Anim> list = std::move(it->second);
  byView_.erase(it);
  for (Anim& a : list) finishLater(a);
}

std::vector<std::string> Animator::keys(const View& v) const {
  std::vector<std::string> out;
  auto it = byView_.find(&v);
  if (it == byView_.end()) return out;
  for (const Anim& a : it->second)
    if (!a.key.empty()) out.push_back(a.key);
  return out;
}

double Animator::progress(const Anim& a, double t) const {
  if (a.seconds <= 0) return 1;
  return eased(a.curve, (t - a.start) / a.seconds);
}

Rect Animator::presentationFrame(const View& v) const {
  const Anim* a = find(v, Prop::Frame);
  if (!a) return v.frame();
  const double p = progress(*a, now());
  return {mix(a->fromFrame.x(), a->toFrame.x(), p), mix(a->fromFrame.y(), a->toFrame.y(), p),
          mix(a->fromFrame.width(), a->toFrame.width(), p), mix(a->fromFrame.height(), a->toFrame.height(), p)};
}

double Animator::presentationAlpha(const View& v) const {
  const Anim* a = find(v, Prop::Alpha);
  if (!a) return v.alpha();
  return mix(a->fromAlpha, a->toAlpha, progress(*a, now()));
}

AffineTransform Animator::presentationTransform(const View& v) const {
  const Anim* a = find(v, Prop::Transform);
  if (!a) return v.transform();
  const double p = progress(*a, now());
  return {mix(a->fromT.a, a->toT.a, p), mix(a->fromT.b, a->toT.b, p),   mix(a->fromT.c, a->toT.c, p),
          mix(a->fromT.d, a->toT.d, p), mix(a->fromT.tx, a->toT.tx, p), mix(a->fromT.ty, a->toT.ty, p)};
}

Point Animator::bounceOffset(const View& v) const {
  auto it = byView_.find(&v);
  if (it == byView_.end()) return {};
  Point sum;
  const double t = now();
  for (const Anim& a : it->second) {
    if (a.prop != Prop::Bounce || a.seconds <= 0) continue;
    // For a 3 s bounce with 3 repeats a cycle is 1 s. At 1.25 s the phase is 0.25, halfway out,
    // and the eased share is 0.5 of the offset.
    const double cycle = a.seconds / a.repeats;
    const double phase = std::fmod(std::max(0.0, t - a.start), cycle) / cycle;  // 0..1: out and back
    const double p = eased(AnimationCurve::EaseInOut, phase < 0.5 ? phase * 2 : (1 - phase) * 2);
    sum.x += a.offset.x * p;
    sum.y += a.offset.y * p;
  }
  return sum;
}

void Animator::finish(Anim& a, bool finished) {
  if (!a.group) return;
  auto group = a.group;
  a.group.reset();
  // One interrupted animation makes the whole group report false, even if the others ran to their
  // end.
  group->finished = group->finished && finished;
  if (--group->pending == 0 && group->completion) {
    // Moved out before the call, so the group cannot run it twice.
    auto done = std::move(group->completion);
    done(group->finished);
  }
}

void Animator::finishLater(Anim& a) {
  if (!a.group) return;
  auto group = std::move(a.group);
  group->finished = false;
  if (--group->pending == 0 && group->completion)
    runOnMain(completionGuard(), [done = std::move(group->completion)] { done(false); });
}

void Animator::tick() {
  const double t = now();
  std::vector<Anim> done;
  for (auto it = byView_.begin(); it != byView_.end();) {
    auto& list = it->second;
    for (auto a = list.begin(); a != list.end();) {
      if (t >= a->start + a->seconds) {
        done.push_back(std::move(*a));
        a = list.erase(a);
      } else {
        ++a;
      }
    }
    // Both branches yield the next valid iterator, since erasing invalidates the current one.
    it = list.empty() ? byView_.erase(it) : std::next(it);
  }
  // Stopped before the completions run, so that an animation started by one finds the timer
  // inactive and starts it again.
  if (byView_.empty()) timer_.stop();
  requestRedraw();
  // Completions last: they may start new animations.
  for (Anim& a : done) finish(a, true);
}

}  // namespace kit::ui

namespace kit {
namespace {
const Clock* gAnimationClock = nullptr;
}  // namespace

// Running animations keep start times read from the previous clock, so switching while some run
// makes their progress jump.
void setAnimationClock(const Clock* clock) { gAnimationClock = clock; }
const Clock* animationClock() { return gAnimationClock; }

}  // namespace kit
