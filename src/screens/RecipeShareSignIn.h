#pragma once
// The log-ins a recipe screen starts when the quick share composer finds a network unbound, and
// the WeChat message it sends itself. Each log-in goes the one road every screen takes
// (PartnerAccounts::logIn, over the recipe screen): one per account at a time, stored and told
// wherever it ends. One that succeeds while the recipe screen is on show ends in onSignedIn with
// the composer's send type to open again: Sina Weibo 1, Tencent Weibo 2, QQ Zone 3 (half a second
// later). A failed log-in ends in one alert with the reason; a cancelled one leaves the recipe
// screen as it was. Main thread only.

#include <functional>
#include <string>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"
#include "share/WeixinAlerts.h"

class RecipeShareSignIn {
 public:
  static constexpr int kWeixinEvent = 1123010;
  // The share screen's words for WeChat missing and for a message WeChat could not be handed.
  static constexpr const char* kNoWeixinMessage = share::kNoWeixinMessage;
  static constexpr const char* kWeixinRefusedMessage = share::kWeixinRefusedMessage;

  explicit RecipeShareSignIn(kit::Guarded<kit::ViewController> presenter);

  std::function<void(int sendType)> onSignedIn;

  void signInToSina();
  // 0.1 s later, once the composer has gone.
  void signInToTencent();
  void signInToQZone();

  // The recipe as a WeChat web-page message (scene 1) with the cached middle picture as its
  // thumbnail, counted as event kWeixinEvent once WeChat has it; without a WeChat that takes it, or
  // when the message cannot be handed over (its board held by another program), the alert that
  // says so and no event.
  static void shareToWeixin(const CookItem& item, const std::string& text, const std::string& link);

  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  void signedIn(int sendType);

  kit::Guarded<kit::ViewController> presenter_;
  kit::LifeGuard guard_;
};
