#pragma once
// WeChat's answers as the app's delegate hands them on: the notification the share screen follows.

#include <memory>

#include "kit/NotificationCenter.h"
#include "partners/wechat/WXApi.h"

namespace sharetest {

class WeixinAnswers : public WXApiDelegate {
 public:
  bool answers(Message m) const override { return m == Message::OnResp; }
  void onResp(const std::shared_ptr<BaseResp>& r) override {
    ++count;
    kit::NotificationCenter::defaultCenter().post("WXAPIDelegateOnRespNotification", r);
  }
  int count = 0;
};

}  // namespace sharetest
