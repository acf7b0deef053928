#include "kit/Result.h"

namespace kit {

const char* errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::Io:
      return "io";
    case ErrorCode::NotFound:
      return "not found";
    case ErrorCode::Parse:
      return "parse";
    case ErrorCode::InvalidArgument:
      return "invalid argument";
    case ErrorCode::Network:
      return "network";
    case ErrorCode::Timeout:
      return "timeout";
    case ErrorCode::Unanswered:
      return "unanswered";
    case ErrorCode::Cancelled:
      return "cancelled";
    case ErrorCode::Http:
      return "http";
    case ErrorCode::Unsupported:
      return "unsupported";
    case ErrorCode::Other:
      return "other";
  }
  return "other";
}

std::string Error::describe() const { return std::string(errorCodeName(code)) + ": " + message; }

}  // namespace kit
