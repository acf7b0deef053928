#include "share/send/ShareFailureReasons.h"

#include "kit/Result.h"
#include "partners/qq-connect/APIResponse.h"
#include "partners/sina/SinaWeiboError.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TCWBError.h"

namespace share::reasons {

namespace {

// The QQ Connect client's codes of a request that got no reply ("网络异常或没有网络", "连接超时").
constexpr int kQZoneNetworkCode = 5;
constexpr int kQZoneTimedOutCode = 9;

}  // namespace

std::string ofTransport(const kit::Error& error) { return kit::isNoReply(error.code) ? kUnreachable : kServerFailed; }

std::string ofSina(const SinaWeiboError& error) {
  if (error.domain == kSinaWeiboTransportErrorDomain)
    return kit::isNoReply(static_cast<kit::ErrorCode>(error.code)) ? kUnreachable : kServerFailed;
  if (error.domain == kSinaWeiboSDKErrorDomain && error.code == kSinaWeiboSDKErrorCodeTokenExpired) return kExpired;
  return kServerFailed;
}

std::string ofTencent(const TCWBError* error) {
  if (!error) return kServerFailed;
  if (error->domain == kTCWBNetworkDomain)
    return kit::isNoReply(static_cast<kit::ErrorCode>(error->code)) ? kUnreachable : kServerFailed;
  if (error->domain == kTCWBHttpStatusDomain) return kServerFailed;
  if (error->domain != kTCSDKErrorDomain) return kNotAuthorized;  // the service refused the token's refresh
  switch (error->code) {
    case TCWBEngine::kNotLoggedIn:
    case TCWBEngine::kExpiredWithoutRefreshToken:
      return kNotAuthorized;
    case TCWBEngine::kRefreshWithoutReply:
      return kUnreachable;
    default:
      return kServerFailed;  // a reply that does not read
  }
}

std::string ofQZone(const APIResponse& response) {
  const bool noAnswer = response.detailRetCode == kQZoneNetworkCode || response.detailRetCode == kQZoneTimedOutCode;
  return noAnswer ? kUnreachable : kServerFailed;
}

}  // namespace share::reasons
