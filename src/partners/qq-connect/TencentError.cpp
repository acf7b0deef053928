/*
 * Translates the kit's transport failures into URL error codes and chooses the text that describes
 * an error. fromTransport stores the kit's message under "error_msg", the first key
 * localizedDescription tries.
 */
#include "partners/qq-connect/TencentError.h"

TencentError TencentError::fromTransport(const kit::Error& error) {
  int code = TencentUrlError::kUnknown;
  switch (error.code) {
    case kit::ErrorCode::Timeout:
      code = TencentUrlError::kTimedOut;
      break;
    case kit::ErrorCode::Network:
      code = TencentUrlError::kCannotConnect;
      break;
    case kit::ErrorCode::Unanswered:
      code = TencentUrlError::kSentUnanswered;
      break;
    case kit::ErrorCode::Cancelled:
      code = TencentUrlError::kCancelled;
      break;
    case kit::ErrorCode::InvalidArgument:
      code = TencentUrlError::kBadUrl;
      break;
    case kit::ErrorCode::Http:
      code = TencentUrlError::kBadServerResponse;
      break;
    case kit::ErrorCode::Io:
      code = TencentUrlError::kCannotWriteFile;
      break;
    // Error codes without a case keep kUnknown, and their message is still passed on.
    default:
      break;
  }
  return TencentError{kTencentUrlErrorDomain, code, kit::Dictionary{{"error_msg", error.message}}};
}

std::string localizedDescription(const TencentError& error) {
  for (const char* key : {"error_msg", "msg", "error"}) {
    auto it = error.userInfo.find(key);
    if (it == error.userInfo.end()) continue;
    // An empty or non-text value does not end the search: an empty "error_msg" with "msg" set to
    // "denied" gives "denied".
    if (const std::string* text = it->second.asString(); text && !text->empty()) return *text;
  }
  return "The operation couldn’t be completed. (" + error.domain + " error " + std::to_string(error.code) + ".)";
}
