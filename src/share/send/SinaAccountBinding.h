#pragma once
// The Sina Weibo account on the app's one Sina Weibo client, for every screen that logs in: a
// log-in takes the client's delegate for its duration, stores the authorization through
// SinaWeiboAuthStore (tokens in the keychain) and hands the session to the screen; a session no
// log-in waits for any more is dropped. A log-out forgets both the client's session and the stored
// one.

#include <functional>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "partners/sina/SinaWeibo.h"
#include "share/send/PartnerAccountBinding.h"

class SinaAccountBinding : public PartnerAccountBinding, public SinaWeiboDelegate {
 public:
  explicit SinaAccountBinding(kit::Guarded<SinaWeibo> client);

  void logIn(kit::ViewController& presenter, std::function<void(const PartnerSession&)> succeeded,
             PartnerLogInFailed failed, std::function<void()> expired) override;
  bool logOut() override;
  void abandonLogIn() override;
  bool waitsOutsideTheApp() const override;
  // How the client's log-in error reads to the user.
  static PartnerLogInFailure failureOf(const SinaWeiboError& error);

  void sinaweiboDidLogIn(SinaWeibo& client) override;
  void sinaweiboLogInDidCancel(SinaWeibo&) override;
  void sinaweiboLogInDidFailWithError(SinaWeibo&, const SinaWeiboError&) override;
  void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo&, const SinaWeiboError&) override;

 private:
  // The callbacks of the log-in in progress; each is taken once, so a late message of the client
  // reaches nobody.
  struct Pending {
    std::function<void(const PartnerSession&)> succeeded;
    PartnerLogInFailed failed;
    std::function<void()> expired;
  };
  Pending takePending();

  kit::Guarded<SinaWeibo> client_;
  Pending pending_;
};
