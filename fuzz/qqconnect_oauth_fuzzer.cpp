// What TencentOAuth reads from the Open API's answers: the open id of the open-id answer (its JSON
// object, else its message text, wrapped in "callback( ... );" or plain), the escaped texts of an
// answer (the user's nick), and reply parameters.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLogs.h"
#include "kit/Value.h"
#include "partners/qq-connect/TencentLoginReply.h"
#include "partners/qq-connect/URLTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto json = kit::Value::fromJson(body);
  const kit::Value answer = json ? *json : kit::Value();
  if (auto openId = tencentOpenIdOfResponse(answer, body); openId && openId->empty()) __builtin_trap();
  (void)tencentOpenIdOfResponse(kit::Value(), body);
  const std::string nick = tencentUnescapeHtml(body);
  if (nick.size() > body.size()) __builtin_trap();  // every escape is longer than what it stands for
  (void)URLTools::parseURLParams(body);
  (void)tencentReplyParams(body);
  return 0;
}
