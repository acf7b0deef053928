#pragma once
// Carries one share job to every network selected in it, in the order Tencent Weibo, Sina Weibo,
// the community microblog (Vanu), QQ Zone: each through its client, Vanu by a form post. Each
// network's outcome is stored in the job; an expiry reply unbinds that network at once. When the
// last network has answered, the result note is built and the delegate (the send queue) told.
// It shows nothing itself: the share screen tells the user once, in its alert with the note.
//
// Every selected network is counted before the first one starts, so a network that answers inside
// send() cannot end the operation early, and the operation keeps itself alive while it tells its
// delegate. A job with nothing left to send ends at once. Main thread only.

#include <memory>
#include <set>
#include <string>

#include "kit/HttpRequest.h"
#include "partners/qq-connect/OpenApiDelegates.h"
#include "partners/sina/SinaWeiboRequest.h"
#include "share/SendBlogInfo.h"

class SendBlogOperation;
class TCWBEngine;
class TencentOAuth;

class SendBlogOperationDelegate {
 public:
  virtual ~SendBlogOperationDelegate() = default;
  virtual void operationDidFinished(SendBlogOperation&) {}
  virtual void operationDidFailed(SendBlogOperation&) {}
};

class SendBlogOperation : public std::enable_shared_from_this<SendBlogOperation>,
                          public SinaWeiboRequestDelegate,
                          public TencentSessionDelegate {
 public:
  static constexpr const char* kQZoneTitle = "Lumora，只为最懂心意的人";

  SendBlogOperation(std::string uuid, std::shared_ptr<SendBlogInfo> blogInfo);
  ~SendBlogOperation() override;

  // Starts every selected network whose entry is not yet YES.
  void send();
  // One network's outcome ("item": "tencent", "sina", "vanu", "qzone").
  void sendResultMessage(const std::string& item, bool result);

  // The result note of a job's outcomes: one line per network present, in the fixed order.
  static std::string resultNote(const std::map<std::string, bool>& toSendItems);

  const std::string& uuid() const { return uuid_; }
  const std::shared_ptr<SendBlogInfo>& blogInfo() const { return blogInfo_; }
  const std::string& sendResultNote() const { return sendResultNote_; }
  bool isFinished() const { return finished_; }
  void setDelegate(SendBlogOperationDelegate* delegate) { delegate_ = delegate; }

  // One guard for every delegate role: the partners hold us weakly through it.
  const kit::LifeGuard& lifeGuard() const { return SinaWeiboRequestDelegate::lifeGuard(); }

  // Sina Weibo request replies.
  void requestDidFailWithError(SinaWeiboRequest* request, const SinaWeiboError& error) override;
  void requestDidFinishLoadingWithResult(SinaWeiboRequest& request, const kit::Value& result) override;
  // The QQ Zone share's reply.
  void addShareResponse(const APIResponse& response) override;

 private:
  void sendToQq(const std::string& text);
  void sendToSina(const std::string& text);
  void sendToVanu(const std::string& text);
  void sendToQQZone(const std::string& text);
  void tencentReplied(const kit::Value& reply);
  void vanuReplied(kit::HttpRequest& request);
  void finishIfDone();
  std::string text(const std::string& key) const;
  std::string pictureBytes() const;

  SendBlogOperationDelegate* delegate_ = nullptr;  // the queue, which outlives it
  std::string uuid_;
  std::shared_ptr<SendBlogInfo> blogInfo_;
  int progress_ = 0;
  bool sending_ = false;
  bool finished_ = false;
  std::string sendResultNote_;
  std::unique_ptr<TCWBEngine> tencentEngine_;
  std::unique_ptr<TencentOAuth> qzone_;
  std::shared_ptr<kit::HttpRequest> vanuRequest_;
};
