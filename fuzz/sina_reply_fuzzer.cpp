// Sina Weibo reply bodies as SinaWeiboRequest reads them, under a status picked by the first byte:
// a parse failure, a failure status that names no error, or the JSON result for the delegate.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLogs.h"
#include "partners/sina/SinaWeiboReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  if (size == 0) return 0;
  static constexpr int kStatuses[] = {200, 201, 302, 400, 403, 404, 500, 503};
  const int status = kStatuses[data[0] % 8];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto reply = readSinaWeiboReply(status, body);
  const bool parses = parseSinaWeiboReply(body).has_value();
  if (parses != (reply.has_value() || reply.error().domain == kSinaWeiboHttpStatusErrorDomain)) __builtin_trap();
  if (status >= 200 && status < 300 && parses && !reply) __builtin_trap();  // a 2xx never fails a JSON reply
  if (reply)
    (void)reply->toJson();
  else if (reply.error().domain == kSinaWeiboHttpStatusErrorDomain && reply.error().code != status)
    __builtin_trap();
  return 0;
}
