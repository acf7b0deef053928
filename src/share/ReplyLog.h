#pragma once
// The log line of a reply from the community: its status and size, never its body, which can hold
// ids, tokens and what the user wrote.

#include <string_view>

namespace kit {
class HttpRequest;
}

namespace share {

// "<what>: status <HTTP status>, <n> bytes".
void logReply(std::string_view what, const kit::HttpRequest& request);

}  // namespace share
