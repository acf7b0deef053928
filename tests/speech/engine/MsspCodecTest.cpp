// Percent-encoding and the Base64 variant of the key section.
#include "speech/engine/msc_errors.h"
#include "speech/engine/mssp_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An escaped byte takes three characters and the terminator one more, so the 256-byte buffer is
// sure to hold only 85 input bytes. A longer text may fail the check inside.
std::string encode(const std::string &text) {
  char out[256];
  size_t length = 0;
  EXPECT_EQ(mssp_url_encode(text.data(), text.size(), out, sizeof out, &length), MSC_OK);
  return std::string(out, length);
}

// The string is built from the reported length because decoded text may contain zero bytes, as
// "%00" does.
std::string decode(const std::string &text) {
  char out[256];
  size_t length = 0;
  EXPECT_EQ(mssp_url_decode(text.data(), text.size(), out, sizeof out, &length), MSC_OK);
  return std::string(out, length);
}

TEST(MsspUrlCodec, EncodesEverythingButLettersAndDigits) {
  EXPECT_EQ(encode("a b&c"), "a+b%26c");
  EXPECT_EQ(encode("MSSP 0.9"), "MSSP+0%2E9");
  EXPECT_EQ(encode("-1"), "%2D1");
  // The explicit count of 2 is needed: built from the literal alone, the string would end at its
  // leading zero byte.
  EXPECT_EQ(encode(std::string("\x00\xff", 2)), "%00%FF");
  char out[4];
  EXPECT_EQ(mssp_url_encode("a&", 2, out, sizeof out, nullptr), MSC_ERR_NO_BUFFER);  // "a%26" needs 5 bytes
  // Three characters and the terminator fill the four bytes exactly. The length pointer may be
  // null.
  EXPECT_EQ(mssp_url_encode("abc", 3, out, sizeof out, nullptr), MSC_OK);
}

TEST(MsspUrlCodec, DecodesEscapesAndToleratesBadOnes) {
  EXPECT_EQ(decode("a+b%26c"), "a b&c");
  EXPECT_EQ(decode("%2e%2E"), "..");
  EXPECT_EQ(decode("x%zzy"), "xy");  // not both hex digits: all three dropped
  EXPECT_EQ(decode("x%4"), "x%4");   // fewer than two characters after "%"
  EXPECT_EQ(decode("x%"), "x%");
  EXPECT_EQ(decode("%00"), std::string("\0", 1));
  char out[3];
  EXPECT_EQ(mssp_url_decode("abc", 3, out, sizeof out, nullptr), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(mssp_url_decode("ab", 2, out, sizeof out, nullptr), MSC_OK);
}

TEST(KeyBase64, RoundTripsWithTheCaretAlphabet) {
  // The first three bytes split into the six-bit values 62, 62, 63 and 63, giving "^^//": the
  // caret takes the place of the usual "+". The remaining two bytes give "ABA" and one "=".
  const unsigned char bytes[] = {0xfb, 0xef, 0xff, 0x00, 0x10};
  char text[16];
  size_t length = 0;
  ASSERT_EQ(key_base64_encode(bytes, sizeof bytes, text, sizeof text, &length), MSC_OK);
  EXPECT_STREQ(text, "^^//ABA=");
  EXPECT_EQ(length, 8u);
  unsigned char back[8];
  size_t back_length = 0;
  ASSERT_EQ(key_base64_decode(text, length, back, sizeof back, &back_length), MSC_OK);
  ASSERT_EQ(back_length, sizeof bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(back), back_length),
            std::string(reinterpret_cast<const char *>(bytes), 5));
  // Eight bytes become 12 characters, and the size includes the terminator. For the same reason
  // the 8-character text above does not fit a buffer of 8.
  EXPECT_EQ(key_base64_encoded_size(8), 13u);
  EXPECT_EQ(key_base64_encode(bytes, sizeof bytes, text, 8, nullptr), MSC_ERR_NO_BUFFER);
}

TEST(KeyBase64, RefusesForeignCharactersAndLoneCharacters) {
  unsigned char out[16];
  size_t length = 0;
  EXPECT_EQ(key_base64_decode("ab+d", 4, out, sizeof out, &length), MSC_ERR_INVALID_DATA);
  // A fifth character brings only six bits, too few for a byte, so it is an error and is not
  // dropped.
  EXPECT_EQ(key_base64_decode("abcde", 5, out, sizeof out, &length), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(key_base64_decode("ab=c", 4, out, sizeof out, &length), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(key_base64_decode("QUJD", 4, out, 2, &length), MSC_ERR_NO_BUFFER);
  // One "=" more than needed is tolerated, while a letter after "=" is not. "QUI" carries the two
  // bytes "AB".
  EXPECT_EQ(key_base64_decode("QUI==", 5, out, sizeof out, &length), MSC_OK);
  EXPECT_EQ(length, 2u);
}

}  // namespace
