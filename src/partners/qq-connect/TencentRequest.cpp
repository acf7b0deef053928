/*
 * Builds an HTTP exchange from a parameter map and reports its course to a delegate. connect()
 * puts the text values in the query for GET, or the parameters in a form or multipart body for
 * POST, and starts a connection whose callbacks lead to finished() or failed(). Both take what
 * they need from the connection, release it together with the progress timer, and then report the
 * outcome. Delegate calls are preceded by answers(), so a missing delegate or an unwanted message
 * is skipped.
 */
#include "partners/qq-connect/TencentRequest.h"

#include <chrono>

#include "kit/Log.h"
#include "model/StringHelper.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/qq-connect/QQConnectSettings.h"

namespace {

const std::string* textValue(const TencentParamValue& value) { return std::get_if<std::string>(&value); }

// Raw bytes pass unchanged and a picture is encoded as JPEG. A null picture or a failed encoding
// gives an empty string, so the multipart body still has that part, with no content.
std::string fileBytes(const TencentParamValue& value) {
  if (const auto* bytes = std::get_if<kit::Bytes>(&value)) return bytes->data;
  const auto* image = std::get_if<std::shared_ptr<const kit::Image>>(&value);
  if (!image || !*image) return {};
  auto jpeg = (*image)->encodeJpeg(kTencentJpegQuality);
  if (!jpeg) {
    kit::log(kit::LogLevel::Warning, "QQ Connect upload: the picture cannot be encoded: %s",
             jpeg.error().describe().c_str());
    return {};
  }
  return std::move(*jpeg);
}

// The progress counters are 32 bits wide: a larger count stops at INT32_MAX instead of wrapping to
// a negative number.
std::int32_t clamp32(std::int64_t value) { return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX)); }

}  // namespace

std::shared_ptr<TencentRequest> TencentRequest::getRequestWithParams(TencentParams params, std::string httpMethod,
                                                                     kit::Guarded<TencentRequestDelegate> delegate,
                                                                     std::string url) {
  return std::make_shared<TencentRequest>(std::move(params), std::move(httpMethod), delegate, std::move(url));
}

TencentRequest::TencentRequest(TencentParams params, std::string httpMethod,
                               kit::Guarded<TencentRequestDelegate> delegate, std::string url)
    : delegate_(delegate), url_(std::move(url)), httpMethod_(std::move(httpMethod)), params_(std::move(params)) {}

TencentRequest::~TencentRequest() {
  if (connection_) connection_->cancel();
}

// With the text x under the key c, "a" becomes "a?c=x" and "a?b=1" becomes "a?b=1&c=x".
std::string TencentRequest::serializeURL(const std::string& url, const TencentParams& params,
                                         const std::string& /*httpMethod*/) {
  std::string pairs;
  for (const auto& [key, value] : params) {
    const std::string* text = textValue(value);
    if (!text) continue;  // files go only by POST
    if (!pairs.empty()) pairs += '&';
    pairs += key + "=" + URLEncodedString(*text);
  }
  return url + (url.find('?') == std::string::npos ? "?" : "&") + pairs;
}

// File values are skipped here; connect() takes this form only when there are none.
std::string TencentRequest::generateOtherPostBody() const {
  std::string body;
  for (const auto& [key, value] : params_) {
    const std::string* text = textValue(value);
    if (!text) continue;
    if (!body.empty()) body += '&';
    body += key + "=" + URLEncodedString(*text);
  }
  return body;
}

std::string TencentRequest::generatePostBody() const {
  const std::string boundary = kTencentMultipartBoundary;
  // The leading line break ends the content of the part before. The body starts with a boundary of
  // its own, so beginPart() leaves the separator out for the first part.
  const std::string separator = "\r\n--" + boundary + "\r\n";
  std::string body = "--" + boundary + "\r\n";
  bool first = true;
  auto beginPart = [&] {
    if (!first) body += separator;
    first = false;
  };
  std::string fileName;
  // Files wait until the loop is over, because the map runs in key order: a file under "data"
  // comes before "filename", whose text it needs.
  std::vector<const TencentParams::value_type*> files;
  for (const auto& entry : params_) {
    const std::string* text = textValue(entry.second);
    if (!text) {
      files.push_back(&entry);
    } else if (entry.first == "filename") {
      fileName = *text;
    } else {
      beginPart();
      body += "Content-Disposition: form-data; name=\"" + entry.first + "\"\r\n\r\n" + *text;
    }
  }
  if (fileName.empty()) fileName = "picture";
  for (const auto* file : files) {
    beginPart();
    body += "Content-Disposition: form-data; name=\"" + file->first + "\"; filename=\"" + fileName + "\"\r\n";
    body += "Content-Type: image/jpeg\r\n\r\n";
    body += fileBytes(file->second);
  }
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

bool TencentRequest::hasFileValue() const {
  for (const auto& [key, value] : params_)
    if (!textValue(value)) return true;
  return false;
}

bool TencentRequest::answers(TencentRequestDelegate::Message message) const {
  TencentRequestDelegate* delegate = delegate_.get();
  return delegate && delegate->answers(message);
}

void TencentRequest::connect() {
  // started_ is not reset, so a request cannot be started again, even after cancel().
  if (started_) return;
  started_ = true;
  // Sent before the connection exists, so loading() is still false during this message.
  if (answers(TencentRequestDelegate::Message::Loading)) delegate_->requestLoading(*this);
  const std::string address = httpMethod_ == "GET" ? serializeURL(url_, params_, httpMethod_) : url_;
  connection_ = kit::HttpRequest::create(address);
  connection_->setTimeout(std::chrono::seconds(kTencentRequestTimeoutSeconds));
  connection_->setDeadlineSeconds(qqconnect::settings::requestDeadlineSeconds.number());
  connection_->setMaxBodyBytes(kPartnerMaxReplyBytes);
  connection_->setMethod(httpMethod_);
  connection_->setAcceptsGzip(false);
  connection_->addHeader("User-Agent", kTencentUserAgent);
  const std::string* skey = params_.contains("skey") ? textValue(params_.at("skey")) : nullptr;
  const std::string* uin = params_.contains("uin") ? textValue(params_.at("uin")) : nullptr;
  // The cookie needs both values as non-empty text; textValue() gives null for a file value. Both
  // parameters also stay in the query or body.
  if (skey && uin && !skey->empty() && !uin->empty())
    connection_->addHeader("Cookie", "_uin=" + *uin + ";_oskey=" + *skey);

  if (httpMethod_ == "POST") {
    if (hasFileValue()) {
      connection_->setPostBody(generatePostBody(),
                               std::string("multipart/form-data; boundary=") + kTencentMultipartBoundary);
    } else {
      // No Content-Type of our own: the transport's default for a posted body applies.
      connection_->setPostBody(generateOtherPostBody());
    }
    statusTimer_ = std::make_unique<kit::Timer>();
    // The timer belongs to this request and goes with it, which is why the callback can hold a
    // bare pointer.
    statusTimer_->start(std::chrono::milliseconds(250), true, [this] { updateStatus(); });
  }
  // The callbacks hold the request: it lives until its outcome has been delivered.
  connection_->onFinished = [self = shared_from_this()](kit::HttpRequest& http) { self->finished(http); };
  connection_->onFailed = [self = shared_from_this()](kit::HttpRequest& http) { self->failed(http); };
  connection_->startDetached();
}

void TencentRequest::cancel() {
  if (!connection_) return;
  statusTimer_.reset();
  connection_->cancel();
  // Clearing the callbacks drops their references to this request, so the caller must hold one of
  // its own during cancel().
  connection_->onFinished = nullptr;
  connection_->onFailed = nullptr;
  connection_.reset();
  delegate_ = nullptr;
}

// Reports the bytes sent since the last tick and in total: after 1000, a count of 2500 is reported
// as 1500 new and 2500 in all. Nothing is reported while either total is zero.
void TencentRequest::updateStatus() {
  if (connection_) {
    upTotalBytesWritten_ = clamp32(connection_->bytesSent());
    upTotalBytesExpectedToWrite_ = clamp32(connection_->bytesToSend());
  }
  if (httpMethod_ != "POST" || upTotalBytesWritten_ == 0 || upTotalBytesExpectedToWrite_ == 0) return;
  const std::int32_t written = upTotalBytesWritten_;
  const std::int32_t sinceLast = written - uplastTotalBytesWritten_;
  uplastTotalBytesWritten_ = written;
  if (answers(TencentRequestDelegate::Message::DidSendBodyData))
    delegate_->requestDidSendBodyData(*this, sinceLast, written, upTotalBytesExpectedToWrite_);
}

void TencentRequest::release() {
  statusTimer_.reset();
  connection_.reset();
}

void TencentRequest::finished(kit::HttpRequest& http) {
  auto self = shared_from_this();  // a delegate may drop its last reference in a callback
  updateStatus();                  // the last progress before the reply
  if (answers(TencentRequestDelegate::Message::DidReceiveResponse))
    delegate_->requestDidReceiveResponse(*this, TencentHttpResponse{http.responseStatusCode()});
  // Body and status are copied out first, since http may not outlive release().
  const std::string data = http.responseData();
  const int status = http.responseStatusCode();
  // Released before the outcome is reported, so the delegate finds loading() false and no progress
  // tick follows the result.
  release();
  handleResponseData(data, status);
}

void TencentRequest::failed(kit::HttpRequest& http) {
  auto self = shared_from_this();
  // Built before release() for the same reason as the copies in finished().
  const TencentError error = TencentError::fromTransport(http.error().value_or(kit::Error{}));
  kit::log(kit::LogLevel::Warning, "QQ Connect request to %s failed: %s", urlWithoutQuery(url_).c_str(),
           http.error().value_or(kit::Error{}).describe().c_str());
  release();
  failWithError(error);
}

void TencentRequest::handleResponseData(const std::string& data, int status) {
  using Message = TencentRequestDelegate::Message;
  if (answers(Message::DidLoadRawResponse)) delegate_->requestDidLoadRawResponse(*this, data);
  // With nobody to take a result or an error, the body is not parsed at all.
  if (!answers(Message::DidLoad) && !answers(Message::DidFailWithError)) return;
  TencentParsedReply parsed = tencentParseReply(data, answers(Message::DidFailWithError));
  // The parser may give a result and an error together; the error wins and the result is dropped.
  if (parsed.error) return failWithError(*parsed.error);
  // Checked after the parser's error, so the service's own code is preferred: status 500 with an
  // "error_code" of 5 reports 5, while status 500 with an empty map reports 500.
  if (status >= 400) {
    // A server failure whose body says nothing we can read is still a failure, not a result.
    return failWithError(
        TencentError{kTencentErrorDomain, status, {{"error_msg", "HTTP status " + std::to_string(status)}}});
  }
  // The raw bytes also stand in for an error reply when the delegate does not take errors, because
  // the parser then gives neither result nor error.
  if (answers(Message::DidLoad))
    delegate_->requestDidLoad(*this, parsed.result ? *parsed.result : kit::Value(kit::Bytes{data}), data);
}

void TencentRequest::failWithError(const TencentError& error) {
  if (answers(TencentRequestDelegate::Message::DidFailWithError)) delegate_->requestDidFailWithError(*this, error);
}
