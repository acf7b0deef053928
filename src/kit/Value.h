#pragma once
// A self-describing value: what the user defaults, keyed archives and property lists hold.
// null, bool, integer, double, string, date, bytes, array, dictionary.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/Result.h"

namespace kit {

// The deepest nesting of arrays and objects fromJson reads.
inline constexpr int kMaxJsonDepth = 200;

// A moment as seconds since 1970 (fractions allowed), the unit the stored files use.
struct Date {
  double secondsSince1970 = 0;
  bool operator==(const Date&) const = default;
};

// Raw bytes, kept apart from text so that a round trip through a file keeps the kind.
struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

class Value {
 public:
  enum class Type { Null, Bool, Integer, Double, String, Date, Bytes, Array, Dictionary };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(std::int64_t{i}) {}
  Value(long i) : v_(std::int64_t{i}) {}
  Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Date d) : v_(d) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dictionary d) : v_(std::move(d)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }

  // Typed reads: the value when it has that type, else nothing. Integers and doubles convert
  // into each other; nothing else converts.
  std::optional<bool> asBool() const;
  std::optional<std::int64_t> asInteger() const;
  std::optional<double> asDouble() const;
  const std::string* asString() const;
  std::optional<Date> asDate() const;
  const Bytes* asBytes() const;
  const Array* asArray() const;
  const Dictionary* asDictionary() const;
  Array* asArray();
  Dictionary* asDictionary();

  // Dictionary lookup: nullptr when this is no dictionary or lacks the key.
  const Value* find(const std::string& key) const;

  bool operator==(const Value& other) const;

  // Self-describing JSON text; dates and bytes are tagged objects ({"$date": s}, {"$bytes": b64}).
  std::string toJson(bool pretty = false) const;
  // Refuses text nested deeper than kMaxJsonDepth before parsing it (a 400 KB run of "[" would
  // otherwise take a second and much memory to build and tear down), and text longer than
  // `maxBytes`.
  static Result<Value> fromJson(std::string_view text, std::size_t maxBytes = SIZE_MAX);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Bytes, Array, Dictionary> v_;
};

}  // namespace kit
