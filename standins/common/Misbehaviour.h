#pragma once
// The misbehaviour switchboard every stand-in shares, for tests of failure handling. A switch
// applies to the requests it matches, for the next `times` of them (every one when negative), and
// then turns itself off. Each stand-in honours the faults that make sense for its protocol (listed
// with each fault) and answers normally to the others.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace standins {

enum class Fault {
  None,
  Delay,        // answer normally after `delay` (all)
  Hang,         // answer nothing until the switches are cleared or the server stops (all)
  CloseEarly,   // send the head and half the body, then close the connection (HTTP stand-ins)
  Drop,         // close the connection without answering, as a server whose keep-alive ran out (all)
  Swallow,      // read the whole request (it is recorded), then reset the connection without answering,
                // as a server or proxy that acted on a request and lost its connection (HTTP stand-ins)
  Reset,        // send `partBytes` of the reply (half when negative), then reset the connection (speech)
  NotXml,       // answer 200 with text that is not XML (HTTP stand-ins)
  ResultFail,   // answer the normal reply but with result "0001" (recipe)
  Status,       // answer `status` with `body` (JSON), or a short text when it is empty, instead of the reply (all)
  NoLength,     // answer without the length header, then close the connection (speech)
  Close,        // answer normally with "Connection: close", then close the connection (speech)
  EmptyBody,    // answer 200 with no body at all (HTTP stand-ins)
  Reorder,      // hold the reply back and send it after the reply to the connection's next request,
                // or after 300 ms without one (speech)
  Trickle,      // send the head at once, then the body one byte every `delay`; with `partBytes`, the body
                // padded with spaces to that length: a reply that outlasts any deadline a test steps to,
                // however slowly the test runs (HTTP stand-ins)
  Redirect,     // answer `status` (a 3xx) with Location `location` followed by the request's path
                // and query, without running the route (HTTP stand-ins)
  Hold,         // answer normally once released (clear() or releaseAll()), noting whether the client
                // was still there as Delay does: a test decides when the answer comes (HTTP stand-ins)
  Huge,         // answer the route's status and type with a body of `partBytes` bytes (1 GiB when
                // negative) made as it is sent, its length announced (HTTP stand-ins)
  HugeChunked,  // the same without a length, in chunks (HTTP stand-ins)
  GzipBomb,     // the same packed with gzip as it is sent ("Content-Encoding: gzip", in chunks): a
                // few kilobytes on the wire for each megabyte unpacked (HTTP stand-ins)
  Rewrite,      // answer the route's reply with `body` put in before its "</body>" (at its end when
                // it has none): a page rewritten on its way to the app (HTTP stand-ins)
};

// A Trickle's padded length that outlasts any test: minutes at the pauses tests use, and far below
// every bound a client puts on a reply.
inline constexpr long kOutlastingTrickleBytes = 4096;

struct Misbehaviour {
  Fault fault = Fault::None;
  std::chrono::milliseconds delay{0};
  // Requests whose path contains it, or whose command (a stand-in's own notion, such as the speech
  // service's "cmd") equals it; every request when empty.
  std::string match;
  int times = 1;
  int status = 500;
  long partBytes = -1;   // Reset: the bytes sent before the reset; Huge...: the body's unpacked size;
                         // Trickle: the padded body's length
  std::string location;  // Redirect: scheme, host and port ("http://127.0.0.1:PORT")
  std::string body;      // Status: the reply body, sent as JSON; Rewrite: what is put in the page
  std::string type;      // Status: the body's type when it is not JSON ("text/javascript")
  // Set by take(): the releases made so far, so that a release between taking a Hold and waiting
  // on it is not missed.
  unsigned long releasesBefore = 0;
};

class Misbehaviours {
 public:
  void add(Misbehaviour m);
  // Turns every switch off and releases hanging requests.
  void clear();
  // The switch for this request, counting it as used (fault None when no switch applies).
  Misbehaviour take(std::string_view path, std::string_view command = {});
  // Blocks a hanging or held request until a release (clear() or releaseAll()) made after it was
  // taken, even one made before this call, until `limit` has passed, or at once when `stopping` is
  // set (a server sets it before it calls releaseAll(), so no release is missed).
  void hold(const Misbehaviour& taken, std::chrono::milliseconds limit, const std::atomic<bool>& stopping);
  void releaseAll();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Misbehaviour> active_;
  unsigned long releaseGeneration_ = 0;
};

}  // namespace standins
