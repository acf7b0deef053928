#pragma once
// The first start, as both devices meet it: the first-run guide, paged by a drag to its last page
// and left by its end button, then the update offer over the home screen, declined.

#include <string>

#include "walk/Walker.h"

namespace walk {

// `stopPrefix` names the stops ("" on the phone, "tablet-" on the tablet); `pageDrag` is how far
// one drag moves the guide (its pages are the screen's width).
bool firstStart(Walker& w, const std::string& stopPrefix, double pageDrag);

}  // namespace walk
