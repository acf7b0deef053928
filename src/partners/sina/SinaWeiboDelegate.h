#pragma once
// Who hears the Sina Weibo client's log-in outcomes. Every message is optional (empty default
// bodies); the client holds its delegate weakly, so one that is gone is told nothing.

#include "kit/LifeGuard.h"
#include "partners/sina/SinaWeiboError.h"

class SinaWeibo;

class SinaWeiboDelegate {
 public:
  virtual ~SinaWeiboDelegate() = default;
  virtual void sinaweiboDidLogIn(SinaWeibo&) {}
  virtual void sinaweiboDidLogOut(SinaWeibo&) {}
  virtual void sinaweiboLogInDidCancel(SinaWeibo&) {}
  virtual void sinaweiboLogInDidFailWithError(SinaWeibo&, const SinaWeiboError&) {}
  virtual void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo&, const SinaWeiboError&) {}

  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};
