#include "kit/HttpRequest.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/HttpTransfer.h"
#include "kit/Log.h"
#include "kit/WorkUnderway.h"

namespace kit {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

HttpResponse responseFrom(httpmodule::Reply&& reply) {
  HttpResponse response;
  response.status = reply.status;
  for (auto& [name, value] : reply.headers) response.headers.add(std::move(name), std::move(value));
  response.body = std::move(reply.body);
  response.url = std::move(reply.url);
  return response;
}

std::atomic<std::size_t> requestsUnderway{0};

}  // namespace

std::size_t httpRequestsUnderway() { return requestsUnderway.load(); }

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

bool HttpHeaders::has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return sameName(f.first, name); });
}

std::string HttpHeaders::get(std::string_view name) const {
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (sameName(it->first, name)) return it->second;
  return {};
}

std::shared_ptr<HttpRequest> HttpRequest::create(std::string url) {
  return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(url)));
}

HttpRequest::HttpRequest(std::string url) : url_(std::move(url)) {}

HttpRequest::~HttpRequest() = default;

std::string HttpRequest::method() const {
  if (!method_.empty()) return method_;
  return (rawBody_ || !postValues_.empty() || !files_.empty()) ? "POST" : "GET";
}

void HttpRequest::setTimeoutSeconds(double seconds) {
  timeout_ = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

void HttpRequest::setDeadlineSeconds(double seconds) {
  deadline_ = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

void HttpRequest::addHeader(std::string name, std::string value) {
  headers_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::setPostValue(std::string key, std::string value) {
  for (auto& [k, v] : postValues_) {
    if (k == key) {  // setting a field again replaces it
      v = std::move(value);
      return;
    }
  }
  postValues_.emplace_back(std::move(key), std::move(value));
}

void HttpRequest::addPostData(std::string key, std::string bytes, std::string fileName, std::string contentType) {
  files_.push_back(FilePart{std::move(key), std::move(bytes), std::move(fileName), std::move(contentType)});
}

void HttpRequest::setPostBody(std::string bytes, std::string contentType) {
  rawBody_ = std::make_shared<const std::string>(std::move(bytes));
  rawContentType_ = std::move(contentType);
}

void HttpRequest::start(const LifeGuard& owner) { start(owner.token()); }

void HttpRequest::start(const LifeToken& owner) {
  auto transfer = std::make_shared<Transfer>(*this);
  transfer->owner = owner;
  transfer->hasOwner = true;
  startWith(std::move(transfer));
}

void HttpRequest::startDetached() { startWith(std::make_shared<Transfer>(*this)); }

void HttpRequest::startWith(std::shared_ptr<Transfer> transfer) {
  {
    std::lock_guard lock(transferMutex_);
    if (started_) {
      logText(LogLevel::Error, "an HTTP request was started twice; the second start is ignored");
      return;
    }
    started_ = true;
    if (cancelRequested_) transfer->cancelled = true;
    transfer_ = transfer;
  }
  ensureEventLoop();
  transfer->keepAlive = shared_from_this();
  ++requestsUnderway;
  runOnNetworkThread(std::move(transfer));
}

void deliverOnMain(std::shared_ptr<HttpRequest::Transfer> transfer) {
  // The request is released on the main thread too, so the callbacks' captures die there.
  runOnMain([transfer]() mutable {
    std::shared_ptr<HttpRequest> request = std::move(transfer->keepAlive);
    if (request) request->complete(transfer);
    --requestsUnderway;
  });
}

void HttpRequest::complete(const std::shared_ptr<Transfer>& transfer) {
  if (transfer->shouldStop()) {
    // Cancelled, or its owner is gone: nobody hears of it, so nobody would read or remove a
    // file it downloaded either.
    if (!transfer->downloadPath.empty()) (void)files::remove(transfer->downloadPath);
    return;
  }
  response_ = responseFrom(std::move(transfer->outcome.reply));
  error_ = std::move(transfer->outcome.error);
  attempts_ = transfer->outcome.attempts;
  finished_ = true;
  // Taken out before the call: a callback that captures its own request must not keep it alive.
  auto finishedCallback = std::move(onFinished);
  auto failedCallback = std::move(onFailed);
  onFinished = nullptr;
  onFailed = nullptr;
  if (error_) {
    if (failedCallback) failedCallback(*this);
  } else if (finishedCallback) {
    finishedCallback(*this);
  }
}

Result<HttpResponse> HttpRequest::startSynchronous() {
  auto transfer = std::make_shared<Transfer>(*this);
  {
    std::lock_guard lock(transferMutex_);
    if (started_) return fail(ErrorCode::InvalidArgument, "request already started");
    started_ = true;
    if (cancelRequested_) transfer->cancelled = true;
    transfer_ = transfer;
  }
  httpmodule::Outcome outcome = runBlocking(transfer);
  response_ = responseFrom(std::move(outcome.reply));
  error_ = std::move(outcome.error);
  attempts_ = outcome.attempts;
  finished_ = true;
  if (error_) return std::unexpected(*error_);
  return response_;
}

void HttpRequest::cancel() {
  std::shared_ptr<Transfer> transfer;
  {
    std::lock_guard lock(transferMutex_);
    cancelRequested_ = true;
    transfer = transfer_;
  }
  if (transfer) {
    transfer->cancelled = true;
    wakeNetworkThread();
  }
}

std::int64_t HttpRequest::bytesSent() const {
  std::lock_guard lock(transferMutex_);
  return transfer_ ? transfer_->bytesSent.load() : 0;
}

std::int64_t HttpRequest::bytesToSend() const {
  std::lock_guard lock(transferMutex_);
  return transfer_ ? transfer_->bytesToSend.load() : 0;
}

std::int64_t HttpRequest::bytesReceived() const {
  std::lock_guard lock(transferMutex_);
  return transfer_ ? transfer_->bytesReceived.load() : 0;
}

bool HttpRequest::isCancelled() const {
  std::lock_guard lock(transferMutex_);
  return cancelRequested_;
}

}  // namespace kit
