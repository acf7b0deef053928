#pragma once
// HTTP requests: GET, form POST, multipart POST and raw-body POST, with a per-request time-out
// (10 s of silence when none is set; a transfer slower than 128 bytes a second over a whole time-out
// counts as silence) and an overall deadline (the setting
// "http.request_deadline_seconds" when none is set), retries on time-out, gzip, download to a file,
// status and headers, and cancel. Every request runs on the kit's network thread. An asynchronous one
// reports on the main thread; the synchronous form blocks the calling thread (meant for background
// threads) until the network thread hands it the outcome, never by way of the main thread.
//
// A request started for an owner is cancelled when the owner is gone and then calls nobody.
// cancel() also calls nobody: a caller that cancels already knows.
// Any HTTP status counts as finished (onFinished); onFailed is for requests that got no reply
// (refused, reset, time-out, bad URL, a download file that cannot be written) and for a reply body
// that would pass its limit once unpacked (ErrorCode::Http; see below).
//
// A request whose method is not idempotent (anything but GET, HEAD, PUT, DELETE, OPTIONS and TRACE)
// is never sent a second time by the transport: it goes on a new connection, and one reset or closed
// unanswered fails it (ErrorCode::Unanswered once it was written whole), since the server may have
// acted on it before the connection went. An idempotent request that meets a kept-alive connection the server closed is
// sent again on a new one, unnoticed. (A caller's own retries on time-out are its choice.)
//
// Redirects of a GET or HEAD are followed (at most 5, http and https only; to another origin only
// for a request that carries no secret, below). A request that sends
// something (a POST, or any method but GET and HEAD) answered with a redirect fails
// (ErrorCode::Http): following it would fetch the new address with a GET and no body, and its
// answer would read as the post's although nothing was posted there. A caller that expects a
// redirect after its POST says so (setFollowsRedirectAfterPost); even then a redirect that would send
// the body again to another origin (scheme, host or port), a 307 or 308 whose body may carry a
// token, is refused and the request fails (ErrorCode::Http). A followed 301, 302 or 303 turns the
// POST into a GET without a body, and custom cookie or authorisation headers never reach another
// host.
//
// No secret leaves its origin: a request follows no redirect to another origin (scheme, host or
// port), which fails it (ErrorCode::Http) with the new address unfetched, since its address, headers
// or body may carry a token, a password or its digest, a session, a signature or a user id, and a
// redirect (a captive portal's, a proxy's) would hand them to a server its caller never chose. One to
// the same origin is followed as before. A request that carries nothing secret (a picture, a plain
// download) says so (setCarriesNoSecret) and follows a redirect anywhere.
//
// A request that gets no reply tells whether it was sent whole: one never sent whole (no
// connection, refused, reset or timed out before its last byte was written) fails with
// ErrorCode::Network or ErrorCode::Timeout, and the server cannot have acted on it; one written whole
// whose answer never came (a time-out, a reset or close afterwards), or, for one that is not
// idempotent or is sent once, whose reply was cut off at its size bound, fails with
// ErrorCode::Unanswered: the server may have posted, logged in or signed up, and its caller says so
// (kit::mayHaveActed) instead of "failed". A request that is not idempotent is never tried again
// once written whole, whatever its retriesOnTimeout.
//
// A GET whose address carries a credential (a log-in by GET, with the password's digest in its
// query) says so with setSentOnce: the transport never sends it a second time, as a non-idempotent
// one, and no attempt follows a time-out.
//
// A body is bounded whether it is kept in memory or written to a download file: past the request's
// limit (setMaxBodyBytes, else "http.max_body_bytes"), counted once gzip is undone, the transfer is
// cut off and fails (ErrorCode::Http; Unanswered for a request written whole that a second sending
// could repeat, as above), and a download's partial file is removed at once.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/Result.h"

namespace kit {

inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{10000};

// Header fields in arrival order; lookups ignore case.
class HttpHeaders {
 public:
  void add(std::string name, std::string value);
  bool has(std::string_view name) const;
  // The last value of that name, or "" when absent.
  std::string get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& all() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;  // empty when the body went to a download file
  std::string url;   // the address finally fetched
};

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
 public:
  static std::shared_ptr<HttpRequest> create(std::string url);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // --- Set-up, before starting ---
  const std::string& url() const { return url_; }
  // "GET" unless a body, post value or file is set ("POST" then); set explicitly to override.
  void setMethod(std::string method) { method_ = std::move(method); }
  std::string method() const;
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  void setTimeoutSeconds(double seconds);
  std::chrono::milliseconds timeout() const { return timeout_; }
  // The longest the whole request may take, retries included, however steadily bytes arrive (a
  // server that keeps sending just above the time-out's slowest rate never trips the time-out).
  // Zero (the default): the shared default, the setting "http.request_deadline_seconds", so that no
  // request waits for ever. Ends the request with ErrorCode::Timeout.
  void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
  void setDeadlineSeconds(double seconds);
  std::chrono::milliseconds deadline() const { return deadline_; }
  // How many times a timed-out attempt is made again (0 by default).
  void setRetriesOnTimeout(int count) { retriesOnTimeout_ = count; }
  int retriesOnTimeout() const { return retriesOnTimeout_; }
  void addHeader(std::string name, std::string value);
  // Form fields: sent url-encoded, or as multipart when a file is added too.
  void setPostValue(std::string key, std::string value);
  // A multipart file part.
  void addPostData(std::string key, std::string bytes, std::string fileName,
                   std::string contentType = "application/octet-stream");
  // A body built by the caller (its own multipart, XML, ...), sent as given.
  void setPostBody(std::string bytes, std::string contentType = {});
  // A lower bound than "http.max_body_bytes" for a reply body, in memory or in a download file (0:
  // the setting's).
  void setMaxBodyBytes(std::uint64_t bytes) { maxBodyBytes_ = bytes; }
  // Follow a redirect that answers this POST (off by default: such an answer fails the request).
  void setFollowsRedirectAfterPost(bool follows) { followsRedirectAfterPost_ = follows; }
  // Sent at most once, whatever its method: on a new connection, which the transport never sends it
  // on again, and never again after a time-out (retriesOnTimeout is then not used).
  void setSentOnce(bool once) { sentOnce_ = once; }
  // The request carries nothing secret in its address, headers or body (a picture, a plain
  // download): a redirect to another origin is followed. Off by default: such a redirect fails it.
  void setCarriesNoSecret(bool carriesNoSecret) { carriesNoSecret_ = carriesNoSecret; }
  // Offers gzip and decodes gzip replies (on by default).
  void setAcceptsGzip(bool accepts) { acceptsGzip_ = accepts; }
  // The body goes to this file (written beside it and renamed into place on success).
  void setDownloadDestination(std::filesystem::path path) { downloadPath_ = std::move(path); }
  const std::filesystem::path& downloadDestination() const { return downloadPath_; }
  // Free-form values the caller reads back in its callbacks.
  void setUserInfo(std::map<std::string, std::string> info) { userInfo_ = std::move(info); }
  const std::map<std::string, std::string>& userInfo() const { return userInfo_; }
  void setTag(int tag) { tag_ = tag; }
  int tag() const { return tag_; }

  // --- Events (main thread) ---
  std::function<void(HttpRequest&)> onFinished;
  std::function<void(HttpRequest&)> onFailed;

  // --- Running ---
  // Asynchronous, bound to the owner. A request can be started once.
  void start(const LifeGuard& owner);
  void start(const LifeToken& owner);
  // Asynchronous without an owner (fire and forget; the callbacks must own what they touch).
  void startDetached();
  // Blocks this thread until the reply, the failure or cancel(), at most the deadline and a few
  // seconds. Callbacks are not called.
  Result<HttpResponse> startSynchronous();
  // Any thread. A running asynchronous request stops and calls nobody.
  void cancel();

  // --- Outcome (after onFinished / onFailed, or startSynchronous) ---
  bool isFinished() const { return finished_; }
  bool isCancelled() const;
  // Upload progress of the body (any thread, also while running): bytes sent so far and bytes to
  // send in all (0 until the transfer knows; a retried attempt starts again from 0).
  std::int64_t bytesSent() const;
  std::int64_t bytesToSend() const;
  // Download progress (any thread, also while running): reply bytes taken so far, as they came over
  // the connection (before gzip is undone), each counted against the time-out once it is told here.
  std::int64_t bytesReceived() const;
  int responseStatusCode() const { return response_.status; }
  const HttpHeaders& responseHeaders() const { return response_.headers; }
  const std::string& responseData() const { return response_.body; }
  const std::string& responseString() const { return response_.body; }
  const HttpResponse& response() const { return response_; }
  const std::optional<Error>& error() const { return error_; }
  int attempts() const { return attempts_; }

  // Internal state shared with the transfer machinery.
  struct Transfer;

 private:
  explicit HttpRequest(std::string url);

  std::string url_;
  std::string method_;
  std::chrono::milliseconds timeout_ = kDefaultHttpTimeout;
  std::chrono::milliseconds deadline_{0};
  int retriesOnTimeout_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::pair<std::string, std::string>> postValues_;
  struct FilePart {
    std::string key, bytes, fileName, contentType;
  };
  std::vector<FilePart> files_;
  // Shared with the running transfers rather than copied into each: a body may hold a picture.
  std::shared_ptr<const std::string> rawBody_;
  std::string rawContentType_;
  bool acceptsGzip_ = true;
  bool followsRedirectAfterPost_ = false;
  bool sentOnce_ = false;
  bool carriesNoSecret_ = false;
  std::uint64_t maxBodyBytes_ = 0;
  std::filesystem::path downloadPath_;
  std::map<std::string, std::string> userInfo_;
  int tag_ = 0;

  bool started_ = false;
  bool finished_ = false;
  int attempts_ = 0;
  HttpResponse response_;
  std::optional<Error> error_;
  std::shared_ptr<Transfer> transfer_;
  mutable std::mutex transferMutex_;  // cancel() may come from any thread
  bool cancelRequested_ = false;

  void startWith(std::shared_ptr<Transfer> transfer);
  void complete(const std::shared_ptr<Transfer>& transfer);
  friend void deliverOnMain(std::shared_ptr<Transfer> transfer);
};

}  // namespace kit
