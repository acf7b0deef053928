#pragma once
// The errors of the Tencent Weibo client: a domain, an integer code and a user-info dictionary.
// The client's own errors are in "TCSDKErrorDomain" (their code text under "TCSDKErrorCodeKey"),
// a refused token refresh in the domain the service named, transport failures in the kit's.

#include <string>

#include "kit/Result.h"
#include "kit/Value.h"

inline constexpr const char* kTCSDKErrorDomain = "TCSDKErrorDomain";
inline constexpr const char* kTCSDKErrorCodeKey = "TCSDKErrorCodeKey";
inline constexpr const char* kTCWBNetworkDomain = "lumora.network";
// A reply with a failure status (400 or more) that names no error of its own: the code is the status.
inline constexpr const char* kTCWBHttpStatusDomain = "lumora.http-status";

struct TCWBError {
  std::string domain;
  int code = 0;
  kit::Dictionary userInfo;
  std::string description;  // for log lines

  static TCWBError sdk(int code, kit::Dictionary userInfo = {}) {
    return {kTCSDKErrorDomain, code, std::move(userInfo), {}};
  }
  static TCWBError sdkWithCodeKey(int code, const std::string& codeKey) {
    return sdk(code, kit::Dictionary{{kTCSDKErrorCodeKey, codeKey}});
  }
  static TCWBError fromTransport(const kit::Error& error) {
    return {kTCWBNetworkDomain, static_cast<int>(error.code), {}, error.describe()};
  }
  static TCWBError httpStatus(int status) {
    const std::string text = "HTTP status " + std::to_string(status);
    return {kTCWBHttpStatusDomain, status, {{"error_msg", text}}, text};
  }
  // The "TCSDKErrorCodeKey" text, or "" when there is none.
  std::string codeKey() const {
    auto it = userInfo.find(kTCSDKErrorCodeKey);
    const std::string* text = it == userInfo.end() ? nullptr : it->second.asString();
    return text ? *text : std::string();
  }
};
