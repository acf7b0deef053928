#pragma once
// The QQ Connect client's error codes with their messages, and the translations of service result
// codes and URL errors into them. An error map holds "ret" (the code), "msg" (its message) and,
// when given, "TCOpenSDKErrorExtraInfoKey".

#include <optional>
#include <string>

#include "kit/Value.h"
#include "partners/qq-connect/APIResponse.h"
#include "partners/qq-connect/TencentError.h"

inline constexpr const char* kTCOpenSDKErrorExtraInfoKey = "TCOpenSDKErrorExtraInfoKey";

namespace TCOpenSDKErrorUtil {

// A code without a message becomes 1 ("未知错误").
kit::Dictionary openSDKErrorWithCode(int code, const std::optional<kit::Value>& extraInfo = std::nullopt);
kit::Dictionary openSDKErrorWithCommonServerCode(long long serverCode,
                                                 const std::optional<kit::Value>& extraInfo = std::nullopt);
// URL errors by their code; any other domain is 1. The extra information is the user info.
kit::Dictionary openSDKErrorFromOSError(const TencentError& error);
std::optional<std::string> openSDKErrorMsgForErrorCode(int code);
int filterURLErrorCode(int urlErrorCode);
// The server code a reply's "ret" translates to.
int translateServerCode(long long serverCode);

// When the reply map's "ret" is a number: its translated code and message go to the response.
void apiResponseConvert(APIResponse& response);
// An error map as a response (detailRetCode := "ret", errorMsg := "msg"); none for a non-map.
std::optional<APIResponse> apiResponse(const kit::Value& errorMap);
APIResponse apiResponseFromErrorCode(int code);

}  // namespace TCOpenSDKErrorUtil
