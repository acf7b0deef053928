#pragma once
// The app's partner clients at start-up and in URL routing: WeChat is registered at launch (its
// answer ignored), the one Sina Weibo client is made and given the stored log-in when its token,
// expiry and user id are all stored, and every incoming URL goes to the client its first two
// characters name. (An activation tells the clients nothing: a log-in out in a partner's program
// ends when that program does, through PartnerAccounts.) WeChat's answers become the notification
// "WXAPIDelegateOnRespNotification" (object: the response, a std::shared_ptr<BaseResp>).

#include <memory>
#include <string>

#include "partners/sina/SinaWeibo.h"
#include "partners/wechat/WXApi.h"

namespace app {

class PartnerClients : public WXApiDelegate {
 public:
  static constexpr const char* kOnRespNotification = "WXAPIDelegateOnRespNotification";

  // Launch steps: WeChat's registration, then the Sina Weibo client.
  void startUp();
  // "wx" to WeChat, "te" to QQ Connect, "wb" to Tencent Weibo, the rest to Sina Weibo.
  bool handleOpenURL(const std::string& url);

  // The app's one Sina Weibo client (made by startUp).
  SinaWeibo* sinaweibo() const { return sinaweibo_.get(); }

  bool answers(Message message) const override { return message == Message::OnResp; }
  void onResp(const std::shared_ptr<BaseResp>& response) override;

 private:
  std::unique_ptr<SinaWeibo> sinaweibo_;
};

// The URL schemes the partner clients need the app to take.
std::vector<std::string> partnerUrlSchemes();

}  // namespace app
