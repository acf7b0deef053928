#pragma once
// The deployment settings of the app's start-up (see kit/Settings.h for where values come from).

#include "kit/Settings.h"

namespace app::settings {

extern const kit::Setting launchHoldMs;        // "app.launch_hold_ms"
extern const kit::Setting versionCheckFolder;  // "update.version_check_folder"

}  // namespace app::settings
