#include "kit/Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"

namespace kit::Settings {
namespace {

struct State {
  std::mutex mutex;
  std::map<std::string, std::string> overrides;
  std::optional<std::map<std::string, std::string>> conf;  // read on first use
};

State& state() {
  static State s;
  return s;
}

std::string trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

std::map<std::string, std::string> readConf(std::vector<std::string>& warnings) {
  std::map<std::string, std::string> values;
  const char* explicitPath = std::getenv("LUMORA_CONF");
  const std::filesystem::path path =
      explicitPath && *explicitPath ? std::filesystem::path(explicitPath) : Paths::config() / "lumora.conf";
  auto text = files::readAll(path);
  if (!text) return values;  // no file: defaults
  size_t lineNumber = 0;
  size_t start = 0;
  while (start <= text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    ++lineNumber;
    const std::string line = trim(std::string_view(*text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      warnings.push_back("lumora.conf line " + std::to_string(lineNumber) + " ignored: no '='");
      continue;
    }
    values[trim(std::string_view(line).substr(0, eq))] = trim(std::string_view(line).substr(eq + 1));
  }
  return values;
}

// The definitions, seeded with the kit's own; layers add theirs while the program starts.
struct Registry {
  std::mutex mutex;
  std::map<std::string, SettingDef> byKey;

  Registry() {
    for (const SettingDef& def : kitTable()) byKey.emplace(def.key, def);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// Definitions are never removed, so the pointer stays good.
const SettingDef* definition(const std::string& key) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byKey.find(key);
  return it == r.byKey.end() ? nullptr : &it->second;
}

}  // namespace

void define(const SettingDef& def) {
  bool added;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    added = r.byKey.emplace(def.key, def).second;
  }
  // Logged outside the lock: logging reads a setting.
  if (!added) log(LogLevel::Error, "setting %s is defined twice; the first definition stays", def.key);
}

std::vector<SettingDef> table() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<SettingDef> all;
  for (const auto& [key, def] : r.byKey) all.push_back(def);
  return all;
}

std::string environmentName(const std::string& key) {
  std::string name = "LUMORA_";
  for (char c : key)
    name += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string string(const std::string& key) {
  const SettingDef* def = definition(key);
  if (!def) {
    log(LogLevel::Error, "unknown setting %s", key.c_str());
    return {};
  }
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
  }
  if (const char* fromEnv = std::getenv(environmentName(key).c_str())) return fromEnv;
  bool loaded;
  {
    std::lock_guard lock(s.mutex);
    loaded = s.conf.has_value();
  }
  // Read outside the lock: reading logs, and logging reads a setting.
  std::optional<std::map<std::string, std::string>> fresh;
  std::vector<std::string> warnings;
  if (!loaded) fresh = readConf(warnings);
  std::string value = def->defaultValue;
  {
    std::lock_guard lock(s.mutex);
    if (!s.conf) s.conf = std::move(fresh);
    if (!s.conf) s.conf.emplace();
    if (auto it = s.conf->find(key); it != s.conf->end()) value = it->second;
  }
  for (const std::string& warning : warnings) logText(LogLevel::Warning, warning);
  return value;
}

std::int64_t integer(const std::string& key) {
  const std::string text = string(key);
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0') {
    if (const SettingDef* def = definition(key)) return std::strtoll(def->defaultValue, nullptr, 10);
    return 0;
  }
  return value;
}

std::int64_t positiveInteger(const std::string& key) {
  const std::int64_t value = integer(key);
  if (value > 0) return value;
  const SettingDef* def = definition(key);
  const std::int64_t fallback = def ? std::strtoll(def->defaultValue, nullptr, 10) : 0;
  static std::mutex warnedMutex;
  static std::map<std::string, std::int64_t> warnedFor;  // the value each key was last refused for
  {
    std::lock_guard lock(warnedMutex);
    const auto it = warnedFor.find(key);
    if (it != warnedFor.end() && it->second == value) return fallback;
    warnedFor[key] = value;
  }
  log(LogLevel::Warning, "%s %lld cannot work; the default %lld is kept", key.c_str(), static_cast<long long>(value),
      static_cast<long long>(fallback));
  return fallback;
}

double number(const std::string& key) {
  const std::string text = string(key);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0') {
    if (const SettingDef* def = definition(key)) return std::strtod(def->defaultValue, nullptr);
    return 0;
  }
  return value;
}

bool boolean(const std::string& key) {
  std::string text = string(key);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "1" || text == "true" || text == "yes" || text == "on";
}

void setOverride(const std::string& key, const std::string& value) {
  if (!definition(key)) log(LogLevel::Error, "override of unknown setting %s", key.c_str());
  std::lock_guard lock(state().mutex);
  state().overrides[key] = value;
}

void clearOverride(const std::string& key) {
  std::lock_guard lock(state().mutex);
  state().overrides.erase(key);
}

void clearOverrides() {
  std::lock_guard lock(state().mutex);
  state().overrides.clear();
}

void reload() {
  std::lock_guard lock(state().mutex);
  state().conf.reset();
}

}  // namespace kit::Settings

namespace kit {

Setting::Setting(const char* key, SettingType type, const char* defaultValue, bool secret, const char* meaning)
    : key_(key) {
  Settings::define(SettingDef{key, type, defaultValue, secret, meaning});
}

}  // namespace kit
