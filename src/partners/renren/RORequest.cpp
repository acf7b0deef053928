/*
 * Sends one API call over HTTP and turns its outcome into delegate messages. connect() builds the
 * body and starts the connection, whose callbacks lead to finished() or failed(). A reply passes
 * through handleResponseData() to the parser, and failures of both kinds meet in failWithError().
 * Parsing leaves the converted reply in responseObject_, where failWithError() looks for a more
 * exact error, so it has to run first.
 */
#include "partners/renren/RORequest.h"

#include <sys/utsname.h>

#include <chrono>

#include "kit/Log.h"
#include "model/StringHelper.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/renren/ROReplyParser.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/RenrenSettings.h"

namespace {

std::string userAgent() {
  utsname system{};
  if (uname(&system) != 0) return "Renren iOS SDK v3.0";
  return std::string("Renren iOS SDK v3.0 (") + system.machine + "; " + system.sysname + " " + system.release + ")";
}

// Text for the debug delegate, one "key=value" line per parameter. The session key, password and
// client secret are left out, and a picture is shown by a placeholder.
std::string paramsText(const ROParams& params) {
  std::string text;
  for (const auto& [key, value] : params) {
    if (key == "session_key" || key == "password" || key == "client_secret") continue;
    text += key + "=" + (std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "<image>") + "\n";
  }
  return text;
}

}  // namespace

RORequest::RORequest(ROParams params, std::shared_ptr<RORequestParam> paramObject, std::string httpMethod,
                     kit::Guarded<RORequestDelegate> delegate, std::string url)
    : delegate_(delegate),
      url_(std::move(url)),
      httpMethod_(std::move(httpMethod)),
      params_(std::move(params)),
      paramObject_(std::move(paramObject)) {}

// param must not be null. Its dictionary is taken first, because the next statement moves param
// into the request.
std::shared_ptr<RORequest> RORequest::getRequestWithParam(std::shared_ptr<RORequestParam> param, std::string httpMethod,
                                                          kit::Guarded<RORequestDelegate> delegate, std::string url) {
  ROParams params = param->requestParamToDictionary();
  return std::make_shared<RORequest>(std::move(params), std::move(param), std::move(httpMethod), delegate,
                                     std::move(url));
}

std::shared_ptr<RORequest> RORequest::getRequestWithParams(ROParams params, std::string httpMethod,
                                                           kit::Guarded<RORequestDelegate> delegate, std::string url) {
  return std::make_shared<RORequest>(std::move(params), std::make_shared<RORequestParam>(), std::move(httpMethod),
                                     delegate, std::move(url));
}

// Appends the text parameters to an address that may already have a query: with b=2, "u" becomes
// "u?b=2" and "u?a=1" becomes "u?a=1&b=2". Values are encoded, keys go in as they stand, and
// pictures are left out, with a warning for GET.
std::string RORequest::serializeURL(const std::string& url, const ROParams& params, const std::string& httpMethod) {
  std::string query;
  for (const auto& [key, value] : params) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) {
      if (httpMethod == "GET") kit::logText(kit::LogLevel::Warning, "can not use GET to upload a file");
      continue;
    }
    if (!query.empty()) query += '&';
    query += key + "=" + URLEncodedString(*text);
  }
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// Blocks the calling thread until the request has ended. A transport failure and a body that is no
// JSON object or array both give nullopt.
std::optional<kit::Value> RORequest::getRequestSessionKeyWithParams(const std::string& url) {
  auto http = kit::HttpRequest::create(url);
  http->setTimeoutSeconds(renren::settings::requestTimeoutSeconds.number());
  http->setDeadlineSeconds(renren::settings::requestDeadlineSeconds.number());
  http->setMaxBodyBytes(kPartnerMaxReplyBytes);
  auto reply = http->startSynchronous();
  if (!reply) {
    kit::log(kit::LogLevel::Warning, "Renren session key request to %s failed: %s", urlWithoutQuery(url).c_str(),
             reply.error().describe().c_str());
    return std::nullopt;
  }
  auto parsed = kit::Value::fromJson(reply->body);
  if (!parsed || (!parsed->asDictionary() && !parsed->asArray())) return std::nullopt;
  return std::move(*parsed);
}

ROError RORequest::formError(int code, kit::Dictionary userInfo) { return roFormError(code, std::move(userInfo)); }

std::string RORequest::methodName() const {
  return paramObject_ && paramObject_->method ? *paramObject_->method : std::string();
}

// False when the delegate is gone or does not answer the message. Callers test this before they
// use delegate_, which may be null.
bool RORequest::delegateAnswers(RORequestDelegate::Message message) const {
  RORequestDelegate* delegate = delegate_.get();
  return delegate && delegate->answers(message);
}

// Must choose as generatePostBody() does: both test isKindOfUIImage() and use the same boundary
// constant.
std::string RORequest::contentType() const {
  if (isKindOfUIImage()) return std::string("multipart/form-data; boundary=") + kRenrenMultipartBoundary;
  return "application/x-www-form-urlencoded";
}

std::string RORequest::generatePostBody() const {
  if (!isKindOfUIImage()) {
    std::string body;
    for (const auto& [key, value] : params_) {
      const auto* text = std::get_if<std::string>(&value);
      if (!text) continue;
      if (!body.empty()) body += '&';
      body += key + "=" + ROUtility::encodeString(*text);
    }
    return body;
  }
  const std::string boundary = kRenrenMultipartBoundary;
  // Each text part ends with the boundary line that opens the next, so the upload part needs none
  // of its own. With boundary B and one field a=1 the body runs: "--B", the field's header, an
  // empty line, "1", "--B", the upload part, "--B--".
  std::string body = "--" + boundary + "\r\n";
  for (const auto& [key, value] : params_) {
    const auto* text = std::get_if<std::string>(&value);
    if (key == "upload" || !text) continue;
    body += "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + *text + "\r\n--" + boundary + "\r\n";
  }
  body += "Content-Disposition: form-data; name=\"upload\";filename=no.jpg\r\nContent-Type:image/jpeg\r\n\r\n";
  // at() needs the key "upload", so isKindOfUIImage() may be true only when it is there.
  const auto* image = std::get_if<std::shared_ptr<const kit::Image>>(&params_.at("upload"));
  if (image && *image) {
    auto jpeg = (*image)->encodeJpeg();
    if (jpeg)
      body += *jpeg;
    else
      kit::log(kit::LogLevel::Warning, "Renren photo upload: the photo cannot be encoded: %s",
               jpeg.error().describe().c_str());
  }
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

// Sends at most once: neither cancel() nor an outcome resets connection_, so a later call returns
// at once. The request must be owned by a shared_ptr, as the factory methods arrange, or
// shared_from_this() throws.
void RORequest::connect() {
  if (connection_) return;
  if (delegateAnswers(RORequestDelegate::Message::Loading)) delegate_->requestLoading(*this);
  connection_ = kit::HttpRequest::create(url_);
  connection_->setTimeoutSeconds(renren::settings::requestTimeoutSeconds.number());
  connection_->setDeadlineSeconds(renren::settings::requestDeadlineSeconds.number());
  connection_->setMaxBodyBytes(kPartnerMaxReplyBytes);
  connection_->setMethod(httpMethod_);
  connection_->setAcceptsGzip(false);
  connection_->addHeader("User-Agent", userAgent());
  connection_->setPostBody(generatePostBody(), contentType());
  if (paramObject_ && debugDelegate_) debugDelegate_->requestToServer(paramsText(params_), methodName());
  // The callbacks hold the request: it lives until its outcome has been delivered.
  connection_->onFinished = [self = shared_from_this()](kit::HttpRequest& http) { self->finished(http); };
  connection_->onFailed = [self = shared_from_this()](kit::HttpRequest& http) { self->failed(http); };
  connection_->startDetached();
}

// Clearing the callbacks keeps a late outcome from the delegate and drops the references they hold
// to the request.
void RORequest::cancel() {
  if (!connection_) return;
  connection_->cancel();
  connection_->onFinished = nullptr;
  connection_->onFailed = nullptr;
}

// The status goes on to the parser, where 400 or more is a failure: a JSON object without an error
// member under status 500 ends as an error with code 500.
void RORequest::finished(kit::HttpRequest& http) {
  if (delegateAnswers(RORequestDelegate::Message::DidReceiveResponse))
    delegate_->requestDidReceiveResponse(*this, ROHttpResponse{http.responseStatusCode()});
  handleResponseData(http.responseData(), http.responseStatusCode());
}

void RORequest::failed(kit::HttpRequest& http) {
  const ROError error = ROError::fromTransport(http.error().value_or(kit::Error{}));
  kit::log(kit::LogLevel::Warning, "Renren request %s to %s failed: %s", methodName().c_str(),
           urlWithoutQuery(url_).c_str(), error.localizedDescription().c_str());
  failWithError(error);
  if (debugDelegate_) debugDelegate_->otherErrors(error.localizedDescription(), methodName());
}

void RORequest::handleResponseData(const std::string& body, int status) {
  if (delegateAnswers(RORequestDelegate::Message::DidLoadRawResponse))
    delegate_->requestDidLoadRawResponse(*this, body);
  if (!delegateAnswers(RORequestDelegate::Message::DidLoad) &&
      !delegateAnswers(RORequestDelegate::Message::DidFailWithError))
    return;
  Parsed parsed = parseJsonResponse(body, status);
  if (debugDelegate_) debugDelegate_->responseFormServer(parsed.result ? parsed.result->toJson() : "", methodName());
  if (parsed.error) {
    failWithError(*parsed.error);
  } else if (delegateAnswers(RORequestDelegate::Message::DidLoad)) {
    // The parser sets either a result or an error, so the result is present here.
    delegate_->requestDidLoad(*this, *parsed.result);
  }
}

RORequest::Parsed RORequest::parseJsonResponse(const std::string& body, int status) {
  ROParsedReply reply = roParseReply(body, paramObject_, status);
  // A body of "true" or "false" brings no response object; responseObject_ then stays as it is.
  if (reply.response) responseObject_ = std::move(reply.response);
  return {std::move(reply.result), std::move(reply.error)};
}

// Sends at most one message, the ROError form first. There the response object's own error is
// preferred; without one, as when the connection fails before any reply, the given error is
// wrapped.
void RORequest::failWithError(const ROError& error) {
  if (delegateAnswers(RORequestDelegate::Message::DidFailWithROError)) {
    const bool hasOwn = responseObject_ && responseObject_->error();
    delegate_->requestDidFailWithROError(*this, hasOwn ? *responseObject_->error() : ROError::errorWithNSError(error));
  } else if (delegateAnswers(RORequestDelegate::Message::DidFailWithError)) {
    delegate_->requestDidFailWithError(*this, error);
  }
}
