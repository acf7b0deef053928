// What the QQ Connect service hands back to a log-in: the bytes as an open-id reply ("callback(
// {...} );" or JSON) and as the address of a redirect or browser reply, with the script name it may
// carry.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLogs.h"
#include "partners/qq-connect/TencentLoginReply.h"
#include "partners/qq-connect/URLTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto openId = tencentOpenIdOfReply(text); openId && openId->empty()) __builtin_trap();
  if (auto inner = tencentUnwrapCallback(text); inner && inner->size() > text.size()) __builtin_trap();
  const auto params = tencentReplyParams(text);
  for (const auto& [key, value] : params) (void)(key.size() + value.size());
  if (auto cb = params.find("cb"); cb != params.end() && tencentIsPlainScriptName(cb->second)) {
    for (char c : cb->second)
      if (c == '(' || c == ')' || c == ';' || c == '\'' || c == '"') __builtin_trap();
  }
  (void)URLTools::dictionaryByParseUrlFromSeparator(text, "?");
  (void)URLTools::stringByEncodeUrl(text);
  return 0;
}
