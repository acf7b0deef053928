#pragma once
// An error of the QQ Connect client's transport: a domain, an integer code and a user-info map.
// Errors the service reports in its replies come in "tencentErrDomain"; failures of the exchange
// itself in kTencentUrlErrorDomain with a URL error code (timed out -1001, cannot connect -1004,
// ...), which TCOpenSDKErrorUtil::filterURLErrorCode turns into a client code.

#include <string>

#include "kit/Result.h"
#include "kit/Value.h"

inline constexpr const char* kTencentErrorDomain = "tencentErrDomain";
inline constexpr const char* kTencentUrlErrorDomain = "lumora.url";
inline constexpr int kTencentReplyErrorCode = 10000;

struct TencentError {
  std::string domain;
  int code = 0;
  kit::Dictionary userInfo;

  // The URL error code of a failed exchange of the kit.
  static TencentError fromTransport(const kit::Error& error);
};

// URL error codes used by fromTransport (the platform's numbering).
namespace TencentUrlError {
inline constexpr int kCancelled = -999;
inline constexpr int kBadUrl = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kCannotConnect = -1004;
// Sent whole, then the connection was lost or the answer never came: the service may have acted.
inline constexpr int kSentUnanswered = -1005;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kCannotWriteFile = -3003;
inline constexpr int kUnknown = -1;
}  // namespace TencentUrlError

// The text a failure response carries: the service's or the transport's message when the error has
// one ("error_msg", "msg", "error"), else the platform's generic sentence with domain and code.
std::string localizedDescription(const TencentError& error);
