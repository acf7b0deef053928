#pragma once
// Keys of the desktop that stand for what a user does with the device itself. Ctrl+Z shakes it, as
// device simulators have it. The desktop window hands each key it does not type into a text input
// here first; tests press keys here by the name the window would give them.

#include <string>

namespace kit::DesktopKeys {

inline constexpr const char* kShake = "Ctrl+Z";

// Handles `key` ("Ctrl+Z": modifiers, then the key); false when it means nothing here. A key's own
// repeat while it is held is taken and does nothing: a held Ctrl+Z shakes once.
bool press(const std::string& key, bool repeated = false);

}  // namespace kit::DesktopKeys
