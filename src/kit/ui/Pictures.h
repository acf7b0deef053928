#pragma once
// Pictures of the app package by name, cached for the life of the process like the platform's
// named-image cache. The cache remembers each picture's name so that view dumps can show it.

#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/ui/Geometry.h"

namespace kit {

// The picture "name" of the resources folder. A missing or unreadable file logs a warning and gives
// an empty picture that still carries its name (so a screen shows nothing there, as the platform
// does, and a dump still says what was asked for).
Image imageNamed(const std::string& name);
// Decodes these pictures on a worker thread, ahead of the screens that will ask for them (a launch's
// first screen), so that imageNamed finds them decoded. A name asked for while the worker decodes it
// waits for that decoding instead of doing it twice. Main thread.
void preloadImages(std::vector<std::string> names);
// The name a picture was loaded under, or "" for pictures made any other way.
std::string imageName(const Image& image);
// Picture size in points (pixels / the picture's scale; "@2x" files have scale 2).
Size imageSize(const Image& image);

}  // namespace kit
