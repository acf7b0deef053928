/*
 * Turns each network's reply into a Verdict in a fixed order. The success test comes first; a JSON
 * reply that fails it is logged, then its code is read. An expiry code unbinds the account before
 * the verdict is returned, and another code becomes the alert's message. A reply without a
 * readable code yields an empty verdict, neither posted nor explained, and the caller has to
 * supply its own words for that.
 */
#include "share/send/ShareReplies.h"

#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "partners/qq-connect/APIResponse.h"
#include "share/CommunityReply.h"
#include "share/send/ShareClients.h"
#include "share/send/ShareExpiry.h"
#include "share/send/ShareFailureReasons.h"

namespace share::replies {

namespace {

// A reply that is no success, as it came (shortened): what the network said, for whoever reads
// the log after a failed share.
void logNoSuccess(const char* network, const kit::Value& reply) {
  kit::log(kit::LogLevel::Warning, "%s reply is no success: %s", network, replyForLog(reply).c_str());
}

}  // namespace

// An empty `why` shows nothing and returns false, which leaves the telling to the caller; a
// successful verdict takes this path too.
bool tell(const Verdict& verdict) {
  if (verdict.why.empty()) return false;
  kit::AlertView::make(kApiFailed, verdict.why, nullptr, verdict.button)->show();
  return true;
}

Verdict sinaPosted(const kit::Value& result) {
  if (sinaSaysPosted(result)) return {.posted = true};
  logNoSuccess("Sina Weibo", result);
  // The code can be 0 here: a reply with error_code 0 but no id fails the success test and is
  // explained with code 0.
  const std::optional<long long> code = exactIntegerOf(result, "error_code");
  if (!code) return {};  // no answer in Sina's form: the failure says enough
  if (expiry::isSinaExpiry(*code)) {
    expiry::unbindSina(ShareClients::shared().sina());
    return {.why = reasons::kExpired};
  }
  return {.why = errorMessage(*code, stringOf(result, "error"))};
}

Verdict tencentPosted(const kit::Value& reply, TCWBEngine* engine) {
  if (tencentSaysPosted(reply)) return {.posted = true};
  logNoSuccess("Tencent Weibo", reply);
  const std::optional<long long> ret = exactIntegerOf(reply, "ret");
  if (!ret) return {};  // no answer in Tencent's form
  // Read leniently, so an absent errcode counts as 0. With ret 3, errcode 37 is an expiry, while a
  // missing errcode is not and gives a message with code 0.
  const long long errcode = integerOf(reply, "errcode");
  if (expiry::isTencentExpiry(*ret, errcode)) {
    if (engine) expiry::unbindTencent(*engine);
    return {.why = reasons::kNotAuthorized};
  }
  return {.why = errorMessage(errcode, stringOf(reply, "msg"))};
}

Verdict vanuPosted(const kit::HttpRequest& request) {
  const auto reply = readCommunityReply(request.responseStatusCode(), request.responseString());
  // A reply that could not be read leaves `result` empty. An empty optional equals neither "0000"
  // nor "4000", so it leaves through the plain failure below and the log-in is kept.
  const std::optional<std::string> result = reply ? reply->result : std::nullopt;
  if (result == "0000") return {.posted = true};
  if (result != "4000") return {};
  expiry::endVanuLogin();
  return {.why = reasons::kExpired};
}

Verdict qzoneShared(const APIResponse& response) {
  // retCode 1 must be handled before jsonResponse is looked at, since there is no parsed reply to
  // judge in that case.
  if (response.retCode == 1) {
    kit::logText(kit::LogLevel::Info, "网络异常，或服务器返回的数据格式不正确导致无法解析");
    return {};
  }
  if (qzoneSaysShared(response.jsonResponse)) return {.posted = true};
  logNoSuccess("QQ Zone", response.jsonResponse);
  const std::optional<long long> code = exactIntegerOf(response.jsonResponse, "ret");
  if (!code) return {};  // no answer in the Open API's form
  const long long ret = *code;
  if (expiry::isQZoneExpiry(ret)) {
    expiry::unbindQZone();
    return {.why = reasons::kNotAuthorized};
  }
  return {.why = errorMessage(ret, stringOf(response.jsonResponse, "msg"))};
}

Verdict qzoneNotStarted() { return {.why = "可能授权已过期，请重新获取", .button = "OK"}; }

}  // namespace share::replies
