/*
 * Gives each start-up setting its key, type, text value and description; the launch picture and
 * the text version check read them when they run.
 */
#include "app/AppSettings.h"

namespace app::settings {

using kit::SettingType;

const kit::Setting launchHoldMs{"app.launch_hold_ms", SettingType::Integer, "1500", false,
                                "how long the launch picture stays up (0: not at all)"};
const kit::Setting versionCheckFolder{"update.version_check_folder", SettingType::String, "MobileAPI/Version", false,
                                      "client folder of the text version check"};

}  // namespace app::settings
