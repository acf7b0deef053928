/*
 * Logs a reply's label, HTTP status and body length; the explicit label length spares it a
 * terminating null.
 */
#include "share/ReplyLog.h"

#include "kit/HttpRequest.h"
#include "kit/Log.h"

namespace share {

void logReply(std::string_view what, const kit::HttpRequest& request) {
  kit::log(kit::LogLevel::Info, "%.*s: status %d, %zu bytes", static_cast<int>(what.size()), what.data(),
           request.responseStatusCode(), request.responseString().size());
}

}  // namespace share
