/*
 * Builds the engine's login configuration from the caller's parameters and tracks whether a login
 * holds. Login needs an appid item and stops before reaching the engine without one; the state
 * then follows the result of the engine's calls.
 */
#include "speech/frontend/user/SpeechUser.h"

#include "kit/Log.h"
#include "speech/engine/msc_api.h"
#include "speech/frontend/support/CommonUtility.h"
#include "speech/frontend/support/EngineLogFolder.h"

namespace {
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

// Keeps the recognised items in their given order, drops others and appends defaults. Items
// appid=1 and foo=2 give the device prefix, then ",appid=1", ",usr=" with the device identifier
// and ",timeout=20000". The string is returned even without an appid; only hasAppId, which may be
// null, tells.
std::string SpeechUserImp::buildLoginConfig(const std::string& params, bool* hasAppId) {
  std::string config = CommonUtility::deviceConfigPrefix();
  kit::log(kit::LogLevel::Debug, "configString:%d", static_cast<int>(config.size()));
  bool appid = false, usr = false, timeout = false;
  for (const std::string& item : CommonUtility::splitItems(params)) {
    if (startsWith(item, "appid="))
      appid = true;
    else if (startsWith(item, "usr="))
      usr = true;
    else if (startsWith(item, "time_out="))
      timeout = true;
    else if (!startsWith(item, "server_url=") && !startsWith(item, "pwd=") && !startsWith(item, "search_best_url="))
      continue;
    config += "," + item;
  }
  if (hasAppId) *hasAppId = appid;
  if (!usr) config += ",usr=" + CommonUtility::deviceIdentifier();
  if (!timeout) config += ",timeout=20000";
  return config;
}

bool SpeechUserImp::login(const std::string& user, const std::string& password, const std::string& params) {
  usr_ = user;
  pwd_ = password;
  bool appid = false;
  const std::string config = buildLoginConfig(params, &appid);
  if (!appid) return false;
  // The device identifier stands in only when both are empty; a password without a user name is
  // passed on unchanged.
  if (usr_.empty() && pwd_.empty()) usr_ = CommonUtility::deviceIdentifier();
  useAppLogFolderForEngine();
  const int code = MSPLogin(usr_.c_str(), pwd_.c_str(), config.c_str());
  // A failed login also clears the state left by an earlier successful one.
  logState_ = code == 0 ? 1 : 0;
  return code == 0;
}

bool SpeechUserImp::logout() {
  const bool out = MSPLogout() == 0;
  // A successful logout ends the login: the state says so.
  if (out) logState_ = 0;
  return out;
}
