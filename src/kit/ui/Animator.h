#pragma once
// Drives view animations: records the frame, alpha and transform changes made inside
// View::animate, and gives the drawing code the in-between ("presentation") values until each
// animation ends. Instant mode (the default offscreen) applies everything at once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/Timer.h"
#include "kit/ui/View.h"

namespace kit::ui {

class Animator {
 public:
  static Animator& shared();

  bool instant() const;
  void setInstant(bool on) { instantOverride_ = on ? 1 : 0; }

  void run(double seconds, double delay, AnimationCurve curve, const std::function<void()>& changes,
           std::function<void(bool)> completion);
  void frameChanged(View& v, const Rect& from, const Rect& to);
  void alphaChanged(View& v, double from, double to);
  void transformChanged(View& v, const AffineTransform& from, const AffineTransform& to);
  void addBounce(View& v, const std::string& key, Point offset, double seconds, int repeats);
  void removeAll(View& v);
  // A view that dies mid-animation: its completions still run, on the next turn of the loop.
  void forget(const View& v);
  std::vector<std::string> keys(const View& v) const;

  // What to draw now.
  bool animating(const View& v) const { return !byView_.empty() && byView_.count(&v) != 0; }
  Rect presentationFrame(const View& v) const;
  double presentationAlpha(const View& v) const;
  AffineTransform presentationTransform(const View& v) const;
  Point bounceOffset(const View& v) const;
  bool hasAny() const { return !byView_.empty(); }

 private:
  struct Group {
    std::function<void(bool)> completion;
    int pending = 0;
    bool finished = true;
  };
  enum class Prop { Frame, Alpha, Transform, Bounce };
  struct Anim {
    std::weak_ptr<View> view;
    Prop prop;
    Rect fromFrame, toFrame;
    double fromAlpha = 1, toAlpha = 1;
    AffineTransform fromT, toT;
    Point offset;
    int repeats = 1;
    std::string key;
    double start = 0, seconds = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::shared_ptr<Group> group;
  };
  struct Capture {
    double seconds, delay;
    AnimationCurve curve;
    std::shared_ptr<Group> group;
  };

  // A new animation of `prop` from the innermost animate() block, if one is open.
  std::optional<Anim> captured(Prop prop) const;
  double progress(const Anim& a, double t) const;
  const Anim* find(const View& v, Prop p) const;
  void add(View& v, Anim a);
  void tick();
  void finish(Anim& a, bool finished);
  // An animation cut short (replaced, overridden by a plain change, or its view gone): its group's
  // completion runs on the next turn of the loop, never inside the animate() block that cut it, whose
  // capture would otherwise take the completion's own changes.
  void finishLater(Anim& a);

  int instantOverride_ = -1;
  std::vector<Capture> captures_;
  std::unordered_map<const View*, std::vector<Anim>> byView_;
  Timer timer_;
};

}  // namespace kit::ui
