#pragma once
// Logging with levels. One function writes every line, so log lines the app quotes keep their text.
// No secret is ever passed to it.

#include <functional>
#include <string_view>

namespace kit {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// printf-style: kit::log(LogLevel::Info, "opened %s", name.c_str());
void log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A ready-made line, written as given (no format interpretation).
void logText(LogLevel level, std::string_view text);

// Lines below this level are dropped. The setting "log.level" gives the start value.
void setLogLevel(LogLevel level);
LogLevel logLevel();

// Where lines go (standard error by default). Tests install a sink to read what was logged;
// pass an empty function to go back to standard error. Called on the logging thread.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void setLogSink(LogSink sink);

}  // namespace kit
