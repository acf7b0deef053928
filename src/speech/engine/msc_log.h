// The engine log ("msc.log" by default): six levels chosen by a bit mask, a configurable line
// prefix, rotation at a size limit keeping a bounded number of rotated files, and a framed header
// and footer.
// Threads: any engine thread may log; the log runs no threads or callbacks of its own.
// Locking: one process-wide log mutex (never destroyed, so a record written while another
// thread closes the log stays safe) guards the file, its size and the settings; the level test
// and the message formatting happen outside it on an atomic copy of the mask and style.
#pragma once

#include <cstddef>

constexpr size_t LOG_FILE_SIZE = 260;   // at most 259 characters
constexpr size_t LOG_TITLE_SIZE = 64;   // at most 63 characters
constexpr size_t LOG_LINE_SIZE = 1024;  // longest record, terminator included
constexpr int LOG_MIN_MAXSIZE = 1024;
constexpr int LOG_STYLE_PLAIN = 256;    // no header or footer
constexpr int LOG_DEFAULT_BACKUPS = 3;  // with the default size, at most 40 MiB of log in all

enum log_level_bit {
  LOG_LEVEL_ERROR = 1,
  LOG_LEVEL_WARNING = 2,
  LOG_LEVEL_INFO = 4,
  LOG_LEVEL_VERBOSE = 8,
  LOG_LEVEL_PERF = 16,
  LOG_LEVEL_DEBUG = 32,
};

struct log_settings {
  char file[LOG_FILE_SIZE];
  char title[LOG_TITLE_SIZE];
  int maxsize;        // rotate once size + 1024 passes it
  int overwrite;      // 0: keep a rotated file under a time-stamped name; else delete it
  int output;         // non-zero: write to the file
  int level;          // mask of written levels
  int style;          // mask of prefix parts; LOG_STYLE_PLAIN drops header and footer
  int subjects;       // kept, not used for filtering
  int flush;          // flush after every INF, VBS, PRF and DBG record
  int beside_config;  // the file name was made relative to the configuration file's folder
  int backups;        // rotated files kept (overwrite 0); the oldest beyond them are deleted
};

// The logger's state record (one per process).
struct log_state;
log_state *log_state_get();
void log_state_release();

// The built-in defaults: "msc.log", "Running Information", 10485760, 0, 1, 15, -1, -1, 0, and
// LOG_DEFAULT_BACKUPS rotated files ("backups" in the section, at least 1).
void log_default_settings(log_settings *settings);
// Reads the settings from the configuration file's section, or takes defaults, then starts.
int log_open(const log_settings *defaults, const char *config_path, const char *section, int beside_config);
int log_read_settings(log_settings *settings, const char *section, const char *config_path);
int log_start(const log_settings *settings);
// The folder a relative log file name (not one placed beside the configuration file) is written
// in, for the logs started after the call; null or "" is the process's current folder, the default.
// 0, or 10107 when the folder name is too long.
int log_set_folder(const char *folder);
int log_close();
// Copies the settings in use (the defaults while no log is open).
void log_current_settings(log_settings *out);

void log_write_record(int level, int style, const char *text);
void log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_verbose(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_perf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_flush();
