/*
 * Defines the integer settings that bound the disk cache by size and by age, their values written
 * as text.
 */
#include "store/StoreSettings.h"

namespace store::settings {

using kit::SettingType;

// 104857600 is 100 * 1024 * 1024, so 100 MiB.
const kit::Setting cacheMaxBytes{"cache.max_bytes", SettingType::Integer, "104857600", false,
                                 "most bytes the disk cache keeps; the oldest entries go beyond it"};
const kit::Setting cacheMaxAgeDays{"cache.max_age_days", SettingType::Integer, "30", false,
                                   "days an entry of the disk cache is kept at most after it was written"};

}  // namespace store::settings
