#pragma once
// The errors of the Renren client: a domain, an integer code and a user-info dictionary.
// Transport failures come in the kit's network domain, answers the parser rejects in
// "renrenErrDomain", and the service's own error objects in "Renren Open-platform".

#include <optional>
#include <string>

#include "kit/Result.h"
#include "kit/Value.h"

inline constexpr const char* kRenrenErrorDomain = "renrenErrDomain";
inline constexpr const char* kRenrenOpenPlatformDomain = "Renren Open-platform";
inline constexpr const char* kRenrenNetworkDomain = "lumora.network";
inline constexpr int kRenrenParserErrorCode = 10000;

class ROError {
 public:
  ROError() = default;
  ROError(std::string domain, int code, kit::Dictionary userInfo, std::string description = {});

  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  const kit::Dictionary& userInfo() const { return userInfo_; }

  // An OAuth error answer ({"error": ..., "error_description": ...}).
  static ROError errorWithOAuthResult(const kit::Dictionary& result);
  // A REST error answer; its "error_response" object when it has one.
  static ROError errorWithRestInfo(const kit::Dictionary& info);
  // The same domain, code and user info (and description) as `error`.
  static ROError errorWithNSError(const ROError& error);
  static ROError errorWithCode(int code, const std::optional<std::string>& message);
  // A transport failure of the kit (refused, reset, time-out).
  static ROError fromTransport(const kit::Error& error);

  // In the open-platform domain the user info's "error_msg" ("未知错误" without one); otherwise the
  // description the error was made with.
  std::string localizedDescription() const;
  // The "value" of the first "request_args" entry whose "key" is "method".
  std::optional<std::string> methodForRestApi() const;

 private:
  std::string domain_;
  int code_ = 0;
  kit::Dictionary userInfo_;
  std::string description_;
};

// An integer read from a JSON value the way the service's numbers arrive: a number, or decimal text
// (0 for anything else).
long long roIntegerValue(const kit::Value& value);
// A value as text: strings as they are, numbers in decimal; nothing for other kinds.
std::optional<std::string> roTextValue(const kit::Value& value);
