// QQ Connect reply bodies through the transport's decoding (with and without a place for the
// error), and the same bytes as an archived result record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLogs.h"
#include "partners/qq-connect/APIResponse.h"
#include "partners/qq-connect/TencentReplyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  const std::string body(reinterpret_cast<const char*>(data), size);
  const TencentParsedReply withError = tencentParseReply(body, true);
  const TencentParsedReply withoutError = tencentParseReply(body, false);
  if (withoutError.error) __builtin_trap();  // no place for an error: none comes
  if (withError.result && !withoutError.result) __builtin_trap();
  if (withError.result) (void)withError.result->toJson();
  if (auto text = tencentReplyText(body)) (void)text->size();
  if (auto response = APIResponse::unarchive(body)) (void)response->archive();
  return 0;
}
