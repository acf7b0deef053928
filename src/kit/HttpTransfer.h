#pragma once
// Internal to the kit: one HTTP exchange over libcurl, shared by the asynchronous engine (a network
// thread with a multi handle) and the synchronous form (the caller's thread). A Transfer is built on
// the thread that starts the request; afterwards only the thread running it touches the curl state,
// and its outcome crosses back to the main thread by value.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kit/HttpRequest.h"

namespace kit {

struct HttpOutcome {
    HttpResponse response;
    std::optional<Error> error;
    int attempts = 0;
};

struct HttpRequest::Transfer {
    // A snapshot of the request's set-up, so the running exchange never reads the request object.
    std::string url;
    std::string method;
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds deadline{0};  // zero: none
    int retriesOnTimeout = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> postValues;
    std::vector<HttpRequest::FilePart> files;
    std::shared_ptr<const std::string> rawBody;  // the request's own bytes, never changed once set
    std::string rawContentType;
    bool acceptsGzip = true;
    std::filesystem::path downloadPath;
    // The most a reply body kept in memory may hold once unpacked ("http.max_body_bytes").
    std::uint64_t maxBodyBytes = 0;

    // Who may still hear of it.
    std::atomic<bool> cancelled{false};
    LifeToken owner;
    bool hasOwner = false;
    std::shared_ptr<HttpRequest> keepAlive;  // set while an asynchronous run is under way

    // The attempt under way (owned by the running thread).
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::string formBody;
    FILE* downloadFile = nullptr;
    std::filesystem::path downloadTemp;
    bool downloadFailed = false;
    bool bodyTooLarge = false;
    bool timedOut = false;
    bool redirectRefused = false;
    int headerStatus = 0;  // the status line of the header block being read
    curl_off_t lastProgress = 0;  // bytes moved when lastActivity was taken
    // Body bytes sent so far and to send in all, read by the request from any thread.
    std::atomic<std::int64_t> bytesSent{0};
    std::atomic<std::int64_t> bytesToSend{0};
    std::chrono::steady_clock::time_point lastActivity;
    std::optional<std::chrono::steady_clock::time_point> firstAttemptAt;  // the deadline counts from it
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpOutcome outcome;

    explicit Transfer(const HttpRequest& request);
    ~Transfer();

    bool shouldStop() const { return cancelled.load() || (hasOwner && !owner.alive()); }
    bool pastDeadline(std::chrono::steady_clock::time_point now) const {
        return deadline.count() > 0 && firstAttemptAt && now - *firstAttemptAt >= deadline;
    }
    bool sendsBody() const { return rawBody || !postValues.empty() || !files.empty(); }

    // Makes the easy handle for the next attempt. False (with outcome.error set) when it cannot.
    bool beginAttempt();
    // Ends the attempt with curl's code. True when another attempt should follow (time-out retry).
    bool endAttempt(CURLcode code);
    void releaseAttempt();
};

// Runs a transfer to its end on this thread (the synchronous form).
HttpOutcome runBlocking(HttpRequest::Transfer& transfer);

// The network thread: runs the transfer and hands its outcome to the main thread.
void runOnNetworkThread(std::shared_ptr<HttpRequest::Transfer> transfer);
void wakeNetworkThread();

}  // namespace kit
