#pragma once
// The app's client for the Sina Weibo open platform: logs the user in (through the Sina Weibo app,
// else the open platform's authorization page in a dialog), holds the authorization in memory
// (token, user id, expiry, refresh token), answers the reply URL the Sina Weibo app opens, and starts
// authenticated API requests. The app delegate makes the one instance at launch; the client stores
// nothing itself (SinaWeiboAuthStore keeps what log-in screens store). Main thread only.
//
// Logged in: user id, token and expiry all set. Expired: now is later than the expiry (an equal
// moment is not). Valid: logged in and not expired.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "partners/sina/SinaWeiboDelegate.h"
#include "partners/sina/SinaWeiboRequest.h"

class SinaWeibo : public SinaWeiboAuthorizeViewDelegate, public SinaWeiboRequestDelegate {
 public:
  // The platform's distant future: the expiry of a token the server gives 0 seconds.
  static constexpr double kDistantFuture = 64092211200.0;
  static constexpr const char* kCallbackSchemeFormat = "sinaweibosso.%s://";

  // An empty `ssoCallbackScheme` becomes "sinaweibosso.<app key>://".
  SinaWeibo(std::string appKey, std::string appSecret, std::string appRedirectURI,
            kit::Guarded<SinaWeiboDelegate> delegate = nullptr, std::string ssoCallbackScheme = {});
  ~SinaWeibo() override;
  SinaWeibo(const SinaWeibo&) = delete;
  SinaWeibo& operator=(const SinaWeibo&) = delete;

  // The open platform's API base ("<open platform>/2/").
  static std::string apiBaseUrl();
  // The scheme the Sina Weibo app answers on for this key ("sinaweibosso.<key>").
  static std::string callbackSchemeForKey(const std::string& appKey);

  void logIn();
  // Asks the user to log in even while a session is held, which stays (and posts) until the new one
  // replaces it: a log-in cancelled or failed leaves it as it was. The open platform's cookies go,
  // so that the page asks rather than answers for the user.
  void logInAfresh();
  void logOut();
  // Lets go of the log-in under way: its token exchange goes unanswered and the Sina Weibo app's
  // reply no longer counts, so no message of it follows.
  void abandonLogIn();
  bool isLoggedIn() const;
  bool isAuthorizeExpired() const;
  bool isAuthValid() const;
  // Forgets the authorization (not the refresh token) and the open platform's cookies.
  void removeAuthData();

  // An authenticated API call on `path` under the API base ("statuses/update.json"); nullptr when
  // the authorization is not valid, the 21315 failure following once the caller has returned.
  std::shared_ptr<SinaWeiboRequest> requestWithURL(const std::string& path, SinaWeiboParams params,
                                                   const std::string& httpMethod,
                                                   kit::Guarded<SinaWeiboRequestDelegate> delegate);
  void requestDidFinish(SinaWeiboRequest& request);
  void requestDidFailWithInvalidToken(const SinaWeiboError& error);

  // Every URL no other client claims; always true. A reply of the Sina Weibo app counts only while
  // its log-in waits and only at the address that log-in gave the app (the state in its path); any
  // other, another program's included, is dropped and logged, and the log-in waits on.
  bool handleOpenURL(const std::string& url);

  // The steps of a log-in, also reached by the dialog and the token request.
  void requestAccessTokenWithAuthorizationCode(const std::string& code);
  void logInDidCancel();
  void logInDidFinishWithAuthInfo(const std::map<std::string, std::string>& authInfo);
  void logInDidFailWithErrorInfo(const std::map<std::string, std::string>& errorInfo);

  // The dialog's messages.
  void authorizeViewDidRecieveAuthorizationCode(SinaWeiboAuthorizeView&, const std::string& code) override;
  void authorizeViewDidFailWithErrorInfo(SinaWeiboAuthorizeView&,
                                         const std::map<std::string, std::string>& errorInfo) override;
  void authorizeViewDidCancel(SinaWeiboAuthorizeView&) override;
  // The token request's messages.
  void requestDidFailWithError(SinaWeiboRequest* request, const SinaWeiboError& error) override;
  void requestDidFinishLoadingWithResult(SinaWeiboRequest& request, const kit::Value& result) override;

  const std::string& userID() const { return userID_; }
  void setUserID(std::string id) { userID_ = std::move(id); }
  const std::string& accessToken() const { return accessToken_; }
  void setAccessToken(std::string token) { accessToken_ = std::move(token); }
  std::optional<kit::Date> expirationDate() const { return expirationDate_; }
  void setExpirationDate(std::optional<kit::Date> date) { expirationDate_ = date; }
  const std::string& refreshToken() const { return refreshToken_; }
  void setRefreshToken(std::string token) { refreshToken_ = std::move(token); }
  const std::string& ssoCallbackScheme() const { return ssoCallbackScheme_; }
  void setSsoCallbackScheme(std::string scheme) { ssoCallbackScheme_ = std::move(scheme); }
  const kit::Guarded<SinaWeiboDelegate>& delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<SinaWeiboDelegate> delegate) { delegate_ = delegate; }
  const std::string& appKey() const { return appKey_; }
  const std::string& appSecret() const { return appSecret_; }
  const std::string& appRedirectURI() const { return appRedirectURI_; }
  bool ssoLoggingIn() const { return ssoLoggingIn_; }
  // API requests in flight that were started through this client.
  std::size_t requestsInFlight() const { return requests_.size(); }

  // One guard for both delegate roles (the dialog's and the token request's).
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  bool openSsoApp();
  // The address the Sina Weibo app answers the log-in under way on: the callback scheme, then a
  // fresh state of that log-in's own ("sinaweibosso.<key>://sso/<state>").
  std::string ssoCallback() const;
  void showAuthorizeDialog();
  void notifyTokenExpired(kit::Guarded<SinaWeiboRequestDelegate> requestDelegate);
  void sendLogInFailure(const SinaWeiboError& error);

  std::string userID_;
  std::string accessToken_;
  std::optional<kit::Date> expirationDate_;
  kit::Guarded<SinaWeiboDelegate> delegate_;
  std::string appKey_;
  std::string appSecret_;
  std::string appRedirectURI_;
  std::string ssoCallbackScheme_;
  std::shared_ptr<SinaWeiboRequest> request_;  // the pending code-for-token request
  std::set<std::shared_ptr<SinaWeiboRequest>> requests_;
  bool ssoLoggingIn_ = false;
  std::string ssoState_;  // the state the app log-in under way gave the Sina Weibo app
  std::string refreshToken_;
  kit::LifeGuard guard_;
};
