#pragma once
// The quick share composer's posts: one text (with a picture, or the picture's address) to one
// network at a time, each through its own road: the community microblog by a form post, Sina Weibo
// through the app's client, Tencent Weibo through a new engine per post, QQ Zone through a new
// facade given the stored session. Each post ends in exactly one onSent call, which names the
// network and the recipe, so that an ending told after its composer is gone says what it belongs
// to. Expiry replies unbind as on the send queue's road; a failure whose reply says why carries
// those words (ShareReplies.h); a post sent whole and never answered may have posted, and says so
// (never a failure, whose retry would post it twice). A composer left while its post runs hands
// its poster to keepUntilSent, so the post still ends in a message. Main thread only.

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

  // How one post ended.
  struct Ending {
    enum class Kind { Posted, Failed, MayHavePosted };
    Kind kind = Kind::Failed;
    share::replies::Verdict verdict;  // Failed: the reply's own words, when it said why
    std::string network;              // as the user knows it ("新浪微博")
    std::string recipe;               // the recipe's name ("" when the post is of none)

    bool posted() const { return kind == Kind::Posted; }
    // The reply's alert ("API调用失败" with its words), when it said why; `naming` puts the recipe
    // and the network first. True when it showed one.
    bool tellWhy(bool naming) const;
    // "「<recipe>」分享到<network>", or the network alone.
    std::string what() const;
  };

  explicit QuickSendPoster(kit::Guarded<kit::ViewController> presenter);
  ~QuickSendPoster() override;

  std::function<void(const Ending&)> onSent;
  using Outcome = std::function<void(const Ending&)>;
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
  void sent(const char* networkKey, const share::replies::Verdict& verdict);
  void sentUnanswered(const char* networkKey);
  void started() { ++running_; }

  kit::Guarded<kit::ViewController> presenter_;
  Attachments attachments_;
  std::shared_ptr<kit::HttpRequest> vanuRequest_;
  std::unique_ptr<TCWBEngine> tencentEngine_;
  std::unique_ptr<TencentOAuth> qzone_;
  int running_ = 0;  // posts started and not yet ended
};
