#include "screens/RecipeShareSignIn.h"

#include <chrono>

#include "kit/ClockCall.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "model/StringHelper.h"
#include "net/Reporting.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "partners/wechat/WXApi.h"
#include "partners/wechat/WXApiObject.h"
#include "share/ShareAccountSave.h"
#include "share/send/BlogQuickSendViewController.h"
#include "share/send/PartnerAccountBinding.h"
#include "share/send/QZoneAccountBinding.h"
#include "share/send/SinaAccountBinding.h"
#include "share/send/TencentWeiboAccountBinding.h"
#include "share/send/ShareClients.h"
#include "share/send/ShareExpiry.h"
#include "store/DiskCache.h"
#include "ui/ImageHelper.h"

namespace {

constexpr std::chrono::milliseconds kTencentSignInDelay{100};
constexpr std::chrono::milliseconds kQZoneShareDelay{500};

}  // namespace

RecipeShareSignIn::RecipeShareSignIn(kit::Guarded<kit::ViewController> presenter) : presenter_(presenter) {}

RecipeShareSignIn::~RecipeShareSignIn() {
  if (SinaWeibo* client = ShareClients::shared().sina(); client && client->delegate().get() == this)
    client->setDelegate(nullptr);
}

void RecipeShareSignIn::signedIn(int sendType) {
  if (auto signedInTo = onSignedIn) signedInTo(sendType);
}

// ---- Sina Weibo ----

void RecipeShareSignIn::signInToSina() {
  SinaWeibo* client = ShareClients::shared().sina();
  if (!client) return PartnerAccounts::tellNoClient("新浪微博");
  client->setDelegate(kit::Guarded<SinaWeiboDelegate>(this, lifeGuard().token()));
  client->logOut();
  client->logIn();
}

void RecipeShareSignIn::sinaweiboDidLogIn(SinaWeibo& client) {
  // Which user logged in, never the tokens.
  kit::log(kit::LogLevel::Info, "sinaweiboDidLogIn userID = %s", client.userID().c_str());
  if (!SinaWeiboAuthStore::save(client))
    kit::logText(kit::LogLevel::Warning, "the Sina Weibo log-in could not be stored");
  auto& defaults = kit::UserDefaults::standard();
  if (auto expiry = client.expirationDate()) defaults.set("sina-weibo-oauth-expireTime", kit::Value(*expiry));
  (void)defaults.synchronize();
  // Only a binding the store kept opens the composer on it.
  if (!share::saveAccount({"sina", client.accessToken(), "", "oauth", client.userID(), true, true})) return;
  signedIn(BlogQuickSendViewController::kSina);
}

void RecipeShareSignIn::sinaweiboLogInDidCancel(SinaWeibo&) {
  // The user closed the log-in: the recipe screen stays as it was, with nothing to tell.
  kit::logText(kit::LogLevel::Info, "sinaweibo logInDidCancel");
}

void RecipeShareSignIn::sinaweiboLogInDidFailWithError(SinaWeibo&, const SinaWeiboError& error) {
  kit::log(kit::LogLevel::Info, "sinaweibo logInDidFailWithError %s", error.localizedDescription.c_str());
  PartnerAccounts::tellLogInFailure(SinaAccountBinding::failureOf(error));
}

void RecipeShareSignIn::sinaweiboAccessTokenInvalidOrExpired(SinaWeibo& client, const SinaWeiboError& error) {
  kit::log(kit::LogLevel::Info, "sinaweiboAccessTokenInvalidOrExpired %s", error.localizedDescription.c_str());
  kit::AlertView::make("API调用失败", "授权已过期，请重新登录授权后，再分享！", nullptr, "确定")->show();
  share::expiry::unbindSina(&client);
}

// ---- Tencent Weibo ----

void RecipeShareSignIn::signInToTencent() {
  kit::callAfterOnClock(lifeGuard(), kTencentSignInDelay, [this] { tencentSignIn(); });
}

void RecipeShareSignIn::tencentSignIn() {
  namespace tc = tencentweibo::settings;
  tcwbEngine_ = std::make_unique<TCWBEngine>(tc::appKey.string(), tc::appSecret.string(), tc::redirectUri.string());
  tcwbEngine_->setRootViewController(presenter_);
  tcwbEngine_->logInWithDelegate(TCWBCallbacks::of(
      this, [this](const kit::Value&) { tencentLoggedIn(); },
      [this](const TCWBError* error) {
        kit::logText(kit::LogLevel::Info, "failureLogin ");
        tencentSignInEnded();
        PartnerAccounts::tellLogInFailure(TencentWeiboAccountBinding::failureOf(error));
      }));
}

void RecipeShareSignIn::tencentLoggedIn() {
  kit::logText(kit::LogLevel::Info, "successLogin ");
  bool stored = false;
  if (tcwbEngine_) {
    auto& defaults = kit::UserDefaults::standard();
    if (tcwbEngine_->expireTime() != 0) defaults.set("qq-expireTime", kit::Value(tcwbEngine_->expireTime()));
    (void)defaults.synchronize();
    stored = share::saveAccount({"qq", "qq", "qq", "oauth", tcwbEngine_->openId(), true, true});
  }
  tencentSignInEnded();
  if (stored) signedIn(BlogQuickSendViewController::kTencent);
}

void RecipeShareSignIn::tencentSignInEnded() {
  // The engine is inside its callback now: it goes on the next turn of the loop.
  if (tcwbEngine_) kit::runOnMain(lifeGuard(), [engine = std::shared_ptr<TCWBEngine>(std::move(tcwbEngine_))] {});
}

// ---- QQ Zone ----

void RecipeShareSignIn::signInToQZone() {
  tencentOAuth_ = std::make_unique<TencentOAuth>(qqconnect::settings::appId.string(),
                                                 kit::Guarded<TencentSessionDelegate>(this, lifeGuard().token()));
  tencentOAuth_->authorize({"add_share"}, false);
}

void RecipeShareSignIn::tencentDidLogin() {
  if (!tencentOAuth_) return;
  // The token goes to the keychain, the rest to the defaults.
  if (!TencentOAuthStore::save(*tencentOAuth_))
    kit::logText(kit::LogLevel::Warning, "the QQ log-in could not be stored");
  const std::string token = tencentOAuth_->accessToken().value_or(""), openId = tencentOAuth_->openId().value_or("");
  if (!share::saveAccount({"qzone", token, openId, "oauth", openId, true, true})) return;
  kit::callAfterOnClock(lifeGuard(), kQZoneShareDelay, [this] { signedIn(BlogQuickSendViewController::kQZone); });
}

void RecipeShareSignIn::tencentDidNotLogin(bool cancelled) {
  PartnerAccounts::tellLogInFailure(QZoneAccountBinding::notLoggedIn(cancelled));
}

void RecipeShareSignIn::tencentDidNotNetWork() { PartnerAccounts::tellLogInFailure(QZoneAccountBinding::noNetwork()); }

// ---- WeChat ----

void RecipeShareSignIn::shareToWeixin(const CookItem& item, const std::string& text, const std::string& link) {
  if (!WXApi::isWXAppInstalled() || !WXApi::isWXAppSupportApi()) {
    kit::AlertView::make("", kNoWeixinMessage, nullptr, "确定")->show();
    return;
  }
  auto message = WXMediaMessage::message();
  message->title = item.cbName;
  message->description = text;
  if (auto bytes = DiskCache::sharedCache().dataForKey(md5(item.cbMiddlePic))) {
    if (auto picture = kit::Image::decode(*bytes))
      message->setThumbImage(ImageHelper::aspectScaleToSize(*picture, {80, 80}));
  }
  auto page = WXWebpageObject::object();
  page->webpageUrl = link;
  message->mediaObject = page;
  auto request = std::make_shared<SendMessageToWXReq>();
  request->bText = false;
  request->message = message;
  request->scene = 1;
  if (!WXApi::sendReq(request)) {
    // WeChat never got the message: say so, and count no share that did not happen.
    kit::logText(kit::LogLevel::Warning, "the recipe could not be handed to WeChat");
    kit::AlertView::make("", kWeixinRefusedMessage, nullptr, "确定")->show();
    return;
  }
  Reporting::sharedInstance().pushEvent(kWeixinEvent, "");
}
