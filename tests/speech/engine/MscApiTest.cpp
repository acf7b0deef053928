// The entry points without a network: what they answer before init, the init-to-fini order of
// the recognition and synthesis families, the parameter queries and the log lines.
#include "EngineTestSupport.h"

#include "speech/engine/msc_api.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_work_dir.h"
#include "speech/engine/sess_mngr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace engine_test;

// Drives the recognition, synthesis and common entry points through init, queries, session begin
// and fini, and checks return codes, engine state, the log and record files. The families share
// one engine that counts its instances and goes away when the last family finishes. Several tests
// reach through msc_engine() to set counters or create sessions directly, which works only between
// an init and the last fini. The fixture gives each test its own work folder setting and finishes
// all families afterwards, so engine state does not carry over.
class MscApiTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The work folder is a subfolder, so a test can tell files written there from files written to
    // the test folder itself.
    msc_set_work_dir((dir_ / "work").c_str());
  }
  // Fini and logout return MSC_OK even when nothing was started, so they can run after every test,
  // including one that an ASSERT ended early. The engine is finished before the work folder
  // setting is dropped and the base cleans up.
  void TearDown() override {
    QISRFini();
    QTTSFini();
    MSPLogout();
    msc_set_work_dir(nullptr);
    TempDirTest::TearDown();
  }
  static std::string query(const char *session, const char *names, unsigned int capacity, int *result) {
    // The '#' fill exposes a wrong length: length goes in as the capacity and comes out as the
    // size of the answer, so one that is too long would bring '#' into the compared text. On an
    // error the whole buffer is returned.
    std::string value(capacity, '#');
    unsigned int length = capacity;
    *result = QISRGetParam(session, names, value.data(), &length);
    return *result == MSC_OK ? value.substr(0, length) : value;
  }
  // The engine log lines so far (the log is read from the configuration in the test folder).
  std::string log_lines() {
    log_close();
    return read_file(dir_ / "msc.log");
  }
};

TEST_F(MscApiTest, BeforeInitTheFamiliesAnswerNotInitialised) {
  char value[16];
  unsigned int length = sizeof value;
  EXPECT_EQ(QISRGetParam(nullptr, "upflow", value, &length), MSC_ERR_NOT_INIT);
  EXPECT_EQ(QTTSGetParam("id", "upflow", value, &length), MSC_ERR_NOT_INIT);
  int code = 0;
  EXPECT_EQ(QISRSessionBegin(nullptr, "ssm=1", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_INIT);
  EXPECT_EQ(QISRSessionBegin(nullptr, "ssm=1", nullptr), nullptr);  // the code pointer may be null
  EXPECT_EQ(QISRFini(), MSC_OK);
  EXPECT_EQ(QTTSFini(), MSC_OK);
  char data[] = "kw";
  code = 0;
  EXPECT_EQ(MSPUploadData("contact", data, 2, nullptr, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_LOGIN);
  // Starts at 5 to prove that a refused download resets the count to 0.
  unsigned int downloaded = 5;
  EXPECT_EQ(MSPDownloadData(nullptr, &downloaded, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_LOGIN);
  EXPECT_EQ(downloaded, 0u);
  EXPECT_EQ(MSPLogout(), MSC_OK);
  EXPECT_FALSE(msc_initialised());
}

TEST_F(MscApiTest, InitAndFiniTwiceInARow) {
  // The second round shows that a full shutdown leaves nothing that blocks or alters a new start.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(QISRInit("appid=abc,upload_info=0"), MSC_OK);
    ASSERT_EQ(QISRInit("appid=other"), MSC_OK);  // already set up: changes nothing
    EXPECT_EQ(msc_engine()->instance_count, 1);
    // The index selects the family's configuration: 1 is the recognizer, 0 the synthesizer and 4
    // the one MSPLogin would create.
    EXPECT_STREQ(msc_conf_of(1)->appid, "abc");
    ASSERT_EQ(QTTSInit("appid=abc,upload_info=0,server_url=http://127.0.0.1:9/x"), MSC_OK);
    EXPECT_EQ(msc_engine()->instance_count, 2);
    EXPECT_EQ(QISRFini(), MSC_OK);
    EXPECT_TRUE(msc_initialised());  // the synthesizer still holds the engine
    // Repeated inits of one family are not counted, so the first fini already released the
    // recognizer. This one must not take away the synthesizer's hold.
    EXPECT_EQ(QISRFini(), MSC_OK);
    EXPECT_EQ(QTTSFini(), MSC_OK);
    EXPECT_FALSE(msc_initialised());
  }
}

TEST_F(MscApiTest, TwoFamiliesStartingAtOnceShareOneEngine) {
  for (int round = 0; round < 20; ++round) {
    int recog = -1;
    int synth = -1;
    std::thread a([&] { recog = QISRInit("upload_info=0"); });
    std::thread b([&] { synth = QTTSInit("upload_info=0,server_url=http://127.0.0.1:9/x"); });
    a.join();
    b.join();
    ASSERT_EQ(recog, MSC_OK);
    ASSERT_EQ(synth, MSC_OK);
    // Whichever thread comes first creates the engine and the other joins it; a count of 2 shows
    // that neither replaced the other's engine.
    EXPECT_EQ(msc_engine()->instance_count, 2);
    QISRFini();
    QTTSFini();
    // An ASSERT, because the next round only tests a racing start if no engine is left.
    ASSERT_FALSE(msc_initialised());
  }
}

TEST_F(MscApiTest, FiniFreesASessionLeftActive) {
  ASSERT_EQ(QISRInit("upload_info=0"), MSC_OK);
  // The session is put straight into the engine's table, so no session begin is needed to leave
  // one active.
  void *session = new_sess(&msc_engine()->sessions, 1);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(new_sess(&msc_engine()->sessions, 1), nullptr);  // a second recognizer session is refused
  EXPECT_EQ(QISRFini(), MSC_OK);
  EXPECT_FALSE(msc_initialised());
  ASSERT_EQ(QISRInit("upload_info=0"), MSC_OK);
  // The new engine must start with an empty recognizer slot, or the one-session limit would refuse
  // later sessions.
  EXPECT_EQ(sess_of_kind(&msc_engine()->sessions, 1), nullptr);
  EXPECT_NE(log_lines().find("QISRFini|the recognizer session is still active"), std::string::npos);
}

TEST_F(MscApiTest, ParameterQueriesAnswerTheEngineOrTheSession) {
  ASSERT_EQ(QISRInit("upload_info=0"), MSC_OK);
  int result = -1;
  EXPECT_EQ(query(nullptr, "upflow,downflow,netstate", 32, &result), "0;0;0");
  EXPECT_EQ(result, MSC_OK);
  msc_engine()->upflow = 1234;
  // A rate of 150 is reported as netstate 2, where the untouched engine above gave 0.
  msc_engine()->net_rate = 150;
  // An unknown session id is answered from the engine's own counters. Names match in either case,
  // and a newline separates them as a comma does.
  EXPECT_EQ(query("no-such-session", "UPFLOW\nnetstate", 32, &result), "1234;2");
  // The engine has no volume, but its empty place between the semicolons stays, so values keep the
  // order of the names.
  EXPECT_EQ(query(nullptr, "upflow,volume,downflow", 32, &result), "1234;;0");

  void *session = new_sess(&msc_engine()->sessions, 1);
  msc_resource *resource = sess_resource(1, session);
  // The id must exist before the next query, which finds the session by it. That query then
  // returns the resource's 77 and 9, and leaves netstate empty because a session does not answer
  // it.
  ASSERT_EQ(generate_sessionId(resource, "@recognizer"), MSC_OK);
  resource->bytes_sent = 77;
  resource->volume = 9;
  EXPECT_EQ(query(resource->session_id, "upflow,volume,netstate", 32, &result), "77;9;");

  struct capacity_case {
    const char *names;
    unsigned int capacity;
    int result;
    std::string value;
  };
  // Back to 0 so that the answer is "0;2": three characters and a terminator fill a capacity of 4
  // exactly, while 2 is too small. The last row asks for 17 names and is refused although its
  // buffer has room.
  msc_engine()->upflow = 0;
  for (const capacity_case &c :
       {capacity_case{"upflow,netstate", 4, MSC_OK, "0;2"}, capacity_case{"upflow,netstate", 2, MSC_ERR_NO_BUFFER, ""},
        capacity_case{"", 4, MSC_OK, ""},
        capacity_case{"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q", 64, MSC_ERR_INVALID_DATA, ""}}) {
    std::string value = query(nullptr, c.names, c.capacity, &result);
    EXPECT_EQ(result, c.result) << c.names << " in " << c.capacity;
    // After an error the helper returns the raw buffer, so only successful answers are compared.
    if (c.result == MSC_OK) {
      EXPECT_EQ(value, c.value) << c.names;
    }
  }
  char value[8];
  unsigned int length = sizeof value;
  EXPECT_EQ(QISRGetParam(nullptr, nullptr, value, &length), MSC_ERR_INVALID_ARG);
}

TEST_F(MscApiTest, LocalServiceModeInitsWithoutTheNetwork) {
  ASSERT_EQ(QTTSInit("svc_mode=2,server_url=http://:80/x,upload_info=0"), MSC_OK);
  EXPECT_EQ(msc_conf_of(0)->leftover.count, 0);
  EXPECT_EQ(QTTSFini(), MSC_OK);
  // Without the local mode the address is looked up: the synthesizer's result is its coder
  // libraries' (so it starts), the common family's is the address's.
  ASSERT_EQ(QTTSInit("server_url=http://:80/x,upload_info=0"), MSC_OK);
  EXPECT_EQ(msc_conf_of(0)->server_resolved, 0);
  EXPECT_EQ(MSPLogin("cook", "pw", "server_url=http://:80/x"), MSC_ERR_INVALID_DATA);
  // A failed login must not leave a configuration behind.
  EXPECT_EQ(msc_conf_of(4), nullptr);
  EXPECT_EQ(QTTSFini(), MSC_OK);
  EXPECT_FALSE(msc_initialised());
}

// No on-device engine is present: a local session begin fails with a code, never NULL with 0.
TEST_F(MscApiTest, LocalSessionsAreRefusedWithACode) {
  ASSERT_EQ(QISRInit("svc_mode=2,upload_info=0"), MSC_OK);
  int code = 0;
  EXPECT_EQ(QISRSessionBegin(nullptr, "ssm=1", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_ALLOWED);
  EXPECT_EQ(QISRFini(), MSC_OK);
  ASSERT_EQ(QTTSInit("svc_mode=2,upload_info=0"), MSC_OK);
  // Cleared so that the check below cannot pass on the code left by the recognizer.
  code = 0;
  EXPECT_EQ(QTTSSessionBegin("ssm=1", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_ALLOWED);
  EXPECT_EQ(QTTSFini(), MSC_OK);
}

TEST_F(MscApiTest, SessionRecordsLiveInTheWorkingFolderOnlyWhenAsked) {
  ASSERT_EQ(QISRInit("appid=abc,upload_info=0"), MSC_OK);
  ASSERT_EQ(QISRFini(), MSC_OK);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "work" / "msc_sess_err.log"));
  ASSERT_EQ(QISRInit("upload_info=1"), MSC_OK);
  sess_info_store *info = msc_engine()->info;
  ASSERT_NE(info, nullptr);
  // A record is prepared, given its error and then pushed back, in this order; the file is read
  // only after fini.
  prepare_info_inst(info, 1);
  add_err_info(info, 1, "recog_session_begin", 10114);
  pushback_current_info_inst(info, 1, SESS_INFO_ERR, "none");
  ASSERT_EQ(QISRFini(), MSC_OK);
  EXPECT_EQ(read_file(dir_ / "work" / "msc_sess_err.log").size(), 1180u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "msc_sess_err.log"));  // never the current folder
  // The folder must be open to its owner alone, with no group or other permissions.
  EXPECT_EQ(std::filesystem::status(dir_ / "work").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(MscApiTest, EveryEntryPointLogsItsEntryAndLeaving) {
  ASSERT_EQ(QISRInit("upload_info=0"), MSC_OK);
  char value[16];
  unsigned int length = sizeof value;
  // The answers are ignored from here on; only the lines these calls leave in the log are checked.
  QISRGetParam(nullptr, "upflow", value, &length);
  int code = 0;
  QISRSessionBegin("grammar", nullptr, &code);
  QISRFini();
  ASSERT_EQ(QTTSInit("upload_info=0"), MSC_OK);
  QTTSGetParam(nullptr, "upflow", value, &length);
  QTTSFini();
  ASSERT_EQ(QISRInit("upload_info=0"), MSC_OK);
  const std::string log = log_lines();
  for (const char *name : {"QISRGetParam", "QISRSessionBegin", "QTTSInit", "QTTSGetParam"}) {
    EXPECT_NE(log.find(std::string(name) + "| enter"), std::string::npos) << name;
    EXPECT_NE(log.find(std::string(name) + "| leave"), std::string::npos) << name;
  }
  // A null argument must appear as the text NULL in the entry line.
  EXPECT_NE(log.find("QISRSessionBegin| enter, grammarList=grammar, params=NULL"), std::string::npos);
}

TEST(MscErrorTextTest, CodesHaveTexts) {
  EXPECT_STREQ(msc_error_text(MSC_ERR_NOT_INIT), "not initialised");
  EXPECT_STREQ(msc_error_text(12404), "HTTP status other than 200");
}

}  // namespace
