#pragma once
// One request the speech stand-in received, as a test reads it back: the HTTP head and body as
// sent, which header form the client used, and the MSSP message of the body decoded with the
// engine's own parser.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/RequestLog.h"

struct http_parser;
struct mssp_message;

namespace standins::speech {

struct SpeechPart {
  std::string type;
  std::string encoding;
  std::string data;
};

struct SpeechRequest {
  int connection = 0;  // 1 for the first connection the stand-in accepted, and so on
  std::string method;
  std::string target;  // as sent: a path, or a whole URL for the carrier gateways' form
  std::string path;    // the path of the target
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;
  bool thin = false;  // two-letter headers ("CT:"), the form for the engine's own port

  bool mssp = false;  // the body is an MSSP message; the fields below come from it
  std::string sub;
  std::string cmd;
  std::vector<std::pair<std::string, std::string>> params;  // decoded head parameters, wire order
  std::string syncId;                                       // key field 4
  std::string sessionId;                                    // key field 1
  std::string appId;                                        // key field 8
  std::vector<SpeechPart> parts;                            // extra parts, wire order

  std::string header(const std::string& name) const;  // "" when absent; any case
  std::string param(const std::string& name) const;   // "" when absent
  bool hasParam(const std::string& name) const;
};

// Every request the stand-in received, in the order they arrived.
using SpeechLog = BasicRequestLog<SpeechRequest>;

// The request a parser (made with keep_body) has taken in completely.
SpeechRequest readRequest(const http_parser* parser, int connection);

// The path of a request target: "/x" for "/x?q" and for "http://host:port/x".
std::string pathOf(const std::string& target);

}  // namespace standins::speech
