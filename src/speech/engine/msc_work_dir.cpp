// The engine's working folder setting.
// Threads: any. Locking: g_mutex around the stored value.
#include "speech/engine/msc_work_dir.h"

#include "speech/engine/isp_platform.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// Decides which folder the engine's files live in and builds paths below it. The path functions
// stack: the per-app one calls the one that joins a name, which calls the one that fetches the
// folder and makes it. Until a folder is set, the default is worked out from the environment on
// each call.
std::mutex g_mutex;
std::string g_folder;  // empty: the default

std::string env(const char *name) {
  const char *value = getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The app's state folder, by the same rule as the app's own paths.
std::string default_folder() {
  // The first non-empty variable wins: with only HOME=/home/a the result is
  // /home/a/.local/state/lumora.
  if (std::string chosen = env("LUMORA_SPEECH_WORK_DIR"); !chosen.empty()) return chosen;
  if (std::string home = env("LUMORA_HOME"); !home.empty()) return home + "/Library/Logs";
  if (std::string state = env("XDG_STATE_HOME"); !state.empty()) return state + "/lumora";
  if (std::string home = env("HOME"); !home.empty()) return home + "/.local/state/lumora";
  std::string tmp = env("TMPDIR");
  // The user number keeps users apart in a shared folder: user 1000 without TMPDIR gets
  // /tmp/lumora-1000/state.
  return (tmp.empty() ? std::string("/tmp") : tmp) + "/lumora-" + std::to_string(getuid()) + "/state";
}

// Makes every missing folder along the path.
void make_folders(const std::string &path) {
  // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b" at the end of the text.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (isp_access(part.c_str(), 0) != 0) isp_mkdir(part.c_str(), 0700);
  }
}

}  // namespace

int msc_set_work_dir(const char *folder) {
  std::lock_guard lock(g_mutex);
  if (folder != nullptr && isp_strlen(folder) >= ISP_MAX_PATH) return MSC_ERR_INVALID_VALUE;
  // Null and an empty string both bring the default back.
  g_folder = folder == nullptr ? std::string() : std::string(folder);
  return MSC_OK;
}

char *msc_work_dir(char *out, size_t size) {
  std::string folder;
  {
    std::lock_guard lock(g_mutex);
    folder = g_folder.empty() ? default_folder() : g_folder;
  }
  // Copying comes first, so a buffer that is too small creates no folders.
  if (out == nullptr || isp_strcpy(out, size, folder.c_str()) != MSC_OK) return nullptr;
  make_folders(folder);
  return out;
}

char *msc_work_path(char *out, size_t size, const char *name) {
  if (msc_work_dir(out, size) == nullptr) return nullptr;
  return isp_path_join(out, size, name);
}

char *msc_app_dir(char *out, size_t size, const char *appid_digest, int make) {
  if (appid_digest == nullptr || appid_digest[0] == '\0') return nullptr;
  if (msc_work_path(out, size, appid_digest) == nullptr) return nullptr;
  // One level is enough, as the working folder above was made by the call before.
  if (make && isp_access(out, 0) != 0) isp_mkdir(out, 0700);
  return out;
}
