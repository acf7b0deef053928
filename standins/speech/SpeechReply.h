#pragma once
// Replies of the speech stand-in: the HTTP reply in the header form the request used (thin
// "CT:"/"CL:" or full "Content-Type:"/"Content-Length:"), and the MSSP reply message built with
// the engine's own MSSP code.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct mssp_message;

namespace standins::speech {

struct SpeechRequest;

struct SpeechReply {
  int status = 200;
  std::string reason = "OK";
  std::string contentType = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;  // further headers, e.g. "Location"
  std::string body;
  bool close = false;  // says "Connection: close" and ends the connection after the reply
};

SpeechReply textReply(int status, const std::string& reason, std::string body);

// The reply's bytes: status line, content type, length (unless dropLength), "Connection", the
// further headers, a blank line and the body.
std::string serialize(const SpeechReply& reply, bool thin, bool dropLength = false);

// An MSSP reply to one request: "ret" 0 and the request's session id and sync id in the key
// section, until a handler says otherwise.
class MsspReply {
 public:
  explicit MsspReply(const SpeechRequest& request);
  ~MsspReply();
  MsspReply(const MsspReply&) = delete;
  MsspReply& operator=(const MsspReply&) = delete;

  void setRet(int ret);
  void set(const std::string& name, const std::string& value);
  void setSessionId(const std::string& id);  // key field 1
  void addPart(const std::string& type, const std::string& encoding, const std::string& data);
  // When set, the HTTP reply says "Connection: close" and the connection ends after it.
  void closeAfter() { close_ = true; }
  void addHeader(const std::string& name, const std::string& value) { headers_.emplace_back(name, value); }
  // An HTTP status other than 200 (a relocation, say); the MSSP body still goes with it.
  void setStatus(int status, std::string reason) {
    status_ = status;
    reason_ = std::move(reason);
  }

  // The HTTP reply carrying the message (short part headers for a thin request).
  SpeechReply toHttp() const;

 private:
  mssp_message* message_;
  bool thin_;
  bool close_ = false;
  int status_ = 200;
  std::string reason_ = "OK";
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace standins::speech
