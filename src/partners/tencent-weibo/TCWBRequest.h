#pragma once
// One HTTP exchange with the Tencent Weibo open platform: a GET with its parameters in the query, or
// a POST with a form or multipart body; the reply (UTF-8, else GB 18030) is parsed as JSON and goes
// to the delegate on the main thread. A started request keeps itself alive until its last callback
// has returned. The started URL, without its query (which may carry a token), is logged and posted
// as the notification "URLPost".

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/Value.h"
#include "partners/tencent-weibo/TCWBError.h"

inline constexpr const char* kTCWBMultipartBoundary = "293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw";
inline constexpr const char* kTCWBUrlPostNotification = "URLPost";

// A picture or raw bytes sent as a multipart file part.
struct TCWBData {
  std::string bytes;
  bool operator==(const TCWBData&) const = default;
};
using TCWBValue = std::variant<std::string, std::int64_t, TCWBData>;
using TCWBParams = std::map<std::string, TCWBValue>;

enum class TCWBPostDataType { None = 0, Form = 1, Multipart = 2 };

class TCWBRequest;

class WBRequestDelegate {
 public:
  virtual ~WBRequestDelegate() = default;
  virtual void requestDidReceiveResponse(TCWBRequest&, int /*status*/) {}
  virtual void requestDidReceiveRawData(TCWBRequest&, const std::string& /*body*/) {}
  virtual void requestDidFailWithError(TCWBRequest&, const TCWBError&) {}
  virtual void requestDidFinishLoadingWithResult(TCWBRequest&, const kit::Value&) {}
};

class TCWBRequest : public std::enable_shared_from_this<TCWBRequest> {
 public:
  // "key=value" pairs joined by "&" in key order; texts percent-escaped, numbers as their text.
  // Data parts have no text form and are left out.
  static std::string stringFromDictionary(const TCWBParams& params);
  // For "GET": the URL with the parameters as its query ("&" when it has one already); otherwise
  // the URL unchanged.
  static std::string serializeURL(const std::string& url, const TCWBParams& params, const std::string& httpMethod);

  static std::shared_ptr<TCWBRequest> requestWithURL(std::string url, std::string httpMethod, TCWBParams params,
                                                     TCWBPostDataType postDataType,
                                                     std::map<std::string, std::string> httpHeaderFields,
                                                     kit::Guarded<WBRequestDelegate> delegate);
  // A request carrying the six common values: in the query for a GET, in the body for a POST (so
  // that a token never travels in a POST's URL).
  struct CommonValues {
    std::string accessToken, appKey, openId, clientIp, oauthVersion, scope;
  };
  static std::shared_ptr<TCWBRequest> requestWithCommonValues(std::string url, const CommonValues& common,
                                                              TCWBPostDataType postDataType, std::string httpMethod,
                                                              TCWBParams params,
                                                              kit::Guarded<WBRequestDelegate> delegate);

  // Reads a reply body: the parsed JSON, or error 101 ("200") for text that is not JSON, or
  // error 100 (the reply as user info) for an object whose "errorcode" is not 0.
  static std::expected<kit::Value, TCWBError> parseJSONData(const std::string& body);

  std::string postBody() const;
  // Starts the exchange (once); the outcome goes to the delegate.
  void connect();
  // Stops a running exchange; nobody is called.
  void disconnect();

  const std::string& url() const { return url_; }
  const std::string& httpMethod() const { return httpMethod_; }
  const TCWBParams& params() const { return params_; }
  TCWBPostDataType postDataType() const { return postDataType_; }
  bool isComplete() const { return complete_; }
  const kit::Guarded<WBRequestDelegate>& delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<WBRequestDelegate> delegate) { delegate_ = delegate; }

  TCWBRequest(std::string url, std::string httpMethod, TCWBParams params, TCWBPostDataType postDataType,
              std::map<std::string, std::string> httpHeaderFields, kit::Guarded<WBRequestDelegate> delegate);

 private:
  void finished(kit::HttpRequest& http);
  void failed(kit::HttpRequest& http);
  void handleResponseData(const std::string& body, int status);

  std::string url_;
  std::string httpMethod_;
  TCWBParams params_;
  TCWBPostDataType postDataType_;
  std::map<std::string, std::string> httpHeaderFields_;
  kit::Guarded<WBRequestDelegate> delegate_;
  std::shared_ptr<kit::HttpRequest> connection_;
  bool complete_ = false;
};

// "image/png", "image/jpeg" or "image/gif" by the bytes' signature, else "application/octet-stream".
std::string tcwbContentTypeOf(const std::string& bytes);
