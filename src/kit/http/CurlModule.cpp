// The HTTP module (liblumora_http.so, the seam in kit/modules/HttpModule.h): its network thread runs
// one libcurl multi handle for every request, so that connections to a host are reused and the main
// thread never waits on the network. Requests come in through a locked list and a wake-up of the
// multi handle; ended exchanges go back to the kit (Host::finished), which takes an asynchronous one
// to the main thread and a synchronous one to the thread waiting for it.

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/modules/HttpModule.h"
#include "kit/http/CurlExchange.h"

namespace kit::httpmodule {
namespace {

// The thread sleeps until its sockets move, libcurl's own timers fall due, a wake-up comes
// (curl_multi_wakeup: a new request, a cancel, an owner gone, the test time-out clock stepped), or
// the first of its transfers' time-outs and deadlines is due; with nothing in flight, until a
// request or a wake-up comes. A held request wakes it no more than a still screen does.
constexpr int kLongestWaitMs = std::numeric_limits<int>::max();

class NetworkThread {
 public:
  explicit NetworkThread(Host& host) : host_(host), multi_((initCurlOnce(), curl_multi_init())) {
    std::thread([this] {
      // Named, so that its wake-ups are told apart from the main thread's (top -H, /proc/PID/task).
      pthread_setname_np(pthread_self(), "lumora-network");
      loop();
    }).detach();
  }

  void submit(std::shared_ptr<Exchange> exchange) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(exchange));
    }
    wake();
  }

  void wake() { curl_multi_wakeup(multi_); }

 private:
  void loop() {
    while (true) {
      takeIncoming();
      int running = 0;
      curl_multi_perform(multi_, &running);
      collectFinished();
      dropStopped();
      endTimedOut();
      curl_multi_poll(multi_, nullptr, 0, waitMs(), nullptr);
    }
  }

  // Until the first time-out or deadline of the transfers in flight is due, from a reading of the
  // clock taken after every transfer was timed: a step of the test clock made since then is seen
  // here, and one made after it leaves its wake-up waiting for the poll, which then returns at once.
  int waitMs() const {
    const auto now = host_.now();
    std::chrono::milliseconds wait{kLongestWaitMs};
    for (const auto& [easy, transfer] : active_) wait = std::min(wait, transfer->untilDue(now));
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 1));
  }

  void takeIncoming() {
    std::vector<std::shared_ptr<Exchange>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(incoming_);
    }
    for (auto& exchange : batch) begin(std::make_unique<CurlExchange>(std::move(exchange), host_));
  }

  void begin(std::unique_ptr<CurlExchange> transfer) {
    if (transfer->exchange().shouldStop()) {
      host_.finished(transfer->takeExchange());  // released on the main thread; nobody is called
      return;
    }
    if (!transfer->beginAttempt()) {
      finish(std::move(transfer));
      return;
    }
    curl_multi_add_handle(multi_, transfer->easy());
    CURL* easy = transfer->easy();
    active_.emplace(easy, std::move(transfer));
  }

  void finish(std::unique_ptr<CurlExchange> transfer) {
    transfer->releaseAttempt();
    host_.finished(transfer->takeExchange());
  }

  void collectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = active_.find(message->easy_handle);
      if (it == active_.end()) continue;
      std::unique_ptr<CurlExchange> transfer = std::move(it->second);
      const CURLcode result = message->data.result;
      active_.erase(it);
      curl_multi_remove_handle(multi_, transfer->easy());
      endAttempt(std::move(transfer), result);
    }
  }

  // Each transfer timed at each pass, not only when libcurl calls its progress: one whose time-out or
  // deadline fell due (a step of the test clock woke the thread for it) ends now.
  void endTimedOut() {
    for (auto it = active_.begin(); it != active_.end();) {
      if (it->second->stillInTime()) {
        ++it;
        continue;
      }
      std::unique_ptr<CurlExchange> transfer = std::move(it->second);
      it = active_.erase(it);
      curl_multi_remove_handle(multi_, transfer->easy());
      endAttempt(std::move(transfer), CURLE_OPERATION_TIMEDOUT);
    }
  }

  void endAttempt(std::unique_ptr<CurlExchange> transfer, CURLcode result) {
    if (transfer->endAttempt(result))
      begin(std::move(transfer));  // another attempt after a time-out
    else
      finish(std::move(transfer));
  }

  void dropStopped() {
    for (auto it = active_.begin(); it != active_.end();) {
      if (!it->second->exchange().shouldStop()) {
        ++it;
        continue;
      }
      std::unique_ptr<CurlExchange> transfer = std::move(it->second);
      it = active_.erase(it);
      curl_multi_remove_handle(multi_, transfer->easy());
      finish(std::move(transfer));
    }
  }

  Host& host_;
  CURLM* multi_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Exchange>> incoming_;
  std::map<CURL*, std::unique_ptr<CurlExchange>> active_;
};

class CurlEngine final : public Engine {
 public:
  explicit CurlEngine(Host& host) : thread_(host) {}

  void start(std::shared_ptr<Exchange> exchange) override { thread_.submit(std::move(exchange)); }
  void wake() override { thread_.wake(); }

 private:
  NetworkThread thread_;
};

}  // namespace
}  // namespace kit::httpmodule

extern "C" __attribute__((visibility("default"))) kit::httpmodule::Engine* lumora_http_v6(kit::httpmodule::Host* host) {
  // Lives until the process ends: requests may be in flight at exit.
  static auto* engine = new kit::httpmodule::CurlEngine(*host);
  return engine;
}
