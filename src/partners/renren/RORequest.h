#pragma once
// One HTTP exchange with the Renren servers: the parameters go out by POST (form-urlencoded, or
// multipart when they carry a photo), the answer is parsed and converted by the parameter object,
// and the outcome goes to the delegate on the main thread. A started request keeps itself alive
// until its last callback has returned, also when its maker has let it go.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/Value.h"
#include "partners/renren/ROError.h"
#include "partners/renren/RORequestDelegate.h"
#include "partners/renren/RORequestParam.h"
#include "partners/renren/ROResponse.h"

inline constexpr const char* kRenrenMultipartBoundary = "0h3cuGgo9nYNvRdbRiesKpLpMcEAwgVLCqwc9";

class RORequest : public std::enable_shared_from_this<RORequest> {
 public:
  static std::shared_ptr<RORequest> getRequestWithParam(std::shared_ptr<RORequestParam> param, std::string httpMethod,
                                                        kit::Guarded<RORequestDelegate> delegate, std::string url);
  static std::shared_ptr<RORequest> getRequestWithParams(ROParams params, std::string httpMethod,
                                                         kit::Guarded<RORequestDelegate> delegate, std::string url);
  // The URL with the text parameters appended as a query ("&" when it has one); a photo is left out.
  static std::string serializeURL(const std::string& url, const ROParams& params,
                                  const std::string& httpMethod = "GET");
  // GET blocking this thread (the Renren time-out and deadline): never on the main thread. The
  // parsed body when it is a JSON object or array, else nothing.
  static std::optional<kit::Value> getRequestSessionKeyWithParams(const std::string& url);

  // What a body parses to: a result, an error, or (never both) neither.
  struct Parsed {
    std::optional<kit::Value> result;
    std::optional<ROError> error;
  };
  // Parses the body; converts it through the parameter object into responseObject().
  Parsed parseJsonResponse(const std::string& body, int status = 200);

  static ROError formError(int code, kit::Dictionary userInfo);

  // Sends the request (once).
  void connect();
  void cancel();
  bool isKindOfUIImage() const { return params_.contains("upload"); }
  std::string generatePostBody() const;
  std::string contentType() const;

  const kit::Guarded<RORequestDelegate>& delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<RORequestDelegate> delegate) { delegate_ = delegate; }
  void setDebugDelegate(kit::Guarded<RORequestDebugDelegate> delegate) { debugDelegate_ = delegate; }
  const std::string& url() const { return url_; }
  const std::string& httpMethod() const { return httpMethod_; }
  const ROParams& params() const { return params_; }
  const std::shared_ptr<RORequestParam>& requestParamObject() const { return paramObject_; }
  const std::shared_ptr<ROResponse>& responseObject() const { return responseObject_; }

  RORequest(ROParams params, std::shared_ptr<RORequestParam> paramObject, std::string httpMethod,
            kit::Guarded<RORequestDelegate> delegate, std::string url);

 private:
  void handleResponseData(const std::string& body, int status);
  void failWithError(const ROError& error);
  void finished(kit::HttpRequest& http);
  void failed(kit::HttpRequest& http);
  std::string methodName() const;
  bool delegateAnswers(RORequestDelegate::Message message) const;

  kit::Guarded<RORequestDelegate> delegate_;
  kit::Guarded<RORequestDebugDelegate> debugDelegate_;
  std::string url_;
  std::string httpMethod_;
  ROParams params_;
  std::shared_ptr<RORequestParam> paramObject_;
  std::shared_ptr<ROResponse> responseObject_;
  std::shared_ptr<kit::HttpRequest> connection_;
};
