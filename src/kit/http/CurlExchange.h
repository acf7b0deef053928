#pragma once
// Inside the HTTP module: one exchange over libcurl, attempt by attempt (a time-out may be tried
// again). Built by the network thread, which alone touches the curl state afterwards.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kit/modules/HttpModule.h"

namespace kit::httpmodule {

class CurlExchange {
 public:
  CurlExchange(std::shared_ptr<Exchange> exchange, Host& host);
  ~CurlExchange();
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  Exchange& exchange() { return *exchange_; }
  std::shared_ptr<Exchange> takeExchange() { return std::move(exchange_); }
  CURL* easy() const { return easy_; }

  // Makes the easy handle for the next attempt. False (with the outcome's error set) when it cannot.
  bool beginAttempt();
  // Ends the attempt with curl's code. True when another attempt should follow (time-out retry).
  bool endAttempt(CURLcode code);
  void releaseAttempt();

  // curl's callbacks.
  size_t takeBody(const char* data, size_t bytes);
  size_t takeHeader(const char* data, size_t bytes);
  bool progress(curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded);
  // The network thread's own look at the attempt, at each of its passes: false (the attempt timed
  // out) once its silence passed the time-out or the request its deadline on the host's clock.
  bool stillInTime();
  // The request's bytes as they are written to the connection (head, then body), in order.
  void noteWritten(const char* data, size_t bytes, bool startsHead);
  // How long from `now` (the host's clock) until the attempt's silence reaches its time-out or the
  // request its deadline, whichever comes first: what the network thread may sleep through.
  std::chrono::milliseconds untilDue(std::chrono::steady_clock::time_point now) const;

 private:
  bool pastDeadline(std::chrono::steady_clock::time_point now) const;
  bool inTime(curl_off_t moved);
  bool openDownload();
  bool repeatsBodyElsewhere(const std::string& location) const;
  bool leavesOrigin(const std::string& location) const;
  void setBody();
  void setMethod();
  bool endedByUs(CURLcode code) const;
  bool cutOffAfterActing() const;
  Error errorFor(CURLcode code) const;
  bool writtenWhole() const;

  std::shared_ptr<Exchange> exchange_;
  Host& host_;
  std::optional<std::chrono::steady_clock::time_point> firstAttemptAt_;  // the deadline counts from it

  // The attempt under way.
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_mime* mime_ = nullptr;
  std::string formBody_;
  FILE* downloadFile_ = nullptr;
  std::filesystem::path downloadTemp_;
  bool downloadFailed_ = false;
  bool bodyTooLarge_ = false;
  std::uint64_t bodyBytes_ = 0;  // of the body, unpacked, taken so far
  bool timedOut_ = false;
  bool redirectRefused_ = false;
  int headerStatus_ = 0;  // the status line of the header block being read
  // What of the last request of the attempt (a followed redirect writes another) was written.
  int headEndMatched_ = 0;       // bytes of the head's closing blank line seen so far (4: whole)
  curl_off_t bodyWritten_ = 0;   // body bytes written after the head
  curl_off_t lastProgress_ = 0;  // bytes moved when lastActivity_ was taken (the last progress)
  std::chrono::steady_clock::time_point lastActivity_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// Initialises libcurl for the process, once, before its first handle (any thread).
void initCurlOnce();

}  // namespace kit::httpmodule
