#pragma once
// Log-in through the installed Tencent Weibo app: an enciphered request goes onto the exchange
// board and the app is opened by "tencentweibo://sdk"; the app switches back through our
// "wb<app key>" scheme with its enciphered reply on the same board. Main thread only.

#include <cstdint>
#include <string>

#include "kit/Guarded.h"

struct WBToken {
  std::string openid;
  std::string reserver;
  std::string omasKey;
  std::string omasToken;
  std::string refreshToken;
  std::uint32_t expires = 0;  // seconds of validity
  std::string accessToken;
};

class WBApiDelegate {
 public:
  virtual ~WBApiDelegate() = default;
  virtual void onLoginSuccessed(const std::string& /*name*/, const WBToken& /*token*/) {}
  virtual void onLoginFailed(int /*code*/, const std::string& /*message*/) {}
};

namespace WBApi {

// The app is present and new enough: its version leads the exchange board and its scheme opens.
bool isWeiboAppSupport();
// Writes the request and opens the app; false when the app route cannot be used. The request's
// "reserver" is the log-in's state (a fresh one when none is given), which the app echoes in a
// success.
bool loginApp(const std::string& appKey, const std::string& appSecret, const std::string& reserver = {});
// A reply URL: true when it carried a log-in reply, which then went to the delegate. Only a URL of
// our own "wb" scheme counts, only while a log-in this process started is pending, and a success
// only with that log-in's state; anything else leaves the log-in pending.
bool handleOpenURL(const std::string& url, WBApiDelegate* delegate);
// The store page of the app.
std::string getWBAppInstallUrl();

}  // namespace WBApi
