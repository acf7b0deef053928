#pragma once
// Crash reports of uncaught exceptions. When an exception escapes, the terminate handler writes one
// report file and lets the process end; the statistics reporter sends the file at the next start.
// Nothing touches the network while the process is dying.
//
// File format: the report's query on the first line ("addException&=<app id>&=<bundle version>&=
// <device id>&=<exception name>&=<reason>&=<locale>&=<system>&=<system version>&=<model>&=
// <orientation>", every value percent-escaped on its own), then the call stack, one frame a line.

#include <filesystem>
#include <optional>
#include <string>

#include "kit/Result.h"

namespace CrashReport {

struct Fields {
  std::string appKey;
  std::string bundleVersion;
  std::string uniqueIdentifier;
  std::string currentLocale;
  std::string currentSystemName;
  std::string currentSystemVersion;
  std::string currentModel;
  int currentOrientation = 0;
};

// Arms (or re-arms with fresh fields) the terminate handler that writes the report to reportFile.
// Main thread. Everything the handler needs is prepared here, so that the handler itself only opens,
// writes and closes a file: it keeps working when the heap is damaged.
void install(const std::filesystem::path& reportFile, const Fields& fields);

// Writes a report of an exception the caller caught (same format, written atomically).
bool write(const std::filesystem::path& reportFile, const Fields& fields, const std::string& name,
           const std::string& reason, const std::string& stackTrace);

struct Report {
  std::string query;
  std::string stackTrace;
};
// Reads a report file: NotFound when it is missing, Io when it cannot be read, Parse when it is empty
// (nothing to send: a write cut short).
kit::Result<Report> read(const std::filesystem::path& reportFile);

}  // namespace CrashReport
