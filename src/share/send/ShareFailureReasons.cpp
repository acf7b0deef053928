/*
 * Sorts a failed post's error into one of the fixed sentences shown to the user. Each road's
 * function first asks its mayHavePosted overload, because a post that may already be up must not
 * be reported as a plain failure that invites a resend. What remains is split by the error's
 * domain and code into no reply, a server failure or a lost session. Nothing is stored, so the
 * answer depends on the error alone.
 */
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
// Its code of a request sent whole and never answered ("已发出，未收到回复").
constexpr int kQZoneUnansweredCode = 14;

}  // namespace

std::string ofTransport(const kit::Error& error) {
  if (mayHavePosted(error)) return kMayHavePosted;
  return kit::isNoReply(error.code) ? kUnreachable : kServerFailed;
}

std::string ofSina(const SinaWeiboError& error) {
  if (mayHavePosted(error)) return kMayHavePosted;
  // The domain is tested before the cast because only the transport's codes are kit::ErrorCode
  // values; the same number under another domain means something else.
  if (error.domain == kSinaWeiboTransportErrorDomain)
    return kit::isNoReply(static_cast<kit::ErrorCode>(error.code)) ? kUnreachable : kServerFailed;
  if (error.domain == kSinaWeiboSDKErrorDomain && error.code == kSinaWeiboSDKErrorCodeTokenExpired) return kExpired;
  return kServerFailed;
}

std::string ofTencent(const TCWBError* error) {
  if (!error) return kServerFailed;
  if (mayHavePosted(error)) return kMayHavePosted;
  if (error->domain == kTCWBNetworkDomain)
    return kit::isNoReply(static_cast<kit::ErrorCode>(error->code)) ? kUnreachable : kServerFailed;
  if (error->domain == kTCWBHttpStatusDomain) return kServerFailed;
  if (error->domain != kTCSDKErrorDomain) return kNotAuthorized;  // the service refused the token's refresh
  // Only the SDK's own domain gets this far, so the code can be compared with the engine's
  // constants.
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
  if (mayHavePosted(response)) return kMayHavePosted;
  // For example, detail code 9 reads as unreachable. Code 14 with retCode 1 has already returned
  // above; with another retCode it ends as a server failure.
  const bool noAnswer = response.detailRetCode == kQZoneNetworkCode || response.detailRetCode == kQZoneTimedOutCode;
  return noAnswer ? kUnreachable : kServerFailed;
}

bool mayHavePosted(const kit::Error& error) { return kit::mayHaveActed(error.code); }

bool mayHavePosted(const SinaWeiboError& error) {
  return error.domain == kSinaWeiboTransportErrorDomain && kit::mayHaveActed(static_cast<kit::ErrorCode>(error.code));
}

bool mayHavePosted(const TCWBError* error) {
  return error && error->domain == kTCWBNetworkDomain && kit::mayHaveActed(static_cast<kit::ErrorCode>(error->code));
}

bool mayHavePosted(const APIResponse& response) {
  return response.retCode == 1 && response.detailRetCode == kQZoneUnansweredCode;
}

}  // namespace share::reasons
