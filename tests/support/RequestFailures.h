#pragma once
// The ways a request to a service can fail, as the screens' failure tables try them: no network
// at all, or a stand-in that drops the connection, answers an error status, answers what does not
// read, answers a failed result, or holds its answer past the request's time-out.

#include <optional>

#include "common/Misbehaviour.h"

namespace testsupport {

struct RequestFailure {
  const char* name;
  std::optional<standins::Fault> fault;  // none: no network
};

inline const RequestFailure kOffline{"offline", std::nullopt};
inline const RequestFailure kNoAnswer{"no answer", standins::Fault::Drop};
inline const RequestFailure kErrorStatus{"an error status", standins::Fault::Status};
inline const RequestFailure kUnreadableReply{"a reply that does not read", standins::Fault::NotXml};
inline const RequestFailure kFailedResult{"a failed result", standins::Fault::ResultFail};
inline const RequestFailure kHeldPastTimeOut{"an answer held past its time-out", standins::Fault::Hold};

inline const RequestFailure kEveryRequestFailure[] = {kOffline,         kNoAnswer,     kErrorStatus,
                                                      kUnreadableReply, kFailedResult, kHeldPastTimeOut};

}  // namespace testsupport
