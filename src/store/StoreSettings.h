#pragma once
// The deployment settings of the stores (see kit/Settings.h for where values come from).

#include "kit/Settings.h"

namespace store::settings {

extern const kit::Setting cacheMaxBytes;    // "cache.max_bytes"
extern const kit::Setting cacheMaxAgeDays;  // "cache.max_age_days"

}  // namespace store::settings
