// Renren reply bodies through parsing and conversion by every kind of parameter object, and the
// same bytes as a query through the URL readers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "QuietLogs.h"
#include "partners/renren/ROReplyParser.h"
#include "partners/renren/ROUtility.h"

namespace {

std::shared_ptr<RORequestParam> paramOfKind(std::uint8_t kind) {
  switch (kind % 8) {
    case 0:
      return std::make_shared<RORequestParam>();
    case 1:
      return std::make_shared<ROAlbumsInfoRequestParam>();
    case 2:
      return std::make_shared<ROCreateAlbumRequestParam>();
    case 3:
      return std::make_shared<ROGetFriendsInfoRequestParam>();
    case 4:
      return std::make_shared<ROGetFriendsRequestParam>();
    case 5:
      return std::make_shared<ROPasswordFlowRequestParam>();
    case 6:
      return std::make_shared<ROPublishPhotoRequestParam>();
    default:
      return std::make_shared<ROUserInfoRequestParam>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const ROParsedReply reply = roParseReply(body, paramOfKind(data[0]));
  if (reply.result && reply.error) __builtin_trap();  // a reply is a result or a failure, never both
  if (reply.error) (void)reply.error->localizedDescription();
  if (reply.response && reply.response->error()) (void)reply.response->error()->methodForRestApi();
  (void)ROUtility::parseURLParams(body);
  (void)ROUtility::getValueStringFromUrl(body, "access_token");
  (void)ROUtility::getDateFromString(kit::Value(body));
  return 0;
}
