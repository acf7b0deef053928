// Engine log: header and footer, prefixes, level mask, rotation, settings from the ini file.
#include "EngineTestSupport.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine_test::read_file;
using engine_test::write_file;

// Runs the log in a fresh directory for each test and judges it by the files it leaves. A test
// takes default settings, changes a few, starts the log, writes records and closes or flushes it
// before reading the text back. The log is one shared state of the process, so the fixture closes
// it before the directory goes away. Rotation is checked before a record is written: the record
// that triggers it lands in the new file, and the old one is renamed or, with overwrite set,
// deleted.
class MscLog : public engine_test::TempDirTest {
 protected:
  void TearDown() override {
    log_close();
    TempDirTest::TearDown();
  }
  // The level is a bit mask: 15 = 1 + 2 + 4 + 8 lets errors, warnings, info and verbose records
  // through, and 1 lets errors only.
  static log_settings settings(int style, int level = 15) {
    log_settings s;
    log_default_settings(&s);
    s.style = style;
    s.level = level;
    return s;
  }
  // Taking the settings by value lets a test pass the result of settings() directly, although
  // log_start wants an address.
  static int start_with(log_settings s) { return log_start(&s); }
  static int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Returns everything in the directory except msc.log, so a test that puts other files there has
  // to filter the result by name.
  static std::vector<std::filesystem::path> rotated_files() {
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
      if (entry.path().filename() != "msc.log") files.push_back(entry.path().filename());
    }
    return files;
  }
};

TEST_F(MscLog, HeaderAndFooterFrameTheRecords) {
  ASSERT_EQ(start_with(settings(4)), MSC_OK);
  log_error("recog_audio_write| enter.");
  // The footer is written on closing, so the file is complete only after this call.
  log_close();
  std::string text = read_file("msc.log");
  const std::string rule(61, '=');
  std::regex header(
      rule +
      "\n\t.*log file\n\tSubject : Running Information\n\tCreated-Time: \\d+/\\d+/\\d+-\\d+:\\d+:\\d+ \\d{3}\n"
      "\tApplication: \n\tPID: \\d+ Version: 3\\.0\\.0\\.1034\n" +
      rule + "\n");
  EXPECT_TRUE(std::regex_search(text, header)) << text;
  EXPECT_NE(text.find(" recog_audio_write| enter.\n"), std::string::npos);
  std::regex footer(rule + "\n\tRunning Information End-Time: [^\n]+\n" + rule + "\n$");
  EXPECT_TRUE(std::regex_search(text, footer)) << text;
}

TEST_F(MscLog, StyleBitsChooseThePrefixParts) {
  // -1 sets every style bit, which gives the full prefix in the order time, level, process id,
  // thread id.
  ASSERT_EQ(start_with(settings(-1)), MSC_OK);
  log_verbose("parse_url| enter.");
  // A flush is enough to make the record readable while the log stays open.
  log_flush();
  std::string text = read_file("msc.log");
  std::regex full(
      R"(\[\d+/\d+/\d+-\d+:\d+:\d+ \d{3}\]\[VBS\]\[Px[0-9a-f]{4,}\]\[Tx[0-9a-f]{4,}\] parse_url\| enter\.\n)");
  EXPECT_TRUE(std::regex_search(text, full)) << text;
  log_close();

  // The old text has to go, since starting again appends to an existing file. It is removed only
  // after the log was closed.
  std::filesystem::remove("msc.log");
  ASSERT_EQ(start_with(settings(4 | 16)), MSC_OK);  // bit 4: level and process id
  log_warning("w| x");
  log_flush();
  EXPECT_TRUE(std::regex_search(read_file("msc.log"), std::regex(R"(\[WAN\]\[Px[0-9a-f]{4,}\] w\| x\n)")));
}

TEST_F(MscLog, PlainStyleWritesBareRecordsWithoutFrames) {
  ASSERT_EQ(start_with(settings(LOG_STYLE_PLAIN)), MSC_OK);
  log_error("one");
  log_error("two\n");
  log_close();
  // Each record gets a leading blank but no line end of its own, so "one" and "two\n" run together
  // on one line. No header or footer surrounds them.
  EXPECT_EQ(read_file("msc.log"), " one two\n");
}

TEST_F(MscLog, TheDefaultMaskWritesErrorsToVerboseOnly) {
  ASSERT_EQ(start_with(settings(4)), MSC_OK);
  log_error("e");
  log_warning("w");
  log_info("i");
  log_verbose("v");
  log_perf("p");
  log_debug("d");
  // A record written directly, past the log_debug call, meets the same level mask.
  log_write_record(LOG_LEVEL_DEBUG, 4, "direct");
  log_close();
  std::string text = read_file("msc.log");
  for (const char *kept : {" e\n", " w\n", " i\n", " v\n"}) EXPECT_NE(text.find(kept), std::string::npos) << kept;
  for (const char *dropped : {" p\n", " d\n", "direct"}) EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
}

TEST_F(MscLog, LongMessagesAreCutAndMarked) {
  ASSERT_EQ(start_with(settings(4)), MSC_OK);
  std::string huge(3000, 'm');
  log_error("%s", huge.c_str());
  log_close();
  std::string text = read_file("msc.log");
  size_t start = text.find(" mmm");
  ASSERT_NE(start, std::string::npos);
  size_t end = text.find('\n', start);
  std::string line = text.substr(start, end - start);
  // The message is cut so that the leading blank and the text take LOG_LINE_SIZE - 5 characters.
  // The three dots follow, and the line end is not counted here.
  EXPECT_EQ(line.size(), LOG_LINE_SIZE - 5 + 3);
  EXPECT_EQ(line.substr(line.size() - 3), "...");
}

TEST_F(MscLog, AnOldLogGetsALineEndBeforeTheNewHeader) {
  write_file("msc.log", "older text without end");
  ASSERT_EQ(start_with(settings(4)), MSC_OK);
  log_close();
  std::string text = read_file("msc.log");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the old content.
  EXPECT_EQ(text.rfind("older text without end\n=====", 0), 0u) << text;
}

TEST_F(MscLog, EveryRecordRotatesAtTheSmallestSize) {
  log_settings s = settings(4);
  s.maxsize = LOG_MIN_MAXSIZE;
  s.overwrite = 1;
  ASSERT_EQ(log_start(&s), MSC_OK);
  // At this size each record first rotates the log. "first" goes into a new file, which the
  // rotation for "second" then deletes because overwrite is set.
  log_error("first");
  log_error("second");
  log_close();
  std::string text = read_file("msc.log");
  EXPECT_EQ(text.find("first"), std::string::npos);  // deleted with its file
  EXPECT_NE(text.find(" second\n"), std::string::npos);
  EXPECT_NE(text.find("Continued-Time"), std::string::npos);
  EXPECT_TRUE(rotated_files().empty());
}

TEST_F(MscLog, RotationKeepsTheOldFileUnderATimeStampedName) {
  log_settings s = settings(4);
  isp_strcpy(s.file, sizeof s.file, "speech");  // no dot: the whole name is the stem
  s.maxsize = LOG_MIN_MAXSIZE;
  ASSERT_EQ(log_start(&s), MSC_OK);
  log_error("kept");
  log_close();
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(".")) files.push_back(entry.path().filename());
  bool found = false;
  for (const auto &file : files) {
    // The rotated name gets a .log ending, although the configured name has none.
    if (std::regex_match(file.string(), std::regex(R"(speech_\d+_\d+\.log)"))) {
      found = true;
      std::string old = read_file(file);
      EXPECT_NE(old.find("Running Information Continue-Time"), std::string::npos) << old;
    }
  }
  EXPECT_TRUE(found);
  // The only record is in the new file, which shows that the rotation came before the write.
  EXPECT_NE(read_file("speech").find(" kept\n"), std::string::npos);
}

// Rotations within one second get names of their own: every line written is still in some file.
TEST_F(MscLog, RotationsWithinASecondLoseNoLines) {
  log_settings s = settings(4);
  s.maxsize = 4096;
  // The 200 lines of 63 bytes make 12600 bytes, more than three files of 4096 hold. The bound of
  // 100 is high enough that none of the rotated files is pruned.
  s.backups = 100;
  ASSERT_EQ(log_start(&s), MSC_OK);
  for (int i = 0; i < 200; ++i) log_error("line %03d of the rotation test, padded to fill the log quickly", i);
  log_close();
  std::string all = read_file("msc.log");
  const auto rotated = rotated_files();
  EXPECT_GE(rotated.size(), 2u);
  for (const auto &file : rotated) all += read_file(file);
  for (int i = 0; i < 200; ++i) {
    char line[16];
    snprintf(line, sizeof line, "line %03d ", i);
    // Exactly one match means that a line was neither lost nor written to two files.
    EXPECT_EQ(count_of(all, line), 1) << line;
  }
}

// However long the log runs, it keeps its newest rotated files only: the oldest go first, and the
// files of another log with a name alike are not touched.
TEST_F(MscLog, RotatedFilesAreBoundedOldestFirst) {
  // These two names resemble rotated ones: the first lacks the numbers, the second has another
  // stem. Pruning must leave both alone.
  write_file("msc_backup.log", "not a rotated file\n");
  write_file("other_2024_1.log", "another log's\n");
  log_settings s = settings(4);
  s.maxsize = 4096;
  s.backups = 2;
  ASSERT_EQ(log_start(&s), MSC_OK);
  for (int i = 0; i < 3000; ++i) log_error("line %04d of the bound test, padded to fill the log quickly", i);
  log_close();
  std::vector<std::filesystem::path> rotated;
  std::uintmax_t bytes = std::filesystem::file_size("msc.log");
  for (const auto &file : rotated_files()) {
    // The optional third number allows for names made within the same second. The pattern also
    // keeps the two neighbour files out of the count.
    if (std::regex_match(file.string(), std::regex(R"(msc_\d+_\d+(_\d+)?\.log)"))) {
      rotated.push_back(file);
      bytes += std::filesystem::file_size(file);
    }
  }
  ASSERT_EQ(rotated.size(), 2u);
  // Two rotated files and the current one, headers and footers included, stay within 3 x 4096 =
  // 12288 bytes.
  EXPECT_LE(bytes, 3u * 4096);
  EXPECT_TRUE(std::filesystem::exists("msc_backup.log"));
  EXPECT_TRUE(std::filesystem::exists("other_2024_1.log"));
  // The files kept hold the last lines written, without a gap up to the last.
  std::string kept;
  // A directory is listed in no fixed order, so the line numbers are sorted before they are
  // compared.
  for (const auto &file : rotated) kept += read_file(file);
  kept += read_file("msc.log");
  std::vector<int> numbers;
  std::regex numbered(R"( line (\d{4}) of)");
  for (auto it = std::sregex_iterator(kept.begin(), kept.end(), numbered); it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stoi((*it)[1].str()));
  }
  std::sort(numbers.begin(), numbers.end());
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), 2999);
  // A first number above 0 proves that old lines really were pruned.
  EXPECT_GT(numbers.front(), 0);
  // If the lines kept began at 2900, there would have to be 2999 - 2900 + 1 = 100 of them. A gap
  // would leave fewer.
  EXPECT_EQ(numbers.back() - numbers.front() + 1, static_cast<int>(numbers.size()));
}

TEST_F(MscLog, TheLogIsPrivateAndGoesToTheGivenFolder) {
  std::filesystem::create_directory("logs");
  write_file("msc.log", "older\n");
  // The file exists with wider rights beforehand, so the check below covers the narrowing of an
  // old file and not just the mode of a new one.
  std::filesystem::permissions("msc.log", std::filesystem::perms(0644));
  ASSERT_EQ(start_with(settings(4)), MSC_OK);  // no folder: the current one, narrowed to its owner
  log_close();
  EXPECT_EQ(std::filesystem::status("msc.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(log_set_folder("logs"), MSC_OK);
  ASSERT_EQ(start_with(settings(4)), MSC_OK);
  log_error("in the folder");
  log_close();
  // The folder outlasts log_close, so it is cleared here to keep later tests in their own
  // directory.
  log_set_folder(nullptr);
  EXPECT_NE(read_file("logs/msc.log").find(" in the folder\n"), std::string::npos);
  EXPECT_EQ(read_file("msc.log").find("in the folder"), std::string::npos);
  EXPECT_EQ(std::filesystem::status("logs/msc.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(MscLog, SettingsComeFromTheLoggerSectionBesideTheConfigFile) {
  std::filesystem::create_directory("conf");
  write_file("conf/msc.cfg",
             "[logger]\nfile = engine.log\ntitle = Speech test\nlevel = 1\nstyle = 4\nmaxsize = 10\nbackups = 0\n"
             "[local]\n");
  // With 1 as the last argument the log file is placed in the folder of the configuration file, so
  // engine.log becomes conf/engine.log.
  ASSERT_EQ(log_open(nullptr, "conf/msc.cfg", "logger", 1), MSC_OK);
  log_settings current;
  log_current_settings(&current);
  EXPECT_STREQ(current.file, "conf/engine.log");
  EXPECT_EQ(current.maxsize, LOG_MIN_MAXSIZE);  // clamped
  EXPECT_EQ(current.backups, 1);                // clamped: a bound of no file would lose the last
  EXPECT_EQ(current.beside_config, 1);
  log_error("kept");
  log_warning("dropped");
  log_close();
  std::string text = read_file("conf/engine.log");
  EXPECT_NE(text.find("Subject : Speech test"), std::string::npos);
  EXPECT_NE(text.find(" kept\n"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST_F(MscLog, AMissingConfigFileFallsBackToTheCallersDefaults) {
  log_settings defaults = settings(LOG_STYLE_PLAIN);
  isp_strcpy(defaults.file, sizeof defaults.file, "fallback.log");
  // A missing configuration file is not an error: the given defaults apply and the log opens under
  // their file name.
  ASSERT_EQ(log_open(&defaults, "missing.cfg", nullptr, 0), MSC_OK);
  log_error("x");
  log_close();
  EXPECT_EQ(read_file("fallback.log"), " x");
  log_settings bad = settings(4);
  isp_strcpy(bad.file, sizeof bad.file, "no/such/folder/msc.log");
  // Missing folders are not created, so the start fails. The log_error after it must still be
  // harmless with no log open.
  EXPECT_EQ(log_start(&bad), MSC_ERR_FILE);
  log_error("dropped silently");
}

TEST_F(MscLog, ThreadsLoggingThroughRotationKeepEveryLineWhole) {
  log_settings s = settings(4);
  s.maxsize = 64 * 1024;
  // Rotated files are deleted, so the test cannot count all 8000 lines. It checks instead that
  // every line left in the last file is whole.
  s.overwrite = 1;
  ASSERT_EQ(log_start(&s), MSC_OK);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) log_error("worker-%d line %d end", t, i);
    });
  }
  // The threads have to finish before the log is closed, or their remaining lines would be missing
  // from the file.
  for (auto &thread : threads) thread.join();
  log_close();
  std::string text = read_file("msc.log");
  std::regex line(R"( worker-\d line \d+ end\n)");
  int whole =
      static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()));
  // The two counts differ as soon as one line is torn or mixed with another, because the marker
  // would then appear without its full pattern.
  EXPECT_EQ(whole, count_of(text, "worker-"));
  // Without this an empty log would pass, as both counts would be 0.
  EXPECT_GT(whole, 0);
}

}  // namespace
