#pragma once
// Deployment settings of the QQ Connect client: its service hosts and the statistics cipher key.

#include "kit/Settings.h"

namespace qqconnect::settings {

// The Open API base URL (https, ends in "/"); API paths are appended to it.
extern const kit::Setting openApiBaseUrl;
// The statistics host (scheme and host, no path); uploads go to "/qqconnectutil/sdk" there.
extern const kit::Setting statisticsHost;
// The RC4 key of the statistics uploads and their replies (secret).
extern const kit::Setting statisticsRc4Key;

}  // namespace qqconnect::settings
