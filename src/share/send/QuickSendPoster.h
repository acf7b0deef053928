#pragma once
// The quick share composer's posts: one text (with a picture, or the picture's address) to one
// network at a time, each through its own road: the community microblog by a form post, Sina Weibo
// through the app's client, Tencent Weibo through a new engine per post, QQ Zone through a new
// facade given the stored session. Each post ends in exactly one onSent call. Expiry replies unbind
// as on the send queue's road; a failure whose reply says why is told in its alert (ShareReplies.h),
// and onSent says so, so that the composer adds no second message. A composer left while its post
// runs hands its poster to keepUntilSent, so the post still ends in a message. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"
#include "partners/qq-connect/OpenApiDelegates.h"
#include "partners/sina/SinaWeiboRequest.h"
#include "share/send/ShareReplies.h"

class TCWBEngine;
class TencentOAuth;

class QuickSendPoster : public SinaWeiboRequestDelegate, public TencentSessionDelegate {
 public:
  // What every post may carry besides its text: the picture's address (the community and Tencent
  // Weibo send it in place of the data), the picture as JPEG, and the recipe (QQ Zone).
  struct Attachments {
    std::string linkString;
    std::string pictureJpeg;
    CookItem item;
  };

  explicit QuickSendPoster(kit::Guarded<kit::ViewController> presenter);
  ~QuickSendPoster() override;

  // `toldWhy`: a failure was told in an alert.
  std::function<void(bool succeeded, bool toldWhy)> onSent;
  using Outcome = std::function<void(bool succeeded, bool toldWhy)>;
  // Keeps `poster` until each post it started has ended, each end handed to `tell` in place of
  // onSent; a poster with no post running is let go at once.
  static void keepUntilSent(std::unique_ptr<QuickSendPoster> poster, Outcome tell);
  // The posters kept so (tests).
  static std::size_t kept();
  void setAttachments(Attachments attachments) { attachments_ = std::move(attachments); }

  void shareToVanu(const std::string& text);
  void shareToSina(const std::string& text);
  void shareToQQ(const std::string& text);
  void shareToQZone(const std::string& text);

  // The recipe's page on the recipe site ("/book/<id>.html").
  static std::string recipePage(const std::string& cbId);

  // One guard for every delegate role.
  const kit::LifeGuard& lifeGuard() const { return SinaWeiboRequestDelegate::lifeGuard(); }

  void requestDidFailWithError(SinaWeiboRequest* request, const SinaWeiboError& error) override;
  void requestDidFinishLoadingWithResult(SinaWeiboRequest& request, const kit::Value& result) override;
  void addShareResponse(const APIResponse& response) override;

 private:
  void sent(const share::replies::Verdict& verdict);
  void started() { ++running_; }

  kit::Guarded<kit::ViewController> presenter_;
  Attachments attachments_;
  std::shared_ptr<kit::HttpRequest> vanuRequest_;
  std::unique_ptr<TCWBEngine> tencentEngine_;
  std::unique_ptr<TencentOAuth> qzone_;
  int running_ = 0;  // posts started and not yet ended
};
