// Engine utilities: paths, trimming, splitting, URL splitting, level index, bounded copies.
#include "EngineTestSupport.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the engine's path, trimming, splitting, URL, bit and bounded-copy helpers on literal
// text, and the configuration lookup against a file it writes. Most outputs go to caller-sized
// buffers, so tests pair a fitting case with one that is too small and look at what the buffer
// holds afterwards. Splitting goes through the local split() helper, which turns the routine's
// allocated pieces into strings and frees them.
TEST(IspPath, JoinPutsExactlyOneSlashAndRefusesLongPaths) {
  char folder[300] = "a/b/";
  EXPECT_STREQ(isp_path_join(folder, sizeof folder, "c.log"), "a/b/c.log");
  char plain[300] = "a\\b";
  EXPECT_STREQ(isp_path_join(plain, sizeof plain, "/c.log"), "a/b/c.log");
  char small[8] = "abc";
  // "abc/defgh" needs 10 bytes with its terminator and 8 are given; the folder text must survive
  // the refusal.
  EXPECT_EQ(isp_path_join(small, sizeof small, "defgh"), nullptr);
  EXPECT_STREQ(small, "abc");
  char wide[600] = "x";
  std::string long_name(260, 'n');
  // The joined path has 262 characters and would fit in 600 bytes, so the routine applies a length
  // limit of its own.
  EXPECT_EQ(isp_path_join(wide, sizeof wide, long_name.c_str()), nullptr);
  EXPECT_EQ(isp_path_join(nullptr, 0, "a"), nullptr);

  EXPECT_EQ(isp_path_is_absolute("/x"), 1);
  EXPECT_EQ(isp_path_is_absolute("\\\\server\\x"), 1);
  EXPECT_EQ(isp_path_is_absolute("c:x"), 1);
  EXPECT_EQ(isp_path_is_absolute("x/y"), 0);
  char dir[64];
  EXPECT_STREQ(isp_path_dirname(dir, sizeof dir, "conf\\sub/msc.cfg"), "conf/sub");
  // A name without a slash comes back whole, not as an empty folder.
  EXPECT_STREQ(isp_path_dirname(dir, sizeof dir, "msc.cfg"), "msc.cfg");
  char tiny[4];
  EXPECT_EQ(isp_path_dirname(tiny, sizeof tiny, "long/name"), nullptr);
}

TEST(IspTrim, DropsControlsBlanksAndFullWidthBlanksAtBothEnds) {
  char text[] = "\xA1\xA1 \t key = value \r\n\xA1\xA1";
  EXPECT_EQ(isp_trim(text, ' '), 11u);
  EXPECT_STREQ(text, "key = value");
  char inner[] =
      " a\xA1\xA1"
      "b ";  // a full-width blank inside stays
  isp_trim(inner, ' ');
  EXPECT_STREQ(inner,
               "a\xA1\xA1"
               "b");
  char gbk[] = "\xC4\xE3\xBA\xC3 ";  // double-byte characters are content
  isp_trim(gbk, ' ');
  EXPECT_STREQ(gbk, "\xC4\xE3\xBA\xC3");
  char blank[] = " \t\r\n";
  EXPECT_EQ(isp_trim(blank, ' '), 0u);
  EXPECT_STREQ(blank, "");
}

// Passes the capacity in and gets the number of pieces found back through the same int. That
// number may exceed the capacity.
std::vector<std::string> split(const char *text, int capacity, int *count_out, int *result_out) {
  std::vector<char *> pieces(static_cast<size_t>(capacity), nullptr);
  int count = capacity;
  *result_out = isp_split(text, pieces.data(), &count, ",\n", 1);
  *count_out = count;
  std::vector<std::string> out;
  // Both bounds are needed: "a,b,c" with room for 2 sets count to 3, but the vector has only two
  // pointers to read and free.
  for (int i = 0; i < count && i < capacity; ++i) {
    out.emplace_back(pieces[static_cast<size_t>(i)]);
    free(pieces[static_cast<size_t>(i)]);
  }
  return out;
}

TEST(IspSplit, CutsAtEverySeparatorKeepsEmptyPiecesAndCountsOverflow) {
  int count = 0;
  int result = 0;
  EXPECT_EQ(split("a=1,,b=2\n c = 3 ", 8, &count, &result), (std::vector<std::string>{"a=1", "", "b=2", "c = 3"}));
  EXPECT_EQ(result, MSC_OK);
  EXPECT_EQ(split("a,", 8, &count, &result), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(split("", 8, &count, &result).empty());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(split("a,b,c", 2, &count, &result).size(), 2u);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(result, MSC_ERR_NO_BUFFER);
  std::string long_piece(500, 'x');
  auto pieces = split(long_piece.c_str(), 2, &count, &result);
  ASSERT_EQ(pieces.size(), 1u);
  // A piece of 500 characters is cut to leave room for the terminator, not split in two.
  EXPECT_EQ(pieces[0].size(), ISP_SPLIT_PIECE_SIZE - 1);
}

// A port of -1 or a path of "keep" in a row means the URL lacks that part and the caller's preset
// must stay. An empty path means a slash was there with nothing after it.
struct url_case {
  const char *url;
  int result;
  const char *host;
  int port;
  const char *path;
};

TEST(ParseUrl, SplitsHostPortAndPathAndLeavesWhatIsAbsent) {
  const url_case cases[] = {
      {"http://speech.example:1028/index.htm", MSC_OK, "speech.example", 1028, "index.htm"},
      {"speech.example", MSC_OK, "speech.example", -1, "keep"},
      {"http://speech.example/a/b", MSC_OK, "speech.example", -1, "a/b"},
      {"http://speech.example:80", MSC_OK, "speech.example", 80, "keep"},
      {"//h:81/", MSC_OK, "h", 81, ""},
  };
  for (const url_case &c : cases) {
    char host[64] = "";
    char path[64] = "keep";
    int port = -1;
    EXPECT_EQ(parse_url(c.url, host, sizeof host, &port, path, sizeof path), c.result) << c.url;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
  }
  char host[8];
  char path[8];
  int port = 0;
  EXPECT_EQ(parse_url("http://a-very-long-host:1/x", host, sizeof host, &port, path, sizeof path), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(parse_url("http://h/a-very-long-path", host, sizeof host, &port, path, sizeof path), MSC_ERR_NO_BUFFER);
  // A null URL and a null port pointer are refused with the same code.
  EXPECT_EQ(parse_url(nullptr, host, sizeof host, &port, path, sizeof path), MSC_ERR_INVALID_HANDLE);
  EXPECT_EQ(parse_url("h", host, sizeof host, nullptr, path, sizeof path), MSC_ERR_INVALID_HANDLE);
}

TEST(IspUtils, LevelIndexBitTestAndBoundedCopy) {
  EXPECT_EQ(log_level_index(0), 0);
  EXPECT_EQ(log_level_index(1), 0);
  EXPECT_EQ(log_level_index(2), 1);
  EXPECT_EQ(log_level_index(32), 5);
  // 6 is binary 110, so the index is that of the lowest set bit, 1, not the highest.
  EXPECT_EQ(log_level_index(6), 1);
  const uint32_t words[2] = {0x1u, 0x80000000u};
  EXPECT_EQ(isp_bit_test(0, words), 1);
  EXPECT_EQ(isp_bit_test(1, words), 0);
  // Bit 63 lies in the second word: 63 / 32 is 1 and 63 % 32 is 31, its top bit.
  EXPECT_EQ(isp_bit_test(63, words), 1);

  char buffer[4];
  EXPECT_STREQ(isp_strcpy_bounded(buffer, "abcdef", sizeof buffer), "abc");
  char same[] = "abcdef";
  // Source and destination may be the same buffer; a size of 3 then shortens the text in place.
  EXPECT_STREQ(isp_strcpy_bounded(same, same, 3), "ab");
  buffer[0] = 'q';
  // With size 0 not even a terminator is written.
  isp_strcpy_bounded(buffer, "x", 0);
  EXPECT_EQ(buffer[0], 'q');
  EXPECT_EQ(isp_is_gbk_lead("\xC4\xE3"), 1);
  EXPECT_EQ(isp_is_gbk_lead("\xFF\xE3"), 0);
  EXPECT_EQ(isp_is_gbk_lead("\xC4"), 0);
}

class IspCfgPath : public engine_test::TempDirTest {};

TEST_F(IspCfgPath, FindsTheFileInTheWorkingFolderOrFallsBackToTheName) {
  char path[64];
  // A missing file gives the bare name back, the same text a found one gives below, so the result
  // alone does not tell whether the file exists.
  EXPECT_STREQ(isp_cfg_path(path, "lumora-no-such.cfg", sizeof path), "lumora-no-such.cfg");
  engine_test::write_file("msc.cfg", "[local]\n");
  EXPECT_STREQ(isp_cfg_path(path, "msc.cfg", sizeof path), "msc.cfg");
  EXPECT_EQ(isp_file_exists("msc.cfg"), 1);
  EXPECT_EQ(isp_file_exists("nothing"), 0);
}

}  // namespace
