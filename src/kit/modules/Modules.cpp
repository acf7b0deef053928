#include "kit/modules/Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "kit/Log.h"

// The modules' folder relative to the program's in an installed layout (given by the build).
#ifndef LUMORA_MODULE_INSTALL_FOLDER
#define LUMORA_MODULE_INSTALL_FOLDER "../lib/lumora"
#endif

namespace kit::modules {
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> candidates(const std::string& fileName, const std::string& builtAt) {
  std::vector<fs::path> paths;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) paths.push_back(program.parent_path() / LUMORA_MODULE_INSTALL_FOLDER / fileName);
  if (!builtAt.empty()) paths.emplace_back(builtAt);
  return paths;
}

}  // namespace

Result<Entry> entryPoint(const std::string& fileName, const std::string& builtAt, const char* entryName) {
  std::string tried;
  for (const fs::path& path : candidates(fileName, builtAt)) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // Never closed: the module's threads and objects run its code to the end of the process.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      return fail(ErrorCode::Unsupported, path.string() + " did not load: " + (why ? why : "no reason given"));
    }
    void* entry = ::dlsym(module, entryName);
    if (!entry) return fail(ErrorCode::Unsupported, path.string() + " is of another version");
    return Entry{entry, path.string()};
  }
  return fail(ErrorCode::Unsupported, "no " + fileName + " (looked for " + tried + ")");
}

Result<void*> loadLogged(const ModuleFile& file) {
  auto entry = entryPoint(file.fileName, file.builtAt, file.entryName);
  if (!entry) {
    log(LogLevel::Error, "module %s: cannot load: %s", file.name, entry.error().message.c_str());
    return std::unexpected(entry.error());
  }
  log(LogLevel::Info, "module %s: loaded %s", file.name, entry->path.c_str());
  return entry->address;
}

}  // namespace kit::modules
