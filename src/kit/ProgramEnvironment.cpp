#include "kit/ProgramEnvironment.h"

#include <cstdlib>
#include <optional>
#include <string_view>

extern char** environ;

namespace kit::programs {

namespace {

// The variables the app sets for itself alone: the web engine reads them as it starts.
constexpr const char* kAppsOwnVariables[] = {"QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_DISABLE_SANDBOX"};

struct StartValue {
  std::string_view name;
  std::optional<std::string> value;
};

// The app's own variables as the process was started with them: read before main, before any
// thread of the app's or the engine's runs and before the engine module sets them.
std::vector<StartValue> readStartValues() {
  std::vector<StartValue> given;
  for (const char* name : kAppsOwnVariables) {
    const char* value = std::getenv(name);
    given.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  return given;
}
const std::vector<StartValue> gStartValues = readStartValues();

const StartValue* startValueOf(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  for (const StartValue& given : gStartValues)
    if (given.name == name) return &given;
  return nullptr;
}

}  // namespace

Environment::Environment() {
  for (char** entry = environ; entry && *entry; ++entry)
    if (!startValueOf(*entry)) strings_.emplace_back(*entry);
  for (const StartValue& given : gStartValues)
    if (given.value) strings_.push_back(std::string(given.name) + "=" + *given.value);
  for (std::string& entry : strings_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace kit::programs
