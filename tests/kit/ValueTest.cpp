// Reading JSON into values: what each text becomes, the tagged dates and bytes, and the texts
// refused (bad syntax, numbers out of range, nesting past the limit).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Value.h"

namespace {

using kit::Array;
using kit::Dictionary;
using kit::Value;

// Puts depth brackets on each side of inner, so nested(2, "7") is [[7]]. With an empty inner the
// innermost pair is itself an empty array.
std::string nested(int depth, const std::string& inner) {
  return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

// Builds the value such a text should read as, wrapping from the inside out: nestedValue(2, 7) is
// [[7]]. For an empty inner text, pass Array{} and a depth one lower, since the innermost pair is
// already that array.
Value nestedValue(int depth, Value inner) {
  for (int i = 0; i < depth; ++i) inner = Value(Array{std::move(inner)});
  return inner;
}

TEST(ValueTest, JsonTextsReadAsTheirValues) {
  struct Case {
    std::string text;
    Value expected;
  };
  // The last two rows sit exactly on the limit: kMaxJsonDepth arrays may surround the innermost
  // value, be it an empty array or a number.
  const std::vector<Case> cases = {
      {"null", Value()},
      {" true ", Value(true)},
      {"-42", Value(-42)},
      {"2.5", Value(2.5)},
      {R"("王秀英\n")", Value("王秀英\n")},
      {R"([1,"a",[],{}])", Value(Array{1, "a", Array{}, Dictionary{}})},
      {R"({"b":{"c":[true,null]},"a":1})", Value(Dictionary{{"a", 1}, {"b", Dictionary{{"c", Array{true, nullptr}}}}})},
      {R"({"k":1,"k":2})", Value(Dictionary{{"k", 2}})},  // a repeated member keeps its last value
      {R"({"$date":1700000000.5})", Value(kit::Date{1700000000.5})},
      {R"([{"$date":12}])", Value(Array{kit::Date{12}})},
      {R"({"$bytes":"AAEC/w=="})", Value(kit::Bytes{std::string("\x00\x01\x02\xff", 4)})},
      // Not tagged: another member beside the tag, or a tag over the wrong kind of value.
      {R"({"$date":1,"x":2})", Value(Dictionary{{"$date", 1}, {"x", 2}})},
      {R"({"$date":"1"})", Value(Dictionary{{"$date", "1"}})},
      {R"({"$bytes":5})", Value(Dictionary{{"$bytes", 5}})},
      {nested(kit::kMaxJsonDepth + 1, ""), nestedValue(kit::kMaxJsonDepth, Array{})},
      {nested(kit::kMaxJsonDepth, "7"), nestedValue(kit::kMaxJsonDepth, 7)},
  };
  for (const Case& c : cases) {
    auto read = Value::fromJson(c.text);
    // Stops before a failed read is dereferenced below. The text is cut to 80 bytes because the
    // nested rows can be long.
    ASSERT_TRUE(read) << c.text.substr(0, 80) << ": " << read.error().describe();
    EXPECT_EQ(*read, c.expected) << c.text.substr(0, 80);
  }
}

TEST(ValueTest, TextsThatAreNoValueAreRefusedWithTheReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // The nested rows go one level past those accepted above. The last row never closes its
  // brackets, yet must be refused for its depth, not its syntax.
  const std::vector<Case> cases = {
      {"", "not JSON"},
      {"[1,]", "not JSON"},
      {R"({"a":1)", "not JSON"},
      {"1 2", "not JSON"},
      {"[\"\xff\"]", "not JSON"},  // no UTF-8
      {R"({"$bytes":"A@=="})", "bad base64 in bytes value"},
      {nested(kit::kMaxJsonDepth + 2, ""), "value nested too deeply"},
      {nested(kit::kMaxJsonDepth + 1, "7"), "value nested too deeply"},
      {std::string(400 * 1024, '['), "value nested too deeply"},
  };
  for (const Case& c : cases) {
    auto read = Value::fromJson(c.text);
    ASSERT_FALSE(read) << c.text.substr(0, 80);
    EXPECT_EQ(read.error().code, kit::ErrorCode::Parse);
    EXPECT_EQ(read.error().message, c.reason) << c.text.substr(0, 80);
  }
  // The text is valid JSON of six characters, so only the limit of 5 can refuse it.
  EXPECT_FALSE(Value::fromJson("[1, 2]", 5)) << "longer than the limit";
}

TEST(ValueTest, WrittenValuesReadBackTheSame) {
  // The explicit length 3 keeps the leading zero byte, where a plain C string would end.
  const Value value(Dictionary{{"when", kit::Date{1.25}},
                               {"raw", kit::Bytes{std::string("\0x\n", 3)}},
                               {"list", Array{1, 2.5, "three", false, nullptr}}});
  for (bool pretty : {false, true}) {
    auto read = Value::fromJson(value.toJson(pretty));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, value);
  }
}

}  // namespace
