#pragma once
// How the share roads read a network's reply to a post. Each function unbinds the network when the
// reply says its token expired (see ShareExpiry.h) and answers a Verdict: whether the post went
// through, and the alert that says why it did not ("API调用失败" with the network's words) when the
// reply says more than that it failed. The send operation and the quick share composer both post
// through these, so a reply means the same on either road; each road tells the user once: the send
// queue's road in the "发送失败" alert, whose note is followed by each failed network's words
// (SendBlogOperationQueue.h), the composer in this alert or its failure notice.

#include <cstddef>
#include <optional>
#include <string>

#include "kit/Value.h"

class APIResponse;
class TCWBEngine;

namespace kit {
class HttpRequest;
}

namespace share::replies {

inline constexpr const char* kApiFailed = "API调用失败";

struct Verdict {
  bool posted = false;
  // The alert's message; empty when the reply says no more than that the post failed.
  std::string why;
  const char* button = "确定";
};
// Shows the verdict's alert, when it has one; true when it did. (The quick composer's road.)
bool tell(const Verdict& verdict);

// "错误码:<code> \n信息:<message>".
std::string errorMessage(long long code, const std::string& message);
// An integer member of a reply that may come as a number or as digits; 0 when absent.
long long integerOf(const kit::Value& reply, const char* key);
std::string stringOf(const kit::Value& reply, const char* key);
// The member as a whole integer (a number, or a text of digits and nothing else); nothing when it
// is absent or anything else ("0x", "", a list).
std::optional<long long> exactIntegerOf(const kit::Value& reply, const char* key);

// Whether a reply says success in its network's own form; anything else ("[]", "0", a code that is
// no number) is a failure.
// Sina Weibo: the posted status (an object with a non-null "id"), with no `error_code` other than 0.
// (A reply of another status than 2xx never reaches here as a result: SinaWeiboReply.h.)
bool sinaSaysPosted(const kit::Value& result);
// Tencent Weibo: `ret` 0, and `errcode` 0 when present.
bool tencentSaysPosted(const kit::Value& reply);
// QQ Zone: `ret` 0.
bool qzoneSaysShared(const kit::Value& reply);
// The reply for a log line: its JSON, cut to the first kLoggedReplyBytes bytes (on a character's
// boundary) with its whole length said, as replies can be long.
inline constexpr std::size_t kLoggedReplyBytes = 200;
std::string replyForLog(const kit::Value& reply);

// Sina Weibo: see sinaSaysPosted.
Verdict sinaPosted(const kit::Value& result);
// Tencent Weibo: see tencentSaysPosted; `engine` (may be null) is the one that posted, whose
// keychain entry an expiry removes.
Verdict tencentPosted(const kit::Value& reply, TCWBEngine* engine);
// The community microblog: status 200 and `result` "0000". Only "4000", a refusal of the stored
// credentials, says why and ends the log-in; a broken reply fails with nothing more to say and
// keeps it.
Verdict vanuPosted(const kit::HttpRequest& request);
// QQ Zone: see qzoneSaysShared.
Verdict qzoneShared(const APIResponse& response);
// The facade would not start the share (no valid stored session).
Verdict qzoneNotStarted();

}  // namespace share::replies
