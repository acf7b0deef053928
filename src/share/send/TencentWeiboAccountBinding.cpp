#include "share/send/TencentWeiboAccountBinding.h"

#include "kit/ui/ViewController.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

TencentWeiboAccountBinding::TencentWeiboAccountBinding() = default;
TencentWeiboAccountBinding::~TencentWeiboAccountBinding() = default;

std::unique_ptr<TCWBEngine> TencentWeiboAccountBinding::makeEngine() {
  return std::make_unique<TCWBEngine>(tencentweibo::settings::appKey.string(),
                                      tencentweibo::settings::appSecret.string(),
                                      tencentweibo::settings::redirectUri.string());
}

void TencentWeiboAccountBinding::logIn(kit::ViewController& presenter,
                                       std::function<void(const PartnerSession&)> succeeded,
                                       std::function<void()> failed, std::function<void()>) {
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
      [failed = std::move(failed)](const TCWBError*) {
        if (failed) failed();
      }));
}

bool TencentWeiboAccountBinding::logOut() { return makeEngine()->logOut(); }
