#include "kit/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Settings.h"

namespace kit {
namespace {

LogLevel levelFromSetting() {
  const std::string name = Settings::string("log.level");
  if (name == "debug") return LogLevel::Debug;
  if (name == "warning") return LogLevel::Warning;
  if (name == "error") return LogLevel::Error;
  return LogLevel::Info;
}

std::atomic<int>& levelSlot() {
  static std::atomic<int> level{-1};  // -1: not read from the settings yet
  return level;
}

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& sinkSlot() {
  static LogSink sink;
  return sink;
}

const char* levelTag(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "D";
    case LogLevel::Info:
      return "I";
    case LogLevel::Warning:
      return "W";
    case LogLevel::Error:
      return "E";
  }
  return "?";
}

}  // namespace

LogLevel logLevel() {
  int level = levelSlot().load();
  if (level < 0) {
    level = static_cast<int>(levelFromSetting());
    levelSlot().store(level);
  }
  return static_cast<LogLevel>(level);
}

void setLogLevel(LogLevel level) { levelSlot().store(static_cast<int>(level)); }

void setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  sinkSlot() = std::move(sink);
}

void logText(LogLevel level, std::string_view text) {
  if (static_cast<int>(level) < static_cast<int>(logLevel())) return;
  std::lock_guard lock(sinkMutex());
  if (sinkSlot()) {
    sinkSlot()(level, text);
    return;
  }
  std::fprintf(stderr, "[lumora %s] %.*s\n", levelTag(level), static_cast<int>(text.size()), text.data());
}

void log(LogLevel level, const char* format, ...) {
  if (static_cast<int>(level) < static_cast<int>(logLevel())) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (needed > 0) {
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  logText(level, text);
}

}  // namespace kit
