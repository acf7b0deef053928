#pragma once
// The speech stand-in's server: plain POSIX sockets on 127.0.0.1, one acceptor thread and one
// thread per connection. A connection's requests are read and answered one after another, so
// pipelined requests are answered in order; the connection stays open until the client closes
// it or a reply ends it. Every request is recorded before it is answered, and the misbehaviour
// switches are applied to the reply.
// Threads: the acceptor and the connection threads call the responder; it must be thread-safe.

#include <chrono>
#include <functional>
#include <memory>

#include "common/Misbehaviour.h"
#include "speech/SpeechReply.h"
#include "speech/SpeechRequest.h"

namespace standins::speech {

using Responder = std::function<SpeechReply(const SpeechRequest&)>;

class SpeechServer {
 public:
  SpeechServer(Responder responder, SpeechLog& log, Misbehaviours& faults);
  ~SpeechServer();
  SpeechServer(const SpeechServer&) = delete;
  SpeechServer& operator=(const SpeechServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and serves. The bound port, or -1.
  int start(int port);
  void stop();
  int port() const;
  int connectionCount() const;  // connections accepted so far

  // Holds new connections back in the handshake for `delay` (negative: until acceptNow):
  // the listening queue is kept full, so connect attempts stay in progress, as with a
  // server that answers late. Then connections are accepted again.
  void acceptLate(std::chrono::milliseconds delay);
  void acceptNow();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins::speech
