/*
 * Carries requests and responses between the app and WeChat, with one State shared by all calls.
 * Outgoing objects become an AppCommunicateData record, which is put on the board before WeChat is
 * opened. Incoming URLs go through handleOpenURL: authorization answers are read from the URL
 * itself, other answers from the record on the board. registerApp has to come first, because
 * sending, opening and handling all refuse to work while the app id is empty.
 */
#include "partners/wechat/WXApi.h"

#include <cmath>

#include "kit/Clock.h"
#include "kit/ui/Application.h"
#include "model/StringHelper.h"
#include "partners/wechat/AppCommunicate.h"
#include "partners/wechat/AppCommunicateData.h"
#include "partners/wechat/MMApiRegister.h"
#include "partners/wechat/WeChatApiUtil.h"
#include "partners/wechat/WeChatSettings.h"
#include "partners/wechat/WXUrlParams.h"

namespace {

// Seconds since 1970, the same scale as the computed expiry date it stands in for.
constexpr double kDistantFuture = 64092211200.0;

struct State {
  std::string appId;
  std::optional<std::string> conversationAccount;
  // The state of the authorization request WeChat has; an answer counts only with it.
  std::optional<std::string> pendingAuthState;
};

State& state() {
  static State s;
  return s;
}

// A missing key reads as empty text, so callers cannot tell it from a key with an empty value.
std::string valueOf(const std::map<std::string, std::string>& params, const std::string& key) {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

std::string queryOf(const std::string& url) {
  const auto at = url.find('?');
  return at == std::string::npos ? std::string() : url.substr(at + 1);
}

// The answer counts only when it carries the state of our pending request; it is used up then.
bool takesPendingState(const std::string& answered) {
  auto& pending = state().pendingAuthState;
  // A wrong state leaves the pending one in place, so a stray URL does not spoil the real answer
  // that may still come.
  if (!pending || *pending != answered) return false;
  pending.reset();
  return true;
}

// The null check matters for direct callers of handleAuthOpenUrl, which does not test the delegate
// itself.
void deliver(WXApiDelegate* delegate, const std::shared_ptr<BaseResp>& response) {
  if (delegate && delegate->answers(WXApiDelegate::Message::OnResp)) delegate->onResp(response);
}

}  // namespace

const std::string& WXApi::registeredAppId() { return state().appId; }
const std::optional<std::string>& WXApi::conversationAccount() { return state().conversationAccount; }
void WXApi::reset() { state() = State{}; }

bool WXApi::registerApp(const std::string& appId) {
  if (appId.empty()) return false;
  // The id is kept before the board is written, so the other calls work with it even when this
  // returns false.
  state().appId = appId;
  return MMApiRegister::registerApp(appId);
}

bool WXApi::isWXAppInstalled() {
  auto* app = kit::Application::shared();
  return !state().appId.empty() && app && app->canOpenUrl(WeChatApiUtil::getWeChatUrl(state().appId));
}

bool WXApi::isWXAppSupportApi() { return WeChatApiUtil::isWXAppSupportApi(); }

std::string WXApi::getWXAppSupportMaxApiVersion() { return WeChatApiUtil::getSDKVersion(); }

std::string WXApi::getWXAppInstallUrl() { return wechat::settings::installUrl.string(); }

bool WXApi::openWXApp() {
  // The account serves one exchange and is dropped even if opening fails, so it must be copied
  // into the outgoing record before this call, as sendReq and sendResp do.
  state().conversationAccount.reset();
  auto* app = kit::Application::shared();
  if (state().appId.empty() || !app) return false;
  return app->openUrl(WeChatApiUtil::getWeChatUrl(state().appId));
}

std::map<std::string, std::string> WXApi::parseURLParams(const std::string& query) { return wxParseURLParams(query); }

bool WXApi::handleAuthOpenUrl(const std::string& url, WXApiDelegate* delegate) {
  const std::string& id = state().appId;
  if (id.empty()) return false;
  if (url.starts_with(id + "://timeline/auth/allow")) {
    const auto params = parseURLParams(queryOf(url));
    // Checked before anything is built: an answer nobody asked for, or one delivered a second
    // time, never reaches the delegate.
    if (!takesPendingState(valueOf(params, "state"))) return false;
    auto response = std::make_shared<SendAuthResp>();
    response->token = valueOf(params, "access_token");
    response->userName = valueOf(params, "username");
    response->state = valueOf(params, "state");
    const long long expiresIn = longLongValue(valueOf(params, "expires_in"));
    // With "expires_in" 7200 the date is two hours from now; with 0 it is the far-off constant.
    response->expireDate =
        kit::Date{expiresIn != 0 ? kit::secondsSince1970() + static_cast<double>(expiresIn) : kDistantFuture};
    response->errCode = 0;
    deliver(delegate, response);
    return true;
  }
  if (url.starts_with(id + "://timeline/auth/deny")) {
    const auto params = parseURLParams(queryOf(url));
    if (!takesPendingState(valueOf(params, "state"))) return false;
    auto response = std::make_shared<SendAuthResp>();
    response->errCode = -4;
    response->errStr = valueOf(params, "reason");
    response->state = valueOf(params, "state");
    deliver(delegate, response);
    return false;
  }
  return false;
}

bool WXApi::handleOpenURL(const std::string& url, WXApiDelegate* delegate) {
  if (!delegate) return false;
  // Must come before the board is read: an authorization URL also starts with "<id>://" and would
  // pass the isAppOpenUrl test below.
  if (handleAuthOpenUrl(url, delegate)) return true;
  const std::string& id = state().appId;
  if (id.empty() || !WeChatApiUtil::isAppOpenUrl(url, id)) return false;
  auto data = AppCommunicate::appCommunicateDataForAppID(id);
  if (!data) return false;
  // Kept whatever the command is, so that the next request or response sent goes out with the same
  // account.
  state().conversationAccount = data->conversationAccount();
  switch (data->command()) {
    case kWXCommandMediaMessage:
    case kWXCommandGetMessageReq: {
      auto request = data->DataToReq();
      if (!request) return false;
      // The message counts as handled even if the delegate does not take it.
      if (delegate->answers(WXApiDelegate::Message::OnReq)) delegate->onReq(request);
      return true;
    }
    case kWXCommandSendMessageRespOld:
    case kWXCommandSendMessageResp:
    case kWXCommandAuthResp: {
      auto response = data->DataToResp();
      if (!response) return false;
      deliver(delegate, response);
      return true;
    }
    default:
      // Other commands are accepted without a call to the delegate.
      return true;
  }
}

bool WXApi::send(AppCommunicateData& data) {
  if (!AppCommunicate::setAppCommunicateData(data, state().appId)) return false;
  return openWXApp();
}

// Does the steps of send itself, because the pending state has to be set between writing the
// record and opening WeChat.
bool WXApi::sendReq(const std::shared_ptr<BaseReq>& request) {
  if (!request || state().appId.empty()) return false;
  AppCommunicateData data;
  data.setConversationAccount(state().conversationAccount);
  data.setResult(1);
  data.setReturnFromApp(false);
  if (!data.ReqToData(*request)) return false;
  auto* auth = dynamic_cast<SendAuthReq*>(request.get());
  if (!AppCommunicate::setAppCommunicateData(data, state().appId)) return false;
  // Set only once the record is written, so a failed write keeps an earlier request pending. A new
  // authorization request replaces the old state, and the older answer then no longer counts.
  if (auth) state().pendingAuthState = auth->state;
  return openWXApp();
}

bool WXApi::sendResp(const std::shared_ptr<BaseResp>& response) {
  if (!response || state().appId.empty()) return false;
  AppCommunicateData data;
  data.setConversationAccount(state().conversationAccount);
  data.setResult(response->errCode);
  // Marks the record as an answer, where sendReq sets false; the error code travels as the
  // record's result.
  data.setReturnFromApp(true);
  if (!data.RespToData(*response)) return false;
  return send(data);
}
