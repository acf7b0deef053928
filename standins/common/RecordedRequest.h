#pragma once
// One request an HTTP stand-in received, as a test reads it back.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standins {

// Header names compare without regard to case.
bool sameHeaderName(std::string_view a, std::string_view b);

// One part of a multipart body, as the stand-in read it (leniently: a body without the closing
// "--" boundary still yields its parts).
struct FormPart {
  std::string name;
  std::string fileName;  // empty for a plain field
  std::string contentType;
  std::string content;
};

struct RecordedRequest {
  std::string service;  // which stand-in server received it ("recipe-wifi", "recipe-wwan", ...)
  int port = 0;
  int clientPort = 0;  // the client's end of the connection: equal for requests on one connection
  std::string method;
  std::string path;                                         // without the query
  std::string query;                                        // the raw query text after '?', as sent
  std::vector<std::pair<std::string, std::string>> params;  // decoded query (and form) fields
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;             // the raw body bytes
  std::vector<FormPart> parts;  // multipart bodies only

  const FormPart* part(const std::string& name) const;  // nullptr when absent

  std::string header(const std::string& name) const;  // "" when absent; case-insensitive
  std::string param(const std::string& name) const;   // "" when absent
  bool hasParam(const std::string& name) const;
};

}  // namespace standins
