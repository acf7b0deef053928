#pragma once
// Carries one share job to every network selected in it, in the order Tencent Weibo, Sina Weibo,
// the community microblog (Vanu), QQ Zone: each through its client, Vanu by a form post. Each
// network's outcome is stored in the job; an expiry reply unbinds that network at once. When the
// last network has answered, the result note is built, with a reason for every failed network (what
// its reply said, else what went wrong: ShareFailureReasons.h), and the delegate (the send queue)
// told. It shows nothing itself: the user is told once, in
// the "发送失败" alert with the note and the reasons (SendBlogOperationQueue.h).
//
// Every selected network is counted before the first one starts, so a network that answers inside
// send() cannot end the operation early, and the operation keeps itself alive while it tells its
// delegate. A job with nothing left to send ends at once. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "kit/HttpRequest.h"
#include "kit/WorkUnderway.h"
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
  // One network's outcome ("item": "tencent", "sina", "vanu", "qzone"); `why` says why a failure
  // failed ("" when the reply was no answer in the network's form: a server failure). A failure
  // whose why is share::reasons::kMayHavePosted is no failure: the post went whole and was never
  // answered, so it is kept as one that may have posted.
  void sendResultMessage(const std::string& item, bool result, std::string why = {});

  // The result note of a job's outcomes: one line per network present, in the fixed order (sent,
  // failed, or may have been sent).
  static std::string resultNote(const std::map<std::string, bool>& toSendItems,
                                const std::set<std::string>& mayHavePosted = {});
  // The reasons of the failed networks, in the note's order: "<network>：<why>\n" each, so that
  // the user knows which account to bind again or what to change before a resend.
  static std::string reasonsNote(const std::map<std::string, std::string>& reasons);

  const std::string& uuid() const { return uuid_; }
  const std::shared_ptr<SendBlogInfo>& blogInfo() const { return blogInfo_; }
  const std::string& sendResultNote() const { return sendResultNote_; }
  const std::string& failureReasons() const { return failureReasons_; }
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
  // From send() until its end is told: between its networks' requests a post is still under way.
  std::optional<kit::UnderwayMark> underway_;
  std::string sendResultNote_;
  std::map<std::string, std::string> reasons_;  // by network, of every failure
  std::string failureReasons_;
  std::unique_ptr<TCWBEngine> tencentEngine_;
  std::unique_ptr<TencentOAuth> qzone_;
  std::shared_ptr<kit::HttpRequest> vanuRequest_;
};
