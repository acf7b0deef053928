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

}  // namespace

bool sinaPosted(const kit::Value& result) {
    const long long code = integerOf(result, "error_code");
    if (code == 0) return true;
    if (expiry::isSinaExpiry(code)) {
        alert("授权已过期，请重新授权！");
        expiry::unbindSina(ShareClients::shared().sina());
    } else {
        alert(errorMessage(code, stringOf(result, "error")));
    }
    return false;
}

bool tencentPosted(const kit::Value& reply, TCWBEngine* engine) {
    const long long ret = integerOf(reply, "ret"), errcode = integerOf(reply, "errcode");
    if (ret == 0 && errcode == 0) return true;
    if (expiry::isTencentExpiry(ret, errcode)) {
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
    const long long ret = integerOf(response.jsonResponse, "ret");
    if (ret == 0) return true;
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
