#pragma once
// Deployment settings: one table (SettingsTable.cpp) of key, type and default. Each value comes from,
// in this order: a test override, the environment variable LUMORA_<KEY> (upper case, dots and
// dashes as underscores: "recipe.host_wifi" -> LUMORA_RECIPE_HOST_WIFI), the file lumora.conf
// (lines "key = value", "#" comments) in Paths::config() or at $LUMORA_CONF, and the default.
// Reading an unknown key is a programming error: it is logged and reads as empty.

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

enum class SettingType { String, Integer, Double, Bool };

struct SettingDef {
    const char* key;
    SettingType type;
    const char* defaultValue;
    bool secret;           // never logged
    const char* meaning;
};

namespace Settings {

std::string string(const std::string& key);
std::int64_t integer(const std::string& key);
double number(const std::string& key);
bool boolean(const std::string& key);   // "1", "true", "yes", "on" (any case) are true

// Tests and the stand-in harness: set or drop an override; clearOverrides drops them all.
void setOverride(const std::string& key, const std::string& value);
void clearOverride(const std::string& key);
void clearOverrides();
// Reads lumora.conf again (it is read once, on first use).
void reload();

const std::vector<SettingDef>& table();
std::string environmentName(const std::string& key);

}  // namespace Settings
}  // namespace kit
