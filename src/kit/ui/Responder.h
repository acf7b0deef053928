#pragma once
// The responder chain: touches and motion events travel from the view that was hit to its
// controller, its superview, and so on up to the window, the application and its delegate.

#include "kit/ui/Geometry.h"

namespace kit {

class View;
class Window;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// How far a finger may wander from where it came down and still tap. A touch that went further is a
// drag, and a drag is never a tap: the window ends it for the view as cancelled (see Window).
inline constexpr double kTapSlop = 10;

// One finger (the desktop mouse acts as the finger).
struct Touch {
  TouchPhase phase = TouchPhase::Began;
  Point windowLocation;          // in the window's points
  Point previousWindowLocation;  // at the previous event of this touch
  int tapCount = 1;
  double timestamp = 0;  // seconds
  Window* window = nullptr;
  View* view = nullptr;  // the view the touch began in

  Point locationIn(const View* view) const;
  Point previousLocationIn(const View* view) const;
};

enum class Motion { Shake };

class Responder {
 public:
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder();

  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  static Responder* firstResponder();

  // Unhandled events go to the next responder.
  virtual void touchesBegan(const Touch& t);
  virtual void touchesMoved(const Touch& t);
  virtual void touchesEnded(const Touch& t);
  virtual void touchesCancelled(const Touch& t);
  virtual void motionBegan(Motion m);
  virtual void motionEnded(Motion m);
  virtual void motionCancelled(Motion m);

 protected:
  // Hooks for responders that show something while they hold the focus (text fields).
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace kit
