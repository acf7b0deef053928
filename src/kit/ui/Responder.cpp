/*
 * Keeps track of the one responder that holds the focus, and passes unhandled touches and motion
 * along the chain. The focus is a single global pointer that becomeFirstResponder and
 * resignFirstResponder move, telling the text input side of the outcome. The default event methods
 * hand on to nextResponder and stop where there is none.
 */
#include "kit/ui/Responder.h"

#include "kit/ui/Internal.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {
Responder* gFirst = nullptr;
bool gSwitching = false;  // focus moves from one responder to another: the keyboard stays
}  // namespace

Point Touch::locationIn(const View* v) const {
  return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

Point Touch::previousLocationIn(const View* v) const {
  return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

Responder::~Responder() {
  // No hook runs here: the derived part is already destroyed, so just the pointer and the keyboard
  // are put right.
  if (gFirst == this) {
    gFirst = nullptr;
    ui::textInputFocusChanged(false);
  }
}

Responder* Responder::firstResponder() { return gFirst; }
bool Responder::isFirstResponder() const { return gFirst == this; }

bool Responder::becomeFirstResponder() {
  if (gFirst == this) return true;
  if (!canBecomeFirstResponder()) return false;
  if (gFirst) {
    // The old holder may refuse, and then the focus stays with it. While this is set its
    // resignation is not reported, so moving between two text inputs reports true once instead of
    // false and then true.
    gSwitching = true;
    const bool resigned = gFirst->resignFirstResponder();
    gSwitching = false;
    if (!resigned) return false;
  }
  gFirst = this;
  didBecomeFirstResponder();
  ui::textInputFocusChanged(dynamic_cast<TextInput*>(this) != nullptr);
  return true;
}

bool Responder::resignFirstResponder() {
  if (gFirst != this) return true;
  if (!canResignFirstResponder()) return false;
  gFirst = nullptr;
  didResignFirstResponder();
  if (!gSwitching) ui::textInputFocusChanged(false);
  return true;
}

void Responder::touchesBegan(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesCancelled(t);
}
void Responder::motionBegan(Motion m) {
  if (Responder* n = nextResponder()) n->motionBegan(m);
}
void Responder::motionEnded(Motion m) {
  if (Responder* n = nextResponder()) n->motionEnded(m);
}
void Responder::motionCancelled(Motion m) {
  if (Responder* n = nextResponder()) n->motionCancelled(m);
}

}  // namespace kit
