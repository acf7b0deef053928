#pragma once
// The log-ins a recipe screen starts when the quick share composer finds a network unbound, and
// the WeChat message it sends itself. Each log-in that succeeds is stored (tokens in the keychain,
// the share account bound) and ends in onSignedIn with the composer's send type to open again:
// Sina Weibo 1, Tencent Weibo 2, QQ Zone 3. A failed log-in (or a binding the store refused) ends in
// one alert with the reason; a cancelled one leaves the recipe screen as it was.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"
#include "partners/qq-connect/OpenApiDelegates.h"
#include "partners/sina/SinaWeiboDelegate.h"
#include "share/WeixinAlerts.h"

class TCWBEngine;
class TencentOAuth;

class RecipeShareSignIn : public SinaWeiboDelegate, public TencentSessionDelegate {
 public:
  static constexpr int kWeixinEvent = 1123010;
  // The share screen's words for WeChat missing and for a message WeChat could not be handed.
  static constexpr const char* kNoWeixinMessage = share::kNoWeixinMessage;
  static constexpr const char* kWeixinRefusedMessage = share::kWeixinRefusedMessage;

  explicit RecipeShareSignIn(kit::Guarded<kit::ViewController> presenter);
  ~RecipeShareSignIn() override;

  std::function<void(int sendType)> onSignedIn;

  // The app's Sina Weibo client logs out, then in, with us as its delegate.
  void signInToSina();
  // 0.1 s later, a new engine's log-in over the presenter.
  void signInToTencent();
  void signInToQZone();

  // The recipe as a WeChat web-page message (scene 1) with the cached middle picture as its
  // thumbnail, counted as event kWeixinEvent once WeChat has it; without a WeChat that takes it, or
  // when the message cannot be handed over (its board held by another program), the alert that
  // says so and no event.
  static void shareToWeixin(const CookItem& item, const std::string& text, const std::string& link);

  // The QQ log-in in progress or done, if any (tests reach its page through it).
  TencentOAuth* qzoneLogIn() const { return tencentOAuth_.get(); }

  // One guard for every delegate role.
  const kit::LifeGuard& lifeGuard() const { return SinaWeiboDelegate::lifeGuard(); }

  void sinaweiboDidLogIn(SinaWeibo& client) override;
  void sinaweiboLogInDidCancel(SinaWeibo& client) override;
  void sinaweiboLogInDidFailWithError(SinaWeibo& client, const SinaWeiboError& error) override;
  void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo& client, const SinaWeiboError& error) override;
  void tencentDidLogin() override;
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override;

 private:
  void tencentSignIn();
  void tencentLoggedIn();
  void tencentSignInEnded();
  void signedIn(int sendType);

  kit::Guarded<kit::ViewController> presenter_;
  std::unique_ptr<TCWBEngine> tcwbEngine_;
  std::unique_ptr<TencentOAuth> tencentOAuth_;
};
