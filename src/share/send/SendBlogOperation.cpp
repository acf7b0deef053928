/*
 * Posts one share job to the networks selected in it and joins their separate answers into one
 * outcome. send() sets progress_ to the number of networks it starts, and each answer, whether it
 * comes inside send() or later, passes through sendResultMessage(), which writes it into the
 * shared SendBlogInfo and lowers the count. finishIfDone() ends the operation once the count is
 * zero and send() has left its loop: it builds both notes, then tells the delegate. A path that
 * starts no request must therefore still report a failure, or the operation would not end.
 */
#include "share/send/SendBlogOperation.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "kit/Files.h"
#include "kit/Image.h"
#include "kit/Log.h"
#include "model/DateStr.h"
#include "net/NetSettings.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "share/ShareSettings.h"
#include "share/ShareText.h"
#include "share/send/NetworkNames.h"
#include "share/send/ShareClients.h"
#include "share/send/ShareFailureReasons.h"
#include "share/send/ShareReplies.h"
#include "share/send/VanuPost.h"

namespace {

// A page of the maker's phone site (the setting may end in "/").
std::string phoneSitePage(const std::string& path) {
  // Strips every trailing slash, so a setting of "site//" with "/app/cook" gives "site/app/cook";
  // the path must bring its own leading slash.
  std::string site = net::settings::makerMobileWebSite.string();
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site + path;
}

}  // namespace

SendBlogOperation::SendBlogOperation(std::string uuid, std::shared_ptr<SendBlogInfo> blogInfo)
    : uuid_(std::move(uuid)), blogInfo_(std::move(blogInfo)) {}

SendBlogOperation::~SendBlogOperation() {
  // The request is shared, so dropping our pointer need not end it, and its callbacks hold a bare
  // this.
  if (vanuRequest_) vanuRequest_->cancel();
}

std::string SendBlogOperation::text(const std::string& key) const {
  // Looked up with find because operator[] would add an empty entry to the job, which others
  // share. A network without a text of its own is sent an empty one.
  auto it = blogInfo_->contents.find(key);
  return it == blogInfo_->contents.end() ? std::string() : it->second;
}

// Empty means either no picture or a file that could not be read; the Weibo senders then post the
// text alone.
std::string SendBlogOperation::pictureBytes() const {
  if (blogInfo_->imagePath.empty()) return {};
  auto bytes = kit::files::readAll(blogInfo_->imagePath);
  return bytes ? *bytes : std::string();
}

void SendBlogOperation::send() {
  // A missing entry and a false one both count as not sent, so a first send starts every selected
  // network and a resend skips those already posted.
  const auto alreadySent = [this](const char* key) {
    auto it = blogInfo_->toSendItems.find(key);
    return it != blogInfo_->toSendItems.end() && it->second;
  };
  using Step = void (SendBlogOperation::*)(const std::string&);
  struct Network {
    bool selected;
    const char* key;
    Step step;
  };
  // The key finds the network's text and its earlier outcome, so it must equal the item name its
  // sender passes to sendResultMessage().
  const std::array<Network, 4> order{{
      {blogInfo_->sendToTencent, "tencent", &SendBlogOperation::sendToQq},
      {blogInfo_->sendToSina, "sina", &SendBlogOperation::sendToSina},
      {blogInfo_->sendToVanu, "vanu", &SendBlogOperation::sendToVanu},
      {blogInfo_->sendToQQZone, "qzone", &SendBlogOperation::sendToQQZone},
  }};
  std::vector<const Network*> toStart;
  for (const auto& network : order) {
    if (network.selected && !alreadySent(network.key)) toStart.push_back(&network);
  }
  // Count them all first: a network that answers at once must not end the operation early.
  progress_ = static_cast<int>(toStart.size());
  underway_.emplace();
  // Holds back the end until every step has returned. If two networks both answer at once,
  // progress_ goes 2, 1, 0 inside the loop; without this flag the delegate would be told, and
  // could release the operation, in the middle of the last step.
  sending_ = true;
  for (const Network* network : toStart) (this->*network->step)(text(network->key));
  sending_ = false;
  // Ends a job that had nothing to start, or whose networks all answered inside the loop.
  finishIfDone();
}

void SendBlogOperation::sendResultMessage(const std::string& item, bool result, std::string why) {
  // An answer after the end is dropped, since the notes are already told. Before that, each
  // started network must report exactly once: progress_ counts answers, not names.
  if (finished_) return;
  --progress_;
  blogInfo_->toSendItems[item] = result;
  // The entry in toSendItems stays false for a post that may have gone out, so the job still ends
  // as failed; this set is what tells the two apart. Any other outcome erases a mark left by an
  // earlier send.
  if (!result && why == share::reasons::kMayHavePosted)
    blogInfo_->mayHavePosted.insert(item);
  else
    blogInfo_->mayHavePosted.erase(item);
  // Every failed network's line says why: a reply that said nothing of its own was no answer in the
  // network's form.
  if (!result) reasons_[item] = why.empty() ? share::reasons::kServerFailed : std::move(why);
  finishIfDone();
}

void SendBlogOperation::finishIfDone() {
  if (sending_ || progress_ > 0 || finished_) return;
  // Set before the delegate is told, so a call coming back in from there cannot end the operation
  // twice.
  finished_ = true;
  auto self = weak_from_this().lock();  // the queue lets go of us while it is told
  // Both notes must be ready before the delegate call, because the queue reads them from the
  // operation there.
  sendResultNote_ = resultNote(blogInfo_->toSendItems, blogInfo_->mayHavePosted);
  failureReasons_ = reasonsNote(reasons_);
  bool allSent = true;
  // Looks at the whole job, not just this run: with "sina" sent now and "vanu" still false from an
  // earlier send, the job fails. An empty map counts as all sent.
  for (const auto& [key, sent] : blogInfo_->toSendItems) allSent = allSent && sent;
  if (!allSent) blogInfo_->sendFailed = true;
  if (delegate_) {
    if (allSent)
      delegate_->operationDidFinished(*this);
    else
      delegate_->operationDidFailed(*this);
  }
  underway_.reset();
}

std::string SendBlogOperation::resultNote(const std::map<std::string, bool>& toSendItems,
                                          const std::set<std::string>& mayHavePosted) {
  std::string note;
  // Walking the name table instead of the map fixes the order and leaves out networks without an
  // entry. With "sina" true and "vanu" false but marked, Sina's line says "发送成功." and Vanu's
  // "可能已发出."; a true entry wins over a mark.
  for (const auto& [key, name] : share::kNetworkNames) {
    auto it = toSendItems.find(key);
    if (it == toSendItems.end()) continue;
    const char* outcome = it->second ? "发送成功.\n" : mayHavePosted.contains(key) ? "可能已发出.\n" : "发送失败.\n";
    note += std::string(name) + outcome;
  }
  return note;
}

std::string SendBlogOperation::reasonsNote(const std::map<std::string, std::string>& reasons) {
  std::string note;
  for (const auto& [key, name] : share::kNetworkNames) {
    auto it = reasons.find(key);
    if (it != reasons.end()) note += std::string(name) + "：" + it->second + "\n";
  }
  return note;
}

// ---- Tencent Weibo ----

void SendBlogOperation::sendToQq(const std::string& content) {
  namespace tc = tencentweibo::settings;
  // Kept as a member because the answer can come after this function returns, and tencentReplied()
  // passes the engine on.
  tencentEngine_ = std::make_unique<TCWBEngine>(tc::appKey.string(), tc::appSecret.string(), tc::redirectUri.string());
  auto callbacks = TCWBCallbacks::of(
      this, [this](const kit::Value& reply) { tencentReplied(reply); },
      [this](const TCWBError* error) { sendResultMessage("tencent", false, share::reasons::ofTencent(error)); });
  const std::string text = share::cutForWeibo(content);
  if (std::string picture = pictureBytes(); !picture.empty()) {
    tencentEngine_->postPictureTweet("json", text, "127.0.0.1", TCWBData{std::move(picture)}, "0", std::nullopt,
                                     std::nullopt, {}, std::move(callbacks));
  } else {
    tencentEngine_->postTextTweet("json", text, "127.0.0.1", std::nullopt, std::nullopt, {}, std::move(callbacks));
  }
}

void SendBlogOperation::tencentReplied(const kit::Value& reply) {
  const auto verdict = share::replies::tencentPosted(reply, tencentEngine_.get());
  sendResultMessage("tencent", verdict.posted, verdict.why);
}

// ---- Sina Weibo ----

void SendBlogOperation::sendToSina(const std::string& content) {
  SinaWeibo* client = ShareClients::shared().sina();
  // Reported as an answer so that the count still goes down.
  if (!client) return sendResultMessage("sina", false, share::reasons::kNoClient);
  SinaWeiboParams params{{"status", share::cutForWeibo(content)}};
  std::string path = "statuses/update.json";
  // The path and the "pic" parameter change together, and only when the file was read and also
  // decodes as an image; otherwise the text goes out by the plain update call.
  if (std::string bytes = pictureBytes(); !bytes.empty()) {
    if (auto picture = kit::Image::decode(bytes)) {
      params.emplace("pic", std::move(*picture));
      path = "statuses/upload.json";
    }
  }
  // With no valid log-in the client starts nothing and reports the failure once we have returned.
  client->requestWithURL(path, std::move(params), "POST", this);
}

void SendBlogOperation::requestDidFailWithError(SinaWeiboRequest*, const SinaWeiboError& error) {
  sendResultMessage("sina", false, share::reasons::ofSina(error));
}

void SendBlogOperation::requestDidFinishLoadingWithResult(SinaWeiboRequest&, const kit::Value& result) {
  // A loaded reply is not yet a success: its content decides whether the post was made.
  const auto verdict = share::replies::sinaPosted(result);
  sendResultMessage("sina", verdict.posted, verdict.why);
}

// ---- The community microblog ----

void SendBlogOperation::sendToVanu(const std::string& content) {
  const std::string now = DateStr::serviceTimeNow();
  vanuRequest_ = share::makeVanuPost(content, now);
  vanuRequest_->onFinished = [this](kit::HttpRequest& request) { vanuReplied(request); };
  // The callbacks are set before start(), so an early answer finds them. A request that failed
  // without an error value is explained from a default kit::Error.
  vanuRequest_->onFailed = [this](kit::HttpRequest& request) {
    kit::logText(kit::LogLevel::Info, "vanu RequestDidFail");
    sendResultMessage("vanu", false, share::reasons::ofTransport(request.error().value_or(kit::Error{})));
  };
  vanuRequest_->start(lifeGuard());
}

void SendBlogOperation::vanuReplied(kit::HttpRequest& request) {
  const auto verdict = share::replies::vanuPosted(request);
  sendResultMessage("vanu", verdict.posted, verdict.why);
}

// ---- QQ Zone ----

void SendBlogOperation::sendToQQZone(const std::string& content) {
  // A new facade per post, given the stored session.
  qzone_ = std::make_unique<TencentOAuth>(qqconnect::settings::appId.string(),
                                          kit::Guarded<TencentSessionDelegate>(this, lifeGuard().token()));
  // The session has to be restored before the share is started on this facade.
  TencentOAuthStore::restore(*qzone_);
  TCAddShareDic post = TCAddShareDic::dictionary();
  post.setParamTitle(std::string(kQZoneTitle));
  post.setParamSummary(content);
  post.setParamUrl(phoneSitePage("/app/cook"));
  // False means no request went out and no reply will follow, so the failure is reported here.
  if (!qzone_->addShareWithParams(post)) sendResultMessage("qzone", false, share::replies::qzoneNotStarted().why);
}

void SendBlogOperation::addShareResponse(const APIResponse& response) {
  const auto verdict = share::replies::qzoneShared(response);
  // A share whose request failed has no reply to say why: the failure itself does.
  if (!verdict.posted && verdict.why.empty() && response.retCode == 1)
    return sendResultMessage("qzone", false, share::reasons::ofQZone(response));
  // Covers success, failures the reply explains, and unexplained ones, for which
  // sendResultMessage() fills in the server-failure reason.
  sendResultMessage("qzone", verdict.posted, verdict.why);
}
