#pragma once
// One stand-in HTTP server on one loopback port (cpp-httplib, see StandinServer.h), with every request
// recorded and the misbehaviour switches applied before its routes run. Routes are added before start().

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Misbehaviour.h"
#include "common/RequestLog.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standins {

// What a route handler gets besides the request: the fault in force for this request (routes that
// build replies with a result code honour Fault::ResultFail) and the host the client addressed.
struct RouteContext {
  Fault fault = Fault::None;
  std::string host;  // "127.0.0.1:PORT" as the client sent it in Host (else the listening address)
  std::string service;
  std::string contentType;      // the Content-Type the client sent (multipart ones included)
  std::vector<FormPart> parts;  // the parts of a multipart body
};

using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&, const RouteContext&)>;

class HttpStandin {
 public:
  HttpStandin(std::string serviceName, RequestLog& log, Misbehaviours& misbehaviours);
  ~HttpStandin();
  HttpStandin(const HttpStandin&) = delete;
  HttpStandin& operator=(const HttpStandin&) = delete;

  // `pattern` is a regular expression over the path (httplib's). GET and POST share a handler
  // when added with both.
  void get(const std::string& pattern, RouteHandler handler);
  void post(const std::string& pattern, RouteHandler handler);

  // How long an idle connection is kept open for the client's next request (5 s by default;
  // stopping closes idle connections at once).
  void setKeepAlive(std::chrono::milliseconds keepAlive);

  // Binds 127.0.0.1:port (0 picks a free port) and serves on a thread of its own.
  // Returns the bound port, or -1 when binding failed.
  int start(int port);
  void stop();
  int port() const;
  const std::string& serviceName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins
