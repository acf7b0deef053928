/*
 * Carries one request from its parameters to a parsed outcome for the delegate. The factories
 * gather the parameters, and connect() puts them into the query or, for a POST, into the body that
 * postBody() builds, then starts a kit::HttpRequest. While that runs, the request and its
 * connection hold each other through the callbacks; finished(), failed() and disconnect() end this
 * by clearing connection_. A finished exchange reports the status, then the raw body, then a
 * result or an error, while a transport failure reports just an error.
 */
#include "partners/tencent-weibo/TCWBRequest.h"

#include <chrono>

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "model/SizedString.h"
#include "model/StringHelper.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/tencent-weibo/TCWBReply.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace {

// The value must not be TCWBData: std::get would throw. stringFromDictionary() skips such values
// first.
std::string textOf(const TCWBValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return URLEncodedString(*text);
  return std::to_string(std::get<std::int64_t>(value));
}

// Multipart text goes in unescaped because the boundary, not "&" or "=", ends a field. As with
// textOf(), data values must be filtered out beforehand.
std::string plainTextOf(const TCWBValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::to_string(std::get<std::int64_t>(value));
}

std::string extensionFor(const std::string& contentType) {
  if (contentType == "image/png") return ".png";
  if (contentType == "image/jpeg") return ".jpg";
  if (contentType == "image/gif") return ".gif";
  return ".bin";
}

}  // namespace

// A body shorter than a signature simply fails starts_with, so empty or cut-off data falls through
// to the generic type.
std::string tcwbContentTypeOf(const std::string& bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  return "application/octet-stream";
}

TCWBRequest::TCWBRequest(std::string url, std::string httpMethod, TCWBParams params, TCWBPostDataType postDataType,
                         std::map<std::string, std::string> httpHeaderFields, kit::Guarded<WBRequestDelegate> delegate)
    : url_(std::move(url)),
      httpMethod_(std::move(httpMethod)),
      params_(std::move(params)),
      postDataType_(postDataType),
      httpHeaderFields_(std::move(httpHeaderFields)),
      delegate_(delegate) {}

std::string TCWBRequest::stringFromDictionary(const TCWBParams& params) {
  std::string text;
  for (const auto& [key, value] : params) {
    if (std::holds_alternative<TCWBData>(value)) continue;
    if (!text.empty()) text += '&';
    // Keys are written as they are; only text values are escaped. {"n": 5, "format": "json"} gives
    // "format=json&n=5", since the map sorts its keys.
    text += key + "=" + textOf(value);
  }
  return text;
}

std::string TCWBRequest::serializeURL(const std::string& url, const TCWBParams& params, const std::string& httpMethod) {
  if (httpMethod != "GET") return url;
  // With n=5, ".../list" becomes ".../list?n=5" and ".../list?a=1" becomes ".../list?a=1&n=5".
  return url + (url.find('?') == std::string::npos ? "?" : "&") + stringFromDictionary(params);
}

std::shared_ptr<TCWBRequest> TCWBRequest::requestWithURL(std::string url, std::string httpMethod, TCWBParams params,
                                                         TCWBPostDataType postDataType,
                                                         std::map<std::string, std::string> httpHeaderFields,
                                                         kit::Guarded<WBRequestDelegate> delegate) {
  return std::make_shared<TCWBRequest>(std::move(url), std::move(httpMethod), std::move(params), postDataType,
                                       std::move(httpHeaderFields), delegate);
}

std::shared_ptr<TCWBRequest> TCWBRequest::requestWithCommonValues(std::string url, const CommonValues& common,
                                                                  TCWBPostDataType postDataType, std::string httpMethod,
                                                                  TCWBParams params,
                                                                  kit::Guarded<WBRequestDelegate> delegate) {
  const TCWBParams commonParams{
      {"access_token", common.accessToken}, {"oauth_consumer_key", common.appKey},  {"openid", common.openId},
      {"clientip", common.clientIp},        {"oauth_version", common.oauthVersion}, {"scope", common.scope}};
  // The common values are appended without a separator, so a GET url has to arrive ending in "?"
  // or "&". connect() later finds the "?" and joins the remaining parameters with "&".
  if (httpMethod == "GET") {
    url += stringFromDictionary(commonParams);
  } else {
    // On a name clash the common value replaces the caller's, so a POST cannot carry a different
    // token or app key by way of its params.
    for (const auto& [key, value] : commonParams) params.insert_or_assign(key, value);
  }
  return requestWithURL(std::move(url), std::move(httpMethod), std::move(params), postDataType, {}, delegate);
}

std::string TCWBRequest::postBody() const {
  if (postDataType_ == TCWBPostDataType::Form) return stringFromDictionary(params_);
  // Type None gives an empty body, so a POST of that type sends none of its parameters.
  if (postDataType_ != TCWBPostDataType::Multipart) return {};
  const std::string delimiter = std::string("--") + kTCWBMultipartBoundary + "\r\n";
  // Built once, in place and piece by piece: a picture is copied once, straight into the body.
  return sized_string::build([&](auto& body) {
    // Text fields come first and each one leaves an open delimiter behind it, ready for the next
    // part. The first data part therefore starts right after the delimiter already written.
    body += delimiter;
    for (const auto& [key, value] : params_) {
      if (std::holds_alternative<TCWBData>(value)) continue;
      body += "Content-Disposition: form-data; name=\"";
      body += key;
      body += "\"\r\n\r\n";
      body += plainTextOf(value);
      body += "\r\n";
      body += delimiter;
    }
    bool first = true;
    for (const auto& [key, value] : params_) {
      const auto* data = std::get_if<TCWBData>(&value);
      if (!data) continue;
      // Data parts do not close themselves with a delimiter, so the second and later ones must
      // write it first. The line break before it belongs to the delimiter, not to the picture's
      // bytes.
      if (!first) {
        body += "\r\n";
        body += delimiter;
      }
      first = false;
      // The part names its real type (unquoted) and a plain file name made from the field name.
      const std::string type = tcwbContentTypeOf(data->bytes);
      body += "Content-Disposition: form-data; name=\"";
      body += key;
      body += "\"; filename=\"";
      body += key;
      body += extensionFor(type);
      body += "\"\r\nContent-Type: ";
      body += type;
      body += "\r\n\r\n";
      body += data->bytes;
    }
    body += "\r\n--";
    body += kTCWBMultipartBoundary;
    body += "--\r\n";
  });
}

void TCWBRequest::connect() {
  // A call while an exchange is running is ignored; a second one would replace the connection
  // whose callbacks are still due.
  if (connection_) return;
  const std::string url = serializeURL(url_, params_, httpMethod_);
  connection_ = kit::HttpRequest::create(url);
  connection_->setTimeout(std::chrono::seconds(tencentweibo::settings::requestTimeoutSeconds.integer()));
  connection_->setDeadline(std::chrono::seconds(tencentweibo::settings::requestDeadlineSeconds.integer()));
  connection_->setMaxBodyBytes(kPartnerMaxReplyBytes);
  connection_->setMethod(httpMethod_);
  if (httpMethod_ == "POST") {
    const std::string contentType = postDataType_ == TCWBPostDataType::Multipart
                                        ? std::string("multipart/form-data; boundary=") + kTCWBMultipartBoundary
                                        : std::string();
    connection_->setPostBody(postBody(), contentType);
  }
  for (const auto& [name, value] : httpHeaderFields_) connection_->addHeader(name, value);
  const std::string shown = urlWithoutQuery(url);
  kit::log(kit::LogLevel::Info, "URL String:%s", shown.c_str());
  kit::NotificationCenter::defaultCenter().post(kTCWBUrlPostNotification, shown);
  // The callbacks hold the request: it lives until its outcome has been delivered.
  connection_->onFinished = [self = shared_from_this()](kit::HttpRequest& http) { self->finished(http); };
  connection_->onFailed = [self = shared_from_this()](kit::HttpRequest& http) { self->failed(http); };
  connection_->startDetached();
}

void TCWBRequest::disconnect() {
  if (!connection_) return;
  // The callbacks go before cancel(), so that cancelling cannot report back to the delegate.
  connection_->onFinished = nullptr;
  connection_->onFailed = nullptr;
  connection_->cancel();
  connection_.reset();
}

void TCWBRequest::finished(kit::HttpRequest& http) {
  complete_ = true;
  // The delegate may drop its own reference during a callback, and connection_.reset() may release
  // the one held by the callbacks. This copy keeps the members valid until the method returns.
  auto keep = shared_from_this();
  if (auto* delegate = delegate_.get()) delegate->requestDidReceiveResponse(*this, http.responseStatusCode());
  handleResponseData(http.responseData(), http.responseStatusCode());
  connection_.reset();
}

void TCWBRequest::failed(kit::HttpRequest& http) {
  complete_ = true;
  auto keep = shared_from_this();
  const TCWBError error = TCWBError::fromTransport(http.error().value_or(kit::Error{}));
  kit::log(kit::LogLevel::Warning, "Tencent Weibo request to %s failed: %s", urlWithoutQuery(url_).c_str(),
           error.description.c_str());
  // The delegate is called before connection_ is cleared, so a connect() made from inside this
  // callback does nothing.
  if (auto* delegate = delegate_.get()) delegate->requestDidFailWithError(*this, error);
  connection_.reset();
}

void TCWBRequest::handleResponseData(const std::string& body, int status) {
  if (auto* delegate = delegate_.get()) delegate->requestDidReceiveRawData(*this, body);
  auto parsed = parseJSONData(body);
  // Fetched again because the raw-data callback may have ended the delegate's life or set another
  // one.
  auto* delegate = delegate_.get();
  if (!delegate) return;
  // A server's error page may well be JSON without an error member: the status still says it failed.
  if (parsed && status >= 400) parsed = std::unexpected(TCWBError::httpStatus(status));
  // An error found by the parser keeps its own code, even with a failing status: 500 with {"a":1}
  // gives HTTP error 500, but 400 with {"errorcode":3} stays error 100. A reply that parses to
  // JSON null is handed over as its raw bytes instead.
  if (!parsed)
    delegate->requestDidFailWithError(*this, parsed.error());
  else
    delegate->requestDidFinishLoadingWithResult(*this, parsed->isNull() ? kit::Value(kit::Bytes{body}) : *parsed);
}

std::expected<kit::Value, TCWBError> TCWBRequest::parseJSONData(const std::string& body) {
  return tcwb::parseReply(body);
}
