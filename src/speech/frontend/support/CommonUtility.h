#pragma once
// The speech client's init parameter string ("key=value" items separated by ",") and the device and
// application facts every engine configuration string carries. Any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CommonUtility {
 public:
  // appid, server_url, usr, pwd, timeout, controlName and skinName items; others are ignored.
  // "server_url" keeps the item's own value.
  static std::map<std::string, std::string> parseInitParam(const std::string& param);
  // "auth=1,devid=<id>" and the appid, server_url, usr, pwd and timeout items, with defaults for the
  // last three; nullopt without an appid item.
  static std::optional<std::string> buildConfigString(const std::string& param);
  // "auth=1,devid=...,os.system=...,app.pkg=...,os.resolution=...,app.name=...,app.path=..."
  static std::string deviceConfigPrefix();

  static int getiOSVerNum();
  static std::string getAppName();
  static std::string getAppPath();
  static std::string getResolution();
  static std::string getPackageName();
  static std::string getSystemName();
  // The device's identifier, made once and kept in the user defaults.
  static std::string deviceIdentifier();
  // The items of a "a=1,b=2" string, in order (empty items dropped).
  static std::vector<std::string> splitItems(const std::string& param);
  // The speech service's address used where a configuration names none.
  static std::string defaultServiceUrl();
};

// The major number of a dotted version ("6.1.3" -> 6); 0 for an empty or non-numeric one.
int majorVersionNumber(std::string_view version);
