#pragma once
// Deployment settings: keys with a type and a default. The kit's own are in its table
// (SettingsTable.cpp); each layer above the kit defines its own as kit::Setting objects in a settings
// file of its own (net/NetSettings.cpp, app/AppSettings.cpp). Each value comes from,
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
  bool secret;  // never logged
  const char* meaning;
};

namespace Settings {

// Adds a definition to the table. A key defined twice keeps its first definition (logged).
void define(const SettingDef& def);

std::string string(const std::string& key);
std::int64_t integer(const std::string& key);
// A count or size that must be above zero (a limit, a bound): a value of zero or less cannot work,
// so it is refused with a warning (once for each value met) and the definition's default is given.
std::int64_t positiveInteger(const std::string& key);
double number(const std::string& key);
bool boolean(const std::string& key);  // "1", "true", "yes", "on" (any case) are true

// Tests and the stand-in harness: set or drop an override; clearOverrides drops them all.
void setOverride(const std::string& key, const std::string& value);
void clearOverride(const std::string& key);
void clearOverrides();
// Reads lumora.conf again (it is read once, on first use).
void reload();

// Every definition: the kit's own and those the layers linked into this program registered.
std::vector<SettingDef> table();
// The kit's own definitions (SettingsTable.cpp).
const std::vector<SettingDef>& kitTable();
std::string environmentName(const std::string& key);

}  // namespace Settings

// A setting of a layer above the kit. Defined at namespace scope in the layer's settings file, it is
// registered before main runs; reading through the object is what links that file into a program,
// so a setting is always defined before it is read.
class Setting {
 public:
  Setting(const char* key, SettingType type, const char* defaultValue, bool secret, const char* meaning);

  const char* key() const { return key_; }
  std::string string() const { return Settings::string(key_); }
  std::int64_t integer() const { return Settings::integer(key_); }
  std::int64_t positiveInteger() const { return Settings::positiveInteger(key_); }
  double number() const { return Settings::number(key_); }
  bool boolean() const { return Settings::boolean(key_); }

 private:
  const char* key_;
};
}  // namespace kit
