#pragma once
// The QQ Zone app as lumora-partner-app plays it (see QZoneApp.cpp).

#include <string>

namespace standins::partner {

// Handles one "mqzoneopensdkapi://qzapp/<scheme>/<board>/<command>?..." URL; logs through `log`.
int playQZone(const std::string& url, void (*log)(const std::string& line));

}  // namespace standins::partner
