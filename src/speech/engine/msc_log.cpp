// Engine log: records, rotation, header and footer.
// Threads: any thread logs. Locking: g_log_mutex (static, never destroyed) guards the state
// record; g_mask and g_style are atomic copies read before the lock is taken.
#include "speech/engine/msc_log.h"

#include "speech/engine/conf_mgr.h"
#include "speech/engine/isp_platform.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

struct log_state {
  FILE *file;
  log_settings settings;
  long size;
  int initialised;  // always 1 once made: header and footer are written
  int exists;
};

namespace {

pthread_mutex_t g_log_mutex = PTHREAD_MUTEX_INITIALIZER;
log_state g_log_state;
char g_folder[LOG_FILE_SIZE];  // where a relative file name goes; empty: the current folder
std::atomic<int> g_mask{0};    // level mask while output is on, else 0
std::atomic<int> g_style{-1};

constexpr const char *k_level_names[] = {"UNK", "ERR", "WAN", "INF", "VBS", "PRF", "DBG"};
constexpr const char *k_rule = "=============================================================\n";  // 61
constexpr const char *k_version_text = "3.0.0.1034";

class log_lock {
 public:
  log_lock() { pthread_mutex_lock(&g_log_mutex); }
  ~log_lock() { pthread_mutex_unlock(&g_log_mutex); }
  log_lock(const log_lock &) = delete;
  log_lock &operator=(const log_lock &) = delete;
};

const char *level_name(int level) {
  int index = log_level_index(level) + 1;
  return index < static_cast<int>(sizeof k_level_names / sizeof *k_level_names) ? k_level_names[index] : "UNK";
}

void write_text(log_state *state, const char *text) {
  fputs(text, state->file);
  state->size = ftell(state->file);
}

void write_header(log_state *state, const char *kind) {
  if (state->file == nullptr || state->settings.style == LOG_STYLE_PLAIN) return;
  fflush(state->file);
  char stamp[ISP_TIME_STAMP_SIZE];
  char app[ISP_MAX_PATH + 1] = "";
  isp_time_stamp(stamp, sizeof stamp);
  char block[1024];
  snprintf(block, sizeof block,
           "%s\tSpeech engine log file\n\tSubject : %s\n\t%s-Time: %s\n\tApplication: %s\n\tPID: %d Version: %s\n%s",
           k_rule, state->settings.title, kind, stamp, isp_app_name(app, sizeof app), isp_getpid(),
           isp_version_text(stamp, k_version_text), k_rule);
  write_text(state, block);
}

void write_footer(log_state *state, const char *kind) {
  if (state->file == nullptr || state->settings.style == LOG_STYLE_PLAIN) return;
  fflush(state->file);
  char stamp[ISP_TIME_STAMP_SIZE];
  isp_time_stamp(stamp, sizeof stamp);
  char block[512];
  snprintf(block, sizeof block, "%s\t%s %s-Time: %s\n%s", k_rule, state->settings.title, kind, stamp, k_rule);
  write_text(state, block);
}

// "<name up to its last dot>_<date>_<time>.log"; a dot in a folder name does not count. The time
// goes to the second, so a log that fills faster than that gets "_1", "_2", ... before ".log":
// a rotation never lands on an earlier rotated file. False when no free name fits.
bool rotated_name(const char *file, char *out, size_t size) {
  const char *slash = isp_strrchr(file, '/');
  const char *dot = isp_strrchr(slash == nullptr ? file : slash, '.');
  int stem = static_cast<int>(dot == nullptr ? isp_strlen(file) : static_cast<size_t>(dot - file));
  isp_local_time now{};
  isp_localtime(&now);
  char base[LOG_FILE_SIZE + 64];
  snprintf(base, sizeof base, "%.*s_%d%d%d_%d%d%d", stem, file, now.year, now.month, now.day, now.hour, now.minute,
           now.second);
  for (int copy = 0; copy < 10000; ++copy) {
    int n = copy == 0 ? snprintf(out, size, "%s.log", base) : snprintf(out, size, "%s_%d.log", base, copy);
    if (n < 0 || static_cast<size_t>(n) >= size) return false;
    if (isp_access(out, 0) != 0) return true;
  }
  return false;
}

// The log holds the device id and the log-in query: only its owner may read it.
FILE *open_private(const char *path) { return isp_fopen_private(path, true); }

// Whether `name` (no folder) is one that rotated_name gave the log of stem `stem`:
// "<stem>_<digits>_<digits>.log" or "<stem>_<digits>_<digits>_<copy>.log".
bool is_rotated_name(const std::string &name, const std::string &stem) {
  const std::string suffix = ".log";
  if (name.size() <= stem.size() + 1 + suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
      name[stem.size()] != '_' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  int groups = 0;
  bool digits = false;
  for (size_t i = stem.size() + 1; i < name.size() - suffix.size(); ++i) {
    if (name[i] >= '0' && name[i] <= '9') {
      digits = true;
    } else if (name[i] == '_' && digits) {
      ++groups;
      digits = false;
    } else {
      return false;
    }
  }
  groups += digits ? 1 : 0;
  return digits && (groups == 2 || groups == 3);
}

// Deletes the oldest rotated files of the log beyond the `keep` newest, so that a log that fills
// quickly (a long benchmark, a chatty session) stays within (keep + 1) x maxsize on the disk.
void prune_rotated(const char *file, int keep) {
  const char *slash = isp_strrchr(file, '/');
  const std::string folder = slash == nullptr ? "." : std::string(file, static_cast<size_t>(slash - file));
  const std::string base = slash == nullptr ? file : slash + 1;
  const size_t dot = base.rfind('.');
  const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  struct rotated {
    long long modified_ns;
    std::string path;
  };
  std::vector<rotated> found;
  DIR *dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent *entry = readdir(dir)) {
    if (!is_rotated_name(entry->d_name, stem)) continue;
    std::string path = (folder.empty() ? "" : folder) + "/" + entry->d_name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    found.push_back({info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec, std::move(path)});
  }
  closedir(dir);
  if (found.size() <= static_cast<size_t>(keep)) return;
  // Oldest first; files renamed within one clock tick keep their order by name's copy number.
  std::sort(found.begin(), found.end(), [](const rotated &a, const rotated &b) {
    if (a.modified_ns != b.modified_ns) return a.modified_ns < b.modified_ns;
    if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
    return a.path < b.path;
  });
  for (size_t i = 0; i + static_cast<size_t>(keep) < found.size(); ++i) isp_unlink(found[i].path.c_str());
}

int rotate(log_state *state) {
  if (state->initialised) write_footer(state, "Continue");
  fclose(state->file);
  state->file = nullptr;
  if (state->settings.overwrite == 0) {
    // Without a free name the file is kept and written on: better too big than lost.
    char renamed[LOG_FILE_SIZE + 64];
    if (rotated_name(state->settings.file, renamed, sizeof renamed)) isp_rename(state->settings.file, renamed);
    prune_rotated(state->settings.file, state->settings.backups);
  } else {
    isp_unlink(state->settings.file);
  }
  state->file = open_private(state->settings.file);
  if (state->file == nullptr) return MSC_ERR_FILE;
  fseek(state->file, 0, SEEK_END);
  state->size = ftell(state->file);
  write_header(state, "Continued");
  return MSC_OK;
}

// Opens the file for appending and makes sure the next text starts on a new line.
int open_file(log_state *state) {
  state->file = open_private(state->settings.file);
  if (state->file == nullptr) return MSC_ERR_FILE;
  fseek(state->file, 0, SEEK_END);
  state->size = ftell(state->file);
  if (state->size > 0) {
    fseek(state->file, -1, SEEK_END);
    int last = fgetc(state->file);
    fseek(state->file, 0, SEEK_END);
    if (last != '\n') write_text(state, "\n");
  }
  return MSC_OK;
}

void close_unlocked(log_state *state) {
  if (state->file != nullptr) {
    write_footer(state, "End");
    fclose(state->file);
    state->file = nullptr;
  }
  state->size = 0;
  g_mask = 0;
}

size_t build_line(char *line, int level, int style, const char *text) {
  size_t len = 0;
  auto add = [&](const char *format, auto value) {
    int n = snprintf(line + len, LOG_LINE_SIZE - len, format, value);
    if (n > 0) len += static_cast<size_t>(n) < LOG_LINE_SIZE - len ? static_cast<size_t>(n) : LOG_LINE_SIZE - len - 1;
  };
  if (style & 2) {
    char stamp[ISP_TIME_STAMP_SIZE];
    add("[%s]", isp_time_stamp(stamp, sizeof stamp));
  }
  if (style & 18) add("[%s]", level_name(level));
  if (style & 17) add("[Px%04x]", static_cast<unsigned>(isp_getpid()));
  if (style & 8) add("[Tx%04x]", isp_thread_id());
  line[len++] = ' ';
  size_t room = LOG_LINE_SIZE - len - 5;
  size_t take = isp_strlen(text);
  if (take > room) take = room;
  isp_memcpy(line + len, text, take);
  len += take;
  if (len == LOG_LINE_SIZE - 5) {
    isp_memcpy(line + len, "...", 3);
    len += 3;
  }
  if ((style & 4) && line[len - 1] != '\n' && line[len - 1] != '\r') line[len++] = '\n';
  line[len] = '\0';
  return len;
}

void log_formatted(int level, const char *format, va_list args) {
  if ((g_mask.load(std::memory_order_relaxed) & level) == 0) return;
  char message[LOG_LINE_SIZE];
  vsnprintf(message, sizeof message, format, args);
  log_write_record(level, 0, message);
}

}  // namespace

log_state *log_state_get() {
  if (!g_log_state.exists) {
    g_log_state = log_state{};
    g_log_state.initialised = 1;
    g_log_state.exists = 1;
  }
  return &g_log_state;
}

void log_state_release() {
  if (g_log_state.exists) g_log_state = log_state{};
}

void log_default_settings(log_settings *settings) {
  *settings = log_settings{};
  isp_strcpy(settings->file, sizeof settings->file, "msc.log");
  isp_strcpy(settings->title, sizeof settings->title, "Running Information");
  settings->maxsize = 10485760;
  settings->overwrite = 0;
  settings->output = 1;
  settings->level = 15;
  settings->style = -1;
  settings->subjects = -1;
  settings->flush = 0;
  settings->backups = LOG_DEFAULT_BACKUPS;
}

int log_read_settings(log_settings *settings, const char *section, const char *config_path) {
  log_default_settings(settings);
  if (config_path == nullptr || config_path[0] == '\0') return MSC_OK;
  conf_mgr store{};
  int result = conf_mgr_read_file(&store, config_path);
  if (result != MSC_OK) {
    conf_mgr_close(&store, 0);
    return result;
  }
  conf_mgr_get_int(&store, section, "output", &settings->output, INT_MIN, INT_MAX);
  conf_mgr_get_int(&store, section, "level", &settings->level, INT_MIN, INT_MAX);
  conf_mgr_get_int(&store, section, "subjects", &settings->subjects, INT_MIN, INT_MAX);
  conf_mgr_get_int(&store, section, "maxsize", &settings->maxsize, LOG_MIN_MAXSIZE, INT_MAX);
  conf_mgr_get_int(&store, section, "overwrite", &settings->overwrite, INT_MIN, INT_MAX);
  conf_mgr_get_int(&store, section, "flush", &settings->flush, INT_MIN, INT_MAX);
  conf_mgr_get_int(&store, section, "style", &settings->style, INT_MIN, INT_MAX);
  conf_mgr_get_int(&store, section, "backups", &settings->backups, 1, INT_MAX);
  size_t length = sizeof settings->title;
  conf_mgr_get_string(&store, section, "title", settings->title, &length, nullptr);
  length = sizeof settings->file;
  conf_mgr_get_string(&store, section, "file", settings->file, &length, nullptr);
  conf_mgr_close(&store, 0);
  return MSC_OK;
}

int log_open(const log_settings *defaults, const char *config_path, const char *section, int beside_config) {
  log_settings settings;
  log_default_settings(&settings);
  bool have_path = config_path != nullptr && config_path[0] != '\0';
  if (!have_path || log_read_settings(&settings, section == nullptr ? "logger" : section, config_path) != MSC_OK) {
    if (defaults != nullptr) settings = *defaults;
  }
  if (have_path && beside_config && !isp_path_is_absolute(settings.file) && isp_strchr(config_path, '/') != nullptr) {
    char joined[LOG_FILE_SIZE];
    if (isp_path_dirname(joined, sizeof joined, config_path) != nullptr &&
        isp_path_join(joined, sizeof joined, settings.file) != nullptr) {
      isp_strcpy(settings.file, sizeof settings.file, joined);
    }
  }
  settings.beside_config = beside_config;
  return log_start(&settings);
}

int log_set_folder(const char *folder) {
  log_lock lock;
  if (folder == nullptr) folder = "";
  return isp_strcpy(g_folder, sizeof g_folder, folder) == MSC_OK ? MSC_OK : MSC_ERR_INVALID_VALUE;
}

int log_start(const log_settings *settings) {
  log_close();
  log_lock lock;
  log_state *state = log_state_get();
  state->settings = *settings;
  const char *file = state->settings.file;
  if (g_folder[0] != '\0' && !state->settings.beside_config && !isp_path_is_absolute(file)) {
    char joined[LOG_FILE_SIZE];
    if (isp_strcpy(joined, sizeof joined, g_folder) == MSC_OK &&
        isp_path_join(joined, sizeof joined, file) != nullptr) {
      isp_strcpy(state->settings.file, sizeof state->settings.file, joined);
    }
  }
  state->settings.output = 1;
  if (state->settings.maxsize < LOG_MIN_MAXSIZE) state->settings.maxsize = LOG_MIN_MAXSIZE;
  if (state->settings.backups < 1) state->settings.backups = 1;
  if (open_file(state) != MSC_OK) return MSC_ERR_FILE;
  write_header(state, "Created");
  g_style = state->settings.style;
  g_mask = state->settings.level;
  return MSC_OK;
}

int log_close() {
  log_lock lock;
  if (g_log_state.exists) close_unlocked(&g_log_state);
  log_state_release();
  return MSC_OK;
}

void log_current_settings(log_settings *out) {
  log_lock lock;
  if (g_log_state.exists) {
    *out = g_log_state.settings;
  } else {
    log_default_settings(out);
  }
}

void log_write_record(int level, int style, const char *text) {
  if ((g_mask.load(std::memory_order_relaxed) & level) == 0 || text == nullptr) return;
  if (style == 0) style = g_style.load(std::memory_order_relaxed);
  char line[LOG_LINE_SIZE];
  build_line(line, level, style, text);
  log_lock lock;
  log_state *state = &g_log_state;
  if (!state->exists || state->file == nullptr) return;
  if (state->size + static_cast<long>(LOG_LINE_SIZE) > state->settings.maxsize && rotate(state) != MSC_OK) return;
  write_text(state, line);
  bool always = level == LOG_LEVEL_ERROR || level == LOG_LEVEL_WARNING;
  if (always || state->settings.flush) fflush(state->file);
}

void log_flush() {
  log_lock lock;
  if (g_log_state.exists && g_log_state.file != nullptr) fflush(g_log_state.file);
}

#define LOG_ENTRY(name, level)          \
  void name(const char *format, ...) {  \
    va_list args;                       \
    va_start(args, format);             \
    log_formatted(level, format, args); \
    va_end(args);                       \
  }

LOG_ENTRY(log_error, LOG_LEVEL_ERROR)
LOG_ENTRY(log_warning, LOG_LEVEL_WARNING)
LOG_ENTRY(log_info, LOG_LEVEL_INFO)
LOG_ENTRY(log_verbose, LOG_LEVEL_VERBOSE)
LOG_ENTRY(log_perf, LOG_LEVEL_PERF)
LOG_ENTRY(log_debug, LOG_LEVEL_DEBUG)
