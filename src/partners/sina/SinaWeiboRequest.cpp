/*
 * Runs one exchange with the open platform, from parameters to the delegate's answer. Connecting
 * turns the parameters into a query or, for POST, a multipart body, and starts a kit request whose
 * callbacks own this object. The reply is read as a result or an error, and either outcome ends in
 * the same finishing step, which drops the connection and tells the client, if one is set.
 * Disconnecting instead ends the exchange with no message to the delegate. The guarded delegate is
 * looked up anew before each message, since handling the one before may have ended its life.
 */
#include "partners/sina/SinaWeiboRequest.h"

#include <chrono>
#include <map>

#include "kit/Log.h"
#include "model/SizedString.h"
#include "model/StringHelper.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboUrl.h"

namespace {

// Parts are appended in place: a picture part is large, so it is copied once, into the body.
template <class Body>
void appendTextPart(Body& body, const std::string& name, const std::string& value) {
  // Writes only the part's header, the blank line that ends it and the unencoded value; postBody
  // adds the delimiter line before and the line break after.
  body += "Content-Disposition: form-data; name=\"";
  body += name;
  body += "\"\r\n\r\n";
  body += value;
}

template <class Body>
void appendDataPart(Body& body, const std::string& name, const char* contentType, std::string_view bytes) {
  body += "Content-Disposition: form-data; name=\"";
  body += name;
  body += "\"; filename=\"file\"\r\nContent-Type: ";
  body += contentType;
  body += "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
  body += bytes;
}

}  // namespace

std::optional<std::string> SinaWeiboRequest::getParamValueFromUrl(std::string_view url, std::string name) {
  return sinaParamValueFromUrl(url, std::move(name));
}

// Joins with "?" or, when the base already has a query, with "&": "path?x=1" and a=2 give
// "path?x=1&a=2". Only values are encoded, so names must already be fit for a URL. With no text
// parameters the separator still stands, "path" becoming "path?".
std::string SinaWeiboRequest::serializeURL(const std::string& baseUrl, const SinaWeiboParams& params,
                                           const std::string& httpMethod) {
  std::string pairs;
  for (const auto& [name, value] : params) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) {
      // Pictures and bytes are left out of the query for every method; the warning comes for GET
      // alone.
      if (httpMethod == "GET") kit::logText(kit::LogLevel::Warning, "can not use GET to upload a file");
      continue;
    }
    if (!pairs.empty()) pairs += '&';
    pairs += name + "=" + URLEncodedString(*text);
  }
  return baseUrl + (baseUrl.find('?') == std::string::npos ? "?" : "&") + pairs;
}

SinaWeiboRequest::SinaWeiboRequest(std::string url, std::string httpMethod, SinaWeiboParams params,
                                   kit::Guarded<SinaWeiboRequestDelegate> delegate)
    : url_(std::move(url)), httpMethod_(std::move(httpMethod)), params_(std::move(params)), delegate_(delegate) {}

std::shared_ptr<SinaWeiboRequest> SinaWeiboRequest::requestWithURL(std::string url, std::string httpMethod,
                                                                   SinaWeiboParams params,
                                                                   kit::Guarded<SinaWeiboRequestDelegate> delegate) {
  return std::make_shared<SinaWeiboRequest>(std::move(url), std::move(httpMethod), std::move(params), delegate);
}

std::shared_ptr<SinaWeiboRequest> SinaWeiboRequest::requestWithAccessToken(
    const std::string& accessToken, std::string url, std::string httpMethod, SinaWeiboParams params,
    kit::Guarded<SinaWeiboRequestDelegate> delegate) {
  // Replaces an "access_token" the caller may have put among the parameters.
  params["access_token"] = accessToken;
  return requestWithURL(std::move(url), std::move(httpMethod), std::move(params), delegate);
}

std::string SinaWeiboRequest::postBody(bool& hasRawData) const {
  // Pictures are encoded first, so that the body's size is known and it is built once, in place
  // (a picture part is large: growing the body around it would copy it again at every growth).
  std::map<std::string, std::string> pngs;
  hasRawData = false;
  for (const auto& [name, value] : params_) {
    if (const auto* picture = std::get_if<kit::Image>(&value)) {
      auto png = picture->encodePng();
      if (!png)
        kit::log(kit::LogLevel::Warning, "Sina Weibo upload: the picture cannot be encoded: %s",
                 png.error().describe().c_str());
      // Each picture gets an entry, an empty one when encoding failed, because the lookup with
      // at() below throws on a missing name.
      pngs[name] = png ? std::move(*png) : std::string();
      hasRawData = true;
    } else if (std::holds_alternative<kit::Bytes>(value)) {
      hasRawData = true;
    }
  }
  // Text parts first, then pictures and bytes, each part opened by the delimiter line; the closing
  // line ends the body whatever it holds, so the server always reads a complete multipart body.
  const std::string delimiter = std::string("--") + kBoundary + "\r\n";
  // With B for the boundary, a single text parameter a=1 gives "--B", the disposition header, a
  // blank line, "1" and "--B--", each line ended by CRLF. No parameters at all give just "--B--"
  // and CRLF.
  return sized_string::build([&](auto& body) {
    for (const auto& [name, value] : params_) {
      if (const auto* text = std::get_if<std::string>(&value)) {
        body += delimiter;
        appendTextPart(body, name, *text);
        body += "\r\n";
      }
    }
    for (const auto& [name, value] : params_) {
      if (std::holds_alternative<kit::Image>(value)) {
        body += delimiter;
        appendDataPart(body, name, "image/png", pngs.at(name));
        body += "\r\n";
      } else if (const auto* bytes = std::get_if<kit::Bytes>(&value)) {
        body += delimiter;
        appendDataPart(body, name, "content/unknown", bytes->data);
        body += "\r\n";
      }
    }
    body += "--";
    body += kBoundary;
    body += "--\r\n";
  });
}

std::string SinaWeiboRequest::requestUrl() const {
  // A POST keeps its address bare because postBody carries the parameters; other methods put the
  // text ones in the query.
  return httpMethod_ == "POST" ? url_ : serializeURL(url_, params_, httpMethod_);
}

void SinaWeiboRequest::connect() {
  // A connection that is set means an exchange is under way, so a second call does nothing.
  // Finishing and disconnecting both reset it, after which the request can be started again.
  if (connection_) return;
  connection_ = kit::HttpRequest::create(requestUrl());
  connection_->setMethod(httpMethod_);
  connection_->setTimeout(std::chrono::seconds(kTimeoutSeconds));
  connection_->setDeadlineSeconds(sina::settings::requestDeadlineSeconds.number());
  connection_->setMaxBodyBytes(kPartnerMaxReplyBytes);
  if (httpMethod_ == "POST") {
    bool hasRawData = false;
    std::string body = postBody(hasRawData);
    // The header must name the same boundary the body was built with, or the server cannot find
    // the parts.
    connection_->setPostBody(std::move(body), std::string("multipart/form-data; boundary=") + kBoundary);
  }
  // Logs the bare address without its query, which keeps parameters such as the access token out
  // of the log.
  kit::log(kit::LogLevel::Debug, "Sina Weibo %s %s", httpMethod_.c_str(), urlWithoutQuery(url_).c_str());
  // The callbacks hold the request: it lives until its outcome has been delivered.
  connection_->onFinished = [self = shared_from_this()](kit::HttpRequest& http) {
    self->handleResponseData(http.response());
  };
  connection_->onFailed = [self = shared_from_this()](kit::HttpRequest& http) {
    const kit::Error error = http.error().value_or(kit::Error{kit::ErrorCode::Network, "no reply"});
    self->failedWithError({kSinaWeiboTransportErrorDomain, static_cast<int>(error.code), error.describe(), {}});
  };
  connection_->startDetached();
}

void SinaWeiboRequest::disconnect() {
  if (!connection_) return;
  // The callbacks are cleared before the cancel so that it cannot deliver an outcome. This also
  // breaks the ownership loop of request, connection and callback, so callers need a reference of
  // their own.
  connection_->onFinished = nullptr;
  connection_->onFailed = nullptr;
  connection_->cancel();
  connection_.reset();
}

void SinaWeiboRequest::handleResponseData(const kit::HttpResponse& response) {
  // Keeps this request alive through the callbacks, which may let the last other owner go.
  auto self = shared_from_this();
  // The delegate gets the response and its raw body before any parsing, so also for a reply that
  // then turns out to be a failure.
  if (auto* d = delegate_.get()) d->requestDidReceiveResponse(*this, response);
  if (auto* d = delegate_.get()) d->requestDidReceiveRawData(*this, response.body);
  auto parsed = readSinaWeiboReply(response.status, response.body);
  if (!parsed) {
    if (auto* d = delegate_.get()) d->requestDidFailWithError(this, parsed.error());
  } else if (auto* d = delegate_.get()) {
    d->requestDidFinishLoadingWithResult(*this, *parsed);
  }
  finish();
}

void SinaWeiboRequest::failedWithError(const SinaWeiboError& error) {
  // Needed as in handleResponseData: finish clears the callbacks, whose captured pointers may be
  // the last owners.
  auto self = shared_from_this();
  if (auto* d = delegate_.get()) d->requestDidFailWithError(this, error);
  finish();
}

void SinaWeiboRequest::finish() {
  // Already null when the delegate disconnected during its message; the client is told all the
  // same.
  if (connection_) {
    connection_->onFinished = nullptr;
    connection_->onFailed = nullptr;
    connection_.reset();
  }
  if (sinaweibo_) sinaweibo_->requestDidFinish(*this);
}
