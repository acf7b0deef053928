/*
 * Routes each request the server hands over: a POST goes to the MSSP handler found by subject and
 * command, a GET to one of two text resources, and other methods get a 405. The request log and
 * the faults are shared with the server by reference, while the handlers and the server list are
 * guarded by mutex_ because connection threads read them as callers change them.
 */
#include "speech/SpeechService.h"

#include "speech/SpeechServer.h"

namespace standins::speech {

namespace {

// The echo skips these names, so the request's values for them are not set on the reply.
bool isReserved(const std::string& name) { return name == "ver" || name == "sub" || name == "key"; }

// The acknowledgement: every parameter of the request comes back, so a client can tell which
// request a reply answers.
void acknowledge(const SpeechRequest& request, MsspReply& reply) {
  for (const auto& [name, value] : request.params)
    if (!isReserved(name)) reply.set(name, value);
}

std::string handlerKey(const std::string& sub, const std::string& cmd) { return sub + "/" + cmd; }

}  // namespace

// The server keeps references to log_ and faults_ and calls back through this. server_ is declared
// last, so it is built after them and destroyed before them.
SpeechService::SpeechService()
    : server_(std::make_unique<SpeechServer>([this](const SpeechRequest& r) { return respond(r); }, log_, faults_)) {}

SpeechService::~SpeechService() { stop(); }

int SpeechService::start(int port) { return server_->start(port); }

void SpeechService::stop() { server_->stop(); }

int SpeechService::port() const { return server_->port(); }

std::vector<SpeechRequest> SpeechService::requests() const { return log_.all(); }

std::size_t SpeechService::requestCount() const { return log_.count(); }

bool SpeechService::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  return log_.waitFor(count, limit);
}

void SpeechService::clearRequests() { log_.clear(); }

int SpeechService::connectionCount() const { return server_->connectionCount(); }

void SpeechService::misbehave(Misbehaviour misbehaviour) { faults_.add(std::move(misbehaviour)); }

void SpeechService::clearMisbehaviours() {
  faults_.clear();
  server_->acceptNow();
}

void SpeechService::acceptLate(std::chrono::milliseconds delay) { server_->acceptLate(delay); }

void SpeechService::setServerList(std::string body) {
  std::lock_guard lock(mutex_);
  serverList_ = std::move(body);
}

// Registering the same pair again replaces the earlier handler.
void SpeechService::setHandler(const std::string& sub, const std::string& cmd, MsspHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[handlerKey(sub, cmd)] = std::move(handler);
}

// For "tts" and "fch" this looks up "tts/fch", then "tts/", and falls back to the echo. It returns
// a copy, so the handler runs without mutex_: a slow one does not block others, and replacing it
// meanwhile does not disturb the call.
MsspHandler SpeechService::handlerFor(const SpeechRequest& request) {
  std::lock_guard lock(mutex_);
  for (const std::string& key : {handlerKey(request.sub, request.cmd), handlerKey(request.sub, "")}) {
    if (auto it = handlers_.find(key); it != handlers_.end()) return it->second;
  }
  return acknowledge;
}

SpeechReply SpeechService::respondMssp(const SpeechRequest& request) {
  if (!request.mssp) return textReply(400, "Bad Request", "the body is not an MSSP message");
  MsspReply reply(request);
  handlerFor(request)(request, reply);
  return reply.toHttp();
}

SpeechReply SpeechService::respond(const SpeechRequest& request) {
  if (request.method == "POST") return respondMssp(request);
  if (request.method != "GET") return textReply(405, "Method Not Allowed", "");
  if (request.path == "/ServerList.txt") {
    std::lock_guard lock(mutex_);
    if (!serverList_.empty()) return textReply(200, "OK", serverList_);
    return textReply(200, "OK", "server-list:any-127.0.0.1;extend-port:" + std::to_string(port()));
  }
  if (request.path == "/Ping.txt") return textReply(200, "OK", request.body);
  return textReply(404, "Not Found", "");
}

}  // namespace standins::speech
