/*
 * Runs log-in and Open API calls for one application and reports to a session delegate. authorize
 * first offers the log-in to OpenApi and otherwise opens the web log-in; incremental and repeated
 * authorisation take the same road with a different log-in delegate. A web log-in stores token and
 * expiry first, then the open id, taken from the reply or asked for in a separate call; API calls
 * are refused until all are present. Two maps keyed by serial number hold the waiting log-in
 * delegates and the running calls, and their reply callbacks hold the facade weakly.
 */
#include "partners/qq-connect/TencentOAuth.h"

#include <algorithm>
#include <cstdlib>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/Reachability.h"
#include "kit/ui/AlertView.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TCDataReport.h"
#include "partners/qq-connect/TCOpenSDKErrorUtil.h"
#include "partners/qq-connect/TencentReplyParser.h"
#include "partners/qq-connect/TXAppidConvert.h"
#include "partners/qq-connect/TencentIncrAuthLogic.h"
#include "partners/qq-connect/TencentLoginReply.h"
#include "partners/qq-connect/URLTools.h"

namespace {

// Stands for the facade where a log-in delegate is held by shared pointer (the QQ Zone app bridge,
// the log-in table); it tells nobody once the facade is gone.
class FacadeLoginDelegate : public TencentLoginDelegate {
 public:
  explicit FacadeLoginDelegate(TencentOAuth* facade) : facade_(facade) {}
  void tencentDidLogin() override {
    if (TencentOAuth* facade = facade_.get()) facade->tencentDidLogin();
  }
  void tencentDidNotLogin(bool cancelled) override {
    if (TencentOAuth* facade = facade_.get()) facade->tencentDidNotLogin(cancelled);
  }
  void tencentDidNotNetWork() override {
    if (TencentOAuth* facade = facade_.get()) facade->tencentDidNotNetWork();
  }

 private:
  kit::Guarded<TencentOAuth> facade_;
};

constexpr const char* kQZoneLoginAction = "10786";
constexpr const char* kIncrAuthAction = "10788";
constexpr const char* kStoryToFriendsAction = "10784";
constexpr const char* kHeadpicPath = "user/set_user_face";
constexpr auto kCloseScreenDelay = std::chrono::milliseconds(100);

}  // namespace

// The direct open-id lookup of a dialog log-in: its reply body goes back to the facade.
class TencentOAuth::OpenIdLookup : public TencentRequestDelegate {
 public:
  explicit OpenIdLookup(TencentOAuth& facade) : facade_(facade) {}
  bool answers(Message message) const override {
    return message == Message::DidLoad || message == Message::DidFailWithError;
  }
  void requestDidLoad(TencentRequest&, const kit::Value&, const std::string& data) override {
    facade_.openIdLookupFinished(data);
  }
  // An empty body stands for failure: no open id can be read from it, so openIdLookupFinished
  // reports a log-in that did not succeed.
  void requestDidFailWithError(TencentRequest&, const TencentError&) override { facade_.openIdLookupFinished({}); }

 private:
  // A plain reference is enough because the facade owns this object and detaches it from the
  // running request in its destructor.
  TencentOAuth& facade_;
};

TencentOAuth::TencentOAuth(const std::string& appId, kit::Guarded<TencentSessionDelegate> delegate) {
  if (!TXAppidConvert::InitWithAppId(appId)) {
    kit::log(kit::LogLevel::Warning, "QQ Connect: app id refused");
    // Stopping here leaves the app id and the session delegate unset, so nothing is registered
    // with OpenApi and no configuration is requested.
    return;
  }
  // Keeps the decimal form whichever form was passed in: "QQ4142A106" is stored as "100393105".
  // This has to precede setSessionDelegate, which registers the delegate under appId_.
  appId_ = TXAppidConvert::GetConnectionAppId().value_or(std::string());
  setSessionDelegate(delegate);
  redirectURI_ = qqconnect::settings::redirectHost.string();
  ConfigManager& policy = ConfigManager::GetInstance();
  policy.setAppid(appId);
  policy.requestConfig();
  TCDataReport::mtaStart(appId);
}

TencentOAuth::~TencentOAuth() {
  StopNotifyNetWork();
  loginDict_.clear();
  // Calls still running report to nobody: their APIBase goes with the map.
  apiRequests_.clear();
  // The request is shared with whoever called openUrl and may outlive this object, while its
  // delegate may be openIdLookup_, which does not.
  if (request_) request_->setDelegate(nullptr);
}

void TencentOAuth::setSessionDelegate(kit::Guarded<TencentSessionDelegate> delegate) {
  sessionDelegate_ = delegate;
  // Registers again on each change, so that OpenApi does not go on using the former delegate.
  OpenApi::registerApp(appId_, delegate, this);
}

bool TencentOAuth::isSessionValid() const {
  // Needs a token and an expiry strictly in the future; a token that expires at this very second
  // no longer counts.
  return accessToken_ && expirationDate_ && expirationDate_->secondsSince1970 > kit::secondsSince1970();
}

void TencentOAuth::logout(kit::Guarded<TencentSessionDelegate> delegate) {
  accessToken_.reset();
  openId_.reset();
  expirationDate_.reset();
  permissions_.clear();
  // One delegate is told, not both: the argument is a fallback for when the session delegate is
  // gone.
  if (TencentSessionDelegate* session = sessionDelegate_.get())
    session->tencentDidLogout();
  else if (TencentSessionDelegate* given = delegate.get())
    given->tencentDidLogout();
}

// ---- log-in ------------------------------------------------------------------------------------------

std::shared_ptr<TencentLoginDelegate> TencentOAuth::selfLoginDelegate() {
  // Made on first use and then shared by later log-ins. It holds the facade weakly, so keeping it
  // here creates no ownership cycle.
  if (!selfLogin_) selfLogin_ = std::make_shared<FacadeLoginDelegate>(this);
  return selfLogin_;
}

bool TencentOAuth::authorize(const std::vector<std::string>& permissions, bool inSafari) {
  return authorize(permissions, std::nullopt, inSafari);
}

bool TencentOAuth::authorize(const std::vector<std::string>& permissions, std::optional<std::string> localAppId,
                             bool /*inSafari*/) {
  localAppId_ = std::move(localAppId);
  permissions_ = permissions;
  // The nick belongs to the user who was logged in before, so it is dropped and fetched again when
  // the head-picture screen needs it.
  userNick_.reset();
  return authorizeWithPermissions(permissions_, {}, selfLoginDelegate(), false);
}

// Common entry of the log-in variants. True means that a log-in was started, not that it
// succeeded; the outcome comes later through the log-in delegate.
bool TencentOAuth::authorizeWithPermissions(std::vector<std::string> permissions, const TencentParams& extraParams,
                                            std::shared_ptr<TencentLoginDelegate> delegate, bool inSafari) {
  if (!valid()) return false;
  if (delegate) {
    kit::Dictionary extra;
    for (const auto& [key, value] : extraParams)
      if (const std::string* text = std::get_if<std::string>(&value)) extra[key] = *text;
    // The delegate may swap the permission list before either path sees it. It is shown the text
    // extras alone; values of other types are left out.
    if (auto replaced = delegate->getAuthorizedPermissions(permissions, extra)) permissions = std::move(*replaced);
  }
  // When OpenApi takes the log-in, no web view is opened and nothing enters loginDict_; the
  // session delegate is told that the user has left the app.
  if (OpenApi::authorizeWithPermission(permissions, delegate, static_cast<OpenApiFacade*>(this))) {
    TCDataReport::reportData(false, std::string(kQZoneLoginAction), appId_);
    if (TencentSessionDelegate* session = sessionDelegate_.get()) session->tencentLogInLeftTheApp();
    return true;
  }
  // The web log-in reports no incremental action: only the QQ Zone app's path does.
  if (auto* incremental = dynamic_cast<TencentIncrAuthLogic*>(delegate.get()))
    incremental->setReportAction(std::nullopt);
  return authorizeWithTencentAppAuthInSafari(inSafari, permissions, extraParams, std::move(delegate));
}

bool TencentOAuth::authorizeWithTencentAppAuthInSafari(bool, const std::vector<std::string>& permissions,
                                                       const TencentParams& extraParams,
                                                       std::shared_ptr<TencentLoginDelegate> delegate) {
  // Checked before anything is opened: for app id 100393105 the app must declare the scheme
  // "tencent100393105". If it does not, an alert is shown and no log-in delegate is called, so the
  // caller has just the false result to go by.
  if (!TcApiTool::isRegistSchemeInfoPlistFile("tencent" + appId_)) {
    auto alert = std::make_shared<kit::AlertView>("配置错误", "应用工程配置错误，scheme没有配置，请参考SDK使用文档",
                                                  nullptr, kTencentAlertButton);
    alert->show();
    return false;
  }
  // Starts the once-a-second network watch that runs while the log-in is open. Success, failure
  // and abandonLogIn each stop it.
  if (!StartNotifyNetWork()) {
    // The watch told the session delegate; a log-in delegate of its own hears it too.
    if (delegate) delegate->tencentDidNotNetWork();
    return false;
  }
  const kit::Guarded<TCLoginViewDelegate> self(static_cast<TCLoginViewDelegate*>(this));
  if (loginViewKit_) {
    // The log-in view is reused, so data of the previous attempt is cleared before the new ids and
    // permissions go in.
    loginViewKit_->clearData();
    loginViewKit_->setAuthorData(appId_, redirectURI_, permissions);
  } else {
    loginViewKit_ = std::make_unique<TCLoginViewKit>(appId_, redirectURI_, permissions, self);
  }
  // Each attempt gets a fresh serial, which the view hands back with its outcome. That is how an
  // outcome finds its own delegate in loginDict_.
  const std::string serial = std::to_string(APIBase::getApiBaseSeq());
  loginViewKit_->setSerial(serial);
  loginViewKit_->setNewloginDelegate(delegate);
  loginViewKit_->setExtraParams(extraParams);
  const bool opened = loginViewKit_->openWithExtraParams(extraParams);
  // Entered once the view has opened, so a failed opening leaves no entry behind. The view was
  // given its own copy of the pointer above, so moving it here is harmless.
  if (opened && delegate) loginDict_[serial] = std::move(delegate);
  return opened;
}

bool TencentOAuth::StartNotifyNetWork() {
  // Drops the timer of an earlier attempt first, so that an offline start leaves no old watch
  // running.
  StopNotifyNetWork();
  if (kit::Reachability::shared().currentStatus() == kit::NotReachable) {
    if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->tencentDidNotNetWork();
    return false;
  }
  outageShown_ = false;
  timer_ = std::make_unique<kit::Timer>();
  // The callback captures this directly, which works because the timer is a member and the
  // destructor resets it.
  timer_->start(std::chrono::seconds(1), true, [this] { onTimer(); });
  return true;
}

void TencentOAuth::StopNotifyNetWork() { timer_.reset(); }

void TencentOAuth::onTimer() {
  // One alert per outage, not one a second.
  const bool reachable = kit::Reachability::shared().currentStatus() != kit::NotReachable;
  if (reachable) {
    // Rearms the alert: with outages at seconds 3 to 7 and again at 12, alerts appear at 3 and 12.
    outageShown_ = false;
    return;
  }
  if (outageShown_) return;
  outageShown_ = true;
  showNetworkAlert();
}

void TencentOAuth::showNetworkAlert() {
  auto alert = std::make_shared<kit::AlertView>(kTencentNetworkErrorTitle, kTencentNetworkErrorMessage, nullptr,
                                                kTencentAlertButton);
  alert->show();
}

void TencentOAuth::loginViewKitDidSucceedLogin(TCLoginViewKit& kit, const std::string& serial) {
  StopNotifyNetWork();
  // An outcome from a view that is no longer the current one, or without a serial, must not
  // overwrite the stored session.
  if (serial.empty() || &kit != loginViewKit_.get()) return;
  auto it = loginDict_.find(serial);
  if (it == loginDict_.end()) return;
  // Token and expiry are stored before the open id is looked at, because getOpenId refuses to
  // start without a valid session.
  accessToken_ = kit.accessToken();
  expirationDate_ = kit.expirationDate();
  if (kit.openId() && !kit.openId()->empty()) {
    openId_ = kit.openId();
    // The copy keeps the delegate alive during the call, even if its handler empties loginDict_,
    // for instance through abandonLogIn.
    std::shared_ptr<TencentLoginDelegate> delegate = it->second;
    delegate->tencentDidLogin();
    return;
  }
  // When the lookup starts, the entry stays in loginDict_ and getOpenIdResponse finishes the
  // log-in under the same serial. When it cannot start, no answer will come, so the log-in fails
  // here.
  if (!getOpenId(serial)) {
    std::shared_ptr<TencentLoginDelegate> delegate = it->second;
    loginDict_.erase(it);
    delegate->tencentDidNotLogin(false);
  }
}

void TencentOAuth::loginViewKitDidFail(TCLoginViewKit& kit, const std::optional<TencentError>& error,
                                       const std::string& serial) {
  StopNotifyNetWork();
  auto it = loginDict_.find(serial);
  if (it == loginDict_.end()) return;
  // The delegate is taken out and its entry erased before any callback, so a handler that starts
  // another log-in meets a map without the finished one.
  std::shared_ptr<TencentLoginDelegate> delegate = std::move(it->second);
  loginDict_.erase(it);
  // Comes after the erase on purpose: a failure from a replaced view still clears its entry but is
  // reported to nobody.
  if (&kit != loginViewKit_.get()) return;
  // A failure without an error means that the log-in was cancelled.
  if (!error) return delegate->tencentDidNotLogin(true);
  if (error->code == kTencentUrlNotConnected) {
    delegate->tencentDidNotNetWork();
    showNetworkAlert();
    return;
  }
  delegate->tencentDidNotLogin(false);
}

void TencentOAuth::loginViewKitWentToBrowser(TCLoginViewKit& kit) {
  if (&kit != loginViewKit_.get()) return;
  if (TencentSessionDelegate* session = sessionDelegate_.get()) session->tencentLogInLeftTheApp();
}

void TencentOAuth::abandonLogIn() {
  StopNotifyNetWork();
  OpenApi::abandonLogIn(this);
  // Emptied before the view is abandoned, so an outcome the view still reports finds no entry and
  // reaches no delegate.
  loginDict_.clear();
  if (loginViewKit_) loginViewKit_->abandon();
}

bool TencentOAuth::incrAuthWithPermissions(const std::vector<std::string>& permissions) {
  // The present token is sent along with the request, so there is nothing to extend without one.
  // An empty permission list is refused as well.
  if (permissions.empty() || !accessToken_ || accessToken_->empty()) return false;
  auto logic = std::make_shared<TencentIncrAuthLogic>(this);
  // Set here in advance; authorizeWithPermissions takes it away again when the log-in falls back
  // to the web view.
  logic->setReportAction(std::string(kIncrAuthAction));
  TencentParams extra{{"isadd", std::string("1")}, {"access_token", *accessToken_}};
  return authorizeWithPermissions(permissions, extra, logic, false);
}

bool TencentOAuth::reauthorizeWithPermissions(const std::vector<std::string>& permissions) {
  // Replaces the remembered permission list, which incrAuthWithPermissions leaves as it is. No
  // report action is set, so success is passed on without a report.
  permissions_ = permissions;
  userNick_.reset();
  return authorizeWithPermissions(permissions_, {}, std::make_shared<TencentIncrAuthLogic>(this), false);
}

void TencentOAuth::tencentDidLogin() {
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->tencentDidLogin();
  if (openId_ && !openId_->empty()) TCDataReport::mtaSetAccount(*openId_);
}

void TencentOAuth::tencentDidNotLogin(bool cancelled) {
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->tencentDidNotLogin(cancelled);
}

void TencentOAuth::tencentDidNotNetWork() {
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->tencentDidNotNetWork();
}

// ---- the open id ------------------------------------------------------------------------------------

bool TencentOAuth::getOpenId(const std::string& serial) {
  // atoll gives 0 for a text that does not start with a number, so such a serial is refused
  // together with "0".
  if (!isSessionValid() || std::atoll(serial.c_str()) == 0) return false;
  kit::Guarded<TencentOAuth> self(this);
  auto api = std::make_shared<APIBase>(APIBaseReply{[self](const APIResponse& response) {
                                                      if (TencentOAuth* facade = self.get())
                                                        facade->getOpenIdResponse(response);
                                                    },
                                                    {}},
                                       "GET");
  // The call borrows the log-in's serial as its own sequence number, so getOpenIdResponse finds
  // the call and the waiting delegate under one key. It must be set before the line below uses it
  // as the map key.
  api->setSeq(static_cast<std::int32_t>(std::atoll(serial.c_str())));
  apiRequests_[std::to_string(api->seq())] = api;
  // No open id is passed, since it is what this call asks for.
  api->openUrl(openApiUrl("oauth2.0/m_me"), accessToken_, std::nullopt, appId_, TCMutableDictionary());
  return true;
}

void TencentOAuth::getOpenIdResponse(const APIResponse& response) {
  const std::string serial = std::to_string(response.seq);
  auto finished = apiRequests_.find(serial);
  // Holds the finished call until this method returns: erasing the map entry could otherwise
  // destroy the call whose reply is being handled.
  std::shared_ptr<APIBase> keepAlive;
  if (finished != apiRequests_.end()) {
    keepAlive = finished->second;
    apiRequests_.erase(finished);
  }
  std::shared_ptr<TencentLoginDelegate> delegate;
  if (auto it = loginDict_.find(serial); it != loginDict_.end()) {
    delegate = it->second;
    loginDict_.erase(it);
  }
  if (auto openId = tencentOpenIdOfResponse(response.jsonResponse, response.message)) {
    // Stored before the delegate hears of it, because tencentDidLogin names the account from
    // openId_.
    openId_ = *openId;
    if (delegate) delegate->tencentDidLogin();
  } else if (delegate) {
    delegate->tencentDidNotLogin(false);
  }
}

// Takes a token obtained elsewhere and completes the log-in with a direct request. This path
// bypasses loginDict_, so the outcome goes straight to the session delegate.
void TencentOAuth::tencentDialogLogin(const std::string& token, kit::Date expirationDate) {
  accessToken_ = token;
  expirationDate_ = expirationDate;
  // One lookup object serves all dialog log-ins and has to stay a member, as the request does not
  // own its delegate.
  if (!openIdLookup_) openIdLookup_ = std::make_unique<OpenIdLookup>(*this);
  requestWithGraphPath("m_me", {{"access_token", token}}, "GET", openIdLookup_.get());
}

void TencentOAuth::openIdLookupFinished(const std::string& body) {
  const auto openId = tencentOpenIdOfReply(body);
  TencentSessionDelegate* delegate = sessionDelegate_.get();
  if (openId) {
    openId_ = *openId;
    if (delegate) delegate->tencentDidLogin();
  } else if (delegate) {
    delegate->tencentDidNotLogin(false);
  }
}

// ---- Open API operations ------------------------------------------------------------------------------

std::string TencentOAuth::openApiUrl(const std::string& path) const {
  // The path is appended as it is, so the slash in front of it must come from the setting.
  return qqconnect::settings::openApiBaseUrl.string() + path;
}

bool TencentOAuth::callApi(const ApiCall& call, TCMutableDictionary params) {
  return startApi(call, std::move(params)) != -1;
}

// Common start of the Open API calls. Returns the sequence number of the call, or -1 when the
// session has expired or there is no open id; in that case no callback follows.
std::int32_t TencentOAuth::startApi(const ApiCall& call, TCMutableDictionary params) {
  if (!isSessionValid() || !isOpenIdValid()) return -1;
  kit::Guarded<TencentOAuth> self(this);
  APIBaseReply reply{[self, call](const APIResponse& response) {
                       if (TencentOAuth* facade = self.get()) facade->apiResponse(call, response);
                     },
                     [self](const std::vector<std::string>& permissions) {
                       TencentOAuth* facade = self.get();
                       // Answers true once the facade is gone, the same default that
                       // tencentNeedPerformIncrAuth uses when there is no session delegate.
                       return !facade || facade->tencentNeedPerformIncrAuth(permissions);
                     }};
  // The facade becomes the call's delegate for calls with progress reports alone; the others get
  // none, so no body-data messages come from them.
  auto api = std::make_shared<APIBase>(
      std::move(reply), call.httpMethod,
      call.reportsProgress ? kit::Guarded<APIBaseDelegate>(static_cast<APIBaseDelegate*>(this)) : nullptr);
  // Entered before openUrl, so that even an answer given while it runs would find its entry.
  apiRequests_[std::to_string(api->seq())] = api;
  api->openUrl(openApiUrl(call.path), accessToken_, openId_, appId_, std::move(params));
  if (call.usageReport) TCDataReport::mtaReportApi(call.usageReport);
  return api->seq();
}

void TencentOAuth::apiResponse(const ApiCall& call, const APIResponse& response) {
  // Keep the call alive until its answer has been handed on: the delegate may drop this facade.
  auto it = apiRequests_.find(std::to_string(response.seq));
  std::shared_ptr<APIBase> finished;
  if (it != apiRequests_.end()) {
    finished = it->second;
    apiRequests_.erase(it);
  }
  // Works on a copy, because conversion rewrites the response and the one passed in is const.
  APIResponse converted = response;
  // Conversion is limited to calls that ask for it, that succeeded and that still have a session
  // delegate; other responses are passed on as they came.
  if (call.convert == Convert::Yes && response.retCode == 0 && sessionDelegate_.get())
    TCOpenSDKErrorUtil::apiResponseConvert(converted);
  if (call.toHeadImageScreen && tcUiKit_) tcUiKit_->setViewControllerResponse(&converted);
  // Calls through the member pointer stored in the call: for getVipInfo this is
  // getVipInfoResponse. The head-picture screen has been served by then, so it does not depend on
  // what the handler does.
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) (delegate->*call.callback)(converted);
}

namespace {
using D = TencentSessionDelegate;
}  // namespace

bool TencentOAuth::getUserInfo() {
  // Reads the flag and sets it back to true in one step, ahead of the session check, so that a
  // refused internal fetch cannot silence the next fetch made by the app.
  const bool forCaller = std::exchange(userGetUserInfo_, true);
  if (!isSessionValid() || !isOpenIdValid()) return false;
  kit::Guarded<TencentOAuth> self(this);
  APIBaseReply reply{[self, forCaller](const APIResponse& response) {
                       if (TencentOAuth* facade = self.get()) facade->getUserInfoResponse(response, forCaller);
                     },
                     {}};
  auto api = std::make_shared<APIBase>(std::move(reply), "GET");
  apiRequests_[std::to_string(api->seq())] = api;
  api->openUrl(openApiUrl("user/get_simple_userinfo"), accessToken_, openId_, appId_, TCMutableDictionary());
  return true;
}

void TencentOAuth::getUserInfoResponse(const APIResponse& response, bool forCaller) {
  auto it = apiRequests_.find(std::to_string(response.seq));
  std::shared_ptr<APIBase> finished;
  if (it != apiRequests_.end()) {
    finished = it->second;
    apiRequests_.erase(it);
  }
  // A failed fetch leaves the earlier nick in place; a successful one stores the nick with its
  // escapes undone.
  if (response.retCode == 0) {
    if (const kit::Value* nick = response.jsonResponse.find("nickname"); nick && nick->asString())
      userNick_ = stringByTCOSDKReplacingHtmlEscapes(*nick->asString());
  }
  if (!forCaller) {
    // Fetched for the head-picture screen: its nick.
    if (tcUiKit_ && userNick_) {
      const kit::Dictionary data{{"nick", *userNick_}};
      tcUiKit_->setViewControllerData(&data);
    }
    return;
  }
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->getUserInfoResponse(response);
}

// As with the calls below, the result just says whether the call was started. The answer goes to
// the session delegate method named in the braces, and startApi checks the session for all of
// them.
bool TencentOAuth::getListAlbum() { return callApi({"photo/list_album", "GET", &D::getListAlbumResponse}, {}); }

bool TencentOAuth::getListPhotoWithParams(const TCMutableDictionary& params) {
  return callApi({"photo/list_photo", "GET", &D::getListPhotoResponse}, params);
}

bool TencentOAuth::addShareWithParams(const TCMutableDictionary& params) {
  return callApi({"share/add_share", "POST", &D::addShareResponse, Convert::No, "share/add_share"}, params);
}

bool TencentOAuth::uploadPicWithParams(const TCMutableDictionary& params) {
  // The last value turns on progress reports, which reach the session delegate through
  // apiBaseDidSendBodyData while the picture is sent.
  return callApi({"photo/upload_pic", "POST", &D::uploadPicResponse, Convert::No, "photo/upload_pic", true}, params);
}

bool TencentOAuth::addAlbumWithParams(const TCMutableDictionary& params) {
  return callApi({"photo/add_album", "POST", &D::addAlbumResponse}, params);
}

bool TencentOAuth::addOneBlogWithParams(const TCMutableDictionary& params) {
  return callApi({"blog/add_one_blog", "POST", &D::addOneBlogResponse}, params);
}

bool TencentOAuth::checkPageFansWithParams(const TCMutableDictionary& params) {
  return callApi({"user/check_page_fans", "GET", &D::checkPageFansResponse}, params);
}

bool TencentOAuth::addTopicWithParams(const TCMutableDictionary& params) {
  return callApi({"shuoshuo/add_topic", "POST", &D::addTopicResponse, Convert::No, "shuoshuo/add_topic"}, params);
}

bool TencentOAuth::getVipInfo() {
  // Convert::Yes sends a successful answer through apiResponseConvert before the session delegate
  // sees it.
  return callApi({"user/get_vip_info", "GET", &D::getVipInfoResponse, Convert::Yes}, {});
}

bool TencentOAuth::getVipRichInfo() {
  return callApi({"user/get_vip_rich_info", "GET", &D::getVipRichInfoResponse, Convert::Yes}, {});
}

bool TencentOAuth::matchNickTips(const TCMutableDictionary& params) {
  return callApi({"friends/match_nick_tips_weibo", "GET", &D::matchNickTipsResponse, Convert::Yes}, params);
}

bool TencentOAuth::getIntimateFriends(const TCMutableDictionary& params) {
  return callApi({"friends/get_intimate_friends_weibo", "GET", &D::getIntimateFriendsResponse, Convert::Yes}, params);
}

// ---- head picture ----------------------------------------------------------------------------------

TCUiKit& TencentOAuth::ensureUiKit() {
  // Built on first use and then kept, so the head-picture screen and the story page share one
  // object.
  if (!tcUiKit_) tcUiKit_ = std::make_unique<TCUiKit>(appId_);
  return *tcUiKit_;
}

bool TencentOAuth::setUserHeadpic(const TCMutableDictionary& params) { return openHeadImageScreen(params, nullptr); }

bool TencentOAuth::setUserHeadpic(const TCMutableDictionary& params,
                                  std::shared_ptr<kit::ViewController>* viewController) {
  return openHeadImageScreen(params, viewController);
}

bool TencentOAuth::openHeadImageScreen(const TCMutableDictionary& params,
                                       std::shared_ptr<kit::ViewController>* viewController) {
  if (!isSessionValid() || !isOpenIdValid()) return false;
  std::shared_ptr<const kit::Image> picture;
  // A "pic" of another type counts as no picture and is refused below like a null one.
  if (const TencentParamValue* value = params.objectForKey("pic"))
    if (const auto* image = std::get_if<std::shared_ptr<const kit::Image>>(value)) picture = *image;
  // The product is computed as double because large sides overflow 32 bits: 70000 by 70000 is
  // 4900000000.
  if (!picture || picture->isNull() || static_cast<double>(picture->width()) * picture->height() > kMaxHeadpicPixels) {
    APIResponse refused;
    refused.retCode = 1;
    refused.detailRetCode = 65536;
    refused.errorMsg = kTencentHeadpicTooLarge;
    if (tcUiKit_) tcUiKit_->setViewControllerResponse(&refused);
    if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->setUserHeadpicResponse(refused);
    // True although the picture was refused: the refusal has already been delivered as a response,
    // so the caller must not report a second failure.
    return true;
  }
  TCUiKit& ui = ensureUiKit();
  if (!userNick_ || userNick_->empty()) {
    // Marks the next fetch as internal, so its answer goes to the screen and not to the session
    // delegate. The screen opens without waiting for it and may receive the nick later.
    userGetUserInfo_ = false;
    getUserInfo();
  }
  const std::string fileName = params.textForKey("filename").value_or(std::string());
  const kit::Guarded<setHeadImageDelegate> self(static_cast<setHeadImageDelegate*>(this));
  // A caller that passes a place for the controller shows the screen itself; otherwise it is shown
  // here.
  if (viewController) {
    *viewController = ui.getHeadImageViewController(self, *picture, fileName, userNick_);
    return true;
  }
  ui.popSetHeadImageViewWnd(self, *picture, fileName, userNick_);
  return true;
}

// The screen's confirmed picture is encoded and uploaded here. Returns the sequence number of the
// upload, or -1 when the picture cannot be encoded or startApi refuses the call.
std::int32_t TencentOAuth::didFinishedSetUserLocalPic(SetHeadImageViewController&, const kit::Image& image,
                                                      const std::string& fileName) {
  if (image.isNull()) return -1;
  auto encoded = image.encodePng();
  // PNG is tried first; a result above the limit is replaced by JPEG at quality 50. If that fails
  // too, the check below ends the upload.
  if (encoded && encoded->size() > kHeadpicPngLimit) encoded = image.encodeJpeg(50);
  if (!encoded || encoded->empty()) return -1;
  TCMutableDictionary params;
  params.setObject(kit::Bytes{std::move(*encoded)}, "picture");
  params.setObject(fileName.empty() ? std::string(kHeadImageDefaultFileName) : fileName, "filename");
  ApiCall call{kHeadpicPath, "POST", &D::setUserHeadpicResponse, Convert::Yes, kHeadpicPath, true};
  // Sends the answer to the head-picture screen as well; apiResponse serves the screen before the
  // session delegate.
  call.toHeadImageScreen = true;
  return startApi(call, std::move(params));
}

bool TencentOAuth::didCancelled(SetHeadImageViewController& screen) {
  // Held weakly because the screen may disappear during the delay; the session delegate then
  // receives a null controller.
  const kit::Guarded<SetHeadImageViewController> shown(&screen);
  // Closes after this callback has returned. Starting a member timer ties the captured this to the
  // facade's lifetime.
  closeTimer_.start(kCloseScreenDelay, false, [this, shown] {
    if (TencentSessionDelegate* delegate = sessionDelegate_.get())
      delegate->tencentOAuthDoCloseViewController(*this, shown.get());
    if (tcUiKit_) tcUiKit_->doClose();
  });
  return true;
}

// ---- story ---------------------------------------------------------------------------------------------

bool TencentOAuth::checkSendStoryParam(const TCMutableDictionary& params, const std::vector<std::string>&) {
  // A title made of blanks counts as missing, since it is trimmed before the test. The friend list
  // plays no part in the check.
  if (!URLTools::trim(params.textForKey("title").value_or(std::string())).empty()) return true;
  auto alert = std::make_shared<kit::AlertView>("分享失败", "标题不能为空", nullptr, kTencentAlertButton);
  alert->show();
  return false;
}

bool TencentOAuth::sendStory(const TCMutableDictionary& given, const std::vector<std::string>& friendList) {
  if (!isSessionValid() || !isOpenIdValid()) return false;
  if (!checkSendStoryParam(given, friendList)) return false;
  if (!friendList.empty())
    TCDataReport::reportDataWithTime(false, std::string(kStoryToFriendsAction), appId_, kit::secondsSince1970());
  std::map<std::string, std::string> params;
  // Copies text values alone; pictures and other types in the given parameters are left out of the
  // story.
  for (const auto& [key, value] : given.dictionary())
    if (const auto* text = std::get_if<std::string>(&value)) params[key] = *text;
  // Written after the copy, so it replaces a "source" the caller may have given.
  params["source"] = "4";
  for (const char* key : {"title", "summary", "description"})
    if (auto it = params.find(key); it != params.end()) it->second = URLTools::trim(it->second);
  std::string receivers;
  // No comma goes before the first id: "A" and "B" give "A,B", and an empty list gives an empty
  // text.
  for (const std::string& openId : friendList) receivers += (receivers.empty() ? "" : ",") + openId;

  // Below version 2 the story goes to a web page with its data in the URL; from 2 on it is handed
  // to OpenApi as a dictionary, where the receivers form an array instead of a comma-separated
  // text.
  if (OpenApi::qzoneVersion() < 2) {
    params["platform"] = "iosqz";
    params["access_token"] = accessToken_.value_or(std::string());
    params["keytype"] = "21";
    params["openid"] = openId_.value_or(std::string());
    params["oauth_consumer_key"] = appId_;
    params["receiver"] = receivers;
    const auto url = URLTools::GetURLWithParam(qqconnect::settings::storyHost.string() + kTencentStoryPagePath, params);
    ensureUiKit().popWebViewWnd(url.value_or(std::string()), kTencentStoryTitle,
                                kit::Guarded<TCWebViewKitDelegate>(static_cast<TCWebViewKitDelegate*>(this)));
  } else {
    kit::Dictionary data;
    // The caller's values go in first, so the fixed keys set below win where names coincide.
    for (const auto& [key, value] : params) data[key] = value;
    data["keystr"] = accessToken_.value_or(std::string());
    data["keytype"] = "0x80";
    data["hopenid"] = openId_.value_or(std::string());
    data["platform"] = "iosqz";
    data["appid"] = appId_;
    data["type"] = "21";
    if (!friendList.empty()) data["receiver"] = kit::Array(friendList.begin(), friendList.end());
    OpenApi::shareWithQZoneWithData(data);
  }
  TCDataReport::mtaReportApi("story");
  // True means that the story was handed over. For the web page the outcome follows in
  // webViewKitShouldStartLoad.
  return true;
}

bool TencentOAuth::isStoryDialog(const TCWebViewKit& kit) const {
  // Compares the object and its title, because the same web view holder can show pages other than
  // the story.
  return tcUiKit_ && tcUiKit_->webViewKit() == &kit && kit.webTitle() == kTencentStoryTitle;
}

bool TencentOAuth::webViewKitShouldStartLoad(TCWebViewKit& kit, const std::string& url, kit::WebNavigationType) {
  if (!isStoryDialog(kit)) return true;
  // The story's outcome arrives as a navigation whose URL holds both the app's scheme and
  // "sendStory". Other addresses load normally.
  if (url.find("tencent" + appId_) == std::string::npos || url.find("sendStory") == std::string::npos) return true;
  // Closed after the web view's navigation callback has returned: closing inside it frees the page.
  kit::runOnMain(lifeGuard(), [this] {
    // Looked up again because the holder or its web view may be gone by the time this runs.
    if (tcUiKit_ && tcUiKit_->webViewKit()) tcUiKit_->webViewKit()->doClose();
  });
  std::optional<APIResponse> response;
  if (url.find("success") != std::string::npos) {
    response = TCOpenSDKErrorUtil::apiResponseFromErrorCode(0);
    response->retCode = 0;
    response->detailRetCode = 0;
  }
  // Not an else branch: a later match replaces an earlier one, so a URL with both "success" and
  // "cancel" counts as cancelled.
  if (url.find("cancel") != std::string::npos) {
    response = TCOpenSDKErrorUtil::apiResponseFromErrorCode(2);
    response->retCode = 1;
  }
  if (url.find("fail") != std::string::npos) {
    // A failed story must not read as a success.
    response = TCOpenSDKErrorUtil::apiResponseFromErrorCode(12);
    response->retCode = 1;
  }
  // Without an outcome word the page is still kept from loading and the dialog closes, but the
  // session delegate hears nothing.
  if (!response) return false;
  kit::Dictionary query;
  for (const auto& [key, value] : URLTools::dictionaryByParseUrlFromSeparator(url, "?")) query[key] = value;
  // The query parameters of the result URL take the place of a JSON reply, so the handler reads
  // them as it would an API answer.
  response->jsonResponse = std::move(query);
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->sendStoryResponse(*response);
  return false;
}

bool TencentOAuth::cancel(const kit::Value& userData) {
  // Stops at the first call whose user data matches; others with equal data go on running.
  // Returning right after the erase matters, because the iterator is no longer valid then.
  for (auto it = apiRequests_.begin(); it != apiRequests_.end(); ++it) {
    if (!(it->second->userData() == userData)) continue;
    it->second->cancel();
    apiRequests_.erase(it);
    return true;
  }
  return false;
}

void TencentOAuth::deleteAPIRequestBySeq(const std::string& seq) { apiRequests_.erase(seq); }

void TencentOAuth::apiBaseDidSendBodyData(APIBase& api, std::int32_t bytesWritten, std::int32_t totalBytesWritten,
                                          std::int32_t totalBytesExpectedToWrite) {
  if (TencentSessionDelegate* delegate = sessionDelegate_.get())
    delegate->tencentOAuthDidSendBodyData(*this, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite,
                                          api.userData());
}

// ---- the session delegate's answers -----------------------------------------------------------------

bool TencentOAuth::tencentNeedPerformIncrAuth(const std::vector<std::string>& permissions) {
  TencentSessionDelegate* delegate = sessionDelegate_.get();
  // With no permissions or no delegate there is nobody to ask, and the answer is true; a delegate
  // that gives no answer counts as true as well.
  if (permissions.empty() || !delegate) return true;
  return delegate->tencentNeedPerformIncrAuth(this, permissions).value_or(true);
}

bool TencentOAuth::tencentNeedPerformReAuth() {
  TencentSessionDelegate* delegate = sessionDelegate_.get();
  if (!delegate) return true;
  return delegate->tencentNeedPerformReAuth(this).value_or(true);
}

void TencentOAuth::tencentDidUpdate() {
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->tencentDidUpdate(this);
}

void TencentOAuth::tencentFailedUpdate(int reason) {
  if (TencentSessionDelegate* delegate = sessionDelegate_.get()) delegate->tencentFailedUpdate(reason);
}

// ---- URLs --------------------------------------------------------------------------------------------

bool TencentOAuth::HandleOpenURL(const std::string& url) { return OpenApi::handleOpenURL(url); }

// Differs from HandleOpenURL by more than one letter's case: this offers the URL to the facade's
// own web log-in, the other passes it to OpenApi. False when no log-in view exists.
bool TencentOAuth::handleOpenURL(const std::string& url) {
  return loginViewKit_ ? loginViewKit_->handleOpenURL(url) : false;
}

bool TencentOAuth::waitsOutsideTheApp() const {
  // Covers both roads of a log-in: one handed to OpenApi, or a web log-in that has gone on to the
  // browser.
  return OpenApi::logInWaitsFor(this) || (loginViewKit_ && loginViewKit_->waitsForBrowser());
}

std::string TencentOAuth::getOwnBaseUrl() const { return "tencent" + appId_ + "://" + redirectURI_; }

// ---- direct requests ---------------------------------------------------------------------------------

std::shared_ptr<TencentRequest> TencentOAuth::requestWithParams(TencentParams params,
                                                                kit::Guarded<TencentRequestDelegate> delegate) {
  auto method = params.find("method");
  if (method == params.end() || !std::holds_alternative<std::string>(method->second)) return nullptr;
  // Copied before the erase, which destroys the text it comes from. The name becomes part of the
  // URL, so it must not also be sent as a parameter.
  const std::string name = std::get<std::string>(method->second);
  params.erase(method);
  return requestWithMethodName(name, std::move(params), "GET", delegate);
}

std::shared_ptr<TencentRequest> TencentOAuth::requestWithMethodName(const std::string& method, TencentParams params,
                                                                    const std::string& httpMethod,
                                                                    kit::Guarded<TencentRequestDelegate> delegate) {
  return openUrl(openApiUrl(method), std::move(params), httpMethod, delegate);
}

std::shared_ptr<TencentRequest> TencentOAuth::requestWithGraphPath(const std::string& path, TencentParams params,
                                                                   const std::string& httpMethod,
                                                                   kit::Guarded<TencentRequestDelegate> delegate) {
  return openUrl(openApiUrl("oauth2.0/" + path), std::move(params), httpMethod, delegate);
}

std::shared_ptr<TencentRequest> TencentOAuth::openUrl(const std::string& url, TencentParams params,
                                                      const std::string& httpMethod,
                                                      kit::Guarded<TencentRequestDelegate> delegate) {
  // The standard parameters are written after the caller's and replace entries of the same name.
  params["format"] = std::string("json");
  params["oauth_consumer_key"] = appId_;
  // Without a valid session an "access_token" given by the caller stays as it is; with one, the
  // session's token takes its place.
  if (isSessionValid()) params["access_token"] = *accessToken_;
  if (openId_) params["openid"] = *openId_;
  // One direct request is tracked at a time. The previous one is not cancelled here, but its
  // delegate is detached and hears no more of it.
  if (request_) request_->setDelegate(nullptr);
  request_ = TencentRequest::getRequestWithParams(std::move(params), httpMethod, delegate, url);
  request_->connect();
  return request_;
}

// ---- text helpers ------------------------------------------------------------------------------------

std::map<std::string, std::string> TencentOAuth::parseURLParams(const std::string& query) {
  return URLTools::parseURLParams(query);
}

std::optional<kit::Value> TencentOAuth::JSONValue(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = kit::Value::fromJson(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// A missing text stays missing, so callers can tell it from an empty one.
std::optional<std::string> TencentOAuth::stringByTCOSDKReplacingHtmlEscapes(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return tencentUnescapeHtml(*text);
}
