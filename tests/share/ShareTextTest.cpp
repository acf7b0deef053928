// Lengths and cuts in UTF-16 units over UTF-8 text: the networks' limits, Chinese and emoji.

#include "share/ShareText.h"

#include <gtest/gtest.h>

#include <string>

#include "share/RepeatedText.h"

namespace {

using sharetest::repeat;

const std::string kEmoji = "\xF0\x9F\x8D\xB2";  // U+1F372, two UTF-16 units
const std::string kHan = "菜";

TEST(ShareTextTest, CountsUtf16Units) {
  EXPECT_EQ(share::utf16Length(""), 0u);
  EXPECT_EQ(share::utf16Length("abc"), 3u);
  EXPECT_EQ(share::utf16Length(repeat(kHan, 5)), 5u);
  EXPECT_EQ(share::utf16Length(kEmoji + "a"), 3u);
  EXPECT_EQ(share::utf16Length("\xFF\xF0\x9F"), 3u);  // broken bytes count one each
}

struct Cut {
  const char* name;
  std::string text;
  std::string weibo;  // what Sina Weibo and Tencent Weibo get
  std::string vanu;   // what the community microblog gets
};

TEST(ShareTextTest, NetworkCuts) {
  const std::string a = "a";
  const Cut cuts[] = {
      {"ascii 117", repeat(a, 117), repeat(a, 117), repeat(a, 117)},
      {"ascii 118", repeat(a, 118), repeat(a, 114) + "...", repeat(a, 118)},
      {"ascii 140", repeat(a, 140), repeat(a, 114) + "...", repeat(a, 140)},
      {"ascii 141", repeat(a, 141), repeat(a, 114) + "...", repeat(a, 137) + "..."},
      {"chinese 117", repeat(kHan, 117), repeat(kHan, 117), repeat(kHan, 117)},
      {"chinese 118", repeat(kHan, 118), repeat(kHan, 114) + "...", repeat(kHan, 118)},
      {"chinese 140", repeat(kHan, 140), repeat(kHan, 114) + "...", repeat(kHan, 140)},
      {"chinese 141", repeat(kHan, 141), repeat(kHan, 114) + "...", repeat(kHan, 137) + "..."},
      // The emoji takes units 114 and 115: keeping 114 would split it, so it goes whole.
      {"emoji over 114", repeat(a, 113) + kEmoji + repeat(a, 3), repeat(a, 113) + "...",
       repeat(a, 113) + kEmoji + repeat(a, 3)},
      // Units 137 and 138.
      {"emoji over 137", repeat(a, 136) + kEmoji + repeat(a, 3), repeat(a, 114) + "...", repeat(a, 136) + "..."},
      // Units 140 and 141: 141 units in all, so the text is cut.
      {"emoji over 140", repeat(a, 139) + kEmoji, repeat(a, 114) + "...", repeat(a, 137) + "..."},
      // An emoji ending exactly at 114 stays.
      {"emoji ending at 114", repeat(a, 112) + kEmoji + repeat(a, 10), repeat(a, 112) + kEmoji + "...",
       repeat(a, 112) + kEmoji + repeat(a, 10)},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    EXPECT_EQ(share::cutForWeibo(cut.text), cut.weibo);
    EXPECT_EQ(share::cutForVanu(cut.text), cut.vanu);
  }
}

TEST(ShareTextTest, PrefixNeverSplitsAPair) {
  const std::string text = repeat("a", 139) + kEmoji;
  EXPECT_EQ(share::utf16Prefix(text, 140), repeat("a", 139));
  EXPECT_EQ(share::utf16Prefix(text, 141), text);
  EXPECT_EQ(share::utf16Prefix(kEmoji, 1), "");
  EXPECT_EQ(share::utf16Prefix(kHan + kHan, 1), kHan);
}

}  // namespace
