#pragma once
// One HTTP exchange with the Sina Weibo open platform whose JSON reply goes to a delegate, and the
// URL operations the client and its log-in dialog share (query strings, parameters out of URLs).
//
// A GET carries its parameters in the query; a POST carries them in its body only (a complete
// multipart body, so no token, secret or code travels in a URL). An "error_code" in a JSON reply is a
// result for the delegate to read, not a failure; a reply of another status than 2xx that names no
// error (SinaWeiboReply.h) is a failure (kSinaWeiboHttpStatusErrorDomain).
// A started request keeps itself alive until its outcome has been delivered; disconnect() ends it
// without any callback. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/Value.h"
#include "partners/sina/SinaWeiboError.h"
#include "partners/sina/SinaWeiboReply.h"

class SinaWeibo;
class SinaWeiboRequest;

// A parameter: text, a picture (sent as PNG) or raw bytes.
using SinaWeiboParam = std::variant<std::string, kit::Image, kit::Bytes>;
using SinaWeiboParams = std::map<std::string, SinaWeiboParam>;

// Every message is optional (empty default bodies).
class SinaWeiboRequestDelegate {
 public:
  virtual ~SinaWeiboRequestDelegate() = default;
  virtual void requestDidReceiveResponse(SinaWeiboRequest&, const kit::HttpResponse&) {}
  virtual void requestDidReceiveRawData(SinaWeiboRequest&, const std::string& /*body*/) {}
  // `request` is nullptr when the client refused to start one (no valid authorization).
  virtual void requestDidFailWithError(SinaWeiboRequest* /*request*/, const SinaWeiboError&) {}
  virtual void requestDidFinishLoadingWithResult(SinaWeiboRequest&, const kit::Value& /*result*/) {}

  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

class SinaWeiboRequest : public std::enable_shared_from_this<SinaWeiboRequest> {
 public:
  static constexpr const char* kBoundary = "293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw";
  static constexpr int kTimeoutSeconds = 30;

  // The value of `name` in the URL's text: the name (with "=") must start the text or follow "?",
  // "#" or "&" at its first occurrence; the value runs to the next "&", percent escapes decoded.
  // An empty value is present (""); nothing when the name is absent.
  static std::optional<std::string> getParamValueFromUrl(std::string_view url, std::string name);
  // base + ("&" when it has a query, else "?") + "name=value" pairs of the text parameters, values
  // fully escaped. Pictures and bytes are left out (logged for a GET).
  static std::string serializeURL(const std::string& baseUrl, const SinaWeiboParams& params,
                                  const std::string& httpMethod);

  static std::shared_ptr<SinaWeiboRequest> requestWithURL(std::string url, std::string httpMethod,
                                                          SinaWeiboParams params,
                                                          kit::Guarded<SinaWeiboRequestDelegate> delegate);
  static std::shared_ptr<SinaWeiboRequest> requestWithAccessToken(const std::string& accessToken, std::string url,
                                                                  std::string httpMethod, SinaWeiboParams params,
                                                                  kit::Guarded<SinaWeiboRequestDelegate> delegate);

  // The multipart POST body; `hasRawData` tells whether a picture or bytes part was written.
  std::string postBody(bool& hasRawData) const;
  // The address actually fetched: with the query for a GET, as given for a POST.
  std::string requestUrl() const;

  // Starts the exchange (once).
  void connect();
  // Stops it; nobody is called.
  void disconnect();
  bool isRunning() const { return connection_ != nullptr; }

  SinaWeibo* sinaweibo() const { return sinaweibo_; }
  void setSinaweibo(SinaWeibo* client) { sinaweibo_ = client; }
  const std::string& url() const { return url_; }
  const std::string& httpMethod() const { return httpMethod_; }
  const SinaWeiboParams& params() const { return params_; }
  const kit::Guarded<SinaWeiboRequestDelegate>& delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<SinaWeiboRequestDelegate> delegate) { delegate_ = delegate; }

  SinaWeiboRequest(std::string url, std::string httpMethod, SinaWeiboParams params,
                   kit::Guarded<SinaWeiboRequestDelegate> delegate);

 private:
  void handleResponseData(const kit::HttpResponse& response);
  void failedWithError(const SinaWeiboError& error);
  void finish();

  SinaWeibo* sinaweibo_ = nullptr;  // the client that started it; it outlives its requests
  std::string url_;
  std::string httpMethod_;
  SinaWeiboParams params_;
  kit::Guarded<SinaWeiboRequestDelegate> delegate_;
  std::shared_ptr<kit::HttpRequest> connection_;
};
