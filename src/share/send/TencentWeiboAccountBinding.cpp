#include "share/send/TencentWeiboAccountBinding.h"

#include "kit/ui/ViewController.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TCWBError.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

TencentWeiboAccountBinding::TencentWeiboAccountBinding() = default;
TencentWeiboAccountBinding::~TencentWeiboAccountBinding() = default;

std::unique_ptr<TCWBEngine> TencentWeiboAccountBinding::makeEngine() {
  return std::make_unique<TCWBEngine>(tencentweibo::settings::appKey.string(),
                                      tencentweibo::settings::appSecret.string(),
                                      tencentweibo::settings::redirectUri.string());
}

PartnerLogInFailure TencentWeiboAccountBinding::failureOf(const TCWBError* error) {
  // The log-in page closed without a token and without a transport failure: the user cancelled it.
  if (error && error->domain == kTCSDKErrorDomain && error->codeKey() == "203") return {.cancelled = true};
  constexpr const char* kFailed = "腾讯微博登录失败";
  // A page or request that got no answer, or a failure status, in the user's words; the code only
  // in the log (the transport's description is written for it).
  if (error && error->domain == kTCWBNetworkDomain)
    return PartnerAccounts::unreachable(kFailed, std::to_string(error->code) + " " + error->description);
  if (error && error->domain == kTCWBHttpStatusDomain)
    return PartnerAccounts::serverFailed(kFailed, std::to_string(error->code));
  std::string reason = kFailed;
  if (error && !error->description.empty()) reason += ": " + error->description;
  return {.reason = reason};
}

void TencentWeiboAccountBinding::logIn(kit::ViewController& presenter,
                                       std::function<void(const PartnerSession&)> succeeded, PartnerLogInFailed failed,
                                       std::function<void()>) {
  // A new engine drops the previous one's log-in, whose caller then hears nothing.
  engine_ = makeEngine();
  engine_->setRootViewController(&presenter);
  TCWBEngine* engine = engine_.get();
  engine_->logInWithDelegate(TCWBCallbacks::of(
      this,
      [engine, succeeded = std::move(succeeded)](const kit::Value&) {
        if (!succeeded) return;
        succeeded(PartnerSession{.accessToken = engine->accessToken(),
                                 .refreshToken = engine->refreshToken(),
                                 .openId = engine->openId(),
                                 .expirationDate = engine->expireTime()});
      },
      [failed = std::move(failed)](const TCWBError* error) {
        if (failed) failed(failureOf(error));
      }));
  if (engine->waitsForApp()) leftTheApp();
}

void TencentWeiboAccountBinding::abandonLogIn() {
  if (engine_) engine_->abandonLogIn();
}

bool TencentWeiboAccountBinding::waitsOutsideTheApp() const { return engine_ && engine_->waitsForApp(); }

bool TencentWeiboAccountBinding::logOut() { return makeEngine()->logOut(); }
