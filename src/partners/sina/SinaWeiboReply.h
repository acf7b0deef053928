#pragma once
// How a reply of the open platform reads, apart from the exchange that brought it (a fuzz target
// runs it on its own): the parsed JSON for the delegate, or the failure.

#include <expected>
#include <string_view>

#include "kit/Result.h"
#include "kit/Value.h"
#include "partners/sina/SinaWeiboError.h"

// Parses a reply body: the JSON value, or the parser's error.
kit::Result<kit::Value> parseSinaWeiboReply(std::string_view body);

// A body that is no JSON is a failure (code 200, "Data parse error"). A JSON reply is the result,
// "error_code" members included (the delegate reads them), unless the status is not 2xx and the
// reply names no error of the platform's (no "error", no "error_code" other than 0): that is a
// failure in kSinaWeiboHttpStatusErrorDomain with the status as its code.
std::expected<kit::Value, SinaWeiboError> readSinaWeiboReply(int status, std::string_view body);
