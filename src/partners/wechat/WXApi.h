#pragma once
// The app's whole interface to WeChat: registration, whether WeChat is there and speaks the API,
// sending a request or a response (written to the shared boards, then WeChat is opened), and
// turning WeChat's answer, a URL opened on the app, back into an object for a delegate.
// Process-wide state: the registered app id, the conversation account of the last record read,
// and the state of the pending authorization request. Main thread only; nothing is logged.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "partners/wechat/WXApiObject.h"

class WXApiDelegate {
 public:
  enum class Message { OnReq, OnResp };
  virtual ~WXApiDelegate() = default;
  // Which messages the delegate takes; one it does not take is answered without a call.
  virtual bool answers(Message) const { return true; }
  // A ShowMessageFromWXReq or GetMessageFromWXReq.
  virtual void onReq(const std::shared_ptr<BaseReq>&) {}
  // A SendMessageToWXResp or SendAuthResp.
  virtual void onResp(const std::shared_ptr<BaseResp>&) {}
};

class WXApi {
 public:
  static bool registerApp(const std::string& appId);
  static bool isWXAppInstalled();
  static bool isWXAppSupportApi();
  static std::string getWXAppSupportMaxApiVersion();
  static std::string getApiVersion() { return "1.2"; }
  static std::string getWXAppInstallUrl();
  static bool openWXApp();
  static bool returnWXApp() { return openWXApp(); }
  // "a=1&b=x": the value runs to the next "=" or the end, escapes removed (a bad escape stays as
  // written); a part without "=" has an empty value; a later key replaces an earlier one.
  static std::map<std::string, std::string> parseURLParams(const std::string& query);
  static bool handleAuthOpenUrl(const std::string& url, WXApiDelegate* delegate);
  static bool handleOpenURL(const std::string& url, WXApiDelegate* delegate);
  static bool sendReq(const std::shared_ptr<BaseReq>& request);
  static bool sendResp(const std::shared_ptr<BaseResp>& response);

  // Tests: the process-wide state.
  static const std::string& registeredAppId();
  static const std::optional<std::string>& conversationAccount();
  static void reset();

 private:
  static bool send(class AppCommunicateData& data);
};
