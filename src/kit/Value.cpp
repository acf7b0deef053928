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
        case Value::Type::Null: return nullptr;
        case Value::Type::Bool: return *value.asBool();
        case Value::Type::Integer: return *value.asInteger();
        case Value::Type::Double: return *value.asDouble();
        case Value::Type::String: return *value.asString();
        case Value::Type::Date: return Json{{kDateTag, value.asDate()->secondsSince1970}};
        case Value::Type::Bytes: return Json{{kBytesTag, encodeBase64(value.asBytes()->data)}};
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

Result<Value> fromJsonValue(const Json& json, int depth) {
    if (depth > kMaxJsonDepth) return fail(ErrorCode::Parse, "value nested too deeply");
    switch (json.type()) {
        case Json::value_t::null: return Value();
        case Json::value_t::boolean: return Value(json.get<bool>());
        case Json::value_t::number_integer: return Value(json.get<long long>());
        case Json::value_t::number_unsigned: return Value(static_cast<long long>(json.get<std::uint64_t>()));
        case Json::value_t::number_float: {
            // A number too large for a double reads as infinity, which JSON cannot write back.
            const double number = json.get<double>();
            if (!std::isfinite(number)) return fail(ErrorCode::Parse, "number out of range");
            return Value(number);
        }
        case Json::value_t::string: return Value(json.get<std::string>());
        case Json::value_t::array: {
            Array array;
            array.reserve(json.size());
            for (const Json& item : json) {
                auto converted = fromJsonValue(item, depth + 1);
                if (!converted) return converted;
                array.push_back(std::move(*converted));
            }
            return Value(std::move(array));
        }
        case Json::value_t::object: {
            if (json.size() == 1 && json.contains(kDateTag) && json[kDateTag].is_number())
                return Value(Date{json[kDateTag].get<double>()});
            if (json.size() == 1 && json.contains(kBytesTag) && json[kBytesTag].is_string()) {
                auto bytes = decodeBase64(json[kBytesTag].get<std::string>());
                if (!bytes) return fail(ErrorCode::Parse, "bad base64 in bytes value");
                return Value(Bytes{std::move(*bytes)});
            }
            Dictionary dictionary;
            for (const auto& [key, item] : json.items()) {
                auto converted = fromJsonValue(item, depth + 1);
                if (!converted) return converted;
                dictionary.emplace(key, std::move(*converted));
            }
            return Value(std::move(dictionary));
        }
        default: return fail(ErrorCode::Parse, "unsupported JSON value");
    }
}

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

namespace {

// One pass over the text, outside strings, counting open arrays and objects.
bool nestsTooDeeply(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth + 1) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

Result<Value> Value::fromJson(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes) return fail(ErrorCode::Parse, "JSON text larger than " + std::to_string(maxBytes) + " bytes");
    if (nestsTooDeeply(text)) return fail(ErrorCode::Parse, "value nested too deeply");
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return fail(ErrorCode::Parse, "not JSON");
    return fromJsonValue(json, 0);
}

}  // namespace kit
