/*
 * Builds replies in two layers. MsspReply wraps an engine message that handlers fill with
 * parameters and parts; toHttp() packs it into the body of a SpeechReply, and serialize() turns
 * that into the bytes to send. A failing engine call surfaces as an exception instead of a damaged
 * reply.
 */
#include "speech/SpeechReply.h"

#include <stdexcept>

#include "speech/SpeechRequest.h"
#include "speech/engine/mssp_key.h"
#include "speech/engine/mssp_message.h"

namespace standins::speech {

namespace {

void check(int result, const char* what) {
  if (result != 0)
    throw std::runtime_error(std::string("speech stand-in: ") + what + " failed with " + std::to_string(result));
}

}  // namespace

SpeechReply textReply(int status, const std::string& reason, std::string body) {
  SpeechReply reply;
  reply.status = status;
  reply.reason = reason;
  reply.body = std::move(body);
  return reply;
}

std::string serialize(const SpeechReply& reply, bool thin, bool dropLength) {
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  out += (thin ? "CT:" : "Content-Type:") + reply.contentType + "\r\n";
  // The length counts body bytes, so a 5-byte body gives "CL:5" in thin form. Without this line
  // the client can find the end only by the connection closing.
  if (!dropLength) out += (thin ? "CL:" : "Content-Length:") + std::to_string(reply.body.size()) + "\r\n";
  // A thin reply that keeps the connection open carries no "Connection" header at all.
  if (reply.close) {
    out += "Connection: close\r\n";
  } else if (!thin) {
    out += "Connection: Keep-Alive\r\n";
  }
  for (const auto& [name, value] : reply.headers) out += name + ":" + value + "\r\n";
  out += "\r\n";
  out += reply.body;
  return out;
}

MsspReply::MsspReply(const SpeechRequest& request)
    : message_(mssp_new_message(nullptr, nullptr, 0)), thin_(request.thin) {
  if (message_ == nullptr) throw std::bad_alloc();
  // Every reply starts as a success, so a handler that does nothing still answers "ret" 0.
  setRet(0);
  if (!request.sessionId.empty()) setSessionId(request.sessionId);
  if (!request.syncId.empty())
    check(mssp_set_key_field(&message_->key, MSSP_KEY_SYNC, request.syncId.c_str()), "sync id");
  // Asks the message for short part headers, to go with the thin HTTP headers that toHttp() and
  // serialize() write.
  if (thin_) check(mssp_set_param(message_, "use_short", "1", 1, nullptr), "use_short");
}

MsspReply::~MsspReply() { mssp_release_message(message_); }

void MsspReply::setRet(int ret) { set("ret", std::to_string(ret)); }

void MsspReply::set(const std::string& name, const std::string& value) {
  check(mssp_set_param(message_, name.c_str(), value.c_str(), static_cast<uint32_t>(value.size()), nullptr),
        name.c_str());
}

void MsspReply::setSessionId(const std::string& id) {
  check(mssp_set_key_field(&message_->key, MSSP_KEY_SESSION, id.c_str()), "session id");
}

void MsspReply::addPart(const std::string& type, const std::string& encoding, const std::string& data) {
  mssp_content* part = mssp_new_content(message_, type.c_str(), encoding.empty() ? nullptr : encoding.c_str());
  if (part == nullptr) throw std::bad_alloc();
  check(mssp_set_content_data(part, data.data(), static_cast<uint32_t>(data.size()), 0), "part");
}

SpeechReply MsspReply::toHttp() const {
  SpeechReply reply;
  // This size is only the room to allocate; the build call puts the real length in `size`, and the
  // body is cut to it.
  uint32_t size = mssp_packet_size(message_);
  if (size == 0) throw std::runtime_error("speech stand-in: the MSSP reply cannot be built");
  reply.body.assign(size, '\0');
  check(mssp_packet_build(message_, reply.body.data(), &size), "building the reply");
  reply.body.resize(size);
  // The header must name the boundary that separates the parts in the body, so it is taken from
  // the message itself. Without parts the content type stays "text/plain".
  if (message_->parts != nullptr) {
    std::string boundary = message_->boundary;
    reply.contentType = thin_ ? "mp;b=" + boundary : "multipart/mixed;boundary=" + boundary;
  }
  reply.close = close_;
  reply.status = status_;
  reply.reason = reason_;
  reply.headers = headers_;
  return reply;
}

}  // namespace standins::speech
