#pragma once
// One Open API call: adds the parameters every call carries, sends the request, turns the reply
// into an APIResponse and hands it to the reply its maker gave. The facade makes one per API
// operation and per open-id fetch; the policy fetch reuses one. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "partners/qq-connect/APIResponse.h"
#include "partners/qq-connect/TCMutableDictionary.h"
#include "partners/qq-connect/TencentRequest.h"
#include "partners/qq-connect/TencentRequestDelegate.h"

class APIBase;

// Hears the upload progress of an APIBase's POST.
class APIBaseDelegate {
 public:
  virtual ~APIBaseDelegate() = default;
  virtual void apiBaseDidSendBodyData(APIBase& api, std::int32_t bytesWritten, std::int32_t totalBytesWritten,
                                      std::int32_t totalBytesExpectedToWrite) = 0;
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

// Where a call's outcome goes. `deliver` gets every response; `needIncrAuth`, when set, is asked
// before a reply whose "ret" is 100030 (the token lacks the permission) is delivered, and holds it
// back by answering false. Callers capture only what outlives the APIBase or guard it.
struct APIBaseReply {
  std::function<void(const APIResponse&)> deliver;
  std::function<bool(const std::vector<std::string>& permissions)> needIncrAuth;
};

inline constexpr std::int64_t kTencentRetNeedsPermission = 100030;
inline constexpr const char* kTencentBadReplyMessage = "服务器返回内容不正确";

class APIBase : public TencentRequestDelegate, public std::enable_shared_from_this<APIBase> {
 public:
  APIBase(APIBaseReply reply, std::string httpMethod, kit::Guarded<APIBaseDelegate> delegate = nullptr);
  ~APIBase() override;
  APIBase(const APIBase&) = delete;
  APIBase& operator=(const APIBase&) = delete;

  // The next value of the process-wide counter shared with the log-in serials: 1001 first.
  static std::int32_t getApiBaseSeq();

  // Adds the common parameters ("userData" taken out, the SDK information, "format", the app id,
  // token and open id when given) and sends a new request; the earlier one is dropped.
  std::shared_ptr<TencentRequest> openUrl(const std::string& url, const std::optional<std::string>& token,
                                          const std::optional<std::string>& openId,
                                          const std::optional<std::string>& appId, TCMutableDictionary params);
  // The same with "skey" and "uin" in place of "access_token" and "openid".
  std::shared_ptr<TencentRequest> openUrlBySkey(const std::string& url, const std::optional<std::string>& skey,
                                                const std::optional<std::string>& uin,
                                                const std::optional<std::string>& appId, TCMutableDictionary params);
  void cancel();

  // The last path segment of a URL (slashes and white space trimmed first): the permission an
  // Open API path needs ("share/add_share" -> "add_share"); none without a "/".
  static std::optional<std::string> parsePermissionFromURL(const std::string& url);

  std::int32_t seq() const { return seq_; }
  void setSeq(std::int32_t seq) { seq_ = seq; }
  const kit::Value& userData() const { return userData_; }
  const std::string& httpMethod() const { return httpMethod_; }
  const std::shared_ptr<TencentRequest>& request() const { return request_; }

  // TencentRequestDelegate
  bool answers(Message message) const override;
  void requestDidFailWithError(TencentRequest& request, const TencentError& error) override;
  void requestDidLoad(TencentRequest& request, const kit::Value& result, const std::string& data) override;
  void requestDidSendBodyData(TencentRequest& request, std::int32_t bytesWritten, std::int32_t totalBytesWritten,
                              std::int32_t totalBytesExpectedToWrite) override;

 private:
  std::shared_ptr<TencentRequest> send(const std::string& url, TencentParams params);
  void deliver(const APIResponse& response);

  APIBaseReply reply_;
  std::string httpMethod_;
  kit::Guarded<APIBaseDelegate> delegate_;
  std::int32_t seq_;
  kit::Value userData_;
  std::shared_ptr<TencentRequest> request_;
};
