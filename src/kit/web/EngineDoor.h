#pragma once
// The web engine's one way out (in the engine module; Qt only). The engine starts with every
// connection it makes sent through this door, an HTTP proxy of the app's own on loopback: its pages'
// requests, and the TCP sockets of their peer connections, which pass no request gate (the engine
// then sends no UDP of a peer connection at all). Each page presents its own credentials at the
// door, so the door knows whose connection it holds and lets it reach that page's origins only.
// The door runs on a thread of its own: it never waits on the main thread, nor the main thread on it.
// It is bounded (Bounds): a connection past a bound is closed, so that no local program can take the
// app's file descriptors or memory through it. What a page asks for (a host, a path, a query) never
// reaches its log: a refusal names the page whose connection it was, by the page's own origin.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Log.h"

namespace kit::webengine {

// Where one page's connections may go, as its web view last said; set on the main thread, read on
// the door's.
class Reach {
 public:
  // `origins`: "scheme://host:port", as the web view reads them; `returnAddresses`: its owner's,
  // "scheme://host:port/path" (the path as sent); `anywhere`: the page carries nothing of the user's.
  void set(std::vector<std::string> origins, std::vector<std::string> returnAddresses, bool anywhere);
  // A request sent through the door as an address ("http://host:port/path..."): its origin is one of
  // the page's, or its origin and path are a return address's.
  bool admitsRequest(const std::string& origin, const std::string& path) const;
  // A tunnel (CONNECT host:port), which names no scheme and no path: the host and port of one of the
  // page's origins or return addresses (the request gate has read the paths of the requests in it).
  bool admitsTunnel(const std::string& host, int port) const;
  // The page, for the log: its first origin, which the app opened (never what the page asked for).
  std::string page() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> origins_;
  std::vector<std::string> returnAddresses_;
  bool anywhere_ = false;
};

// How much the door holds. The engine itself opens at most 32 connections to a proxy per profile
// (each page has one) and sends a request's head at once.
struct DoorBounds {
  // Connections open in all; past it a new connection is closed as it comes.
  std::size_t connections = 256;
  // Connections whose request head has not come yet: past it the oldest of them is closed (a
  // program that opens connections and says nothing cannot keep the pages' out).
  std::size_t waitingHeads = 64;
  // Connections of one page at once; past it the page's next one is refused.
  std::size_t perPage = 48;
  // How long a request's head may take to come, from the connection's start.
  std::chrono::milliseconds headTime{15000};
  // Bytes held for either side that has not taken them yet (a side that does not read, or before
  // the far side is reached); past it the connection is closed.
  std::size_t held = 8 * 1024 * 1024;
};

class EngineDoor {
 public:
  using Log = std::function<void(LogLevel, const std::string&)>;
  // Listens on an ephemeral loopback port, served from a thread of its own; port() is 0 when no port
  // could be had.
  explicit EngineDoor(Log log, DoorBounds bounds = {});
  ~EngineDoor();
  EngineDoor(const EngineDoor&) = delete;
  EngineDoor& operator=(const EngineDoor&) = delete;

  int port() const { return port_; }
  // The realm the door names when it asks for a page's credentials.
  static constexpr const char* kRealm = "lumora";
  // From now on connections that present `secret` are `reach`'s page's.
  void admit(const std::string& secret, std::shared_ptr<const Reach> reach);
  // The page has ended: its credentials open nothing more.
  void forget(const std::string& secret);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace kit::webengine
