/*
 * Sends a request for its maker and turns the outcome into an APIResponse. openUrl and
 * openUrlBySkey build the wire parameters, and send() replaces an earlier request and registers
 * this object as the delegate of the new one. The request later reports to requestDidFailWithError
 * or requestDidLoad, which fill in the response and pass it to deliver(). The serial and the
 * caller's user data wait in members until then. Upload progress takes a separate path, to the
 * guarded delegate.
 */
#include "partners/qq-connect/APIBase.h"

#include "partners/qq-connect/TCOpenSDKErrorUtil.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentReplyParser.h"

namespace {

// Shared with the log-in serials; main thread only, like every caller.
std::int32_t apiBaseSeq = 1000;

// The slash counts as blank so that a URL ending in "/" does not yield an empty last segment.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '/'; }

}  // namespace

APIBase::APIBase(APIBaseReply reply, std::string httpMethod, kit::Guarded<APIBaseDelegate> delegate)
    : reply_(std::move(reply)), httpMethod_(std::move(httpMethod)), delegate_(delegate), seq_(getApiBaseSeq()) {}

APIBase::~APIBase() {
  // The request may still run; it reports to nobody from now on.
  if (request_) request_->setDelegate(nullptr);
}

std::int32_t APIBase::getApiBaseSeq() { return ++apiBaseSeq; }

std::shared_ptr<TencentRequest> APIBase::openUrl(const std::string& url, const std::optional<std::string>& token,
                                                 const std::optional<std::string>& openId,
                                                 const std::optional<std::string>& appId, TCMutableDictionary params) {
  // The tag is taken out before the dictionary is copied, which keeps it off the wire. A call
  // without one leaves userData_ as it was.
  if (auto userData = params.takeUserData()) userData_ = std::move(*userData);
  TencentParams wire = params.dictionary();
  // From here on the common parameters overwrite the caller's own on the same key: a caller's
  // "format" becomes "json". An optional that is not given adds nothing and leaves the caller's
  // value in place.
  for (const auto& [key, value] : TcApiTool::SDKInfo()) wire[key] = value;
  wire["format"] = std::string("json");
  if (appId) wire["oauth_consumer_key"] = *appId;
  if (token) wire["access_token"] = *token;
  if (openId) wire["openid"] = *openId;
  return send(url, std::move(wire));
}

// Repeats the steps of openUrl instead of sharing them, so a change to the common parameters
// belongs in both.
std::shared_ptr<TencentRequest> APIBase::openUrlBySkey(const std::string& url, const std::optional<std::string>& skey,
                                                       const std::optional<std::string>& uin,
                                                       const std::optional<std::string>& appId,
                                                       TCMutableDictionary params) {
  if (auto userData = params.takeUserData()) userData_ = std::move(*userData);
  TencentParams wire = params.dictionary();
  for (const auto& [key, value] : TcApiTool::SDKInfo()) wire[key] = value;
  wire["format"] = std::string("json");
  if (appId) wire["oauth_consumer_key"] = *appId;
  if (skey) wire["skey"] = *skey;
  if (uin) wire["uin"] = *uin;
  return send(url, std::move(wire));
}

std::shared_ptr<TencentRequest> APIBase::send(const std::string& url, TencentParams params) {
  // The earlier request is silenced, not cancelled. Left attached, its late answer would be
  // delivered with the user data of the new call.
  if (request_) request_->setDelegate(nullptr);
  request_ = TencentRequest::getRequestWithParams(std::move(params), httpMethod_, this, url);
  request_->connect();
  return request_;
}

void APIBase::cancel() {
  if (request_) request_->cancel();
}

std::optional<std::string> APIBase::parsePermissionFromURL(const std::string& url) {
  std::size_t begin = 0, end = url.size();
  while (begin < end && isTrimmed(url[begin])) ++begin;
  while (end > begin && isTrimmed(url[end - 1])) --end;
  const std::string trimmed = url.substr(begin, end - begin);
  const std::size_t slash = trimmed.rfind('/');
  // " /share/add_share/ " is trimmed to "share/add_share", whose last slash is at 5, giving
  // "add_share". "/add_share" has no slash left after trimming and gives nullopt.
  if (trimmed.empty() || slash == std::string::npos) return std::nullopt;
  return trimmed.substr(slash + 1);
}

// Names the three callbacks overridden below; keep the two in step.
bool APIBase::answers(Message message) const {
  return message == Message::DidFailWithError || message == Message::DidLoad || message == Message::DidSendBodyData;
}

void APIBase::requestDidFailWithError(TencentRequest&, const TencentError& error) {
  APIResponse response;
  response.retCode = 1;
  response.errorMsg = localizedDescription(error);
  // The client's code of the failure ("网络异常或没有网络", "连接超时", "服务器端错误", ...), so
  // that a caller can tell a request that got no answer from one the server turned down.
  const kit::Dictionary code = TCOpenSDKErrorUtil::openSDKErrorFromOSError(error);
  // Without an integer "ret", detailRetCode stays 0 and only retCode marks the failure.
  if (const auto ret = code.at("ret").asInteger()) response.detailRetCode = static_cast<std::int32_t>(*ret);
  response.seq = seq_;
  response.userData = userData_;
  deliver(response);
}

void APIBase::requestDidLoad(TencentRequest& request, const kit::Value& result, const std::string& data) {
  APIResponse response;
  response.seq = seq_;
  response.userData = userData_;
  response.message = tencentReplyText(data).value_or(std::string());
  const kit::Dictionary* map = result.asDictionary();
  // An empty map fails just like a reply that is no map. Success here means only that a non-empty
  // map arrived: a "ret" of 100030 inside it still leaves retCode at 0, so callers must look into
  // jsonResponse for the server's verdict.
  if (map && !map->empty()) {
    response.retCode = 0;
    response.jsonResponse = result;
  } else {
    response.retCode = 1;
    response.errorMsg = kTencentBadReplyMessage;
  }
  if (map && reply_.needIncrAuth) {
    const kit::Value* ret = result.find("ret");
    const auto permission = parsePermissionFromURL(request.url());
    // needIncrAuth stands last so that it is asked only when the code matches and the URL names a
    // permission. For a URL ending in "share/add_share" it gets {"add_share"}; if it answers
    // false, `deliver` is not called for this reply.
    if (permission && ret && ret->asInteger() == kTencentRetNeedsPermission && !reply_.needIncrAuth({*permission}))
      return;
  }
  deliver(response);
}

void APIBase::requestDidSendBodyData(TencentRequest&, std::int32_t bytesWritten, std::int32_t totalBytesWritten,
                                     std::int32_t totalBytesExpectedToWrite) {
  // Having no delegate is ordinary, as it is the constructor's default; progress is then dropped.
  if (APIBaseDelegate* delegate = delegate_.get())
    delegate->apiBaseDidSendBodyData(*this, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
}

// weak_from_this().lock() gives null for an object that no shared_ptr owns, where
// shared_from_this() would throw.
void APIBase::deliver(const APIResponse& response) {
  // The reply may drop the last reference to this object (the facade forgets finished calls).
  auto keepAlive = weak_from_this().lock();
  if (reply_.deliver) reply_.deliver(response);
}
