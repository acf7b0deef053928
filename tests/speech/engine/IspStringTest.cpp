// The engine's own string and number routines.
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the engine's string, number and memory routines on literal inputs and compares results,
// written bytes and returned pointers. Number parsing goes through a table of strtol_case rows,
// where one loop checks both the value and the place the scan ended. The other tests are plain
// sequences on small local buffers. In the copy and move tests a later check builds on what
// earlier calls left in the same buffer, so the order of lines matters there.
struct strtol_case {
  const char *text;
  int base;
  int value;
  int stop;  // offset where the scan stopped
};

TEST(IspStrtol, ReadsSignsBlanksBasesAndSaturates) {
  // Saturation stops before the digit that would leave the int range: "2147483648" has taken
  // 214748364 when the 8 would exceed INT_MAX, so the offset is 9, not 10. Base 0 does not detect
  // a prefix: "0x1A" reads as 0 and stops at the x.
  const strtol_case cases[] = {
      {"  -12", 10, -12, 5},
      {"-12abc", 10, -12, 3},
      {"2147483648", 10, INT_MAX, 9},
      {"-2147483648", 10, INT_MIN, 11},
      {"-2147483649", 10, INT_MIN, 10},
      {"0x1A", 0, 0, 1},
      {"0x1A", 16, 26, 4},
      {"12 ", 10, 12, 2},
      {"\t+7", 10, 7, 3},
      {"ff", 10, 0, 0},
      {"0xFFFFFFFF", 16, INT_MAX, 9},
      {"CCCCCCC7", 16, INT_MAX, 7},  // passes the 32-bit range below the decimal threshold
      {"", 10, 0, 0},
  };
  for (const strtol_case &c : cases) {
    char *end = nullptr;
    EXPECT_EQ(isp_strtol(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(end - c.text, c.stop) << c.text;
  }
  EXPECT_EQ(isp_atoi("256KB"), 256);
}

TEST(IspItoa, WritesEveryBaseAndAllocatesWhenAsked) {
  char *made = isp_itoa(-5, nullptr, 0, 10);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made, "-5");
  free(made);
  char buffer[ISP_ITOA_SIZE];
  // Only base 10 is shown with a minus sign; base 16 writes the 32-bit pattern of -1.
  EXPECT_STREQ(isp_itoa(-1, buffer, sizeof buffer, 16), "ffffffff");
  EXPECT_STREQ(isp_itoa(255, buffer, sizeof buffer, 2), "11111111");
  EXPECT_STREQ(isp_itoa(0, buffer, sizeof buffer, 10), "0");
  EXPECT_STREQ(isp_itoa(INT_MIN, buffer, sizeof buffer, 10), "-2147483648");
  EXPECT_STREQ(isp_itoa(35, buffer, sizeof buffer, 36), "z");
  EXPECT_EQ(isp_itoa(1, buffer, sizeof buffer, 1), nullptr);
  EXPECT_EQ(isp_itoa(1, buffer, sizeof buffer, 37), nullptr);
  char small[3];
  EXPECT_EQ(isp_itoa(-10, small, sizeof small, 10), nullptr);  // "-10" needs 4 bytes
}

TEST(IspCopy, CountedCopiesTerminateAndSizedCopiesRefuseOverflow) {
  char dst[8];
  // The fill makes bytes the copy leaves alone visible: three characters and a terminator use
  // dst[0] to dst[3].
  memset(dst, 'x', sizeof dst);
  isp_strncpy(dst, "abcdef", 3);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(dst[4], 'x');  // never pads
  // The count limits the characters taken from the source, not the size of dst.
  isp_strncat(dst, "defgh", 2);
  EXPECT_STREQ(dst, "abcde");

  char four[4];
  EXPECT_EQ(isp_strcpy(four, sizeof four, "abc"), MSC_OK);
  EXPECT_STREQ(four, "abc");
  EXPECT_EQ(isp_strcpy(four, sizeof four, "abcd"), MSC_ERR_NO_BUFFER);
  // A refused copy leaves an empty string, while the refused append below keeps the old text.
  EXPECT_STREQ(four, "");
  EXPECT_EQ(isp_strcpy(four, sizeof four, "ab"), MSC_OK);
  EXPECT_EQ(isp_strcat(four, sizeof four, "c"), MSC_OK);
  EXPECT_EQ(isp_strcat(four, sizeof four, "d"), MSC_ERR_NO_BUFFER);
  EXPECT_STREQ(four, "abc");
}

TEST(IspCompare, SignedUnsignedAndFoldedComparisons) {
  EXPECT_EQ(isp_strcmp("abc", "abc"), 0);
  EXPECT_LT(isp_strcmp("abc", "abd"), 0);
  EXPECT_LT(isp_strcmp("\x80", "a"), 0);   // signed characters
  EXPECT_GT(isp_stricmp("\x80", "a"), 0);  // unsigned after folding
  EXPECT_EQ(isp_stricmp("HeLLo", "hello"), 0);
  EXPECT_EQ(isp_strncmp("abcX", "abcY", 3), 0);
  EXPECT_EQ(isp_strncmp("a", "\x7f", 1), static_cast<signed char>('a' - 0x7f));
  EXPECT_EQ(isp_strncmp("\x7f", "\x80", 1), -1);  // 127 - (-128) = 255, as an 8-bit signed value
  EXPECT_EQ(isp_strnicmp("ABCd", "abce", 3), 0);
  EXPECT_EQ(isp_strnicmp("x", "y", 0), 0);
  // Bytes compare as unsigned here: 0xff - 0x00 gives 255.
  EXPECT_EQ(isp_memcmp("\x01\xff", "\x01\x00", 2), 0xff);
  EXPECT_EQ(isp_memcmp("a", "b", 0), 0);
}

TEST(IspSearch, FindsCharactersAndTexts) {
  const char *s = "a.b.c";
  EXPECT_EQ(isp_strchr(s, '.'), s + 1);
  EXPECT_EQ(isp_strrchr(s, '.'), s + 3);
  EXPECT_EQ(isp_strchr(s, 0), s + 5);
  // Unlike isp_strchr, the search from the end does not find the terminator.
  EXPECT_EQ(isp_strrchr(s, 0), nullptr);
  EXPECT_EQ(isp_strpbrk(s, "cb"), s + 2);
  const char *hay = "hay";
  EXPECT_EQ(isp_strstr(hay, ""), hay);
  EXPECT_EQ(isp_strstr(nullptr, "a"), nullptr);
  const char *abcd = "abcd";
  EXPECT_EQ(isp_strnstr(abcd, "cd", 3), nullptr);
  EXPECT_EQ(isp_strnstr(abcd, "cd", 4), abcd + 2);
  EXPECT_EQ(isp_strnstr(abcd, "", 0), abcd);
  const char *header = "Content-LENGTH:5";
  EXPECT_EQ(isp_stristr(header, "length"), header + 8);
  EXPECT_EQ(isp_memchr("abc", 'c', 2), nullptr);
}

TEST(IspMemory, MoveHandlesOverlapAndRefusesNothing) {
  char bytes[] = "12345";
  // An ascending byte copy would smear the first character into "11111"; the second move overlaps
  // the other way.
  isp_memmove(bytes + 1, bytes, 4);
  EXPECT_STREQ(bytes, "11234");
  char down[] = "12345";
  isp_memmove(down, down + 1, 4);
  EXPECT_STREQ(down, "23455");
  EXPECT_EQ(isp_memmove(nullptr, down, 3), nullptr);
  isp_memmove(down, nullptr, 3);
  isp_memmove(down, "zz", 0);
  isp_memmove(down, "zz", -1);
  EXPECT_STREQ(down, "23455");
  char lower[] = "MiXeD-9";
  EXPECT_STREQ(isp_strlwr(lower), "mixed-9");
}

}  // namespace
