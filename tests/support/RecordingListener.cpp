#include "support/RecordingListener.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace testsupport {

RecordingListener::RecordingListener() : server_("other-host", log_, none_) {
  if (server_.start(0) < 0) ADD_FAILURE() << "the recording listener cannot bind a port";
}

RecordingListener::RecordingListener(std::string answer) : server_("other-host", log_, none_) {
  server_.get(".*", [answer = std::move(answer)](const httplib::Request&, httplib::Response& res,
                                                 const standins::RouteContext&) {
    res.set_content(answer, "text/plain; charset=utf-8");
  });
  if (server_.start(0) < 0) ADD_FAILURE() << "the recording listener cannot bind a port";
}

RecordingListener::~RecordingListener() { server_.stop(); }

std::string RecordingListener::origin() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

bool RecordingListener::sawText(const std::string& text) const {
  if (text.empty()) return false;
  for (const auto& request : log_.all()) {
    if (request.path.find(text) != std::string::npos || request.query.find(text) != std::string::npos ||
        request.body.find(text) != std::string::npos)
      return true;
    for (const auto& [name, value] : request.headers)
      if (value.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace testsupport
