#include "share/send/ShareReplies.h"

#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "partners/qq-connect/APIResponse.h"
#include "share/CommunityReply.h"
#include "share/send/ShareClients.h"
#include "share/send/ShareExpiry.h"

namespace share::replies {

namespace {

void alert(const std::string& message, const char* button = "确定") {
  kit::AlertView::make(kApiFailed, message, nullptr, button)->show();
}

// A reply that is no success, as it came (shortened): what the network said, for whoever reads
// the log after a failed share.
void logNoSuccess(const char* network, const kit::Value& reply) {
  kit::log(kit::LogLevel::Warning, "%s reply is no success: %s", network, replyForLog(reply).c_str());
}

}  // namespace

bool sinaPosted(const kit::Value& result) {
  if (sinaSaysPosted(result)) return true;
  logNoSuccess("Sina Weibo", result);
  const std::optional<long long> code = exactIntegerOf(result, "error_code");
  if (!code) return false;  // no answer in Sina's form: the failure notice says enough
  if (expiry::isSinaExpiry(*code)) {
    alert("授权已过期，请重新授权！");
    expiry::unbindSina(ShareClients::shared().sina());
  } else {
    alert(errorMessage(*code, stringOf(result, "error")));
  }
  return false;
}

bool tencentPosted(const kit::Value& reply, TCWBEngine* engine) {
  if (tencentSaysPosted(reply)) return true;
  logNoSuccess("Tencent Weibo", reply);
  const std::optional<long long> ret = exactIntegerOf(reply, "ret");
  if (!ret) return false;  // no answer in Tencent's form
  const long long errcode = integerOf(reply, "errcode");
  if (expiry::isTencentExpiry(*ret, errcode)) {
    alert("未授权或授权已过期，请重新授权！");
    if (engine) expiry::unbindTencent(*engine);
  } else {
    alert(errorMessage(errcode, stringOf(reply, "msg")));
  }
  return false;
}

bool vanuPosted(const kit::HttpRequest& request) {
  const auto reply = readCommunityReply(request.responseStatusCode(), request.responseString());
  const std::optional<std::string> result = reply ? reply->result : std::nullopt;
  if (result == "0000") return true;
  if (result == "4000") {
    alert("授权已过期，请重新授权！");
    expiry::endVanuLogin();
  }
  return false;
}

bool qzoneShared(const APIResponse& response, OtherErrors others) {
  if (response.retCode == 1) {
    kit::logText(kit::LogLevel::Info, "网络异常，或服务器返回的数据格式不正确导致无法解析");
    return false;
  }
  if (qzoneSaysShared(response.jsonResponse)) return true;
  logNoSuccess("QQ Zone", response.jsonResponse);
  const std::optional<long long> code = exactIntegerOf(response.jsonResponse, "ret");
  if (!code) return false;  // no answer in the Open API's form
  const long long ret = *code;
  if (expiry::isQZoneExpiry(ret)) {
    alert("未授权或授权已过期，请重新授权！");
    expiry::unbindQZone();
  } else if (others == OtherErrors::Alert) {
    alert(errorMessage(ret, stringOf(response.jsonResponse, "msg")));
  }
  return false;
}

void qzoneNotStarted() { alert("可能授权已过期，请重新获取", "OK"); }

}  // namespace share::replies
