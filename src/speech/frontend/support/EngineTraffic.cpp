/*
 * Fetches a session counter as text through the caller's getter, logs the outcome and converts the
 * leading digits to an int.
 */
#include "speech/frontend/support/EngineTraffic.h"

#include <algorithm>
#include <string_view>

#include "speech/frontend/support/LogManager.h"

int readEngineTraffic(EngineGetParam getParam, const char* getParamName, const std::string& sessionId,
                      const char* name) {
  char value[33] = {};
  // One less than the zero-filled buffer, so 32 written characters still leave a terminator.
  unsigned int length = 32;
  const int code = getParam(sessionId.c_str(), name, value, &length);
  const bool up = std::string_view(name) == "upflow";
  if (code != 0) {
    LogManager::showLog(
        up ? "%s get upload value failed:errorCode is %d!" : "%s get downflow value failed:errorCode is %d!",
        getParamName, code);
    return -1;
  }
  LogManager::showLog(
      up ? "%s's upload paramValue is \"%s\", length is %d!" : "%s's downflow paramValue is \"%s\", length is %d!",
      getParamName, value, static_cast<int>(length));
  long long parsed = 0;
  // Clamping at each digit keeps the product from overflowing; text without leading digits gives
  // 0.
  for (const char* p = value; *p >= '0' && *p <= '9'; ++p) parsed = std::min(parsed * 10 + (*p - '0'), 0x7fffffffLL);
  return static_cast<int>(parsed);
}
