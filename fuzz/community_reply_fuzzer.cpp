// The community's replies as the share code reads them: the XML reply of the send engine, the quick
// log-in and the sign-up screen (CommunityReply), the follow list (VanuFollowReply), and the members
// of a network's JSON reply to a post (ShareReplies' reading half). The first byte picks the status.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLogs.h"
#include "kit/Value.h"
#include "share/CommunityReply.h"
#include "share/atfriends/VanuFollowReply.h"
#include "share/send/ShareReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  if (size == 0) return 0;
  const int status = (data[0] & 1) ? 200 : 500;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto reply = share::readCommunityReply(status, body);
  if (reply && (status != 200 || body.empty())) __builtin_trap();  // only a 200 with a body is read
  if (reply && reply->result) (void)reply->result->size();

  if (auto follows = parseVanuFollowReply(body)) {
    for (const auto& entry : *follows) (void)(entry.id.size() + entry.screen_name.size());
  }

  if (auto json = kit::Value::fromJson(body)) {
    for (const char* key : {"error_code", "ret", "errcode", "error", "msg"}) {
      const long long code = share::replies::integerOf(*json, key);
      (void)share::replies::errorMessage(code, share::replies::stringOf(*json, key));
    }
  }
  return 0;
}
