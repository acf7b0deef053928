#pragma once
// Errors of the Sina Weibo client and its requests: a domain, a code and a readable description,
// with the reply's failure fields where there were some.

#include <string>

#include "kit/Value.h"

inline constexpr const char* kSinaWeiboSDKErrorDomain = "SinaWeiboSDKErrorDomain";
// Failures of the transport (no reply): the code is the kit's error code.
inline constexpr const char* kSinaWeiboTransportErrorDomain = "LumoraHttpErrorDomain";
// A reply with a failure status (400 or more) that names no error of its own: the code is the status.
inline constexpr const char* kSinaWeiboHttpStatusErrorDomain = "LumoraHttpStatusErrorDomain";

// The fields a failed log-in carries, in the SSO reply and in the log-in page's redirect alike; the
// delegate gets those present.
inline constexpr const char* kSinaWeiboFailureKeys[] = {"error", "error_uri", "error_code", "error_description"};

enum SinaWeiboSDKErrorCode {
  kSinaWeiboSDKErrorCodeParseError = 200,       // "Data parse error"
  kSinaWeiboSDKErrorCodeNoExpiry = 201,         // a token reply without "remind_in"
  kSinaWeiboSDKErrorCodeSSOParamsError = 202,   // "Invalid sso params"
  kSinaWeiboSDKErrorCodePageLoadFailed = 203,   // the log-in page did not load (the engine's reason)
  kSinaWeiboSDKErrorCodeTokenExpired = 21315,   // "Token expired"
  kSinaWeiboSDKErrorCodeUserCancelled = 21330,  // the user refused the authorization
};

struct SinaWeiboError {
  std::string domain = kSinaWeiboSDKErrorDomain;
  int code = 0;
  std::string localizedDescription;
  kit::Dictionary userInfo;  // "error": the failure dictionary (or the parser's message)
};
