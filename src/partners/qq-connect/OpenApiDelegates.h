#pragma once
// What the QQ app bridge talks to: the log-in delegate of an app log-in, the session delegate (a
// story's answer) and the facade that owns the session (token, open id, expiry, URLs that are no
// answer of the QQ Zone app). Abstract classes with empty default bodies; each holds the guard the
// bridge watches, so a delegate that is gone is told nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "partners/qq-connect/APIResponse.h"

namespace kit {
class ViewController;
}  // namespace kit

class TencentLoginDelegate {
 public:
  virtual ~TencentLoginDelegate() = default;
  virtual void tencentDidLogin() {}
  virtual void tencentDidNotLogin(bool /*cancelled*/) {}
  virtual void tencentDidNotNetWork() {}
  // May replace the permissions a log-in asks for; none keeps them.
  virtual std::optional<std::vector<std::string>> getAuthorizedPermissions(const std::vector<std::string>&,
                                                                           const kit::Dictionary& /*extraParams*/) {
    return std::nullopt;
  }
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

class TencentOAuth;

// The session delegate of the facade: the log-in outcomes, then one callback per API reply. Every
// body is empty by default, so a delegate overrides only what it wants to hear.
class TencentSessionDelegate : public TencentLoginDelegate {
 public:
  virtual void tencentDidLogout() {}
  // The log-in was handed to the QQ Zone app or the browser, whose answer may never come.
  virtual void tencentLogInLeftTheApp() {}
  // Whether the facade should deliver a reply that lacked these permissions ("ret" 100030); none
  // (the default) means the delegate does not decide, and the reply is delivered.
  virtual std::optional<bool> tencentNeedPerformIncrAuth(TencentOAuth*,
                                                         const std::vector<std::string>& /*permissions*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> tencentNeedPerformReAuth(TencentOAuth*) { return std::nullopt; }
  virtual void tencentDidUpdate(TencentOAuth*) {}
  // 1 the log-in failed, 2 the user cancelled, 3 no network.
  virtual void tencentFailedUpdate(int /*reason*/) {}
  virtual void getUserInfoResponse(const APIResponse&) {}
  virtual void getListAlbumResponse(const APIResponse&) {}
  virtual void getListPhotoResponse(const APIResponse&) {}
  virtual void checkPageFansResponse(const APIResponse&) {}
  virtual void addShareResponse(const APIResponse&) {}
  virtual void addAlbumResponse(const APIResponse&) {}
  virtual void uploadPicResponse(const APIResponse&) {}
  virtual void addOneBlogResponse(const APIResponse&) {}
  virtual void addTopicResponse(const APIResponse&) {}
  virtual void setUserHeadpicResponse(const APIResponse&) {}
  virtual void getVipInfoResponse(const APIResponse&) {}
  virtual void getVipRichInfoResponse(const APIResponse&) {}
  virtual void matchNickTipsResponse(const APIResponse&) {}
  virtual void getIntimateFriendsResponse(const APIResponse&) {}
  virtual void sendStoryResponse(const APIResponse&) {}
  virtual void tencentOAuthDidSendBodyData(TencentOAuth&, std::int32_t /*bytesWritten*/,
                                           std::int32_t /*totalBytesWritten*/,
                                           std::int32_t /*totalBytesExpectedToWrite*/, const kit::Value& /*userData*/) {
  }
  virtual void tencentOAuthDoCloseViewController(TencentOAuth&, kit::ViewController*) {}
};

// The facade as the bridge sees it.
class OpenApiFacade {
 public:
  virtual ~OpenApiFacade() = default;
  virtual std::string appId() const = 0;
  virtual std::optional<std::string> openId() const = 0;
  virtual std::optional<std::string> accessToken() const = 0;
  virtual std::optional<kit::Date> expirationDate() const = 0;
  virtual void setOpenId(std::optional<std::string> openId) = 0;
  virtual void setAccessToken(std::optional<std::string> token) = 0;
  virtual void setExpirationDate(std::optional<kit::Date> date) = 0;
  // A URL of the app's "tencent" scheme that is no answer of the QQ Zone app: true when it answers
  // a log-in of this facade's.
  virtual bool handleOpenURL(const std::string& url) = 0;
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};
