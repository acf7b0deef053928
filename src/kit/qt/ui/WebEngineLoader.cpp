#include "kit/qt/ui/WebEngineLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "kit/Log.h"

// The module's folder relative to the program's in an installed layout, and the module the build
// tree made (both given by the build).
#ifndef LUMORA_WEBENGINE_INSTALL_FOLDER
#define LUMORA_WEBENGINE_INSTALL_FOLDER "../lib/lumora"
#endif
#ifndef LUMORA_WEBENGINE_BUILD_MODULE
#define LUMORA_WEBENGINE_BUILD_MODULE ""
#endif

namespace kit::webengine {
namespace fs = std::filesystem;

namespace {

std::vector<std::string>& pageSchemes() {
  static std::vector<std::string> schemes;
  return schemes;
}

// Set once, by the first call to engine(): the engine, or why there is none.
std::optional<Result<Engine*>>& loaded() {
  static std::optional<Result<Engine*>> result;
  return result;
}

std::vector<fs::path> candidates() {
  std::vector<fs::path> paths;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) paths.push_back(program.parent_path() / LUMORA_WEBENGINE_INSTALL_FOLDER / kModuleFileName);
  if (*LUMORA_WEBENGINE_BUILD_MODULE) paths.emplace_back(LUMORA_WEBENGINE_BUILD_MODULE);
  return paths;
}

Result<Engine*> load() {
  std::string tried;
  for (const fs::path& path : candidates()) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // Never closed: the engine's threads and objects run its code to the end of the process.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      return fail(ErrorCode::Unsupported, "the web engine module " + path.string() + " did not load: " +
                                              (why ? why : "no reason given"));
    }
    auto entry = reinterpret_cast<EntryPoint>(::dlsym(module, kEntryPointName));
    if (!entry)
      return fail(ErrorCode::Unsupported, "the web engine module " + path.string() + " is of another version");
    Host host;
    host.log = [](LogLevel level, const std::string& text) { kit::log(level, "%s", text.c_str()); };
    host.pageSchemes = pageSchemes();
    kit::log(LogLevel::Debug, "web engine module loaded from %s", path.c_str());
    return entry(host);
  }
  return fail(ErrorCode::Unsupported, "no web engine module (looked for " + tried + ")");
}

}  // namespace

void addPageScheme(const std::string& scheme) {
  if (loaded()) {
    kit::log(LogLevel::Error, "page scheme %s registered after web pages started: it is not watched", scheme.c_str());
    return;
  }
  pageSchemes().push_back(scheme);
}

Result<Engine*> engine() {
  if (!loaded()) {
    loaded() = load();
    if (!*loaded()) kit::log(LogLevel::Error, "web pages cannot open: %s", loaded()->error().message.c_str());
  }
  return *loaded();
}

Engine* startedEngine() { return loaded() && *loaded() ? **loaded() : nullptr; }

}  // namespace kit::webengine
