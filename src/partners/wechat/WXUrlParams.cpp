/*
 * Splits a query at "&" and each part at its first "=", decoding values but not keys.
 */
#include "partners/wechat/WXUrlParams.h"

#include <sstream>

#include "model/StringHelper.h"

std::map<std::string, std::string> wxParseURLParams(const std::string& query) {
  std::map<std::string, std::string> params;
  std::istringstream parts(query);
  for (std::string part; std::getline(parts, part, '&');) {
    const auto eq = part.find('=');
    if (eq == std::string::npos) {
      params[part] = "";
      continue;
    }
    const auto end = part.find('=', eq + 1);
    // For "a=1=2", eq is 1 and end is 3, so one character, "1", is kept.
    params[part.substr(0, eq)] = URLDecodedString(part.substr(eq + 1, end == std::string::npos ? end : end - eq - 1));
  }
  return params;
}
