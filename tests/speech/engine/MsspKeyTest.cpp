// The key record and its enciphered key section.
#include "speech/engine/msc_errors.h"
#include "speech/engine/mssp_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the whole section, "&key=" included, and returns it by length. The record is only read,
// so its owner still has to clear it.
std::string section_of(const mssp_key_info &key) {
  char out[MSSP_KEY_SECTION_SIZE];
  size_t length = 0;
  EXPECT_EQ(mssp_build_key_section(&key, out, sizeof out, &length), MSC_OK);
  return std::string(out, length);
}

// The section must hold at least the five characters of "&key=", or substr throws. The record is
// returned by value with its text pointer, so the caller is the one to clear it.
mssp_key_info read_back(const std::string &section) {
  mssp_key_info key{};
  std::string value = section.substr(5);  // after "&key="
  EXPECT_EQ(mssp_read_key_section(value.data(), value.size(), &key), MSC_OK);
  return key;
}

TEST(MsspKey, AnEmptyRecordIsTheBareFlagDigits) {
  mssp_key_info key{};
  EXPECT_EQ(section_of(key), "&key=00");
}

TEST(MsspKey, ASyncIdAloneIsOneBlockOfTwelveCharacters) {
  mssp_key_info key{};
  ASSERT_EQ(mssp_set_key_field(&key, MSSP_KEY_SYNC, "42"), MSC_OK);
  std::string section = section_of(key);
  ASSERT_EQ(section.substr(0, 7), "&key=04");
  // The seven characters are "&key=" and two hex flag digits. One 8-byte block becomes 12 Base64
  // characters, the last of them "=", because 8 leaves two bytes over after two groups of three.
  EXPECT_EQ(section.size(), 7u + 12u);
  EXPECT_EQ(section.back(), '=');
  mssp_key_info back = read_back(section);
  EXPECT_EQ(back.flags, MSSP_KEY_SYNC);
  EXPECT_STREQ(back.field4, "42");  // leading blanks of the right-aligned field are skipped
  mssp_clear_key_info(&back);
}

TEST(MsspKey, EveryFieldRoundTrips) {
  mssp_key_info key{};
  mssp_set_key_field(&key, MSSP_KEY_SESSION, "sid-0123456789abcdef0123456789abcdef-cut");
  mssp_set_key_field(&key, MSSP_KEY_FIELD2, "second");
  mssp_set_key_field(&key, MSSP_KEY_SYNC, "7");
  mssp_set_key_field(&key, MSSP_KEY_APPID, "appid-longer-than-8");
  mssp_set_key_field(&key, MSSP_KEY_TEXT, "extid:upload-1");
  EXPECT_STREQ(key.field1, "sid-0123456789abcdef0123456789ab");  // cut to 32
  EXPECT_STREQ(key.field8, "appid-lo");
  std::string section = section_of(key);
  // Each field present sets one bit, and 1f is 1 + 2 + 4 + 8 + 16: all five fields.
  EXPECT_EQ(section.substr(0, 7), "&key=1f");
  mssp_key_info back = read_back(section);
  EXPECT_EQ(back.flags, 0x1F);
  EXPECT_STREQ(back.field1, key.field1);
  EXPECT_STREQ(back.field2, "second");
  EXPECT_STREQ(back.field4, "7");
  EXPECT_STREQ(back.field8, "appid-lo");
  EXPECT_STREQ(back.text, "extid:upload-1");
  // Both records own a separate copy of the text, so each is cleared.
  mssp_clear_key_info(&back);
  mssp_clear_key_info(&key);
}

TEST(MsspKey, ARecordTooLargeForTheSectionIsRefused) {
  mssp_key_info key{};
  // The temporary string is gone after this statement, while the record is used further down, so
  // the setter has to keep its own copy of the text.
  mssp_set_key_field(&key, MSSP_KEY_TEXT, std::string(200, 't').c_str());
  char out[MSSP_KEY_SECTION_SIZE];
  EXPECT_EQ(mssp_build_key_section(&key, out, sizeof out, nullptr), MSC_ERR_NO_BUFFER);
  mssp_clear_key_info(&key);
}

TEST(MsspKey, TruncatedAndForeignSectionsAreSkippedOrRefused) {
  mssp_key_info key{};
  mssp_set_key_field(&key, MSSP_KEY_SESSION, "session-id");
  mssp_set_key_field(&key, MSSP_KEY_SYNC, "12");
  std::string section = section_of(key);
  // Only the first 16 bytes (two blocks) survive: field 1 (32 wide) cannot be read, nor what
  // follows it.
  std::string cut = section.substr(0, 7 + 24);
  mssp_key_info partial = read_back(cut);
  // The flag digits in the section still announce two fields, but the record reports only what
  // could be read.
  EXPECT_EQ(partial.flags, 0);
  EXPECT_STREQ(partial.field1, "");

  mssp_key_info untouched{};
  mssp_set_key_field(&untouched, MSSP_KEY_SYNC, "9");
  EXPECT_EQ(mssp_read_key_section("0", 1, &untouched), MSC_OK);  // fewer than 2: left as it was
  EXPECT_STREQ(untouched.field4, "9");
  // Three different refusals follow: flag digits that are not hex, a character outside the
  // alphabet, and a lone fifth character.
  EXPECT_EQ(mssp_read_key_section("zz", 2, &untouched), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(mssp_read_key_section("05ab+d", 6, &untouched), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(mssp_read_key_section("05abcde", 7, &untouched), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(mssp_read_key_section("10", 2, &untouched), MSC_OK);  // an empty text field
  // The flags are replaced and not merged: the sync bit set earlier is gone after a section that
  // names only the text field.
  EXPECT_EQ(untouched.flags, MSSP_KEY_TEXT);
  EXPECT_STREQ(untouched.text, "");
  mssp_clear_key_info(&untouched);
  mssp_clear_key_info(&key);
}

TEST(MsspKey, CopyKeepsTheTargetsSyncIdAndOwnsItsText) {
  mssp_key_info source{};
  mssp_set_key_field(&source, MSSP_KEY_SESSION, "server-session");
  mssp_set_key_field(&source, MSSP_KEY_SYNC, "99");
  mssp_set_key_field(&source, MSSP_KEY_TEXT, "text");
  mssp_key_info target{};
  mssp_set_key_field(&target, MSSP_KEY_SYNC, "3");
  // The session and text come from the source, but the target already has sync id 3 and keeps it
  // over the source's 99.
  ASSERT_EQ(mssp_copy_key_info(&target, &source), MSC_OK);
  EXPECT_STREQ(target.field1, "server-session");
  EXPECT_STREQ(target.field4, "3");
  // Different pointers with equal text show a deep copy, without which clearing both records would
  // release the same memory twice.
  EXPECT_NE(target.text, source.text);
  EXPECT_STREQ(target.text, "text");
  mssp_key_info fresh{};
  // With no sync id of its own, the target takes the source's.
  mssp_copy_key_info(&fresh, &source);
  EXPECT_STREQ(fresh.field4, "99");
  // A null record gives a bare -1, whereas a field bit beyond the five known ones gives a proper
  // error code.
  EXPECT_EQ(mssp_set_key_field(nullptr, MSSP_KEY_SYNC, "1"), -1);
  EXPECT_EQ(mssp_set_key_field(&fresh, 0x20, "1"), MSC_ERR_INVALID_ARG);
  const char *field = nullptr;
  EXPECT_EQ(mssp_get_key_field(&fresh, MSSP_KEY_SESSION, &field), MSC_OK);
  EXPECT_STREQ(field, "server-session");
  mssp_clear_key_info(&fresh);
  mssp_clear_key_info(&target);
  mssp_clear_key_info(&source);
}

}  // namespace
