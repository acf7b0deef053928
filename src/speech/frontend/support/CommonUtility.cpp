/*
 * Parses comma-separated "key=value" strings and builds engine configuration strings from them,
 * adding facts read from the device and the process. splitItems feeds both parseInitParam and
 * buildConfigString, which recognise an item by its key plus "=", case-sensitively. Both
 * configuration builders begin with deviceIdentifier, so the first of them to run may create and
 * store the id.
 */
#include "speech/frontend/support/CommonUtility.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <mutex>

#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "model/StringHelper.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechSettings.h"

namespace {

constexpr const char* kDeviceIdKey = "speech-device-id";
constexpr int kDefaultTimeoutMs = 20000;

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

std::string formatNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

}  // namespace

std::vector<std::string> CommonUtility::splitItems(const std::string& param) {
  std::vector<std::string> items;
  std::size_t from = 0;
  // The `<=` permits a last pass at the end of the string, where the length test drops the empty
  // item. For "a,,b" the passes start at 0, 2 and 3, giving "a", nothing and "b"; then `from` is 5
  // and the loop ends.
  while (from <= param.size()) {
    std::size_t to = param.find(',', from);
    if (to == std::string::npos) to = param.size();
    if (to > from) items.push_back(param.substr(from, to - from));
    from = to + 1;
  }
  return items;
}

std::map<std::string, std::string> CommonUtility::parseInitParam(const std::string& param) {
  static constexpr std::string_view kKeys[] = {"appid",   "server_url",  "usr",     "pwd",
                                               "timeout", "controlName", "skinName"};
  std::map<std::string, std::string> values;
  for (const std::string& item : splitItems(param)) {
    for (std::string_view key : kKeys) {
      // With "=" in the prefix, "usrname=x" does not match "usr". Only the first "=" separates, so
      // "usr=a=b" yields "a=b"; a repeated key keeps its last value.
      const std::string prefix = std::string(key) + "=";
      if (startsWith(item, prefix)) {
        values[std::string(key)] = item.substr(prefix.size());
        break;
      }
    }
  }
  return values;
}

std::optional<std::string> CommonUtility::buildConfigString(const std::string& param) {
  std::string config = "auth=1,devid=" + deviceIdentifier();
  bool appid = false, url = false, usr = false, timeout = false;
  for (const std::string& item : splitItems(param)) {
    if (startsWith(item, "appid="))
      appid = true;
    else if (startsWith(item, "server_url="))
      url = true;
    else if (startsWith(item, "usr="))
      usr = true;
    else if (startsWith(item, "timeout="))
      timeout = true;
    else if (!startsWith(item, "pwd="))
      continue;
    // The item goes in verbatim and in input order, repeats included. A pwd item gets here without
    // setting a flag because it has no default to suppress.
    config += "," + item;
  }
  // "appid=1" alone becomes
  // "auth=1,devid=<id>,appid=1,server_url=<default>,usr=<id>,timeout=20000".
  if (!appid) return std::nullopt;
  if (!url) config += ",server_url=" + defaultServiceUrl();
  if (!usr) config += ",usr=" + deviceIdentifier();
  if (!timeout) config += ",timeout=" + std::to_string(kDefaultTimeoutMs);
  return config;
}

std::string CommonUtility::deviceConfigPrefix() {
  return "auth=1,devid=" + deviceIdentifier() + ",os.system=" + getSystemName() + ",app.pkg=" + getPackageName() +
         ",os.resolution=" + getResolution() + ",app.name=" + getAppName() + ",app.path=" + getAppPath();
}

int majorVersionNumber(std::string_view version) {
  int major = 0;
  const auto dot = version.find('.');
  // Without a dot, `dot` is npos and the whole text is taken. from_chars stops at the first
  // non-digit, so "12beta" gives 12, while a number too large for int is an error and gives 0.
  const std::string_view head = version.substr(0, dot);
  if (std::from_chars(head.data(), head.data() + head.size(), major).ec != std::errc{}) return 0;
  return major;
}

int CommonUtility::getiOSVerNum() {
  const std::string version = kit::Device::systemVersion();
  const int major = majorVersionNumber(version);
  LogManager::showLog("\n the iOS version is %s", version.c_str());
  LogManager::showLog("\n the iOS version big number is %d", major);
  return major;
}

std::string CommonUtility::getAppName() { return "Lumora"; }

std::string CommonUtility::getAppPath() {
  std::error_code error;
  // The error_code overload reports failure without throwing; the path is then empty, and so is
  // getPackageName.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.parent_path().string();
}

std::string CommonUtility::getResolution() {
  const kit::Rect bounds = kit::Screen::bounds();
  const double scale = kit::Screen::scale();
  // Bounds times scale gives pixels: 390 by 844 at scale 3 becomes "1170*2532", as "%g" prints no
  // trailing zeros.
  return formatNumber(bounds.size.width * scale) + "*" + formatNumber(bounds.size.height * scale);
}

std::string CommonUtility::getPackageName() { return std::filesystem::path(getAppPath()).filename().string(); }

std::string CommonUtility::getSystemName() {
  utsname name{};
  if (uname(&name) != 0) return "Linux";
  return name.sysname;
}

std::string CommonUtility::deviceIdentifier() {
  static std::mutex mutex;
  // The lock spans the read and the store, so two threads on first use cannot each make a
  // different id.
  std::lock_guard lock(mutex);
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  std::string id = defaults.stringForKey(kDeviceIdKey);
  if (id.empty()) {
    id = md5(generateNonce());
    defaults.set(kDeviceIdKey, id);
  }
  return id;
}

std::string CommonUtility::defaultServiceUrl() { return speech::settings::serviceUrl.string(); }
