/*
 * Turns environment variables into the app's folders. Each writable folder starts from home():
 * when that is empty the path comes from xdg() or the temporary folder, otherwise from a fixed
 * place under it, and made() then creates it. Resources are only searched for, never created, and
 * nothing is cached between calls.
 */
#include "kit/Paths.h"

#include "kit/Files.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#ifndef LUMORA_SOURCE_RESOURCES
#define LUMORA_SOURCE_RESOURCES ""
#endif
#ifndef LUMORA_INSTALL_RESOURCES
#define LUMORA_INSTALL_RESOURCES "/usr/share/lumora/resources"
#endif

namespace kit::Paths {
namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both give "", so callers need only one test.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// $VAR when set and absolute, else $HOME/<fallback>.
fs::path xdg(const char* var, const char* fallback) {
  fs::path base = env(var);
  if (base.empty() || !base.is_absolute()) {
    std::string userHome = env("HOME");
    // With HOME=/home/u, ".cache" ends as /home/u/.cache/lumora; without HOME, as
    // /tmp/.cache/lumora.
    base = fs::path(userHome.empty() ? "/tmp" : userHome) / fallback;
  }
  return base / "lumora";
}

fs::path made(fs::path path) {
  (void)files::createDirectories(path);  // 0700; a folder that cannot be made shows up at first use
  return path;
}

// Empty when the link cannot be read, which makes resources() skip its upward search.
fs::path executableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

fs::path home() { return env("LUMORA_HOME"); }

fs::path documents() {
  const fs::path h = home();
  return made(h.empty() ? xdg("XDG_DATA_HOME", ".local/share") : h / "Documents");
}

fs::path caches() {
  const fs::path h = home();
  return made(h.empty() ? xdg("XDG_CACHE_HOME", ".cache") : h / "Library" / "Caches");
}

fs::path preferences() {
  const fs::path h = home();
  return made(h.empty() ? xdg("XDG_CONFIG_HOME", ".config") : h / "Library" / "Preferences");
}

fs::path config() { return preferences(); }

fs::path logs() {
  const fs::path h = home();
  return made(h.empty() ? xdg("XDG_STATE_HOME", ".local/state") : h / "Library" / "Logs");
}

fs::path tmp() {
  const fs::path h = home();
  if (!h.empty()) return made(h / "tmp");
  std::string base = env("TMPDIR");
  if (base.empty()) base = "/tmp";
  // The user id keeps users who share one /tmp in separate folders.
  return made(fs::path(base) / ("lumora-" + std::to_string(::getuid())));
}

fs::path resources() {
  const std::string fromEnv = env("LUMORA_RESOURCES");
  if (!fromEnv.empty()) return fromEnv;
  std::error_code ec;
  fs::path folder = executableFolder();
  // Tries four folders at most: from /a/b/c/d it looks in that, /a/b/c, /a/b and /a. The root is
  // its own parent, so the walk stops there.
  for (int up = 0; up <= 3 && !folder.empty(); ++up) {
    if (fs::is_directory(folder / "resources", ec)) return folder / "resources";
    if (!folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  if (fs::is_directory(LUMORA_INSTALL_RESOURCES, ec)) return LUMORA_INSTALL_RESOURCES;
  // Last resort, returned without checking that it exists.
  return LUMORA_SOURCE_RESOURCES;
}

fs::path resource(const std::string& name) { return resources() / name; }

}  // namespace kit::Paths
