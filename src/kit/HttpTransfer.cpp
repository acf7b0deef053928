#include "kit/HttpTransfer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kit/Files.h"
#include "kit/Launching.h"
#include "kit/LifeGuardEnded.h"
#include "kit/Log.h"
#include "kit/Settings.h"
#include "kit/TimeoutClock.h"
#include "kit/WorkUnderway.h"
#include "kit/modules/Modules.h"

// The module the build tree made (given by the build).
#ifndef LUMORA_HTTP_BUILD_MODULE
#define LUMORA_HTTP_BUILD_MODULE ""
#endif

namespace kit {

void deliverOnMain(std::shared_ptr<HttpRequest::Transfer> transfer);

namespace {

// How long a synchronous caller waits past its request's deadline before it gives up on the network
// thread: room for the module's first load (after the launch) and the thread's next look.
constexpr std::chrono::seconds kSynchronousGrace{10};
// How often a waiting synchronous caller looks at the time-out clock (tests step it).
constexpr std::chrono::milliseconds kSynchronousClockPoll{100};

// An ended transfer goes to whoever waits for it: the synchronous caller, or the main thread.
void handBack(std::shared_ptr<HttpRequest::Transfer> transfer) {
  if (!transfer->synchronous) {
    deliverOnMain(std::move(transfer));
    return;
  }
  {
    std::lock_guard lock(transfer->endMutex);
    transfer->ended = true;
  }
  // Woken once the lock is let go: woken under it, the caller would only wait for the lock again.
  transfer->endSignal.notify_all();
}

class KitHost final : public httpmodule::Host {
 public:
  std::chrono::steady_clock::time_point now() override { return timeoutNow(); }
  void logDebug(const std::string& message) override { logText(LogLevel::Debug, message); }
  Result<void> makeFolder(const std::filesystem::path& folder) override { return files::createDirectories(folder); }
  Result<void> moveFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return files::move(from, to);
  }
  void finished(std::shared_ptr<httpmodule::Exchange> exchange) override {
    // Every exchange the kit hands the module is a request's transfer.
    handBack(std::static_pointer_cast<HttpRequest::Transfer>(std::move(exchange)));
  }
};

httpmodule::Engine* startHttpEngine(void* entry) {
  // The host lives until the process ends, as the module's network thread does.
  return reinterpret_cast<httpmodule::EntryPoint>(entry)(new KitHost);
}

modules::LoadOnce<httpmodule::Engine>& httpModule() {
  static auto* module = new modules::LoadOnce<httpmodule::Engine>(
      {"http", httpmodule::kModuleFileName, LUMORA_HTTP_BUILD_MODULE, httpmodule::kEntryPointName}, startHttpEngine);
  return *module;
}

// What a request fails with when the module cannot be loaded.
Error cannotMakeRequests(const Error& why) {
  return Error{ErrorCode::Unsupported, "HTTP requests cannot be made: " + why.message};
}

// The engine for a request about to run: a load asked for during the application's launch begins
// when the launch is over (kit/Launching.h); once loaded, nothing waits.
const Result<httpmodule::Engine*>& engineAfterLaunch() {
  if (!httpModule().asked()) waitForLaunchEnd();
  return httpModule().get();
}

void failWith(const std::shared_ptr<HttpRequest::Transfer>& transfer, const Error& error) {
  transfer->outcome.error = error;
  handBack(transfer);
}

// True once the network thread has ended the transfer; false when the wait gave up first.
bool waitForEnd(HttpRequest::Transfer& transfer) {
  const auto giveUpAt = timeoutNow() + transfer.deadline + kSynchronousGrace;
  std::unique_lock lock(transfer.endMutex);
  while (!transfer.ended) {
    if (timeoutNow() >= giveUpAt) return false;
    transfer.endSignal.wait_for(lock, kSynchronousClockPoll);
  }
  return true;
}

// Hands requests to the module's network thread. Loading libcurl and the libraries behind it takes
// a while, and the first request usually starts on the main thread: the module is loaded by a thread
// of its own, and the requests started meanwhile wait for it in turn. Once the module is loaded,
// whichever thread loaded it, nothing waits: a synchronous request that loaded it on the main thread
// during the launch, while the loader thread still waits for the launch's end, goes at once, after
// the requests that were waiting.
class NetworkStarter {
 public:
  void start(std::shared_ptr<HttpRequest::Transfer> transfer) {
    std::unique_lock lock(mutex_);
    if (!loaded_ && httpModule().asked()) handOverWaiting();
    if (!loaded_) {
      waiting_.push_back(std::move(transfer));
      if (!loading_) {
        loading_ = true;
        std::thread([this] { load(); }).detach();
      }
      return;
    }
    lock.unlock();
    hand(std::move(transfer));
  }

  void wake() {
    // Before the load there is nothing to wake: a waiting request that was cancelled is seen
    // when it is handed over.
    if (httpmodule::Engine* running = running_.load()) running->wake();
  }

 private:
  void load() {
    (void)engineAfterLaunch();
    std::lock_guard lock(mutex_);
    handOverWaiting();
  }

  // Once the module has given its answer; under the lock, so that the waiting requests go before
  // any request started later.
  void handOverWaiting() {
    if (loaded_) return;
    loaded_ = true;
    if (const Result<httpmodule::Engine*>& loaded = httpModule().get()) running_ = *loaded;
    for (auto& transfer : waiting_) hand(std::move(transfer));
    waiting_.clear();
  }

  void hand(std::shared_ptr<HttpRequest::Transfer> transfer) {
    const Result<httpmodule::Engine*>& loaded = httpModule().get();
    if (loaded)
      (*loaded)->start(std::move(transfer));
    else
      failWith(transfer, cannotMakeRequests(loaded.error()));
  }

  std::mutex mutex_;
  bool loading_ = false;
  bool loaded_ = false;
  std::vector<std::shared_ptr<HttpRequest::Transfer>> waiting_;
  std::atomic<httpmodule::Engine*> running_{nullptr};
};

NetworkStarter& networkStarter() {
  // Lives until the process ends, as the network thread does.
  static auto* starter = [] {
    // The network thread sleeps until its sockets move or its next time-out is due: a step of a
    // test clock, and an owner gone while a request is in flight, wake it.
    setOnTimeoutClockStepped(&wakeNetworkThread);
    setOnGuardEnded([] {
      if (httpRequestsUnderway() > 0) wakeNetworkThread();
    });
    return new NetworkStarter;
  }();
  return *starter;
}

}  // namespace

HttpRequest::Transfer::Transfer(const HttpRequest& r) {
  url = r.url_;
  method = r.method();
  timeout = r.timeout_.count() > 0 ? r.timeout_ : kDefaultHttpTimeout;
  // Every request has a deadline: one whose caller names none gets the shared default.
  deadline = r.deadline_.count() > 0 ? r.deadline_
                                     : std::chrono::seconds(Settings::positiveInteger("http.request_deadline_seconds"));
  retriesOnTimeout = r.sentOnce_ ? 0 : std::max(0, r.retriesOnTimeout_);
  headers = r.headers_;
  postValues = r.postValues_;
  for (const FilePart& part : r.files_) files.push_back({part.key, part.bytes, part.fileName, part.contentType});
  rawBody = r.rawBody_;
  rawContentType = r.rawContentType_;
  acceptsGzip = r.acceptsGzip_;
  followsRedirectAfterPost = r.followsRedirectAfterPost_;
  sentOnce = r.sentOnce_;
  staysOnOrigin = !r.carriesNoSecret_;
  downloadPath = r.downloadPath_;
  // A limit below one byte would fail every reply: such a value is refused.
  maxBodyBytes = static_cast<std::uint64_t>(Settings::positiveInteger("http.max_body_bytes"));
  if (r.maxBodyBytes_ > 0) maxBodyBytes = std::min(maxBodyBytes, r.maxBodyBytes_);
}

httpmodule::Outcome runBlocking(const std::shared_ptr<HttpRequest::Transfer>& transfer) {
  transfer->synchronous = true;
  // Loaded on this thread first, so that start() hands the transfer over at once: a caller on the
  // main thread must not wait for a loader thread that waits for the launch the main thread is
  // running (the main thread never waits for the launch's end; a worker does, here).
  (void)engineAfterLaunch();
  networkStarter().start(transfer);
  if (!waitForEnd(*transfer)) {
    // The network thread still holds the transfer: it drops it at its next look, and its outcome is
    // never read here.
    transfer->cancelled = true;
    wakeNetworkThread();
    logText(LogLevel::Warning, "a synchronous HTTP request was not ended by its deadline; the caller stops waiting");
    return httpmodule::Outcome{{}, Error{ErrorCode::Timeout, "the request timed out"}, 0};
  }
  // Stopped before it ended (cancel()): the network thread drops such a transfer without a word.
  if (!transfer->outcome.error && transfer->cancelled.load() && transfer->outcome.reply.status == 0)
    transfer->outcome.error.emplace(ErrorCode::Cancelled, "cancelled");
  return std::move(transfer->outcome);
}

void runOnNetworkThread(std::shared_ptr<HttpRequest::Transfer> transfer) {
  networkStarter().start(std::move(transfer));
}

void wakeNetworkThread() { networkStarter().wake(); }

}  // namespace kit
