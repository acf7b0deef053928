#pragma once
// Where the keyboard's keys go, the same for the desktop's keys and the tests' simulated ones: an
// alert or action sheet on screen takes every key, as it holds the focus on the device (Return,
// Enter and Space press an alert's default button, Escape and Back its cancel button), once it has
// shown for the double-click interval (kit/ui/PressHold.h: a key pressed before was aimed at what
// lay there before); else the focused text input gets them, unless something covers it (a page, a
// panel, a screen or a popover laid over it, a window of its own made key over its window): what
// covers the window takes the keyboard, and a field beneath gets nothing, so its text is as it was
// when the cover goes; else Escape and Back are the back key, which goes back from what is on top
// (kit/ui/GoingBack.h), Left and Right turn the pages of the screen on top where it names a way to
// (onPageKeys), and other keys are dropped.
//
// Backspace deletes in the focused field and does nothing else, anywhere: it is never a back key, so
// a press meant for a field that has just lost the focus (a return that ended the editing, a cover
// that came over it) cannot close the screen holding the text. What a screen holds that the user
// typed outlives any way out of it (kit/ui/Drafts.h).
//
// A key held down repeats. A repeat is no new press of the user's: it goes on editing the focused
// field (Backspace deletes on, a text view's line breaks repeat), but it never acts: it never goes
// back, answers an alert (nor goes on into the field beneath one it answered), turns a page, sends a
// single-line field's return (a search, a send) or repeats a desktop shortcut
// (kit/ui/DesktopKeys.h), so a held Escape leaves one screen, not every screen it passes. Nor does a
// quick second press of a back key, once the first has closed what it was aimed at (an alert, a
// page, a panel, a screen): one burst of presses goes back one step, as a burst of clicks acts once
// (kit/ui/BackKeyBurst.h).

#include <functional>
#include <string>

#include "kit/Clock.h"

namespace kit {
class TextInput;
class View;
class ViewController;
}  // namespace kit

namespace kit::keys {

// Tab and BackTab (Shift+Tab) move between the fields of the form on top; SelectAll, Copy, Cut and
// Paste are the desktop's Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V in the focused field (the desktop's
// clipboard; hidden text such as a password is neither copied nor cut).
// Space types a blank in a field and presses an alert's default button.
enum class Key { Backspace, Return, Space, Left, Right, Escape, Back, Tab, BackTab, SelectAll, Copy, Cut, Paste };

// `repeated`: the key's own repeat while it is held. A key pressed now, or at `pressedAt` on the kit
// clock (the desktop's keys, which the loop may get to late).
void press(Key key, bool repeated = false);
void press(Key key, bool repeated, Clock::TimePoint pressedAt);
// The focused text input while nothing covers it: where typed text and the editing keys go.
TextInput* inputTakingKeys();
// Text a key types (a letter, a sign, a character of an input method's commit).
void type(const std::string& text);
// An input method's composing text.
void compose(const std::string& preedit);

// `screen`'s own way back, for a screen whose way out the kit cannot see (a close button of its own
// drawing, a panel laid over the window): while `screen` (or a screen it contains) is on top, the
// back key calls `leave`; for as long as `screen` lives.
void onBackKey(const ViewController& screen, std::function<void()> leave);
// The same for a view laid over a window as its topmost subview (a log-in page of its own making):
// while it is on top, the back key calls `leave`; for as long as `layer` lives.
void onBackKey(const View& layer, std::function<void()> leave);
// A mode of `screen` that the back key ends (a list's editing, a field's search): while `screen` is
// on top and `inMode()` holds, the back key calls `endMode`; otherwise the key goes on as if
// `screen` had named nothing. For as long as `screen` lives.
void onBackKeyWhile(const ViewController& screen, std::function<bool()> inMode, std::function<void()> endMode);
// `screen`'s pages (a pager of its own): while `screen` is on top and no field takes the keys, Left
// calls `turn(-1)` and Right `turn(1)`. For as long as `screen` lives.
void onPageKeys(const ViewController& screen, std::function<void(int step)> turn);

}  // namespace kit::keys
