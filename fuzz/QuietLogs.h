// Fuzz targets feed the readers millions of bad inputs: only errors are logged, so the run's output
// stays readable and its time goes to the search.
#pragma once

#include "kit/Log.h"

namespace fuzzsupport {

inline void quietLogs() {
  static const bool quiet = [] {
    kit::setLogLevel(kit::LogLevel::Error);
    return true;
  }();
  (void)quiet;
}

}  // namespace fuzzsupport
