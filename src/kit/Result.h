#pragma once
// Errors and results: code that can fail returns kit::Result<T> and passes errors up with early returns.

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace kit {

enum class ErrorCode {
  Io,        // a file could not be read, written, listed or removed
  NotFound,  // the thing asked for does not exist
  Parse,     // input from outside is malformed
  InvalidArgument,
  Network,      // connection refused, reset, DNS, ...: a request not sent whole
  Timeout,      // a request or wait ran out of time (a request: before it was sent whole)
  Unanswered,   // a request sent whole got no answer (time-out, or its connection lost): the server
                // may have acted on it
  Cancelled,    // the caller (or the owner's death) cancelled it
  Http,         // the server answered, but not as required
  Unsupported,  // the machine lacks what the operation needs
  Other,
};

const char* errorCodeName(ErrorCode code);

// A request that ended with no reply at all: the server could not be reached, dropped the
// connection, or did not answer in time (as opposed to an answer that was refused or did not read).
inline bool isNoReply(ErrorCode code) {
  return code == ErrorCode::Network || code == ErrorCode::Timeout || code == ErrorCode::Unanswered;
}

// A request that got no reply although it was sent whole: a post, log-in or upload may have been
// done by the server, and trying it again may do it twice. Its outcome is unknown, never "failed".
inline bool mayHaveActed(ErrorCode code) { return code == ErrorCode::Unanswered; }

struct Error {
  ErrorCode code = ErrorCode::Other;
  std::string message;

  std::string describe() const;  // "<code name>: <message>"
};

template <typename T>
using Result = std::expected<T, Error>;

// What a read of kept data found: the value, nothing (the store was read and holds none), or an error
// when the store could not be read, so that whether it holds one cannot be told. A caller that
// decides a write on the read meets the three apart and must say which it takes for which.
template <typename T>
using Found = Result<std::optional<T>>;

// `return kit::fail(ErrorCode::Io, "cannot open " + path);`
inline std::unexpected<Error> fail(ErrorCode code, std::string message) {
  return std::unexpected<Error>(Error{code, std::move(message)});
}

}  // namespace kit
