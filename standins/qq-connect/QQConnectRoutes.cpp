// The routes of the QQ Connect stand-in: the Open API echo with its reply table, and the statistics
// endpoint with its list of kept events.

#include <httplib.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "common/FormFields.h"
#include "qq-connect/QQConnectService.h"

namespace standins::qqconnect {
namespace {

using json = nlohmann::json;

// A missing header reads as empty, which upload() then turns down as an unknown encoding.
std::string headerOf(const httplib::Request& req, const std::string& name) {
  return req.has_header(name) ? req.get_header_value(name) : std::string();
}

void echo(const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
  json params = json::object();
  // A JSON object holds one value per name, so of a repeated parameter the last one stays, and a
  // form part of the same name below replaces it in turn.
  for (const auto& [key, value] : req.params) params[key] = value;
  json files = json::array();
  for (const FormPart& part : context.parts) {
    // A part without a file name counts as an ordinary field. For a file just the size is
    // reported, not the content.
    if (part.fileName.empty()) {
      params[part.name] = part.content;
    } else {
      files.push_back({{"name", part.name},
                       {"file name", part.fileName},
                       {"type", part.contentType},
                       {"length", part.content.size()}});
    }
  }
  json headers = json::object();
  for (const char* name : {"User-Agent", "Cookie"})
    if (req.has_header(name)) headers[name] = req.get_header_value(name);
  if (!context.contentType.empty()) headers["Content-Type"] = context.contentType;  // as the client sent it
  replyJson(res,
            {{"method", req.method}, {"path", req.path}, {"params", params}, {"files", files}, {"headers", headers}});
}

// The bodies a client must decode, by name.
const std::map<std::string, std::pair<int, std::string>>& replyTable() {
  static const std::map<std::string, std::pair<int, std::string>> table = {
      {"true", {200, "true"}},
      {"false", {200, "false"}},
      {"error", {200, R"({"error": "invalid_token", "error_code": 100})"}},
      {"error_code", {200, R"({"error_code": 100, "error_msg": "invalid parameter"})"}},
      {"error_msg", {200, R"({"ret": 3, "error_msg": "login required"})"}},
      {"error_reason", {200, R"({"ret": 4, "error_reason": "no permission"})"}},
      {"array", {200, R"([1, "two", {"three": 3}])"}},
      // {"msg": "中文", "ret": 0} in GB 18030: not valid UTF-8.
      {"gb18030", {200, "{\"msg\": \"\xD6\xD0\xCE\xC4\", \"ret\": 0}"}},
      {"notjson", {200, "callback( {\"client_id\":\"222222\",\"openid\":\"0A1B2C\"} );"}},
      {"status500", {500, "<html><head><title>500</title></head><body>Internal Server Error</body></html>"}},
      {"ret", {200, R"({"ret": 0, "msg": "ok", "data": {"id": 7}})"}},
  };
  return table;
}

void cannedReply(const httplib::Request& req, httplib::Response& res, const RouteContext&) {
  // matches[0] is the whole path and matches[1] the name captured by the route's pattern.
  const std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
  auto it = replyTable().find(name);
  if (it == replyTable().end()) {
    res.status = 404;
    res.set_content("no such reply", "text/plain");
    return;
  }
  res.status = it->second.first;
  res.set_content(it->second.second, it->second.first == 500 ? "text/html" : "text/plain; charset=utf-8");
}

// Unpacks exactly one gzip stream, appending to out. On failure out may already hold part of the
// data, so callers must check the result before using it.
bool gunzip(const std::string& in, std::string& out) {
  z_stream stream{};
  // 15 is zlib's largest window, and adding 16 makes it accept the gzip wrapper only, so a bare
  // zlib stream fails.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  char buffer[16384];
  int status = Z_OK;
  // Z_OK means there is more to do. A truncated input ends the loop too, as inflate reports
  // Z_BUF_ERROR once it can make no progress.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    // avail_out is what inflate left unused, so the difference is what this round wrote.
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Caps the output at 64 MiB (67108864 bytes), so a small body can't unpack without end. The
    // check follows the append, so out can pass the cap by at most one buffer.
    if (out.size() > (64u << 20)) status = Z_DATA_ERROR;
  }
  inflateEnd(&stream);
  // Input left over after the end of the stream fails as well, a second gzip member included.
  return status == Z_STREAM_END && stream.avail_in == 0;
}

void badUpload(httplib::Response& res, const std::string& why) {
  res.status = 400;
  res.set_content(why, "text/plain");
}

// Deciphers, unframes, parses, keeps and only then answers. Each failing step returns a 400 before
// keepEvents, so a rejected upload leaves no events behind.
void upload(QQConnectService& service, const httplib::Request& req, httplib::Response& res) {
  const std::string encoding = headerOf(req, "Content-Encoding");
  std::string body = req.body;
  // RC4 is the outer layer of both accepted encodings, so it comes off before they are told apart.
  rc4(body, service.statisticsKey());
  if (encoding == "rc4,gzip") {
    if (body.size() < 4) return badUpload(res, "no length");
    // Big-endian length of the unpacked data: 00 00 01 2C is 300. Going through unsigned char
    // keeps bytes from 0x80 up from being sign-extended into the higher bits.
    const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(body[0])) << 24) |
                               (static_cast<std::size_t>(static_cast<unsigned char>(body[1])) << 16) |
                               (static_cast<std::size_t>(static_cast<unsigned char>(body[2])) << 8) |
                               static_cast<std::size_t>(static_cast<unsigned char>(body[3]));
    std::string plain;
    if (!gunzip(body.substr(4), plain)) return badUpload(res, "not gzip");
    if (plain.size() != length) return badUpload(res, "length does not match");
    body = std::move(plain);
  } else if (encoding != "rc4") {
    return badUpload(res, "unknown Content-Encoding");
  }
  // With exceptions off, bad JSON comes back as a discarded value instead of throwing out of the
  // handler.
  json events = json::parse(body, nullptr, false);
  if (events.is_discarded() || !events.is_array()) return badUpload(res, "not a JSON array");
  // Collected first and kept in one go, so one bad event rejects the whole array. An empty array
  // is accepted and keeps nothing.
  std::vector<std::string> kept;
  for (const json& event : events) {
    if (!event.is_object()) return badUpload(res, "an event is no object");
    kept.push_back(event.dump());
  }
  service.keepEvents(kept);

  res.status = 200;
  const StatisticsReply mode = service.statisticsReply();
  if (mode == StatisticsReply::Empty) return;  // taken, nothing new to configure
  std::string reply;
  if (mode == StatisticsReply::TextCfg) {
    reply = R"({"cfg": "text"})";
  } else {
    json cfg = json::parse(service.config(), nullptr, false);
    // A configuration that isn't valid JSON is sent as a JSON string: setConfig("oops") answers
    // {"cfg":"oops"}.
    reply = json{{"cfg", cfg.is_discarded() ? json(service.config()) : cfg}}.dump();
  }
  if (mode == StatisticsReply::PlainJson) {
    res.set_content(reply, "application/json");
    return;
  }
  // The same call that deciphered the body enciphers the reply, with the same key. Config and
  // TextCfg get here; PlainJson has already returned.
  rc4(reply, service.statisticsKey());
  res.set_header("Content-Encoding", "rc4");
  res.set_content(reply, "application/octet-stream");
}

}  // namespace

std::vector<std::string> QQConnectService::replyNames() {
  std::vector<std::string> names;
  for (const auto& [name, reply] : replyTable()) names.push_back(name);
  return names;
}

void QQConnectService::addRoutes(HttpStandin& server) {
  // These patterns also fit "/echo/.*", and httplib tries handlers in the order of registration,
  // so they must come first. A name outside the pattern, such as "True", falls through to the
  // echo, while an unknown lower-case one gets the 404 of cannedReply.
  server.get("/echo/reply/([a-z0-9_]+)", cannedReply);
  server.post("/echo/reply/([a-z0-9_]+)", cannedReply);
  server.get("/echo/.*", echo);
  server.post("/echo/.*", echo);
  server.post("/qqconnectutil/sdk", [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    upload(*this, req, res);
  });
  server.get("/qqconnectutil/standin_events",
             [this](const httplib::Request&, httplib::Response& res, const RouteContext&) {
               json list = json::array();
               // Events are stored as text and parsed again here, so the list holds objects rather
               // than quoted strings. This parse throws on bad text, so whatever goes through
               // keepEvents must be valid JSON.
               for (const std::string& event : events()) list.push_back(json::parse(event));
               replyJson(res, list);
             });
}

}  // namespace standins::qqconnect
