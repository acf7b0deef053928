/*
 * Copies a parsed HTTP request, and the MSSP message in its body if there is one, into a
 * SpeechRequest that owns all its strings. readRequest() fills the HTTP fields first, since
 * readMssp() parses the body stored there; parameters, key fields and parts follow. Nothing in the
 * result points back into the parser or the message.
 */
#include "speech/SpeechRequest.h"

#include <algorithm>
#include <strings.h>

#include "speech/engine/http_parser.h"
#include "speech/engine/mssp_key.h"
#include "speech/engine/mssp_message.h"

namespace standins::speech {

namespace {

// The first pair wins when a name occurs twice. An absent name gives an empty string, just as an
// empty value does.
std::string valueOf(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
  for (const auto& [key, value] : pairs)
    if (key == name) return value;
  return {};
}

std::string keyField(const mssp_key_info& key, uint16_t bit) {
  const char* value = nullptr;
  // The flag says whether the field is present; an absent or unreadable field becomes an empty
  // string, which MsspReply takes as nothing to echo.
  if ((key.flags & bit) == 0 || mssp_get_key_field(&key, bit, &value) != 0 || value == nullptr) return {};
  return value;
}

void readParams(mssp_message* message, SpeechRequest& request) {
  mssp_param_list* list = message->head.params;
  for (mssp_param* pair = list ? mssp_param_list_first(list) : nullptr; pair; pair = mssp_param_list_next(list, pair)) {
    size_t nameLength = 0;
    size_t valueLength = 0;
    const char* name = mssp_param_name(list, pair, &nameLength);
    const char* value = mssp_param_value(list, pair, &valueLength);
    // The lengths are passed on explicitly, so the copy does not depend on a terminating zero.
    request.params.emplace_back(std::string(name, nameLength), std::string(value, valueLength));
  }
}

// The parser hands the parts back newest first, which is the reverse of the wire order.
void readParts(mssp_message* message, SpeechRequest& request) {
  for (mssp_content* part = mssp_next_content(message, nullptr); part; part = mssp_next_content(message, part)) {
    uint32_t length = 0;
    const void* data = mssp_content_data(part, &length);
    request.parts.push_back(SpeechPart{mssp_content_type(part), mssp_content_encoding(part),
                                       data ? std::string(static_cast<const char*>(data), length) : std::string()});
  }
  std::reverse(request.parts.begin(), request.parts.end());
}

void readMssp(const http_parser* parser, SpeechRequest& request) {
  mssp_message* message = http_parser_mssp(parser, request.body.data(), static_cast<uint32_t>(request.body.size()));
  // A body that is no MSSP message is no error: `mssp` stays false, the MSSP fields stay empty,
  // and the raw body is still there.
  if (message == nullptr) return;
  request.mssp = true;
  readParams(message, request);
  // These two are looked up in the copied parameters, so readParams() has to come first.
  request.sub = valueOf(request.params, "sub");
  request.cmd = valueOf(request.params, "cmd");
  request.sessionId = keyField(message->key, MSSP_KEY_SESSION);
  request.syncId = keyField(message->key, MSSP_KEY_SYNC);
  request.appId = keyField(message->key, MSSP_KEY_APPID);
  readParts(message, request);
  // The message belongs to this function and may be released only now, after the key fields and
  // parts have been copied out of it.
  mssp_release_message(message);
}

}  // namespace

std::string SpeechRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

std::string SpeechRequest::param(const std::string& name) const { return valueOf(params, name); }

bool SpeechRequest::hasParam(const std::string& name) const {
  // Tells a parameter sent with an empty value from one that was not sent, which param() cannot.
  return std::any_of(params.begin(), params.end(), [&](const auto& pair) { return pair.first == name; });
}

std::string pathOf(const std::string& target) {
  std::string path = target;
  if (auto scheme = path.find("://"); scheme != std::string::npos) {
    // The search starts behind the three characters of "://", so it finds the slash that ends the
    // host. A target with nothing after the host gives "/".
    auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  // Drops the query, so "/a?b=1" becomes "/a".
  if (auto query = path.find('?'); query != std::string::npos) path.resize(query);
  return path;
}

SpeechRequest readRequest(const http_parser* parser, int connection) {
  SpeechRequest request;
  request.connection = connection;
  request.method = http_parser_method(parser);
  request.target = http_parser_target(parser);
  request.path = pathOf(request.target);
  const char* name = nullptr;
  const char* value = nullptr;
  for (int i = 0; http_parser_header_at(parser, i, &name, &value); ++i) request.headers.emplace_back(name, value);
  uint32_t length = 0;
  const unsigned char* body = http_parser_body(parser, &length);
  // Copied by length, since a body may hold zero bytes.
  if (body != nullptr) request.body.assign(reinterpret_cast<const char*>(body), length);
  // The short header name marks a thin request, and MsspReply later answers in the same form.
  request.thin = http_parser_header(parser, "CT") != nullptr;
  // With other methods the body is kept but not parsed, so `sub` and `cmd` stay empty.
  if (request.method == "POST") readMssp(parser, request);
  return request;
}

}  // namespace standins::speech
