#pragma once
// The speech service stand-in: a loopback server that speaks the engine's HTTP and MSSP forms.
//   GET  /ServerList.txt  the server list ("server-list:" areas, then ";extend-port:" + port)
//   GET  /Ping.txt        the speed probe: its body comes back
//   POST (any path)       an MSSP request in the thin or the full header form, answered by the
//                         handler registered for its "sub" and "cmd"; without one, by an
//                         acknowledgement: "ret" 0, the request's session id and sync id, and
//                         the request's own parameters echoed back.
// The services on top (accounts, recognition, synthesis, adverts) register their handlers here.
// Every request is recorded; misbehaviour switches make it fail on purpose.
// Threads: handlers run on the server's connection threads, one request at a time per
// connection and several connections at once; the registry is read under a lock.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Misbehaviour.h"
#include "speech/SpeechReply.h"
#include "speech/SpeechRequest.h"

namespace standins::speech {

class SpeechServer;

// Fills the reply to one MSSP request (it starts as the acknowledgement without the echo).
using MsspHandler = std::function<void(const SpeechRequest&, MsspReply&)>;

class SpeechService {
 public:
  SpeechService();
  ~SpeechService();
  SpeechService(const SpeechService&) = delete;
  SpeechService& operator=(const SpeechService&) = delete;

  // Serves on 127.0.0.1:port (0 picks a free port). The bound port, or -1.
  int start(int port = 0);
  void stop();
  int port() const;

  // What it received.
  std::vector<SpeechRequest> requests() const;
  std::size_t requestCount() const;
  [[nodiscard]] bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
  void clearRequests();
  int connectionCount() const;

  // Misbehaviour.
  void misbehave(Misbehaviour misbehaviour);
  void clearMisbehaviours();  // also accepts held-back connections again
  void acceptLate(std::chrono::milliseconds delay);

  // What it serves. cmd "" handles every command of the subject without a handler of its own.
  void setServerList(std::string body);
  void setHandler(const std::string& sub, const std::string& cmd, MsspHandler handler);

 private:
  SpeechReply respond(const SpeechRequest& request);
  SpeechReply respondMssp(const SpeechRequest& request);
  MsspHandler handlerFor(const SpeechRequest& request);

  SpeechLog log_;
  Misbehaviours faults_;
  mutable std::mutex mutex_;                     // guards the server list and the handlers
  std::string serverList_;                       // empty: the default list naming this stand-in
  std::map<std::string, MsspHandler> handlers_;  // by sub + "/" + cmd
  std::unique_ptr<SpeechServer> server_;
};

}  // namespace standins::speech
