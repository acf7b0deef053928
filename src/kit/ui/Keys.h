#pragma once
// Where the keyboard's keys go, the same for the desktop's keys and the tests' simulated ones: an
// alert or action sheet on screen takes every key (Escape and Back press its cancel button), as it
// holds the focus on the device; else the focused text input gets them; else Escape, Back and
// Backspace are the back key of the screen on top: the first screen from there up through its
// containers that asked for it (onBackKey) leaves.

#include <functional>
#include <string>

namespace kit {
class ViewController;
}

namespace kit::keys {

enum class Key { Backspace, Return, Left, Right, Escape, Back };

void press(Key key);
// Text a key types (a letter, a sign, a character of an input method's commit).
void type(const std::string& text);
// An input method's composing text.
void compose(const std::string& preedit);

// While `screen` (or a screen it contains) is on top, the back key calls `leave`; for as long as
// `screen` lives.
void onBackKey(const ViewController& screen, std::function<void()> leave);

}  // namespace kit::keys
