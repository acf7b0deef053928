#include "support/PacedReply.h"

#include <algorithm>

#include "support/Spin.h"

namespace testsupport {

using namespace std::chrono_literals;

PacedReply::PacedReply(std::size_t bodyBytes, std::size_t chunk) : body_(bodyBytes, 'x'), chunk_(chunk) {
  server_.get("/.*", [this](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
    int reply = 0;
    {
      std::lock_guard lock(mutex_);
      reply = ++latestReply_;
      letOutBytes_ = 0;
    }
    letOut_.notify_all();
    res.set_content_provider(body_.size(), "text/plain", [this, reply](size_t offset, size_t, httplib::DataSink& sink) {
      if (!takeLetOut(reply)) return false;
      const std::size_t bytes = std::min(chunk_, body_.size() - offset);
      const bool ok = sink.write(body_.data() + offset, bytes);
      letOutBytes_ += static_cast<std::int64_t>(bytes);
      ++sent_;
      return ok;
    });
  });
  port_ = server_.start(0);
}

PacedReply::~PacedReply() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  letOut_.notify_all();
  server_.stop();
}

std::string PacedReply::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string PacedReply::url() const { return "http://" + host() + "/paced"; }

bool PacedReply::sendChunk() {
  const int before = sent_;
  {
    std::lock_guard lock(mutex_);
    ++allowed_;
  }
  letOut_.notify_all();
  return spinUntil([&] { return testsupport::seen(sent_) > before; });
}

// Whether the reply `reply` may let its next chunk out: only the latest request's, once allowed.
bool PacedReply::takeLetOut(int reply) {
  std::unique_lock lock(mutex_);
  letOut_.wait_for(lock, 30s, [&] { return allowed_ > 0 || stopping_ || reply != latestReply_; });
  if (allowed_ == 0 || stopping_ || reply != latestReply_) return false;
  --allowed_;
  return true;
}

std::optional<std::chrono::milliseconds> paceUntilEnded(PacedReply& reply, const kit::HttpRequest& request,
                                                        kit::TestClock& clock, const std::function<bool()>& ended,
                                                        int seconds) {
  const auto start = clock.now();
  for (int second = 0; second < seconds && !ended(); ++second) {
    if (!reply.sendChunk()) return std::nullopt;
    if (!spinUntil([&] { return request.bytesReceived() >= reply.bytesLetOut() || ended(); })) return std::nullopt;
    if (!ended()) clock.advance(1s);
  }
  if (!ended()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
}

}  // namespace testsupport
