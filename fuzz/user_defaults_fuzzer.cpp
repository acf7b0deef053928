// Fuzzes the user-defaults file: the set is read from a real file as at start-up (a damaged one is
// set aside), read through every typed getter, written back and read again unchanged.
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/Value.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// In memory where the machine has it: every input is written (and flushed) twice.
std::filesystem::path folder() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    auto made = base / ("lumora-fuzz-defaults-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return path;
}

void readEveryWay(const kit::UserDefaults &defaults, const std::string &key) {
  (void)defaults.stringForKey(key);
  (void)defaults.boolForKey(key);
  (void)defaults.integerForKey(key);
  (void)defaults.doubleForKey(key);
  (void)defaults.dateForKey(key);
  (void)defaults.dictionaryForKey(key);
  (void)defaults.arrayForKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The kit's settings and logs look under the home: keep them in the scratch folder, and quiet.
  ::setenv("LUMORA_HOME", folder().c_str(), 1);
  kit::setLogSink([](kit::LogLevel, std::string_view) {});
  // Registered once the folder's name exists, so it runs before that name is destroyed.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto file = folder() / "lumora-defaults.json";
  std::filesystem::remove_all(folder() / "lumora-defaults.json.damaged");
  if (!kit::files::writeAtomically(file, std::string_view(reinterpret_cast<const char *>(data), size))) return 0;

  kit::UserDefaults defaults(file);
  auto parsed = kit::Value::fromJson(std::string_view(reinterpret_cast<const char *>(data), size));
  if (!parsed || !parsed->asDictionary()) return 0;
  for (const auto &[key, value] : *parsed->asDictionary()) {
    readEveryWay(defaults, key);
    if (!(defaults.value(key) == value)) __builtin_trap();
  }
  if (defaults.hasValue("fuzz-written")) return 0;
  defaults.set("fuzz-written", true);
  if (!defaults.synchronize()) return 0;
  kit::UserDefaults again(file);
  for (const auto &[key, value] : *parsed->asDictionary()) {
    if (!(again.value(key) == value)) __builtin_trap();
  }
  return 0;
}
