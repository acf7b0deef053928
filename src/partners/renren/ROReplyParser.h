#pragma once
// A Renren reply body as the client reads it: "true", "false", or JSON that the call's parameter
// object converts into its response. A body that is no JSON object or array is a failure.

#include <memory>
#include <optional>
#include <string>

#include "kit/Value.h"
#include "partners/renren/ROError.h"
#include "partners/renren/RORequestParam.h"
#include "partners/renren/ROResponse.h"

struct ROParsedReply {
  std::optional<kit::Value> result;      // what the delegate's "did load" gets
  std::optional<ROError> error;          // or the failure (never both)
  std::shared_ptr<ROResponse> response;  // the conversion, when the body was not "true"/"false"
};

// `status`: the reply's HTTP status. One of 400 or more is a failure even when the body reads as a
// result (a server's error page in JSON without an error member); its code is the status.
ROParsedReply roParseReply(const std::string& body, const std::shared_ptr<RORequestParam>& param, int status = 200);

// An error for an answer the parser rejects ("renrenErrDomain").
ROError roFormError(int code, kit::Dictionary userInfo);
