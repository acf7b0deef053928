#include "kit/Value.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kit {
namespace {

using Json = nlohmann::json;

constexpr const char* kDateTag = "$date";
constexpr const char* kBytesTag = "$bytes";
constexpr const char* kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encodeBase64(const std::string& in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += kBase64Alphabet[(n >> 6) & 63];
    out += kBase64Alphabet[n & 63];
  }
  if (i < in.size()) {
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kBase64Alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> decodeBase64(const std::string& in) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    const char* pos = std::strchr(kBase64Alphabet, c);
    if (c == '\0' || pos == nullptr) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(pos - kBase64Alphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

Json toJsonValue(const Value& value);

Json toJsonValue(const Value& value) {
  switch (value.type()) {
    case Value::Type::Null:
      return nullptr;
    case Value::Type::Bool:
      return *value.asBool();
    case Value::Type::Integer:
      return *value.asInteger();
    case Value::Type::Double:
      return *value.asDouble();
    case Value::Type::String:
      return *value.asString();
    case Value::Type::Date:
      return Json{{kDateTag, value.asDate()->secondsSince1970}};
    case Value::Type::Bytes:
      return Json{{kBytesTag, encodeBase64(value.asBytes()->data)}};
    case Value::Type::Array: {
      Json array = Json::array();
      for (const Value& item : *value.asArray()) array.push_back(toJsonValue(item));
      return array;
    }
    case Value::Type::Dictionary: {
      Json object = Json::object();
      for (const auto& [key, item] : *value.asDictionary()) object[key] = toJsonValue(item);
      return object;
    }
  }
  return nullptr;
}

// Builds a Value straight from the parser's events, so a reply is read into one tree, not into the
// parser's own tree first. Containers being filled wait on a stack; a value nested deeper than
// kMaxJsonDepth stops the parse there (a long run of "[" costs no more than its first levels).
class ValueBuilder {
 public:
  bool null() { return put(Value()); }
  bool boolean(bool b) { return put(Value(b)); }
  bool number_integer(Json::number_integer_t n) { return put(Value(static_cast<long long>(n))); }
  bool number_unsigned(Json::number_unsigned_t n) { return put(Value(static_cast<long long>(n))); }
  bool number_float(Json::number_float_t number, const Json::string_t&) {
    // A number too large for a double reads as infinity, which JSON cannot write back.
    if (!std::isfinite(number)) return refuse("number out of range");
    return put(Value(number));
  }
  bool string(Json::string_t& text) { return put(Value(std::move(text))); }
  bool binary(Json::binary_t&) { return refuse("unsupported JSON value"); }
  bool start_object(std::size_t) { return open(Dictionary{}); }
  bool key(Json::string_t& key) {
    open_.back().key = std::move(key);
    return true;
  }
  bool end_object() {
    Value object = std::move(open_.back().container);
    open_.pop_back();
    auto tagged = taggedValue(*object.asDictionary());
    if (!tagged) return refuse(tagged.error().message);
    return put(tagged->has_value() ? std::move(**tagged) : std::move(object));
  }
  bool start_array(std::size_t) { return open(Array{}); }
  bool end_array() {
    Value array = std::move(open_.back().container);
    open_.pop_back();
    return put(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return refuse("not JSON"); }

  Result<Value> result() {
    if (error_) return fail(ErrorCode::Parse, *error_);
    return std::move(root_);
  }

 private:
  struct Open {
    Value container;
    std::string key;  // an object's member waiting for its value
  };

  // A value at the depth of the containers open around it.
  bool admitted() {
    return open_.size() <= static_cast<std::size_t>(kMaxJsonDepth) || refuse("value nested too deeply");
  }
  bool open(Value container) {
    if (!admitted()) return false;
    open_.push_back({std::move(container), {}});
    return true;
  }
  bool put(Value value) {
    if (!admitted()) return false;
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (Array* array = open_.back().container.asArray()) {
      array->push_back(std::move(value));
    } else {
      // A repeated member keeps its last value.
      open_.back().container.asDictionary()->insert_or_assign(std::move(open_.back().key), std::move(value));
    }
    return true;
  }
  bool refuse(const std::string& why) {
    if (!error_) error_ = why;
    return false;
  }
  // The date or bytes an object of one tagged member stands for; nothing for a plain object.
  static Result<std::optional<Value>> taggedValue(const Dictionary& object) {
    if (object.size() != 1) return std::nullopt;
    const auto& [key, member] = *object.begin();
    if (key == kDateTag) {
      if (auto seconds = member.asDouble()) return Value(Date{*seconds});
    } else if (key == kBytesTag) {
      if (const std::string* text = member.asString()) {
        auto bytes = decodeBase64(*text);
        if (!bytes) return fail(ErrorCode::Parse, "bad base64 in bytes value");
        return Value(Bytes{std::move(*bytes)});
      }
    }
    return std::nullopt;
  }

  std::vector<Open> open_;
  Value root_;
  std::optional<std::string> error_;
};

}  // namespace

std::optional<bool> Value::asBool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<std::int64_t> Value::asInteger() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto* d = std::get_if<double>(&v_)) {
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<double> Value::asDouble() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  return std::nullopt;
}

const std::string* Value::asString() const { return std::get_if<std::string>(&v_); }

std::optional<Date> Value::asDate() const {
  if (auto* d = std::get_if<Date>(&v_)) return *d;
  return std::nullopt;
}

const Bytes* Value::asBytes() const { return std::get_if<Bytes>(&v_); }
const Array* Value::asArray() const { return std::get_if<Array>(&v_); }
const Dictionary* Value::asDictionary() const { return std::get_if<Dictionary>(&v_); }
Array* Value::asArray() { return std::get_if<Array>(&v_); }
Dictionary* Value::asDictionary() { return std::get_if<Dictionary>(&v_); }

const Value* Value::find(const std::string& key) const {
  const Dictionary* dictionary = asDictionary();
  if (!dictionary) return nullptr;
  auto it = dictionary->find(key);
  return it == dictionary->end() ? nullptr : &it->second;
}

bool Value::operator==(const Value& other) const { return v_ == other.v_; }

std::string Value::toJson(bool pretty) const {
  // Invalid UTF-8 in strings is replaced rather than thrown on: a stored file must always write.
  return toJsonValue(*this).dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

Result<Value> Value::fromJson(std::string_view text, std::size_t maxBytes) {
  if (text.size() > maxBytes)
    return fail(ErrorCode::Parse, "JSON text larger than " + std::to_string(maxBytes) + " bytes");
  ValueBuilder builder;
  Json::sax_parse(text, &builder);
  return builder.result();
}

}  // namespace kit
