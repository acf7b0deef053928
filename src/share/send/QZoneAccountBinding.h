#pragma once
// A settings screen's QQ Zone account: each log-in makes a QQ Connect object with the app's id and
// asks for the "add_share" permission (through the QQ Zone app or the client's own log-in page); on
// success the screen gets the token, expiry, open id and local app id, which it stores where every
// later share finds them (share::accounts::boundQZone). A log-out ends the object's session and
// forgets the stored one.

#include <functional>
#include <memory>

#include "partners/qq-connect/OpenApiDelegates.h"
#include "share/send/PartnerAccountBinding.h"

class TencentOAuth;

class QZoneAccountBinding : public PartnerAccountBinding, public TencentSessionDelegate {
 public:
  QZoneAccountBinding();
  ~QZoneAccountBinding() override;

  void logIn(kit::ViewController& presenter, std::function<void(const PartnerSession&)> succeeded,
             PartnerLogInFailed failed, std::function<void()> expired) override;
  bool logOut() override;
  void abandonLogIn() override;
  bool waitsOutsideTheApp() const override;

  void tencentDidLogin() override;
  void tencentLogInLeftTheApp() override { leftTheApp(); }
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override;
  // How the client's endings without a session read to the user.
  static PartnerLogInFailure notLoggedIn(bool cancelled);
  static PartnerLogInFailure noNetwork();

  // The object of the last log-in (null before the first).
  TencentOAuth* oauth() const { return oauth_.get(); }

 private:
  // The callbacks of the log-in in progress, each taken once.
  struct Pending {
    std::function<void(const PartnerSession&)> succeeded;
    PartnerLogInFailed failed;
  };
  void fail(const PartnerLogInFailure& failure);

  std::unique_ptr<TencentOAuth> oauth_;  // the last log-in's object, kept until the next
  Pending pending_;
};
