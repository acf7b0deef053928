/*
 * Posts a text with its attachments to one of four networks and reduces their different replies to
 * one Ending. A share method counts the post in running_, builds the request and starts it with
 * this object listening; the answer comes back through a lambda or a delegate method, which
 * chooses between sent and sentUnanswered. Those two lower the count and call onSent.
 * keepUntilSent relies on the count to know when a poster it owns can be destroyed.
 */
#include "share/send/QuickSendPoster.h"

#include <algorithm>

#include "kit/EventLoop.h"
#include "kit/Image.h"
#include "kit/Log.h"
#include "model/DateStr.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "share/ShareSettings.h"
#include "share/ShareText.h"
#include "share/ReplyLog.h"
#include "share/send/NetworkNames.h"
#include "share/send/ShareClients.h"
#include "share/send/ShareFailureReasons.h"
#include "share/send/ShareReplies.h"
#include "share/send/VanuPost.h"

namespace {

// The vector is allocated once and not freed, so posters still held at exit are not destroyed
// along with the static objects.
std::vector<std::unique_ptr<QuickSendPoster>>& keptPosters() {
  static auto* kept = new std::vector<std::unique_ptr<QuickSendPoster>>();  // process lifetime
  return *kept;
}

// "yyyyMMddHHmmss" of a service time "yyyy-MM-dd HH:mm:ss".
std::string compactTime(std::string serviceTime) {
  // For example, "2013-05-06 07:08:09" becomes "20130506070809".
  std::erase_if(serviceTime, [](char c) { return c == '-' || c == ' ' || c == ':'; });
  return serviceTime;
}

}  // namespace

QuickSendPoster::QuickSendPoster(kit::Guarded<kit::ViewController> presenter) : presenter_(presenter) {}

QuickSendPoster::~QuickSendPoster() {
  // The request's handlers capture this, and as a shared object it may live on after the poster,
  // so it is cancelled here.
  if (vanuRequest_) vanuRequest_->cancel();
}

std::string QuickSendPoster::recipePage(const std::string& cbId) {
  // Trailing slashes go, so that the join has exactly one: a site ending in "//" with id 12 still
  // gives "/book/12.html" after the host.
  std::string site = share::settings::recipeSite.string();
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site + "/book/" + cbId + ".html";
}

// False means that nothing was shown and the caller has to tell the ending itself. The verdict is
// copied before the name is put in front, so the stored words stay as the reply gave them and a
// second call does not add the name twice.
bool QuickSendPoster::Ending::tellWhy(bool naming) const {
  if (kind != Kind::Failed || verdict.why.empty()) return false;
  share::replies::Verdict told = verdict;
  if (naming) told.why = what() + "：\n" + told.why;
  return share::replies::tell(told);
}

std::string QuickSendPoster::Ending::what() const {
  return recipe.empty() ? network : "「" + recipe + "」分享到" + network;
}

// The count goes down before onSent runs, because keepUntilSent's handler reads it: with one post
// it goes from 1 to 0 and the poster is let go. Lowered afterwards, the handler would still see 1
// and keep the poster for good.
void QuickSendPoster::sent(const char* networkKey, const share::replies::Verdict& verdict) {
  --running_;
  Ending ending{verdict.posted ? Ending::Kind::Posted : Ending::Kind::Failed, verdict,
                std::string(share::networkName(networkKey)), attachments_.item.cbName};
  if (onSent) onSent(ending);
}

// The verdict stays empty and the kind is not Failed, so tellWhy shows nothing for this ending.
void QuickSendPoster::sentUnanswered(const char* networkKey) {
  --running_;
  Ending ending{Ending::Kind::MayHavePosted, {}, std::string(share::networkName(networkKey)), attachments_.item.cbName};
  if (onSent) onSent(ending);
}

void QuickSendPoster::keepUntilSent(std::unique_ptr<QuickSendPoster> poster, Outcome tell) {
  // On this return the unique_ptr destroys the poster, and tell is not called.
  if (!poster || poster->running_ <= 0) return;
  QuickSendPoster* kept = poster.get();
  kept->onSent = [kept, tell = std::move(tell)](const Ending& ending) {
    tell(ending);
    // With two posts running, the first ending leaves the count at 1 and the poster stays; the
    // second brings it to 0.
    if (kept->running_ > 0) return;
    // Let go once the reply's call into it has returned.
    kit::runOnMain([kept] { std::erase_if(keptPosters(), [kept](const auto& held) { return held.get() == kept; }); });
  };
  // The move changes only the owner, not the poster's address, so the raw pointer captured above
  // stays valid until the erase.
  keptPosters().push_back(std::move(poster));
}

std::size_t QuickSendPoster::kept() { return keptPosters().size(); }

// ---- the community microblog ----

void QuickSendPoster::shareToVanu(const std::string& text) {
  started();
  const std::string now = DateStr::serviceTimeNow();
  vanuRequest_ = share::makeVanuPost(text, now);
  if (!attachments_.linkString.empty()) {
    vanuRequest_->setPostValue("file_url", attachments_.linkString);
    // A post made at "2013-05-06 07:08:09" is named "SI20130506070809-00-000000".
    vanuRequest_->setPostValue("file_name", "SI" + compactTime(now) + "-00-000000");
  } else if (!attachments_.pictureJpeg.empty()) {
    vanuRequest_->addPostData("picture", attachments_.pictureJpeg, "img.jpg", "image/jpeg");
  }
  // A finished request is not yet a successful post: vanuPosted reads the reply and decides.
  vanuRequest_->onFinished = [this](kit::HttpRequest& request) {
    share::logReply("vanu resRequestDidFinish", request);
    sent("vanu", share::replies::vanuPosted(request));
  };
  vanuRequest_->onFailed = [this](kit::HttpRequest& request) {
    share::logReply("vanu RequestDidFail", request);
    // Asked before the failure is reported, because an error can also arrive after the service has
    // taken the post.
    if (request.error() && share::reasons::mayHavePosted(*request.error())) return sentUnanswered("vanu");
    sent("vanu", {});
  };
  vanuRequest_->start(lifeGuard());
}

// ---- Sina Weibo ----

void QuickSendPoster::shareToSina(const std::string& text) {
  // Counted before anything can end the post: without a client, sent runs inside this call, and
  // the count must go from 1 back to 0, not to -1.
  started();
  SinaWeibo* client = ShareClients::shared().sina();
  if (!client) return sent("sina", {});
  SinaWeiboParams params{{"status", share::cutForWeibo(text)}};
  std::string path = "statuses/update.json";
  // The upload path is chosen only once the picture has been decoded; data that does not decode
  // leaves a text-only post to update.json.
  if (!attachments_.pictureJpeg.empty()) {
    if (auto picture = kit::Image::decode(attachments_.pictureJpeg)) {
      params.emplace("pic", std::move(*picture));
      path = "statuses/upload.json";
    }
  }
  // With no valid log-in the client starts nothing and reports the failure once we have returned.
  client->requestWithURL(path, std::move(params), "POST", this);
}

void QuickSendPoster::requestDidFailWithError(SinaWeiboRequest*, const SinaWeiboError& error) {
  kit::log(kit::LogLevel::Info, "didFailWithError %s", error.localizedDescription.c_str());
  if (share::reasons::mayHavePosted(error)) return sentUnanswered("sina");
  sent("sina", {});
}

// A loaded result can still be a refusal, so sinaPosted judges its content.
void QuickSendPoster::requestDidFinishLoadingWithResult(SinaWeiboRequest&, const kit::Value& result) {
  sent("sina", share::replies::sinaPosted(result));
}

// ---- Tencent Weibo ----

void QuickSendPoster::shareToQQ(const std::string& text) {
  started();
  namespace tc = tencentweibo::settings;
  tencentEngine_ = std::make_unique<TCWBEngine>(tc::appKey.string(), tc::appSecret.string(), tc::redirectUri.string());
  tencentEngine_->setRootViewController(presenter_);
  auto callbacks = TCWBCallbacks::of(
      this,
      [this](const kit::Value& reply) {
        kit::log(kit::LogLevel::Info, "successTCCallBack: ret %lld, errcode %lld",
                 share::replies::integerOf(reply, "ret"), share::replies::integerOf(reply, "errcode"));
        sent("tencent", share::replies::tencentPosted(reply, tencentEngine_.get()));
      },
      [this](const TCWBError* error) {
        kit::logText(kit::LogLevel::Info, "failureTCCallBack");
        if (share::reasons::mayHavePosted(error)) return sentUnanswered("tencent");
        sent("tencent", {});
      });
  const std::string cut = share::cutForWeibo(text);
  // callbacks is moved into the call, so just one of the three may run. The address wins over the
  // picture data, and with neither the post is text alone.
  if (!attachments_.linkString.empty()) {
    tencentEngine_->postPictureURLTweet("json", cut, "127.0.0.1", attachments_.linkString, "0", std::nullopt,
                                        std::nullopt, {}, std::move(callbacks));
  } else if (!attachments_.pictureJpeg.empty()) {
    tencentEngine_->postPictureTweet("json", cut, "127.0.0.1", TCWBData{attachments_.pictureJpeg}, "0", std::nullopt,
                                     std::nullopt, {}, std::move(callbacks));
  } else {
    tencentEngine_->postTextTweet("json", cut, "127.0.0.1", std::nullopt, std::nullopt, {}, std::move(callbacks));
  }
}

// ---- QQ Zone ----

void QuickSendPoster::shareToQZone(const std::string& text) {
  // A new facade per post, given the stored session; the picture data is not used here.
  started();
  // The delegate goes in with the token of the poster's one guard, which lifeGuard() takes from
  // the Sina delegate base.
  qzone_ = std::make_unique<TencentOAuth>(qqconnect::settings::appId.string(),
                                          kit::Guarded<TencentSessionDelegate>(this, lifeGuard().token()));
  // The facade is new and has to be given the stored session before it can share.
  TencentOAuthStore::restore(*qzone_);
  TCAddShareDic params = TCAddShareDic::dictionary();
  params.setParamTitle(attachments_.item.cbName);
  // The text goes in whole, without the cut made for the two Weibo networks.
  params.setParamSummary(text);
  params.setParamUrl(recipePage(attachments_.item.cbId));
  if (!attachments_.item.cbMiddlePic.empty()) params.setParamImages(attachments_.item.cbMiddlePic);
  // A share that did not start is ended here; otherwise running_ would stay up and a kept poster
  // would not be let go.
  if (!qzone_->addShareWithParams(params)) sent("qzone", share::replies::qzoneNotStarted());
}

void QuickSendPoster::addShareResponse(const APIResponse& response) {
  kit::log(kit::LogLevel::Info, "addShareResponse: retCode %d, ret %lld", static_cast<int>(response.retCode),
           share::replies::integerOf(response.jsonResponse, "ret"));
  // Comes before qzoneShared, so that a post without an answer is not judged as if it had a reply.
  if (share::reasons::mayHavePosted(response)) return sentUnanswered("qzone");
  sent("qzone", share::replies::qzoneShared(response));
}
