#pragma once
// One HTTP exchange with the QQ Connect service: the URL or body is built from a parameter map
// (query, form or multipart, byte for byte), the reply is decoded as JSON and the outcome goes to
// the delegate on the main thread. A started request keeps itself alive until its outcome has been
// delivered (callers such as the usage reports keep no reference). No state between exchanges, no
// retries: every call makes a new request.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/Timer.h"
#include "kit/Value.h"
#include "partners/qq-connect/TencentReplyParser.h"
#include "partners/qq-connect/TencentRequestDelegate.h"

// A parameter: text, a picture (sent as JPEG) or raw bytes. Pictures and bytes are file values,
// sent only by POST (multipart).
using TencentParamValue = std::variant<std::string, std::shared_ptr<const kit::Image>, kit::Bytes>;
using TencentParams = std::map<std::string, TencentParamValue>;

inline constexpr const char* kTencentMultipartBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";
inline constexpr const char* kTencentUserAgent = "TencentConnect";
inline constexpr int kTencentRequestTimeoutSeconds = 60;
inline constexpr int kTencentJpegQuality = 40;  // 0.4

class TencentRequest : public std::enable_shared_from_this<TencentRequest> {
 public:
  static std::shared_ptr<TencentRequest> getRequestWithParams(TencentParams params, std::string httpMethod,
                                                              kit::Guarded<TencentRequestDelegate> delegate,
                                                              std::string url);
  // The URL, then "?" ("&" when it has a query) and key=value pairs of the text values (escaped;
  // keys as they are). The separator is added even when there are no pairs.
  static std::string serializeURL(const std::string& url, const TencentParams& params,
                                  const std::string& httpMethod = "GET");

  TencentRequest(TencentParams params, std::string httpMethod, kit::Guarded<TencentRequestDelegate> delegate,
                 std::string url);
  ~TencentRequest();

  // Builds and starts the exchange (once).
  void connect();
  // Stops a running exchange; nothing more is reported.
  void cancel();
  bool loading() const { return connection_ != nullptr; }

  std::string generatePostBody() const;       // multipart
  std::string generateOtherPostBody() const;  // form-encoded
  // The upload-progress tick (every 0.25 s during a POST).
  void updateStatus();

  const std::string& url() const { return url_; }
  const std::string& httpMethod() const { return httpMethod_; }
  const TencentParams& params() const { return params_; }
  const kit::Guarded<TencentRequestDelegate>& delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<TencentRequestDelegate> delegate) { delegate_ = delegate; }
  std::int32_t upTotalBytesWritten() const { return upTotalBytesWritten_; }
  std::int32_t upTotalBytesExpectedToWrite() const { return upTotalBytesExpectedToWrite_; }

 private:
  bool answers(TencentRequestDelegate::Message message) const;
  bool hasFileValue() const;
  void finished(kit::HttpRequest& http);
  void failed(kit::HttpRequest& http);
  void handleResponseData(const std::string& data, int status);
  void failWithError(const TencentError& error);
  void release();

  kit::Guarded<TencentRequestDelegate> delegate_;
  std::string url_;
  std::string httpMethod_;
  TencentParams params_;
  std::shared_ptr<kit::HttpRequest> connection_;
  std::unique_ptr<kit::Timer> statusTimer_;
  std::atomic<std::int32_t> upTotalBytesWritten_{0};
  std::atomic<std::int32_t> upTotalBytesExpectedToWrite_{0};
  std::atomic<std::int32_t> uplastTotalBytesWritten_{0};
  bool started_ = false;
};
