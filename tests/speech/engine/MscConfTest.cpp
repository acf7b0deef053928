// Configuration records: defaults, "msc.cfg" keys, parameter strings and the manager.
#include "EngineTestSupport.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_net_type.h"
#include "speech/engine/msc_params.h"
#include "speech/engine/msc_wire.h"

#include <string>
#include <vector>

namespace {

// Follows a setting from text to record: a string is split into named items, a record starts from
// its defaults, a parsed file may be read over it, and a parser then takes the items it knows out
// of the list. The helper here shows what stayed behind. File numbers outside their range are
// clamped, while those in a parameter string are ignored. The custom proxy lives outside the
// records, so tests of net types reset it, and one conf_fini must end what conf_init set up.
std::vector<std::string> leftover_names(const msc_param_list &list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) names.push_back(list.items[i]->name);
  return names;
}

TEST(MscParams, SplitsTrimsAndRefusesMalformedStringsWhole) {
  msc_param_list list{};
  // Commas and line ends both separate items. A semicolon does not, and a name ends at the first
  // equals sign, so audio/L16;rate=16000 stays one value.
  ASSERT_EQ(msc_params_split(" appid = 4f2a , timeout=60000\nsub = iat ,auf=audio/L16;rate=16000", &list), MSC_OK);
  ASSERT_EQ(list.count, 4);
  EXPECT_STREQ(list.items[0]->name, "appid");
  EXPECT_STREQ(list.items[0]->value, "4f2a");
  EXPECT_STREQ(list.items[3]->value, "audio/L16;rate=16000");
  msc_params_release(&list);
  EXPECT_EQ(list.count, 0);

  // One malformed item empties the whole list: in "a=1,,b=2" the good a=1 is discarded too, so a
  // caller cannot act on half a string.
  const char *invalid[] = {"a=1,", "a=1,,b=2", "a=", "=1", "a", " = 1", "a=1\n\nb=2"};
  for (const char *text : invalid) {
    EXPECT_EQ(msc_params_split(text, &list), MSC_ERR_INVALID_ARG) << text;
    EXPECT_EQ(list.count, 0);
  }
  std::string many;
  // Every item has the same name, so this also shows that repeats count towards the limit instead
  // of being merged.
  for (int i = 0; i < MSC_MAX_PARAM_ITEMS + 1; ++i) many += (i ? "," : "") + std::string("k=v");
  EXPECT_EQ(msc_params_split(many.c_str(), &list), MSC_ERR_INVALID_ARG);
  EXPECT_EQ(msc_params_split("", &list), MSC_OK);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(msc_param_is_on("1"), 1);
  EXPECT_EQ(msc_param_is_on("TRUE"), 1);
  EXPECT_EQ(msc_param_is_on("2"), 0);
  EXPECT_EQ(msc_param_is_on("yes"), 0);
}

TEST(MscConfRecords, KindsStartFromTheirDefaults) {
  recog_conf *recog = new_recog_conf();
  ASSERT_NE(recog, nullptr);
  EXPECT_STREQ(recog->common.server_url, MSC_DEFAULT_SERVER_URL);
  EXPECT_EQ(recog->common.timeout, 30000);
  EXPECT_EQ(recog->common.server_port, 1028);
  EXPECT_STREQ(recog->common.server_path, "index.htm");
  EXPECT_STREQ(recog->common.coding_libs, "libspeex.so");
  EXPECT_STREQ(recog->common.net_type_name, "none");
  EXPECT_EQ(recog->common.server_resolved, 1);
  EXPECT_NE(recog->common.key, nullptr);
  EXPECT_EQ(recog->max_audio_size, 262144);
  EXPECT_EQ(recog->coding_chunk_size, 5120);
  EXPECT_STREQ(recog->audio_coding, "speex-wb");
  EXPECT_EQ(recog->coding_level, 7);
  // Integer division gives 52428 + 256 = 52684 bytes here. The block count below is 51 + 1 = 52,
  // the extra block holding the 1024 bytes left after 51 full chunks.
  EXPECT_EQ(recog->coded_buffer_size, 262144 / 5 + 256);
  EXPECT_EQ(recog->block_count, 262144 / 5120 + 1);
  release_recog_conf(recog);
  synth_conf *synth = new_synth_conf();
  EXPECT_EQ(synth->max_text_size, 1024);
  EXPECT_EQ(synth->buff_size, 5120);
  release_synth_conf(synth);
  verify_conf *verify = new_verify_conf();
  EXPECT_EQ(verify->max_audio_size, 524288);
  release_verify_conf(verify);
  hcr_conf *hcr = new_hrc_conf();
  EXPECT_EQ(hcr->max_data_size, 8192);
  release_hrc_conf(hcr);
}

class MscConfFile : public engine_test::TempDirTest {
 protected:
  void TearDown() override {
    conf_mgr_close(&store_, 0);
    TempDirTest::TearDown();
  }
  // A failed ASSERT returns from this helper only, so the calling test would go on with whatever
  // the store holds.
  void load(const std::string &text) { ASSERT_EQ(conf_mgr_read_string(&store_, text.data(), text.size()), MSC_OK); }
  conf_mgr store_{};
};

TEST_F(MscConfFile, FileValuesAreClampedCheckedAndKeptWhenUnreadable) {
  load(
      "[local]\n"
      "timeout = 60000\n"
      "search_best_url = 2\n"
      "upload_info =\n"
      "svc_mode = 5\n"
      "server_url = http://" +
      std::string(130, 'h') +
      "\n"
      "coding_libs =\n"
      "[asr]\n"
      "max_audio_size = 2000000\n"
      "coding_chunk_size = 4000000\n"
      "coding_level = -7\n"
      "audio_coding = mp3\n"
      "vad_enable = false\n"
      "[tts]\n"
      "max_text_size = 100000\n");
  recog_conf *recog = new_recog_conf();
  // Both flags are cleared first, so the 1 expected below can only come from the file and not from
  // a default.
  recog->common.search_best_url = 0;
  recog->common.upload_info = 0;
  EXPECT_EQ(read_recog_conf(&store_, recog), MSC_OK);
  // The file cannot raise the timeout to 60000, although a parameter string can set 45000, as
  // CommonKeysAreTakenAsGivenAndRemoved shows.
  EXPECT_EQ(recog->common.timeout, 30000);
  EXPECT_EQ(recog->common.search_best_url, 1);  // 2 is on in the file
  EXPECT_EQ(recog->common.upload_info, 1);      // an empty flag is on
  EXPECT_EQ(recog->common.svc_mode, 2);
  EXPECT_STREQ(recog->common.server_url, MSC_DEFAULT_SERVER_URL);  // too long: not read
  EXPECT_STREQ(recog->common.coding_libs, "libspeex.so");          // empty: kept
  EXPECT_EQ(recog->max_audio_size, 1048576);
  // This depends on max_audio_size being read first. Against the default of 262144 the chunk size
  // would have ended four times smaller.
  EXPECT_EQ(recog->coding_chunk_size, 1048576);  // clamped to the current max_audio_size
  EXPECT_EQ(recog->coding_level, -1);
  EXPECT_STREQ(recog->audio_coding, "mp3");  // the file is not checked against the codings
  EXPECT_EQ(recog->vad_enable, 0);
  release_recog_conf(recog);
  synth_conf *synth = new_synth_conf();
  read_synth_conf(&store_, synth);
  EXPECT_EQ(synth->max_text_size, 4096);
  release_synth_conf(synth);
}

TEST_F(MscConfFile, AChunkSizeOfZeroDoesNotDivide) {
  load("[asr]\ncoding_chunk_size = 0\n");
  recog_conf *recog = new_recog_conf();
  read_recog_conf(&store_, recog);
  msc_param_list none{};
  // The parser runs with no items, so nothing replaces the 0 that came from the file. The block
  // count is normally the quotient plus one, and 1 is what remains when the quotient counts as 0.
  EXPECT_EQ(parse_recog_conf(recog, &none), MSC_OK);
  EXPECT_EQ(recog->coding_chunk_size, 0);
  EXPECT_EQ(recog->block_count, 1);
  release_recog_conf(recog);
}

// Splits and parses one string into a fresh record, and releases both the list and the record at
// the end of the scope. It cannot be copied, because two copies would release the same record
// twice.
struct parsed_recog {
  recog_conf *record = new_recog_conf();
  msc_param_list params{};
  int result = 0;
  explicit parsed_recog(const char *text) {
    // EXPECT is used because a fatal assertion cannot stand in a constructor. After a failed split
    // the list is empty and the parser still runs, leaving a valid record to release.
    EXPECT_EQ(msc_params_split(text, &params), MSC_OK) << text;
    result = parse_recog_conf(record, &params);
  }
  ~parsed_recog() {
    msc_params_release(&params);
    release_recog_conf(record);
  }
  parsed_recog(const parsed_recog &) = delete;
  parsed_recog &operator=(const parsed_recog &) = delete;
};

TEST(MscConfParams, CommonKeysAreTakenAsGivenAndRemoved) {
  net_type_reset();
  // Names match in either case: TIMEOUT is consumed like timeout, or it would show up among the
  // leftovers at the end.
  parsed_recog p(
      "TIMEOUT=60000,search_best_url=2,upload_info=true,svc_mode=1,sub=iat,auth=1,auth=0,"
      "usr=someone,pwd=secret,appid=4f2a1b9cde,ssm=1,server_url=http://10.1.2.3:1028/x.htm,"
      "timeout=45000");
  EXPECT_EQ(p.result, MSC_OK);
  common_conf &c = p.record->common;
  EXPECT_EQ(c.timeout, 45000);  // the last of a repeated name wins
  // A 2 counts as off in a parameter string, while the same 2 in the file switches the flag on.
  EXPECT_EQ(c.search_best_url, 0);
  EXPECT_EQ(c.upload_info, 1);
  EXPECT_EQ(c.svc_mode, 1);
  EXPECT_EQ(c.login_wanted, 1);  // auth only switches on
  EXPECT_STREQ(c.usr, "someone");
  char digest[MSC_MD5_HEX_SIZE];
  // The password is compared through its digest over 6 characters. The appid further down is kept
  // both as text and as a digest of all 10 characters.
  EXPECT_STREQ(c.pwd_digest, md5_hex_string("secret", 6, digest));
  EXPECT_STREQ(c.appid, "4f2a1b9cde");
  EXPECT_STREQ(c.appid_digest, md5_hex_string("4f2a1b9cde", 10, digest));
  EXPECT_EQ(c.key->flags, MSSP_KEY_APPID);
  // The key takes only the first 8 of the 10 appid characters.
  EXPECT_STREQ(c.key->field8, "4f2a1b9c");
  EXPECT_STREQ(c.server_url, "http://10.1.2.3:1028/x.htm");
  // Items the parser does not know keep their order in the list, ready for whoever reads it next.
  EXPECT_EQ(leftover_names(p.params), (std::vector<std::string>{"sub", "ssm"}));
}

TEST(MscConfParams, AnEmptyValueIsRefusedBeforeAnyParserRuns) {
  msc_param_list params{};
  EXPECT_EQ(msc_params_split("timeout=1,coding_libs=", &params), MSC_ERR_INVALID_ARG);
}

TEST(MscConfParams, NetTypesAndTheCustomProxy) {
  net_type_reset();
  {
    parsed_recog p("net_type=custom,proxy_ip=10.9.8.7,proxy_port=8080");
    EXPECT_EQ(p.record->common.net_type_id, MSC_NET_TYPE_CUSTOM);
    char host[MSC_GATEWAY_SIZE];
    int port = 0;
    // The gateway is looked up by type id and not through the record, so it outlives the record of
    // this block. That is why the test resets the net types at both ends.
    ASSERT_TRUE(net_type_gateway(MSC_NET_TYPE_CUSTOM, host, sizeof host, &port));
    EXPECT_STREQ(host, "10.9.8.7");
    EXPECT_EQ(port, 8080);
  }
  {
    // wap_proxy fills the same two fields as net_type, and the name keeps the spelling it was
    // given.
    parsed_recog p("wap_proxy=STANDARD");
    EXPECT_EQ(p.record->common.net_type_id, MSC_NET_TYPE_STANDARD);
    EXPECT_STREQ(p.record->common.net_type_name, "STANDARD");
  }
  {
    parsed_recog p("net_type=cmwap");
    EXPECT_EQ(p.record->common.net_type_id, 1);
  }
  {
    // An unknown type is no error: it gets id 0, and its name is still stored, cut to fit.
    parsed_recog p("net_type=carrier-pigeon-network-x");
    EXPECT_EQ(p.record->common.net_type_id, 0);
    EXPECT_STREQ(p.record->common.net_type_name, "carrier-pigeon-n");  // first 16 characters
  }
  net_type_reset();
}

TEST(MscConfParams, RecognizerKeysInsideAndOutsideTheirRanges) {
  {
    parsed_recog p("coding_level=-1,audio_coding=SPEEX,max_audio_size=100000,coding_chunk_size=1000,vad_enable=false");
    EXPECT_EQ(p.result, MSC_OK);
    EXPECT_EQ(p.record->coding_level, -1);
    EXPECT_STREQ(p.record->audio_coding, "SPEEX");
    EXPECT_EQ(p.record->vad_enable, 0);
    EXPECT_EQ(p.record->coded_buffer_size, 100000 / 5 + 256);
    // 100000 / 1000 + 1 = 101: the extra block is added even when the chunks divide the audio
    // exactly.
    EXPECT_EQ(p.record->block_count, 101);
  }
  {
    // Refused values are not pulled to the nearest limit: level 11 leaves the default 7. The items
    // are still removed from the list, and the parser still reports success.
    parsed_recog p("coding_level=11,audio_coding=mp3,max_audio_size=0,coding_chunk_size=1048576");
    EXPECT_EQ(p.result, MSC_OK);
    EXPECT_EQ(p.record->coding_level, 7);
    EXPECT_STREQ(p.record->audio_coding, "speex-wb");
    EXPECT_EQ(p.record->max_audio_size, 262144);
    EXPECT_EQ(p.record->coding_chunk_size, 5120);
    EXPECT_EQ(p.params.count, 0);
  }
}

TEST(MscConfParams, TooLongTextsStopTheParserWithoutOverrun) {
  // The address is 7 + 150 + 2 = 159 characters. Unlike a number out of range, a text that does
  // not fit is an error, and its item stays in the list.
  std::string url = "server_url=http://" + std::string(150, 'u') + "/x";
  parsed_recog p(url.c_str());
  EXPECT_EQ(p.result, MSC_ERR_INVALID_VALUE);
  EXPECT_STREQ(p.record->common.server_url, MSC_DEFAULT_SERVER_URL);
  EXPECT_EQ(p.params.count, 1);  // left in the list

  synth_conf *synth = new_synth_conf();
  msc_param_list params{};
  ASSERT_EQ(msc_params_split("max_text_size=0", &params), MSC_OK);
  EXPECT_EQ(parse_synth_conf(synth, &params), MSC_OK);
  EXPECT_EQ(synth->max_text_size, 1024);
  msc_params_release(&params);
  release_synth_conf(synth);
}

// The configuration and log files are named without a folder, so each test needs a directory of
// its own.
class MscConfManager : public engine_test::TempDirTest {};

TEST_F(MscConfManager, InitReadsMscCfgAndOpensTheLogFromIt) {
  // The file has to exist before conf_init, which reads the settings and opens the log named in
  // it.
  engine_test::write_file("msc.cfg", "[local]\ntimeout = 1234\n[logger]\nfile = engine.log\nlevel = 7\nstyle = 4\n");
  ASSERT_EQ(conf_init(), MSC_OK);
  // The calls are not counted: the second one succeeds and only logs a message, and the single
  // conf_fini below clears everything.
  ASSERT_EQ(conf_init(), MSC_OK);  // once per process
  conf_mgr *store = conf_file_store();
  ASSERT_NE(store, nullptr);
  recog_conf *recog = new_recog_conf();
  read_recog_conf(store, recog);
  EXPECT_EQ(recog->common.timeout, 1234);
  release_recog_conf(recog);
  conf_mgr *second = new conf_mgr{};
  // 21 is the length of the text: 8 characters for the section line and 13 for the key line.
  conf_mgr_read_string(second, "[local]\ntimeout = 99\n", 21);
  conf_set_second_store(second);
  EXPECT_EQ(conf_second_store(), second);
  EXPECT_EQ(conf_fini(), MSC_OK);
  EXPECT_EQ(conf_file_store(), nullptr);
  EXPECT_EQ(conf_second_store(), nullptr);
  // The log is read after conf_fini because closing it writes the End-Time footer checked below.
  std::string log = engine_test::read_file("engine.log");
  EXPECT_NE(log.find(" conf_init| The local config manager instance has been initialized successfully.\n"),
            std::string::npos);
  EXPECT_NE(log.find(" conf_init| The local config manager instance had been initialized at sometime before.\n"),
            std::string::npos);
  EXPECT_NE(log.find("End-Time"), std::string::npos);
  EXPECT_EQ(conf_fini(), MSC_OK);  // nothing left to do
}

TEST_F(MscConfManager, WithoutMscCfgEveryDefaultStaysAndTheLogIsMscLog) {
  // A missing msc.cfg is not a failure: there is still a store to read from, and it changes
  // nothing in the record.
  ASSERT_EQ(conf_init(), MSC_OK);
  recog_conf *recog = new_recog_conf();
  read_recog_conf(conf_file_store(), recog);
  EXPECT_EQ(recog->common.timeout, 30000);
  release_recog_conf(recog);
  ASSERT_EQ(conf_fini(), MSC_OK);
  EXPECT_TRUE(std::filesystem::exists("msc.log"));
}

TEST_F(MscConfManager, LogAndLevelParametersReopenTheLog) {
  // Parsing alone switches the log to session.log, and level 1 lets only errors through. No
  // conf_fini runs here, so the test closes the log itself before reading it.
  parsed_recog p("log=session.log,lvl=1");
  log_error("kept");
  log_warning("dropped");
  log_close();
  std::string text = engine_test::read_file("session.log");
  EXPECT_NE(text.find(" kept"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

}  // namespace
