#pragma once
// The on-screen keyboard's state. It comes up when a text input becomes first responder and goes
// when none is; the change is posted as "UIKeyboardWillShowNotification",
// "UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification" and
// "UIKeyboardDidHideNotification" with userInfo "UIKeyboardFrameBeginUserInfoKey" and
// "UIKeyboardFrameEndUserInfoKey" (kit::Rect, screen points). On a desktop the real keyboard types;
// nothing is drawn for the on-screen one.

#include "kit/ui/Geometry.h"

namespace kit::Keyboard {

bool isVisible();
// Where the keyboard covers the screen (empty while hidden).
Rect frame();
// Internal: the first responder changed.
void update(bool textInputFocused);

}  // namespace kit::Keyboard
