// Our binary property-list codec: its bytes for a small record against a list written by hand from
// the published layout, round trips of every kind, and hostile lists that must be errors.

#include <gtest/gtest.h>

#include <string>

#include "partners/wechat/BinaryPropertyList.h"

namespace {

using namespace std::string_literals;
namespace plist = wechat::plist;

// {"command": "2020", "result": "0"} by hand: header, five objects (the dictionary, two keys, two
// values), a one-byte offset table and the 32-byte trailer.
const std::string kHandWritten =
    "bplist00"s + "\xD2\x01\x02\x03\x04"s +  // 8:  dictionary of 2, keys 1 2, values 3 4
    "\x57"
    "command"s +  // 13: ASCII text of 7
    "\x56"
    "result"s +  // 21: ASCII text of 6
    "\x54"
    "2020"s +  // 28
    "\x51"
    "0"s +                                 // 33
    "\x08\x0D\x15\x1C\x21"s +              // 35: offset table
    "\x00\x00\x00\x00\x00\x00\x01\x01"s +  // trailer: unused, offset size 1, reference size 1
    "\x00\x00\x00\x00\x00\x00\x00\x05"s +  // 5 objects
    "\x00\x00\x00\x00\x00\x00\x00\x00"s +  // top object 0
    "\x00\x00\x00\x00\x00\x00\x00\x23"s;   // offset table at 35

TEST(BinaryPropertyListTest, ASmallRecordIsWrittenByteForByteAsTheLayoutSays) {
  const kit::Value record(kit::Dictionary{{"command", "2020"}, {"result", "0"}});
  auto bytes = plist::write(record);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, kHandWritten);
  auto read = plist::read(kHandWritten);
  ASSERT_TRUE(read) << read.error().describe();
  EXPECT_EQ(*read, record);
}

TEST(BinaryPropertyListTest, EveryKindRoundTrips) {
  kit::Array many;
  for (int i = 0; i < 300; ++i) many.push_back(std::to_string(i));  // two-byte references
  const kit::Value values[] = {
      kit::Value(kit::Dictionary{}),
      kit::Value(kit::Dictionary{{"title", "红烧肉 🍲"},
                                 {"thumbData", kit::Bytes{std::string(70000, '\xff')}},
                                 {"n", -5},
                                 {"big", 1LL << 40},
                                 {"x", 2.5},
                                 {"yes", true},
                                 {"no", false},
                                 {"when", kit::Date{1800000000.5}},
                                 {"list", kit::Array{"a", kit::Array{}, 7}}}),
      kit::Value(std::move(many)),
      kit::Value("a text of more than fifteen characters"),
  };
  for (const auto& value : values) {
    auto bytes = plist::write(value);
    ASSERT_TRUE(bytes);
    auto back = plist::read(*bytes);
    ASSERT_TRUE(back) << back.error().describe();
    EXPECT_EQ(*back, value);
  }
  EXPECT_FALSE(plist::write(kit::Value(nullptr)));
}

// A list of hand-made objects with a one-byte offset table and references.
std::string listOf(const std::vector<std::string>& objects, std::size_t top = 0) {
  std::string out = "bplist00";
  std::string table;
  for (const auto& object : objects) {
    table.push_back(static_cast<char>(out.size()));
    out += object;
  }
  const std::size_t tableOffset = out.size();
  out += table;
  out += std::string(6, '\0') + "\x01\x01"s;
  for (std::size_t v : {objects.size(), top, tableOffset})
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

TEST(BinaryPropertyListTest, HostileListsAreErrors) {
  std::string nested;  // a chain of arrays, each holding the next, deeper than allowed
  std::vector<std::string> chain;
  for (int i = 0; i < 40; ++i) chain.push_back("\xA1"s + static_cast<char>(i + 1));
  chain.push_back("\x51x"s);
  // Each level holds the next twice: few objects, more than a million values once unfolded.
  std::vector<std::string> doubling;
  for (int i = 0; i < 24; ++i) doubling.push_back("\xA2"s + static_cast<char>(i + 1) + static_cast<char>(i + 1));
  doubling.push_back("\x51x"s);
  std::string badOffset = listOf({"\x51x"s});
  badOffset[badOffset.size() - 32 - 1] = '\x7F';  // the object's offset points past the objects
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no magic", "bplist01" + std::string(40, '\0')},
      {"trailer only", "bplist00" + std::string(32, '\0')},
      {"array holding itself", listOf({"\xA1\x00"s})},
      {"dictionary cycle through a value", listOf({"\xD1\x01\x02"s, "\x51k"s, "\xA1\x00"s})},
      {"reference outside", listOf({"\xA1\x09"s})},
      {"offset outside", badOffset},
      {"top outside", listOf({"\x51x"s}, 3)},
      {"text longer than the list", listOf({"\x5F\x12\xFF\xFF"s})},
      {"huge array count", listOf({"\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s})},
      {"count not an integer", listOf({"\x5F\x51x"s})},
      {"key not text", listOf({"\xD1\x01\x01"s, "\x10\x05"s})},
      {"nested too deep", listOf(chain)},
      {"unfolds too far", listOf(doubling)},
      {"unknown kind", listOf({"\x70"s})},
  };
  for (const auto& c : cases) {
    auto read = plist::read(c.bytes);
    EXPECT_FALSE(read) << c.name;
    if (!read) {
      EXPECT_EQ(read.error().code, kit::ErrorCode::Parse) << c.name;
    }
  }
  // Shared references that do not unfold too far are fine.
  EXPECT_TRUE(plist::read(listOf({"\xA2\x01\x01"s, "\x51x"s})));
}

}  // namespace
