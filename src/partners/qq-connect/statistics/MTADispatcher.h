#pragma once
// The upload of statistics events: one POST "/qqconnectutil/sdk" on the statistics host at a time,
// on the serial queue "HttpDispatcher", synchronously there. The body is the JSON array of the
// events, RC4-enciphered ("rc4"), or from 256 bytes on its 4-byte big-endian length and its gzip
// form, enciphered ("rc4,gzip"). A 200 says the events were taken when its body is empty (the
// service has no new configuration) or is the service's reply, a JSON object, which may carry a new
// remote configuration; a 200 with any other body never came from the service. An upload sent whole
// that got no answer (kit::mayHaveActed) may have been counted: its events are dropped, logged,
// never sent again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/OperationQueue.h"
#include "kit/Result.h"
#include "kit/Value.h"
#include "partners/qq-connect/statistics/MTAEvent.h"

inline constexpr std::size_t kMTAGzipFromBytes = 256;
inline constexpr int kMTAUploadTimeoutSeconds = 10;

// What an upload came to: whether the service took the events, and its reply when it sent one.
struct MTAUploadAnswer {
  bool taken = false;
  std::optional<kit::Value> reply;
  // Sent whole with no answer: the service may have the events.
  bool mayHaveArrived = false;
};

struct MTAUploadBody {
  std::string bytes;     // enciphered
  std::string encoding;  // "rc4" or "rc4,gzip"
};

class MTADispatcher {
 public:
  static MTADispatcher& getInstance();
  // The shared dispatcher when it has been made, else null (makes nothing).
  static MTADispatcher* existingInstance();
  static void reset();

  // "[" + the JSON texts joined by "," + "]".
  static std::string plainBody(const std::vector<std::string>& contents);
  // The body as it goes on the wire.
  static kit::Result<MTAUploadBody> uploadBody(const std::string& plain);
  // The reply's body as JSON text (deciphered when its encoding names rc4).
  static std::string replyText(std::string body, const std::string& contentEncoding);

  void sendEvent(const MTAEvent& event, std::function<void(bool)> callback);
  // Queued; an empty list sends nothing and calls nobody. The callback runs on the queue, told
  // whether the events are done with: taken, or sent whole with no answer (never to be sent again).
  void send(std::vector<std::string> contents, std::function<void(bool)> callback);
  // Sends on this thread. Taken: a 200 with an empty body (no reply) or with the service's reply (a
  // JSON object); a 200 with anything else (a captive portal's page, garbage) was not taken.
  MTAUploadAnswer nsRequest(const std::string& plain);
  void close() {}
  [[nodiscard]] bool waitUntilIdle(std::chrono::milliseconds limit) { return queue_.waitUntilAllDone(limit); }
  std::size_t pending() const { return queue_.operationCount(); }
  std::uint64_t added() const { return queue_.operationsAdded(); }

 private:
  kit::OperationQueue queue_{1};
};
