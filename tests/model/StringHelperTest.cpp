/*
 * Checks the free text helpers: hashing, hex, percent-encoding, number parsing, searching,
 * truncation and identifiers. The tests share no state and mostly compare fixed inputs with fixed
 * results. Generated identifiers cannot be known beforehand, so only their length, alphabet and
 * difference are checked.
 */
#include "model/StringHelper.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

TEST(StringHelper, md5IsLowerCaseHexOfTheUtf8Bytes) {
  EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  const std::string digest = md5("红烧肉");
  ASSERT_EQ(digest.size(), 32u);
  // The cast is needed because the bytes of a plain char may be negative, and std::isupper is
  // undefined for such values.
  for (char c : digest) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
}

TEST(StringHelper, hexBytesAreUpperCase) {
  const std::vector<std::uint8_t> bytes = {0x0a, 0xff};
  EXPECT_EQ(stringWithHexBytes(bytes), "0AFF");
  EXPECT_EQ(stringWithHexBytes(std::string_view("\x01\x7f", 2)), "017F");
}

TEST(StringHelper, urlEncodingEscapesReservedAndNonAsciiAndDecodesBack) {
  EXPECT_EQ(URLEncodedString("a-b_c.d~e"), "a-b_c.d~e");
  EXPECT_EQ(URLEncodedString("!*'();:@&=+$,/?%#[] "), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20");
  EXPECT_EQ(URLEncodedString("汤"), "%E6%B1%A4");
  for (std::string text : {"a b&c=d", "汤/鱼?x=1#y", "100%"}) {
    EXPECT_EQ(URLDecodedString(URLEncodedString(text)), text);
  }
  // Malformed escapes stay as they are.
  EXPECT_EQ(URLDecodedString("50%zz%4"), "50%zz%4");
}

TEST(StringHelper, numbersFromText) {
  struct Case {
    const char* text;
    long long value;
  };
  // Leading spaces and a sign are accepted, and reading stops at the first character that is not a
  // digit. Values out of range stick at the nearest limit.
  for (const Case& c : std::vector<Case>{{"  42abc", 42},
                                         {"-17", -17},
                                         {"+5", 5},
                                         {"no digits", 0},
                                         {"", 0},
                                         {"99999999999999999999", LLONG_MAX},
                                         {"-99999999999999999999", LLONG_MIN}}) {
    EXPECT_EQ(longLongValue(c.text), c.value) << c.text;
  }
  // 4294967297 is 2^32 + 1, so only the 1 is left.
  EXPECT_EQ(longValue("4294967297"), 1);  // cut to the low 32 bits
  // The unsigned reader skips characters that are not digits instead of stopping at them, so
  // "1,234" is read as 1234.
  EXPECT_EQ(unsignedLongLongValue("1,234"), 1234u);
  EXPECT_EQ(unsignedLongLongValue("a1b2c3"), 123u);
  // This is 2^64 - 1, the largest value that fits; the next line is one more.
  EXPECT_EQ(unsignedLongLongValue("18446744073709551615"), ULLONG_MAX);
  EXPECT_EQ(unsignedLongLongValue("18446744073709551616"), ULLONG_MAX);  // saturates, does not wrap to 0
  EXPECT_EQ(unsignedLongLongValue("99999999999999999999999"), ULLONG_MAX);
  EXPECT_EQ(digitValue('7'), 7);
  // 10 is one above the largest digit, so it can stand for "not a digit".
  EXPECT_EQ(digitValue('x'), 10);
}

TEST(StringHelper, containmentIgnoresCaseByDefault) {
  EXPECT_TRUE(containsString("Braised PORK belly", "pork"));
  EXPECT_FALSE(containsString("Braised PORK belly", "pork", CompareOptions::caseSensitive));
  EXPECT_TRUE(containsString("红烧肉", "烧"));
  EXPECT_FALSE(containsString("abc", "abcd"));
}

TEST(StringHelper, truncationCountsCharactersNotBytes) {
  EXPECT_EQ(stringByTruncatingToLength("short", 10), "short");
  // The ellipsis counts towards the limit: 6 less three dots leaves three characters.
  EXPECT_EQ(stringByTruncatingToLength("abcdefghij", 6), "abc...");
  EXPECT_EQ(stringByTruncatingToLength("abcdefghij", 6, TruncationDirection::start), "...hij");
  // middle: first n/2+1-e characters, the ellipsis, the last n/2.
  EXPECT_EQ(stringByTruncatingToLength("abcdefghij", 8, TruncationDirection::middle, "~"), "abcd~ghij");
  // Each of these characters takes three bytes in UTF-8. A limit of 5 leaves two whole characters
  // and three dots, where a cut by bytes would split one.
  EXPECT_EQ(stringByTruncatingToLength("宫保鸡丁辣子鸡丁", 5), "宫保...");
}

TEST(StringHelper, identifiers) {
  const std::string nonce = generateNonce();
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(generateNonce(), nonce);
  const std::string uuid = createUUID();
  EXPECT_GE(uuid.size(), 16u);
  EXPECT_EQ(uuid.find_first_not_of("0123456789"), std::string::npos);
}
