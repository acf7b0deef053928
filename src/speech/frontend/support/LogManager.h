#pragma once
// Diagnostics of the speech front end. showLog prints only while the process-wide switch is on
// (off at start; nothing in the app turns it on). The timing log (ISRLogManager) collects the
// dates of one recognition and writes them, with the audio, beside the Documents folder's files.
// showLog and the switch: any thread. Log files are written on the main thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class PCMData;

class LogManager {
 public:
  LogManager() = default;
  virtual ~LogManager() = default;
  static LogManager& instance();

  // "<date>-<device id>" (or "-simulator" without one): no blanks, no colons.
  static std::string getFileName();
  static std::string getLogPath();  // Documents/<file name>
  // Writes logInfo to <log path>.log; false (and a platform log line) when it cannot.
  virtual bool writeLogFile();

  static void showLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void setShowLog(bool on);
  static bool isShowLog();

  std::string logInfo;
};

// The log file name for a date description ("2011-08-17 10:53:49 +0000") and a device id.
std::string logFileNameFor(const std::string& date, const std::string& deviceId);

class ISRLogManager : public LogManager {
 public:
  using Date = std::chrono::system_clock::time_point;
  struct Record {
    Date date;
    std::string result;
  };

  void startRecognize();
  void startRecord();
  void endRecord();
  void sessionEnd();
  void addResult(const std::string& result);
  void addAllResult(const std::string& result);
  void setPcmDataArray(std::vector<std::shared_ptr<PCMData>> data);
  // The timing report, built into logInfo (the record lists are emptied).
  void generateInfo();
  // Writes the audio (<log path>.pcm) and the report (<log path>.log) on the main thread.
  bool writeLogFile() override;
  bool writePcmData();

  const std::vector<Record>& results() const { return resultArray_; }

 private:
  Date startRecognizeDate_{}, startRecordDate_{}, endRecordDate_{}, sessionEndDate_{};
  std::vector<Record> resultArray_, allArray_;
  std::vector<std::shared_ptr<PCMData>> pcmDataArray_;
};
