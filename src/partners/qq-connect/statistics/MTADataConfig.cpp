/*
 * Reads one remote configuration out of a service reply and compares version texts number by
 * number. decode() checks the reply's map and keeps its "c" object as JSON text, the form that
 * decodeConfigContent() parses back into a map when the configuration is applied. No state is
 * shared here: each call works on its arguments and its own object.
 */
#include "partners/qq-connect/statistics/MTADataConfig.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "kit/Log.h"
#include "partners/qq-connect/statistics/MTALog.h"

const char* mtaKindName(const kit::Value& value) {
  switch (value.type()) {
    case kit::Value::Type::Null:
      return "null";
    case kit::Value::Type::Bool:
      return "bool";
    case kit::Value::Type::Integer:
    case kit::Value::Type::Double:
      return "number";
    case kit::Value::Type::String:
      return "text";
    case kit::Value::Type::Array:
      return "array";
    case kit::Value::Type::Dictionary:
      return "map";
    default:
      return "value";
  }
}

namespace {

// A piece that does not start with a number counts as 0, and a trailing dot adds no piece:
// "1.x.2b" gives {1, 0, 2}, an empty text gives no numbers.
std::vector<long long> versionNumbers(const std::string& text) {
  std::vector<long long> numbers;
  std::stringstream in(text);
  std::string piece;
  while (std::getline(in, piece, '.')) numbers.push_back(std::atoll(piece.c_str()));
  return numbers;
}

}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
  auto x = versionNumbers(a);
  auto y = versionNumbers(b);
  const std::size_t n = std::max(x.size(), y.size());
  // Padding with zeros makes "1.0" equal "1"; "0.5.10" against "0.5.2" is decided at the third
  // number, 10 over 2.
  x.resize(n, 0);
  y.resize(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

void MTADataConfig::encodeWithNoContent(kit::Dictionary& into) const { into["v"] = static_cast<long long>(version); }

// All checks come before the first assignment, so a false return leaves the fields as they were.
// The reply does not carry type: the caller sets it.
bool MTADataConfig::decode(const kit::Dictionary& reply) {
  auto c = reply.find("c");
  auto v = reply.find("v");
  auto m = reply.find("m");
  if (c == reply.end() || v == reply.end() || m == reply.end()) return false;
  if (!c->second.asDictionary()) {
    MTA_LOG("Not NSDictionary for decoded config content:%s", mtaKindName(c->second));
    return false;
  }
  const auto type = v->second.type();
  if (type != kit::Value::Type::Integer && type != kit::Value::Type::Double) {
    MTA_LOG("Not NSDictionary for decoded config version:%s", mtaKindName(c->second));
    return false;
  }
  if (!m->second.asString()) {
    MTA_LOG("Not NSDictionary for decoded config md5:%s", mtaKindName(c->second));
    return false;
  }
  md5 = *m->second.asString();
  content = c->second.toJson();
  // A number that asInteger() cannot give becomes version 0, which updateConfig() never applies,
  // as it wants more than the held version.
  version = static_cast<std::uint32_t>(v->second.asInteger().value_or(0));
  return true;
}

std::optional<kit::Dictionary> decodeConfigContent(const MTADataConfig& config) {
  auto decoded = kit::Value::fromJson(config.content);
  if (!decoded) {
    MTA_LOG("Decode response config JSON error :%s", decoded.error().describe().c_str());
    return std::nullopt;
  }
  if (!decoded->asDictionary()) {
    MTA_LOG("Not NSDictionary for decoded response config object:%s", mtaKindName(*decoded));
    return std::nullopt;
  }
  return *decoded->asDictionary();
}
