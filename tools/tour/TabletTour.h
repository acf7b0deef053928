#pragma once
// The screenshot tour's tablet half: the tablet user's walk (walk/TabletWalk.h), with a picture
// of the screen at each of its stops.

#include <filesystem>

namespace app {
class AppDelegate;
}

namespace tour {

// Walks the launched tablet app and writes "<stop>.png" into `out` at each stop. Returns the number
// of steps that could not be done or pictures that could not be written (each reported on stderr).
int tourTablet(app::AppDelegate& delegate, const std::filesystem::path& out);

}  // namespace tour
