#pragma once
// The seam between kit::HttpRequest and the HTTP module (liblumora_http.so), which runs the exchanges
// over libcurl and which the kit loads when the first request starts (Modules.h): libcurl and
// the score of libraries behind it (TLS, name lookup, compression, ...) are no part of a start.
//
// The module links libcurl and nothing of ours: it reads and writes the exchanges handed to it, and
// what else it needs of the kit (the time-out clock, the log, the main thread) comes through Host.
// Both sides are built from one tree with the same compiler and flags; the entry point's name carries
// the interface's version, so a module of another version is refused when it is looked up.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/Result.h"

namespace kit::httpmodule {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct FilePart {
  std::string key, bytes, fileName, contentType;
};

struct Reply {
  int status = 0;
  Fields headers;    // in arrival order, those of the last status line
  std::string body;  // empty when the body went to a download file
  std::string url;   // the address finally fetched
};

struct Outcome {
  Reply reply;
  // Unanswered when the request was written whole and its answer never came; Network or Timeout
  // when it was not written whole.
  std::optional<Error> error;
  int attempts = 0;
};

// One request as the kit hands it over: its set-up, fixed before it runs; the flags the kit sets and
// the progress it reads from any thread; the outcome, written by the thread that runs it.
class Exchange {
 public:
  std::string url;
  std::string method;
  std::chrono::milliseconds timeout{0};   // of silence
  std::chrono::milliseconds deadline{0};  // of the whole request (the kit always sets one)
  int retriesOnTimeout = 0;
  Fields headers;
  Fields postValues;
  std::vector<FilePart> files;
  std::shared_ptr<const std::string> rawBody;  // the request's own bytes, never changed once set
  std::string rawContentType;
  bool acceptsGzip = true;
  bool followsRedirectAfterPost = false;  // else a redirect answering a POST fails it
  bool sentOnce = false;                  // never sent a second time, whatever the method
  bool staysOnOrigin = true;              // a redirect to another origin fails it
  std::filesystem::path downloadPath;     // empty: the body is kept in memory
  std::uint64_t maxBodyBytes = 0;         // the most a body (in memory or downloaded) may hold unpacked

  std::atomic<bool> cancelled{false};
  // Body bytes sent so far and to send in all.
  std::atomic<std::int64_t> bytesSent{0};
  std::atomic<std::int64_t> bytesToSend{0};
  // Reply bytes (as they came over the connection) the transfer has taken and timed so far.
  std::atomic<std::int64_t> bytesReceived{0};

  Outcome outcome;

  // Cancelled, or nobody is left to hear of it. Any thread.
  virtual bool shouldStop() const = 0;

 protected:
  ~Exchange() = default;
};

// What the module needs of the kit. Any thread.
class Host {
 public:
  // The clock time-outs and deadlines are measured on (tests step it).
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void logDebug(const std::string& message) = 0;
  // Makes a download's folder (the user's alone, as every folder the kit makes).
  virtual Result<void> makeFolder(const std::filesystem::path& folder) = 0;
  // Puts a finished download in its place.
  virtual Result<void> moveFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // An exchange the network thread has ended (its outcome set, or stopped): the kit takes it to
  // the main thread.
  virtual void finished(std::shared_ptr<Exchange> exchange) = 0;

 protected:
  ~Host() = default;
};

class Engine {
 public:
  // Runs the exchange on the module's network thread, then hands it to Host::finished. Every
  // exchange, the kit's synchronous form included, runs there: one multi handle, one set of kept-alive
  // connections.
  virtual void start(std::shared_ptr<Exchange> exchange) = 0;
  // Makes the network thread look at its exchanges now (one was cancelled).
  virtual void wake() = 0;

 protected:
  ~Engine() = default;
};

// The module's one export: the engine, made on the first call for `host`, which outlives it; it
// lives to the end of the process.
using EntryPoint = Engine* (*)(Host* host);
inline constexpr const char* kEntryPointName = "lumora_http_v6";
inline constexpr const char* kModuleFileName = "liblumora_http.so";

}  // namespace kit::httpmodule
