#pragma once
// The Renren client's one entry point: the app's credentials, the user's session (token, session
// key and secret in the keychain; expiry and user id in the user defaults), the password log-in
// with its token-to-session exchange, logout, and signed REST calls whose outcome goes to the
// delegate. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Value.h"
#include "kit/Image.h"
#include "partners/renren/RODialogDelegate.h"
#include "partners/renren/RORequest.h"
#include "partners/renren/RORequestDelegate.h"
#include "partners/renren/RORequestParam.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/RenrenDelegate.h"

inline constexpr const char* kRenrenUserIdKey = "rr-session_UserId";
inline constexpr const char* kRenrenExpirationDateKey = "rr-expiration_Date";
inline constexpr const char* kNotificationDidGetLoggedInUserId = "kNotificationDidGetLoggedInUserId";

class RenrenPay;

// String parameters of a web dialog's page, by name.
using RODialogParams = std::map<std::string, std::string>;

class Renren : public RORequestDelegate, public RODialogDelegate {
 public:
  // The one shared instance, made on first use with the stored session loaded.
  static Renren& sharedRenren();
  // A fresh instance, set up the same way, owned by the caller.
  static std::unique_ptr<Renren> newRenRen();
  Renren();

  // Reloads the stored session (it wins over the fields), then: token, expiry and session key
  // present and the expiry strictly after now.
  bool isSessionValid();
  void saveUserSessionInfo();
  void delUserSessionInfo();
  // Asks for the logged-in user's id unless one is stored.
  void getLoggedInUserId();

  void sendRequestWithUrl(const std::string& url, std::shared_ptr<RORequestParam> param, const std::string& httpMethod,
                          kit::Guarded<RORequestDelegate> delegate);
  std::shared_ptr<RORequest> openUrl(const std::string& url, ROParams params, const std::string& httpMethod,
                                     kit::Guarded<RORequestDelegate> delegate);
  // A signed REST call; refused (a log line, nobody told) without a method or a signable session.
  void requestWithParam(std::shared_ptr<RORequestParam> param, kit::Guarded<RORequestDelegate> delegate);
  // Session key, API key, call id, "xn_ss", format and version, then the signature.
  void setGeneralRequestArgs(RORequestParam& param);
  // The token-to-session exchange for one field, blocking the calling thread: never on the main
  // thread (the log-ins use ROUtility::exchangeTokenForSession).
  std::optional<std::string> getSecretKeyByToken(const std::string& accessToken);
  std::optional<std::string> getSessionKeyByToken(const std::string& accessToken);

  void passwordFlowAuthorizationWithParam(std::shared_ptr<ROPasswordFlowRequestParam> param,
                                          kit::Guarded<RenrenDelegate> delegate);
  void logout(kit::Guarded<RenrenDelegate> delegate);
  // A signed REST call from a dictionary; nullptr when refused.
  std::shared_ptr<RORequest> requestWithParams(ROParams params, kit::Guarded<RenrenDelegate> delegate);

  // Web log-in in a dialog (or a full-screen page). The two hosts' cookies go first; with a valid
  // session nothing else happens.
  void authorizationWithPermisson(std::vector<std::string> permissions, kit::Guarded<RenrenDelegate> delegate);
  void authorizationInNavigationWithPermisson(std::vector<std::string> permissions,
                                              kit::Guarded<RenrenDelegate> delegate);
  // The log-in dialog at once, with the current permissions (the flags are not used).
  void authorizeWithRRAppAuth(bool rrAppAuth, bool safariAuth);
  // A widget dialog ("/dialog/<name>") with the caller's parameters.
  void dialog(const std::string& name, RODialogParams params, kit::Guarded<RenrenDelegate> delegate);
  void dialogInNavigation(const std::string& name, RODialogParams params, kit::Guarded<RenrenDelegate> delegate);
  // RODialogDelegate: how the log-in and widget dialogs ended.
  void authDialog(ROWebDialog& dialog, unsigned operateType) override;
  void widgetDialog(ROWebDialog& dialog, unsigned operateType) override;
  // The publish-photo dialog, after a log-in when there is no valid session.
  void publishPhotoSimplyWithImage(const kit::Image& image, const std::string& caption);
  // A pay module on this facade (not kept by the facade).
  std::shared_ptr<RenrenPay> getRenrenPayWithSecret(const std::string& secret, bool localMem);
  kit::Guarded<RODialogDelegate> asDialogDelegate() { return {this, dialogLifeGuard().token()}; }
  // Stores a session from a log-in's token and expiry and the keys the token was exchanged for
  // (the web dialogs exchange it before they end: "session_key" and "session_secret" in their
  // response). Without a token or keys nothing is kept: false then.
  bool storeSession(const std::string& token, std::optional<kit::Date> expiry,
                    const std::optional<ROUtility::ROSessionKeys>& keys);

  // Typed calls: refused with "API Method Error!" when the object's method is not theirs.
  void createAlbum(std::shared_ptr<ROCreateAlbumRequestParam> param, kit::Guarded<RenrenDelegate> delegate);
  void getAlbums(std::shared_ptr<ROAlbumsInfoRequestParam> param, kit::Guarded<RenrenDelegate> delegate);
  void getUsersInfo(std::shared_ptr<ROUserInfoRequestParam> param, kit::Guarded<RenrenDelegate> delegate);
  void publishPhoto(std::shared_ptr<ROPublishPhotoRequestParam> param, kit::Guarded<RenrenDelegate> delegate);
  void getFriends(std::shared_ptr<ROGetFriendsRequestParam> param, kit::Guarded<RenrenDelegate> delegate);
  void getFriendsInfo(std::shared_ptr<ROGetFriendsInfoRequestParam> param, kit::Guarded<RenrenDelegate> delegate);

  // RORequestDelegate: the facade hears its own requests.
  bool answers(Message message) const override;
  void requestDidFailWithError(RORequest& request, const ROError& error) override;
  void requestDidFailWithROError(RORequest& request, const ROError& error) override;
  void requestDidLoad(RORequest& request, const kit::Value& result) override;

  const std::string& accessToken() const { return accessToken_; }
  void setAccessToken(std::string token) { accessToken_ = std::move(token); }
  const std::optional<kit::Date>& expirationDate() const { return expirationDate_; }
  void setExpirationDate(std::optional<kit::Date> date) { expirationDate_ = date; }
  const std::string& secret() const { return secret_; }
  void setSecret(std::string secret) { secret_ = std::move(secret); }
  const std::string& sessionKey() const { return sessionKey_; }
  void setSessionKey(std::string key) { sessionKey_ = std::move(key); }
  const std::string& appKey() const { return appKey_; }
  void setAppKey(std::string key) { appKey_ = std::move(key); }
  const std::string& appId() const { return appId_; }
  void setAppId(std::string id) { appId_ = std::move(id); }
  RenrenDelegate* renrenDelegate() const { return renrenDelegate_.get(); }
  void setRenrenDelegate(kit::Guarded<RenrenDelegate> delegate) { renrenDelegate_ = delegate; }
  const std::vector<std::string>& permissions() const { return permissions_; }
  void setPermissions(std::vector<std::string> permissions) { permissions_ = std::move(permissions); }
  const std::shared_ptr<RORequest>& request() const { return request_; }

 private:
  void loadStoredSession();
  bool canSign();
  template <class Param>
  bool typedCallAccepted(const Param& param, const char* method);
  void didLogIn(const kit::Value& result);
  void completeLogIn(const std::string& token, std::optional<kit::Date> expiry,
                     const std::optional<ROUtility::ROSessionKeys>& keys);
  RODialogParams authorizationParams() const;
  void didGetLoggedInUser(const kit::Value& result);
  // Sends the message when the delegate answers it; false when nobody heard it.
  bool tellDelegate(RenrenDelegate::Message message, const std::function<void(RenrenDelegate&)>& send);

  std::string accessToken_;
  std::string secret_;
  std::string sessionKey_;
  std::optional<kit::Date> expirationDate_;
  std::shared_ptr<RORequest> request_;
  std::string appId_;
  std::string appKey_;
  std::vector<std::string> permissions_;
  kit::Guarded<RenrenDelegate> renrenDelegate_;
};
