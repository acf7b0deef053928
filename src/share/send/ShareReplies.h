#pragma once
// How the share roads read a network's reply to a post. Each function shows the alert a failure
// calls for ("API调用失败" with the network's words), unbinds the network when the reply says its
// token expired (see ShareExpiry.h), and answers whether the post went through. The send operation
// and the quick share composer both post through these, so a reply means the same on either road.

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
// Sina Weibo: the posted status (an object with its "id"), with no `error_code` other than 0.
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
bool sinaPosted(const kit::Value& result);
// Tencent Weibo: see tencentSaysPosted; `engine` (may be null) is the one that posted, whose
// keychain entry an expiry removes.
bool tencentPosted(const kit::Value& reply, TCWBEngine* engine);
// The community microblog: status 200 and `result` "0000". Only "4000", a refusal of the stored
// credentials, alerts and ends the log-in; a broken reply fails quietly and keeps it.
bool vanuPosted(const kit::HttpRequest& request);
// QQ Zone: see qzoneSaysShared. Other codes than an expiry alert only when asked (the composer shows them, the
// send queue's note says enough).
enum class OtherErrors { Quiet, Alert };
bool qzoneShared(const APIResponse& response, OtherErrors others);
// The facade would not start the share (no valid stored session).
void qzoneNotStarted();

}  // namespace share::replies
