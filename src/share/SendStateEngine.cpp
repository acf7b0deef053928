/*
 * Turns a Post into a form POST, starts it and passes the outcome on as one delegate call. send
 * and weiboPost each take the common fields from buildRequest, add the optional ones and the
 * picture, then hand over to startRequest, which attaches the two callbacks. request_ holds the
 * running request and is emptied before the delegate hears anything. A reply that brings no blog
 * id counts as a failure.
 */
#include "share/SendStateEngine.h"

#include <random>

#include "kit/Log.h"
#include "share/ReplyLog.h"
#include "share/ShareSettings.h"
#include "share/CommunityReply.h"

namespace {
constexpr double kTimeoutSeconds = 120;

std::string serviceUrl(const kit::Setting& host, const char* path) { return "http://" + host.string() + path; }
}  // namespace

SendStateEngine::SendStateEngine(std::string clientId, kit::Guarded<SendStateDelegate> delegate)
    : clientId_(std::move(clientId)), delegate_(delegate) {}

SendStateEngine::~SendStateEngine() { cancel(); }

void SendStateEngine::cancel() {
  if (request_) request_->cancel();
  request_.reset();
}

std::shared_ptr<kit::HttpRequest> SendStateEngine::buildRequest(const std::string& url, const Post& post) {
  // The running request is stopped first; request_ then stays empty until the caller stores the
  // returned one.
  cancel();
  auto request = kit::HttpRequest::create(url);
  request->setMethod("POST");
  request->setPostValue("uid", post.uid);
  request->setPostValue("content", post.content);
  request->setPostValue("ctype", post.type);
  request->setPostValue("stime", post.sendTime);
  request->setPostValue("ttime", post.tagTime);
  request->setPostValue("cid", post.cid);
  return request;
}

void SendStateEngine::addPicture(kit::HttpRequest& request, const Post& post) {
  if (!post.imageData || post.imageData->empty()) return;
  static thread_local std::mt19937 rng(std::random_device{}());
  // The mask clears the top bit, so the file name never gets a minus sign: 0xffffffff gives
  // 2147483647.jpg.
  const int number = static_cast<int>(rng() & 0x7fffffff);
  request.addPostData("picture", *post.imageData, std::to_string(number) + ".jpg", "image/jpeg");
}

void SendStateEngine::send(const Post& post) {
  const std::string url = serviceUrl(share::settings::vanuApiHost, kSendBlogPath);
  request_ = buildRequest(url, post);
  // These optional fields are left out when empty, whereas those set in buildRequest are sent even
  // then.
  if (!post.location.empty()) request_->setPostValue("gps", post.location);
  if (!post.topic.empty()) request_->setPostValue("classid", post.topic);
  if (!post.event.empty()) request_->setPostValue("aid", post.event);
  addPicture(*request_, post);
  kit::log(kit::LogLevel::Info, "%s", url.c_str());
  startRequest();
}

void SendStateEngine::weiboPost(const Post& post, const std::string& resid, const std::string& locationTitle) {
  request_ = buildRequest(serviceUrl(share::settings::vanuBlogHost, kWeiboPostPath), post);
  if (!post.location.empty()) {
    request_->setPostValue("gps", post.location);
    if (!locationTitle.empty()) request_->setPostValue("location_name", locationTitle);
  }
  if (!post.topic.empty()) request_->setPostValue("classid", post.topic);
  if (!post.event.empty()) request_->setPostValue("aid", post.event);
  if (!resid.empty()) request_->setPostValue("resid", resid);
  addPicture(*request_, post);
  startRequest();
}

// Comes last, once request_ is stored and filled. The deadline setting is read at each start, so a
// changed value applies from the next post.
void SendStateEngine::startRequest() {
  request_->setUserInfo({{"clientId", clientId_}});
  request_->setTimeoutSeconds(kTimeoutSeconds);
  request_->setDeadlineSeconds(share::settings::vanuRequestDeadlineSeconds.number());
  request_->onFinished = [this](kit::HttpRequest& r) { requestFinished(r); };
  request_->onFailed = [this](kit::HttpRequest& r) { requestFailed(r); };
  request_->start(guard_);
}

void SendStateEngine::requestFinished(kit::HttpRequest& request) {
  share::logReply("send state reply", request);
  const std::string clientId = request.userInfo().count("clientId") ? request.userInfo().at("clientId") : clientId_;
  std::optional<std::string> blogId;
  // An answer alone is no success: result "0000" with a missing or empty blogId leaves blogId
  // unset, and the delegate is told of a failure.
  if (auto reply = share::readCommunityReply(request.responseStatusCode(), request.responseString());
      reply && reply->result == "0000" && reply->blogId && !reply->blogId->empty())
    blogId = reply->blogId;
  // With request_ emptied here, a delegate may post again from inside its callback: cancel in
  // buildRequest finds nothing to stop, and the new request is not dropped afterwards.
  auto keep = std::move(request_);  // the request lives until its callback returns
  if (auto* d = delegate_.get()) {
    if (blogId)
      d->sendStateOK(clientId, *blogId);
    else
      d->sendStateFail(clientId);
  }
}

void SendStateEngine::requestFailed(kit::HttpRequest& request) {
  share::logReply("send state request failed", request);
  // Copied by value, so the id handed to the delegate depends on neither the request nor the
  // engine.
  const std::string clientId = request.userInfo().count("clientId") ? request.userInfo().at("clientId") : clientId_;
  auto keep = std::move(request_);  // the request lives until its callback returns
  if (auto* d = delegate_.get()) d->sendStateFail(clientId);
}
