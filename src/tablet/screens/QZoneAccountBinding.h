#pragma once
// The settings panel's QQ Zone account on the QQ Connect facade: each log-in makes a facade with the
// app's QQ Connect app id (restored from TencentOAuthStore, so it is the one the QQ Zone app's reply
// reaches), asks for "add_share" through the QQ Zone app or the in-app page, stores the session
// through TencentOAuthStore (the token in the keychain) and hands it to the panel. A log-out empties
// the facade's session and forgets the stored one.

#include <functional>
#include <memory>

#include "partners/qq-connect/OpenApiDelegates.h"
#include "tablet/screens/PartnerAccountBinding.h"

class TencentOAuth;

class QZoneAccountBinding : public PartnerAccountBinding, public TencentSessionDelegate {
 public:
  QZoneAccountBinding();
  ~QZoneAccountBinding() override;

  void logIn(kit::ViewController& presenter, std::function<void(const PartnerSession&)> succeeded,
             std::function<void()> failed, std::function<void()> expired) override;
  bool logOut() override;

  void tencentDidLogin() override;
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override;

  // The facade of the last log-in (null before the first).
  TencentOAuth* facade() const { return facade_.get(); }

 private:
  // The callbacks of the log-in in progress; each is taken once, so a late answer reaches nobody.
  struct Pending {
    std::function<void(const PartnerSession&)> succeeded;
    std::function<void()> failed;
  };
  void fail();

  std::unique_ptr<TencentOAuth> facade_;
  Pending pending_;
};
