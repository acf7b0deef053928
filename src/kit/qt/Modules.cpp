#include "kit/qt/Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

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

Result<void*> entryPoint(const std::string& fileName, const std::string& builtAt, const char* entryName) {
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
    return entry;
  }
  return fail(ErrorCode::Unsupported, "no " + fileName + " (looked for " + tried + ")");
}

}  // namespace kit::modules
