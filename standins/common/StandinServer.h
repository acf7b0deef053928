#pragma once
// The HTTP server under every HTTP stand-in: httplib's request handling on connections run our
// own way. httplib's own connection loop gives a new connection only its keep-alive time to send
// its first request (with a keep-alive of 0, a client slowed down by a loaded machine has its
// connection closed unanswered), cannot be woken while it waits for an idle connection's next
// request (so stopping waits out every keep-alive), and serves on a fixed pool of threads (so idle
// connections hold new ones back). Here a connection's first request may take the whole read
// time-out, closeConnections() ends idle connections at once, and each connection has a thread
// of its own.
// Threads: the listening thread accepts; each connection runs on its own thread, and the route
// handlers run there. closeConnections() and dropCurrentConnection() may be called from any thread
// (the latter from a route handler, for the connection it serves).

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <set>

namespace standins {

class StandinServer : public httplib::Server {
 public:
  StandinServer();

  // How long an idle connection is kept open for the client's next request (5 s by default).
  void setKeepAlive(std::chrono::milliseconds keepAlive);
  // Shuts every open connection, busy or idle, and refuses the ones accepted from now on (the
  // first step of stopping).
  void closeConnections();

  // Called from a route handler: the connection it serves is closed without an answer.
  static void dropCurrentConnection();
  // Called from a route handler: the connection it serves is reset (RST, not a closing FIN) without
  // an answer.
  static void resetCurrentConnection();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool admit(socket_t sock);
  void release(socket_t sock, bool reset);
  std::chrono::milliseconds keepAlive() const;

  mutable std::mutex mutex_;  // guards the fields below
  std::set<socket_t> open_;
  bool closing_ = false;
  std::chrono::milliseconds keepAlive_{5000};
};

}  // namespace standins
