// The kit's network thread: one libcurl multi handle running every asynchronous request, so that
// connections to a host are reused and the main thread never waits on the network. Requests come
// in through a locked list and a wake-up of the multi handle; outcomes go to the main thread.

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/HttpTransfer.h"

namespace kit {

void deliverOnMain(std::shared_ptr<HttpRequest::Transfer> transfer);

namespace {

// Running transfers are looked at this often for cancels, dead owners and time-outs.
constexpr int kActivePollMs = 20;
constexpr int kIdlePollMs = 1000;

class NetworkThread {
public:
    NetworkThread() : multi_(curl_multi_init()) {
        std::thread([this] { loop(); }).detach();
    }

    void submit(std::shared_ptr<HttpRequest::Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(transfer));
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
            curl_multi_poll(multi_, nullptr, 0, active_.empty() ? kIdlePollMs : kActivePollMs, nullptr);
        }
    }

    void takeIncoming() {
        std::vector<std::shared_ptr<HttpRequest::Transfer>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(incoming_);
        }
        for (auto& transfer : batch) begin(std::move(transfer));
    }

    void begin(std::shared_ptr<HttpRequest::Transfer> transfer) {
        if (transfer->shouldStop()) {
            deliverOnMain(std::move(transfer));  // releases it on the main thread; nobody is called
            return;
        }
        if (!transfer->beginAttempt()) {
            deliverOnMain(std::move(transfer));
            return;
        }
        curl_multi_add_handle(multi_, transfer->easy);
        active_.emplace(transfer->easy, std::move(transfer));
    }

    void collectFinished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = active_.find(message->easy_handle);
            if (it == active_.end()) continue;
            std::shared_ptr<HttpRequest::Transfer> transfer = std::move(it->second);
            active_.erase(it);
            curl_multi_remove_handle(multi_, transfer->easy);
            if (transfer->endAttempt(message->data.result))
                begin(std::move(transfer));  // another attempt after a time-out
            else
                deliverOnMain(std::move(transfer));
        }
    }

    void dropStopped() {
        for (auto it = active_.begin(); it != active_.end();) {
            if (!it->second->shouldStop()) {
                ++it;
                continue;
            }
            std::shared_ptr<HttpRequest::Transfer> transfer = std::move(it->second);
            it = active_.erase(it);
            curl_multi_remove_handle(multi_, transfer->easy);
            transfer->releaseAttempt();
            deliverOnMain(std::move(transfer));
        }
    }

    CURLM* multi_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<HttpRequest::Transfer>> incoming_;
    std::map<CURL*, std::shared_ptr<HttpRequest::Transfer>> active_;
};

NetworkThread& networkThread() {
    // Lives until the process ends: requests may be in flight at exit.
    static NetworkThread* thread = new NetworkThread;
    return *thread;
}

}  // namespace

void runOnNetworkThread(std::shared_ptr<HttpRequest::Transfer> transfer) {
    networkThread().submit(std::move(transfer));
}

void wakeNetworkThread() { networkThread().wake(); }

}  // namespace kit
