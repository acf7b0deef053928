#pragma once
// What the display shows of the app's desktop window, read back from the window system.

#include <string>

namespace kit::Screen {

// Writes what the display shows of the desktop window to a PNG, native pages (web views) included,
// where Screen::snapshot draws the kit's views again and leaves them blank. False without a desktop
// window (offscreen) or when the file cannot be written.
bool grabShown(const std::string& path);

}  // namespace kit::Screen
