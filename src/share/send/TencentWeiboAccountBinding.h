#pragma once
// A settings screen's Tencent Weibo account: each log-in makes an engine with the app's keys and
// shows the platform's page over the screen (or asks the Tencent Weibo app, whose reply the
// application hands to that engine); the engine keeps the token in its keychain, where every later
// engine finds it, and the screen gets the open id and the expiry. A log-out goes through a fresh
// engine, whose answer says whether the token is gone.

#include <functional>
#include <memory>

#include "kit/LifeGuard.h"
#include "share/send/PartnerAccountBinding.h"

class TCWBEngine;
struct TCWBError;

class TencentWeiboAccountBinding : public PartnerAccountBinding {
 public:
  TencentWeiboAccountBinding();
  ~TencentWeiboAccountBinding() override;

  void logIn(kit::ViewController& presenter, std::function<void(const PartnerSession&)> succeeded,
             PartnerLogInFailed failed, std::function<void()> expired) override;
  bool logOut() override;
  void abandonLogIn() override;
  bool waitsOutsideTheApp() const override;
  // How the engine's log-in error reads to the user (the page closed by the user: cancelled).
  static PartnerLogInFailure failureOf(const TCWBError* error);

  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  static std::unique_ptr<TCWBEngine> makeEngine();

  std::unique_ptr<TCWBEngine> engine_;  // the last log-in's engine, kept until the next
  kit::LifeGuard guard_;
};
