#pragma once
// The statistics module's log lines: MTA_LOG always, MTA_DEBUG only while debugEnable is on.
// printf-style formats (checked by the compiler); no key or secret is ever passed to them.

#include "kit/Log.h"
#include "partners/qq-connect/statistics/MTAConfig.h"

#define MTA_LOG(...) kit::log(kit::LogLevel::Warning, __VA_ARGS__)
#define MTA_DEBUG(...)                                                                     \
  do {                                                                                     \
    if (MTAConfig::getInstance().debugEnable) kit::log(kit::LogLevel::Debug, __VA_ARGS__); \
  } while (0)
