/*
 * Prints formatted messages behind a process-wide switch and saves one recognition's timing report
 * and audio under Documents. ISRLogManager's event methods stamp dates and collect results as the
 * session runs; its writeLogFile then saves the audio, has generateInfo build logInfo, and lets
 * the base class write that text. The switch governs showLog alone: failed file writes are logged
 * regardless.
 */
#include "speech/frontend/support/LogManager.h"

#include <cstdarg>
#include <ctime>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "speech/frontend/recognition/PCMData.h"
#include "speech/frontend/support/CommonUtility.h"

namespace {

// A function-local static is initialised on first use, so logging works even from another file's
// static initialisers.
std::atomic<bool>& showSwitch() {
  static std::atomic<bool> on{false};
  return on;
}

// The platform's standard date description: "2011-08-17 10:53:49 +0000".
std::string describeDate(std::chrono::system_clock::time_point date) {
  const std::time_t t = std::chrono::system_clock::to_time_t(date);
  // gmtime_r fills this local struct, so threads share no buffer, and its UTC result agrees with
  // the literal "+0000" below.
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return buffer;
}

const char* const kRule = "=========================================================\n";

}  // namespace

LogManager& LogManager::instance() {
  static LogManager shared;
  return shared;
}

std::string logFileNameFor(const std::string& date, const std::string& deviceId) {
  // Cuts the six characters of " +0000". "2011-08-17 10:53:49 +0000" with id "ab12" ends up as
  // "2011-08-17-10-53-49-ab12".
  std::string name = date.size() > 6 ? date.substr(0, date.size() - 6) : std::string();
  for (char& c : name)
    if (c == ' ' || c == ':') c = '-';
  return name + "-" + (deviceId.empty() ? std::string("simulator") : deviceId);
}

std::string LogManager::getFileName() {
  return logFileNameFor(describeDate(kit::now()), CommonUtility::deviceIdentifier());
}

// The name is made from the clock on each call, so the path changes from one second to the next.
std::string LogManager::getLogPath() { return (kit::Paths::documents() / getFileName()).string(); }

bool LogManager::writeLogFile() {
  if (!kit::files::writeAtomically(getLogPath() + ".log", logInfo)) {
    kit::logText(kit::LogLevel::Warning, "不能生成log文件");
    return false;
  }
  return true;
}

void LogManager::showLog(const char* format, ...) {
  if (!showSwitch().load()) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 2047 characters plus the terminator.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  kit::logText(kit::LogLevel::Info, buffer);
}

void LogManager::setShowLog(bool on) { showSwitch().store(on); }

bool LogManager::isShowLog() { return showSwitch().load(); }

void ISRLogManager::startRecognize() { startRecognizeDate_ = kit::now(); }
void ISRLogManager::startRecord() { startRecordDate_ = kit::now(); }
void ISRLogManager::endRecord() { endRecordDate_ = kit::now(); }
void ISRLogManager::sessionEnd() { sessionEndDate_ = kit::now(); }

void ISRLogManager::addResult(const std::string& result) {
  resultArray_.push_back({kit::now(), result});
  showLog("addResult:%s", result.c_str());
}

void ISRLogManager::addAllResult(const std::string& result) {
  allArray_.push_back({kit::now(), result});
  showLog("addAllResult:%s", result.c_str());
}

void ISRLogManager::setPcmDataArray(std::vector<std::shared_ptr<PCMData>> data) { pcmDataArray_ = std::move(data); }

void ISRLogManager::generateInfo() {
  showLog("generateInfo");
  std::string info = kRule;
  info += "[" + describeDate(startRecognizeDate_) + "],start recognize\n" + kRule;
  info += "[" + describeDate(startRecordDate_) + "],start record\n";
  info += "[" + describeDate(endRecordDate_) + "],end record\n" + kRule;
  if (!resultArray_.empty()) {
    char line[96];
    // Results are appended on arrival, so the front one is the first. Arriving 1.5 seconds after
    // endRecord it prints [1.500000]; arriving before the recording ended, it prints a negative
    // number.
    std::snprintf(line, sizeof line, "[%f]from record end to first result arrive cost\n",
                  std::chrono::duration<double>(resultArray_.front().date - endRecordDate_).count());
    info += line;
    info += kRule;
  }
  for (const Record& r : resultArray_) info += "[" + describeDate(r.date) + "]result arrived:" + r.result + "\n";
  // Emptied once reported, so the next report lists only results added after this one. The four
  // dates are kept until they are stamped again.
  resultArray_.clear();
  for (const Record& r : allArray_) info += "[" + describeDate(r.date) + "]all result arrived:" + r.result + "\n";
  allArray_.clear();
  info += kRule;
  info += "[" + describeDate(sessionEndDate_) + "],session end\n";
  logInfo = info;
  showLog("_logInfo:%s", logInfo.c_str());
}

bool ISRLogManager::writePcmData() {
  std::string bytes;
  // Chunks are joined in list order, then released before the write, whatever its outcome.
  for (const auto& pcm : pcmDataArray_) bytes += pcm->buffer();
  pcmDataArray_.clear();
  if (!kit::files::writeAtomically(getLogPath() + ".pcm", bytes)) {
    kit::logText(kit::LogLevel::Warning, "不能生成pcm文件");
    return false;
  }
  return true;
}

bool ISRLogManager::writeLogFile() {
  bool written = false;
  // The lambda captures locals by reference, which relies on this call waiting until it has run.
  kit::runOnMainAndWait([&] {
    const bool pcm = writePcmData();
    generateInfo();
    // The base call stands on the left of `&&` so that the report is written even when the audio
    // failed; the result is true only if both succeeded. Qualifying the call avoids re-entering
    // this override.
    written = LogManager::writeLogFile() && pcm;
  });
  return written;
}
