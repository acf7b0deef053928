// The ini store behind "msc.cfg": sections, keys, comments, typed reads and their edge cases.
#include "EngineTestSupport.h"

#include "speech/engine/conf_mgr.h"
#include "speech/engine/msc_errors.h"

#include <climits>
#include <string>

namespace {

// Loads ini text into a conf_mgr and looks entries up again by section and key, from memory, in
// random pieces and from files. This fixture owns one zeroed store, filled by load(), read through
// value() and closed after the test. The reader test needs begin, feeds and end in that order, and
// compares the result with a load in one go. The file tests run in a temporary folder and also
// check what closing a store writes back. Stores declared inside a test are closed by that test.
class ConfStore : public ::testing::Test {
 protected:
  void TearDown() override { conf_mgr_close(&store_, 0); }
  int load(const std::string &text) { return conf_mgr_read_string(&store_, text.data(), text.size()); }
  std::string value(const char *section, const char *key) {
    conf_entry *entry = conf_mgr_find(&store_, section, key);
    // The marker keeps a missing entry apart from one whose value is empty, which comes back as
    // "".
    return entry == nullptr ? "<absent>" : entry->value;
  }
  conf_mgr store_{};
};

TEST_F(ConfStore, SectionsKeysAndTheirEdgeCases) {
  // The second "timeout" in [local] is refused, yet the load returns MSC_OK because later entries
  // are added after it; the next test ends on the duplicate instead.
  EXPECT_EQ(load("orphan = 1\n"
                 "; a comment\n"
                 "[local]\n"
                 "timeout = 500\n"
                 "server_url=http://h:1028/index.htm\n"
                 "Timeout = 7\n"
                 "timeout = 999\n"
                 "empty =\n"
                 "no equals sign\n"
                 "  # another comment  \n"
                 "[ local ]\r\n"
                 "timeout = 42\r\n"
                 "\xA1\xA1[asr]\xA1\xA1\n"
                 "a = b = c\n"),
            MSC_OK);
  EXPECT_STREQ(store_.path, "cfg_str");
  EXPECT_EQ(value("", "orphan"), "<absent>");   // before any section: ignored
  EXPECT_EQ(value("local", "timeout"), "500");  // the first of two wins
  EXPECT_EQ(value("local", "Timeout"), "7");    // keys match case-sensitively
  EXPECT_EQ(value("local", "server_url"), "http://h:1028/index.htm");
  EXPECT_EQ(value("local", "empty"), "");
  EXPECT_EQ(value(" local ", "timeout"), "42");  // blanks inside brackets stay
  // The section is found as plain "asr", so the 0xA1 bytes around its header were trimmed. The
  // first "=" splits the line and the second stays in the value.
  EXPECT_EQ(value("asr", "a"), "b = c");
  EXPECT_EQ(value("Local", "timeout"), "<absent>");
}

TEST_F(ConfStore, AMemoryLoadReportsItsLastAddition) {
  // The duplicate a=2 is the last addition, so its refusal becomes the result of the whole load,
  // although a=1 was stored.
  EXPECT_EQ(load("[s]\na=1\na=2\n"), MSC_ERR_EXISTS);
  EXPECT_EQ(value("s", "a"), "1");
  conf_mgr other{};
  // With b=3 after the duplicate the last addition succeeds and hides the refusal. The 15 is the
  // text's length without its terminator.
  EXPECT_EQ(conf_mgr_read_string(&other, "[s]\na=1\na=2\nb=3", 15), MSC_OK);
  conf_mgr_close(&other, 0);
  EXPECT_EQ(conf_mgr_read_string(&other, nullptr, 0), MSC_ERR_INVALID_DATA);
}

TEST_F(ConfStore, LongLinesAreTakenInPiecesAndLongNamesAreSkipped) {
  std::string long_value(500, 'v');
  std::string long_key(150, 'k');
  std::string long_section(150, 's');
  ASSERT_EQ(load("[s]\nkey = " + long_value + "\n" + long_key + " = 1\nafter = ok\n[" + long_section +
                 "]\nhidden = 1\n[t]\nseen = 1\n"),
            MSC_OK);
  // "key = " takes 6 characters of the first piece, and the value gets the rest. The remaining "v"
  // characters form a piece without "=", which does not keep "after" from loading.
  EXPECT_EQ(value("s", "key").size(), CONF_LINE_MAX - 6);  // the first piece of the line
  EXPECT_EQ(value("s", "after"), "ok");
  // Looking up the first 99 characters shows that a name of 150 is dropped, not stored cut short;
  // the section below is checked the same way.
  EXPECT_EQ(value("s", long_key.substr(0, 99).c_str()), "<absent>");
  EXPECT_EQ(value(long_section.substr(0, 99).c_str(), "hidden"), "<absent>");
  EXPECT_EQ(value("t", "seen"), "1");
}

TEST_F(ConfStore, TypedReadsClampTestAndBoundTheirValues) {
  ASSERT_EQ(load("[n]\nbig = 60000\nsize = 256KB\nempty =\nyes = TRUE\nno = false\ntwo = 2\nzero = 0\nword = maybe\n"
                 "text = 0123456789\n"),
            MSC_OK);
  int number = -1;
  // 60000 lies above the upper bound of 30000, so the bound is returned, with MSC_OK.
  EXPECT_EQ(conf_mgr_get_int(&store_, "n", "big", &number, 0, 30000), MSC_OK);
  EXPECT_EQ(number, 30000);
  // Reading stops at the first character that is not a digit, so "256KB" gives 256 and the unit is
  // not applied.
  EXPECT_EQ(conf_mgr_get_int(&store_, "n", "size", &number, 0, INT_MAX), MSC_OK);
  EXPECT_EQ(number, 256);
  // An empty value leaves the caller's number as it was and still reports MSC_OK, while a missing
  // key is an error.
  number = 5;
  EXPECT_EQ(conf_mgr_get_int(&store_, "n", "empty", &number, 0, 10), MSC_OK);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(conf_mgr_get_int(&store_, "n", "missing", &number, 0, 10), MSC_ERR_NOT_FOUND);

  // "TRUE" counts in capitals too, a number other than zero is true and an unknown word is false.
  // An empty value sets 1, unlike the integer read, which leaves its target alone.
  const std::pair<const char *, int> flags[] = {{"yes", 1},  {"no", 0},   {"two", 1},
                                                {"zero", 0}, {"word", 0}, {"empty", 1}};
  for (const auto &[key, expected] : flags) {
    int flag = -1;
    EXPECT_EQ(conf_mgr_get_bool(&store_, "n", key, &flag), MSC_OK);
    EXPECT_EQ(flag, expected) << key;
  }

  // Ten characters and the terminator fill the 11 bytes exactly. The length passes in the buffer's
  // size, so it is set again before the reads into the next buffers.
  char fits[11] = "default";
  size_t length = sizeof fits;
  EXPECT_EQ(conf_mgr_get_string(&store_, "n", "text", fits, &length, nullptr), MSC_OK);
  EXPECT_STREQ(fits, "0123456789");
  // Exactly as long as the buffer: cut by one character to leave room for the terminator.
  char exact[10] = "default";
  length = sizeof exact;
  EXPECT_EQ(conf_mgr_get_string(&store_, "n", "text", exact, &length, nullptr), MSC_OK);
  EXPECT_STREQ(exact, "012345678");
  char short_buffer[9] = "default";
  length = sizeof short_buffer;
  EXPECT_EQ(conf_mgr_get_string(&store_, "n", "text", short_buffer, &length, nullptr), MSC_ERR_NO_BUFFER);
  // On refusal the length reports the value's ten characters, without the terminator.
  EXPECT_EQ(length, 10u);
  EXPECT_STREQ(short_buffer, "default");  // a longer value is not read at all
  char skipped[16] = "default";
  length = sizeof skipped;
  // The value lies inside the last argument, "x0123456789y", and the read then leaves the default
  // in place but still reports MSC_OK.
  EXPECT_EQ(conf_mgr_get_string(&store_, "n", "text", skipped, &length, "x0123456789y"), MSC_OK);
  EXPECT_STREQ(skipped, "default");
  EXPECT_EQ(conf_mgr_get_string(&store_, "n", "empty", skipped, &length, nullptr), MSC_OK);
  EXPECT_STREQ(skipped, "default");
}

TEST_F(ConfStore, EntriesAddedLaterJoinTheirSectionAndReplaceWhenAsked) {
  ASSERT_EQ(load("[a]\nx=1\n[b]\ny=2\n"), MSC_OK);
  conf_entry entry{};
  std::snprintf(entry.section, sizeof entry.section, "a");
  std::snprintf(entry.key, sizeof entry.key, "z");
  entry.value = const_cast<char *>("3");
  EXPECT_EQ(conf_mgr_add_entry(&store_, &entry, 0), MSC_OK);
  std::snprintf(entry.key, sizeof entry.key, "x");
  EXPECT_EQ(conf_mgr_add_entry(&store_, &entry, 0), MSC_ERR_EXISTS);
  EXPECT_EQ(conf_mgr_add_entry(&store_, &entry, 1), MSC_OK);
  EXPECT_EQ(value("a", "x"), "3");
  std::vector<std::string> order;
  for (isp_list_node *node = isp_list_first(store_.entries); node != nullptr;
       node = isp_list_next(store_.entries, node)) {
    order.push_back(reinterpret_cast<conf_entry *>(node->item)->key);
  }
  // The new "z" joins the end of section "a", ahead of "y" from section "b", and the replaced "x"
  // keeps its place.
  EXPECT_EQ(order, (std::vector<std::string>{"x", "z", "y"}));
  EXPECT_EQ(conf_mgr_add_entry(nullptr, &entry, 0), MSC_ERR_INVALID_ARG);
}

TEST(ConfReader, TextFedInPiecesGivesTheSameEntries) {
  const std::string text =
      "; head\n[local]\ntimeout = 5\r\n[asr]\n" + std::string(450, 'x') + " = 1\n\xA1\xA1key = v\xA1\xA1\nlast=1";
  conf_mgr whole{};
  ASSERT_EQ(conf_mgr_read_string(&whole, text.data(), text.size()), MSC_OK);
  // Writes the entries in list order, so comparing two dumps checks their order and number as well
  // as their text.
  auto dump = [](conf_mgr *store) {
    std::string out;
    for (isp_list_node *node = isp_list_first(store->entries); node != nullptr;
         node = isp_list_next(store->entries, node)) {
      auto *entry = reinterpret_cast<conf_entry *>(node->item);
      out += std::string(entry->section) + "|" + entry->key + "|" + entry->value + "\n";
    }
    return out;
  };
  // The long line comes in two pieces: the first has no "=", the rest makes a key of 51 "x".
  EXPECT_EQ(dump(&whole), "||; head\nlocal|timeout|5\nasr|" + std::string(51, 'x') + "|1\nasr|key|v\nasr|last|1\n");
  // Pieces of 0 to 7 bytes cut the text at changing places, such as inside a header or between
  // "\r" and "\n". The seed is printed on failure, so a bad split can be repeated.
  for (unsigned seed = 0; seed < 50; ++seed) {
    conf_mgr pieces{};
    conf_reader reader;
    conf_reader_begin(&reader, &pieces);
    engine_test::feed_in_pieces(text, seed, 7,
                                [&](std::string_view piece) { conf_reader_feed(&reader, piece.data(), piece.size()); });
    // The text has no newline at its end, so the reader cannot know that "last=1" is complete
    // until it is told so here.
    conf_reader_end(&reader);
    EXPECT_EQ(dump(&pieces), dump(&whole)) << seed;
    conf_mgr_close(&pieces, 0);
  }
  conf_mgr_close(&whole, 0);
}

class ConfFile : public engine_test::TempDirTest {};

TEST_F(ConfFile, FilesLoadAndWriteBackOnlyWhenModified) {
  engine_test::write_file("msc.cfg", "; engine settings\n[local]\ntimeout = 100\n[asr]\nvad_enable = 0");
  conf_mgr store{};
  ASSERT_EQ(conf_mgr_open(&store, "msc.cfg", 1), MSC_OK);
  EXPECT_EQ(store.write, 1);
  EXPECT_STREQ(conf_mgr_find(&store, "asr", "vad_enable")->value, "0");
  conf_mgr_close(&store, 1);  // not modified: the file stays as it was
  EXPECT_EQ(engine_test::read_file("msc.cfg"), "; engine settings\n[local]\ntimeout = 100\n[asr]\nvad_enable = 0");
  ASSERT_EQ(conf_mgr_open(&store, "msc.cfg", 1), MSC_OK);
  // Set by hand to make the close write. The rewritten file gains a final newline that the
  // original lacks, which tells a rewrite from an untouched file.
  store.modified = 1;
  conf_mgr_close(&store, 1);
  EXPECT_EQ(engine_test::read_file("msc.cfg"), "; engine settings\n[local]\ntimeout = 100\n[asr]\nvad_enable = 0\n");
  EXPECT_EQ(conf_mgr_read_file(&store, "missing.cfg"), MSC_ERR_FILE);
  conf_mgr_close(&store, 0);
  EXPECT_EQ(conf_mgr_close(nullptr, 0), MSC_ERR_INVALID_ARG);
}

TEST_F(ConfFile, AHugeFileIsReadWithinTheEntryLimit) {
  std::string text = "[s]\n";
  // 100 entries more than the store takes: the surplus is left out without an error, and the
  // section line does not count as an entry.
  for (int i = 0; i < CONF_MAX_ENTRIES + 100; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  engine_test::write_file("big.cfg", text);
  conf_mgr store{};
  ASSERT_EQ(conf_mgr_read_file(&store, "big.cfg"), MSC_OK);
  EXPECT_EQ(isp_list_count(store.entries), CONF_MAX_ENTRIES);
  EXPECT_NE(conf_mgr_find(&store, "s", "k0"), nullptr);
  conf_mgr_close(&store, 0);
}

}  // namespace
