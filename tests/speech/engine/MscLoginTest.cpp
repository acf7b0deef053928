// The common family end to end against the speech stand-in: login with its user id and
// configuration part, failed logins that leave nothing behind, user data up and down, logout.
#include "EngineTestSupport.h"

#include "speech/SpeechAccounts.h"
#include "speech/SpeechService.h"
#include "speech/engine/conf_mgr.h"
#include "speech/engine/msc_api.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_work_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace engine_test;
using standins::speech::SpeechAccounts;
using standins::speech::SpeechRequest;
using standins::speech::SpeechService;

// MD5 of "abc123" and of "s3cret", worked out once with md5sum.
constexpr const char *k_appid_digest = "e99a18c428cb38d5f260853678922e03";
// The login request is expected to carry this text as pwd, and the log is later searched for it as
// well as for the plain password.
constexpr const char *k_password_digest = "3333f68d413618c6985ea177ad855397";

class MscLoginTest : public TempDirTest {
 protected:
  // The base class has to run first because work_ is built from its dir_. The service is started
  // with port 0 and reports the port it got, which params() then puts into every configuration
  // text.
  void SetUp() override {
    TempDirTest::SetUp();
    work_ = dir_ / "work";
    msc_set_work_dir(work_.c_str());
    port_ = service_.start(0);
    ASSERT_GT(port_, 0);
    accounts_.addUser("cook", "s3cret", "uid-cook-42");
  }
  // The logout comes while the service still runs, so a logout request has something to answer it.
  // The working folder setting is reset before the base class finishes with the temporary folder.
  // The result is ignored because some tests have already logged out or failed to log in.
  void TearDown() override {
    MSPLogout();
    service_.stop();
    msc_set_work_dir(nullptr);
    TempDirTest::TearDown();
  }
  // Builds the comma-separated configuration around the port of this run. The extra text is joined
  // directly to the port number, so it has to begin with its own comma, as in ",auth=1".
  std::string params(const std::string &extra = "") const {
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/index.htm";
    return "appid=abc123,timeout=3000,server_url=" + url + ",http_port=" + std::to_string(port_) + extra;
  }
  // The requests with this command, in the order received.
  std::vector<SpeechRequest> sent(const std::string &cmd) const {
    // The result is a snapshot of copies: requests that arrive later do not show up in it, so a
    // test calls sent() again after each further login.
    std::vector<SpeechRequest> found;
    for (const SpeechRequest &r : service_.requests()) {
      if (r.cmd == cmd) found.push_back(r);
    }
    return found;
  }

  SpeechService service_;
  // Constructed from service_, so it has to stay declared after it: members are built in
  // declaration order and destroyed in reverse.
  SpeechAccounts accounts_{service_};
  std::filesystem::path work_;
  int port_ = 0;
};

TEST_F(MscLoginTest, LoginSendsCredentialsAndKeepsTheUserIdForTheNextLogin) {
  ASSERT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);
  std::vector<SpeechRequest> logins = sent("lgi");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].sub, "auth");
  EXPECT_EQ(logins[0].param("usr"), "cook");
  EXPECT_EQ(logins[0].param("pwd"), k_password_digest);
  EXPECT_FALSE(logins[0].hasParam("uid"));
  EXPECT_FALSE(logins[0].thin);  // the login travels in the full header form
  // The id from the login reply is stored under a folder named by the MD5 of the appid, not by the
  // appid itself.
  EXPECT_EQ(read_file(work_ / k_appid_digest / "usr.dat"), "uid-cook-42");
  EXPECT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);  // already logged in: nothing sent
  EXPECT_EQ(sent("lgi").size(), 1u);

  ASSERT_EQ(MSPLogout(), MSC_OK);
  // Two requests are the single login plus the logout. The wait lets the logout be recorded before
  // it is counted.
  ASSERT_TRUE(service_.waitForRequests(2, std::chrono::seconds(5)));
  EXPECT_EQ(sent("lgo").size(), 1u);
  EXPECT_FALSE(msc_initialised());

  ASSERT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);
  logins = sent("lgi");
  ASSERT_EQ(logins.size(), 2u);
  // The first login had no uid to send; this one carries the id that was written to usr.dat, which
  // outlived the logout.
  EXPECT_EQ(logins[1].param("uid"), "uid-cook-42");
  // The record's port and net type are what they were: the login changed only its own copy.
  EXPECT_EQ(msc_conf_of(4)->net_type_id, 0);
  // The log is closed before it is read, so that the text searched below is complete in the file.
  const std::string log = [] {
    log_close();
    return read_file("msc.log");
  }();
  EXPECT_NE(log.find("MSPLogin| enter, userName=cook"), std::string::npos);
  EXPECT_EQ(log.find(k_password_digest), std::string::npos);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

TEST_F(MscLoginTest, AUserIdInTheWorkingFolderWinsOverThePerAppFile) {
  // No login has run yet, so the per-app folder has to be made by hand. The two files hold
  // different ids, and the uid sent therefore tells which one was used.
  std::filesystem::create_directories(work_ / k_appid_digest);
  write_file(work_ / "usr.dat", "uid-top");
  write_file(work_ / k_appid_digest / "usr.dat", "uid-app");
  ASSERT_EQ(MSPLogin("", "", params().c_str()), MSC_OK);  // anonymous: no name, no password
  std::vector<SpeechRequest> logins = sent("lgi");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].param("uid"), "uid-top");
  // Empty strings leave the parameters out instead of sending them blank, but a login request
  // still goes out. A null user name behaves differently and sends none.
  EXPECT_FALSE(logins[0].hasParam("usr"));
  EXPECT_FALSE(logins[0].hasParam("pwd"));
}

TEST_F(MscLoginTest, TheConfigurationPartBecomesTheSecondStoreEvenWithARepeatedKey) {
  // The section and key appear twice with different values, so the result shows which one counts:
  // the first, 131072, and not the later 65536.
  accounts_.setConfigPart("[asr]\nmax_audio_size=131072\n[asr]\nmax_audio_size=65536\n");
  ASSERT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);
  conf_mgr *second = conf_second_store();
  ASSERT_NE(second, nullptr);
  int value = 0;
  ASSERT_EQ(conf_mgr_get_int(second, "asr", "max_audio_size", &value, 0, 1048576), MSC_OK);
  EXPECT_EQ(value, 131072);
  ASSERT_EQ(QISRInit("upload_info=0"), MSC_OK);  // a recognizer made now reads it
  // The cast relies on slot 1 holding a recog_conf, reached through the common record that
  // msc_conf_of returns. The recognizer was made after the login and is marked as logged in
  // without a login of its own.
  EXPECT_EQ(reinterpret_cast<recog_conf *>(msc_conf_of(1))->max_audio_size, 131072);
  EXPECT_EQ(msc_conf_of(1)->logged_in, 1);
  QISRFini();
}

TEST_F(MscLoginTest, AFailedLoginLeavesNothingBehind) {
  EXPECT_EQ(MSPLogin("cook", "wrong", params().c_str()), SpeechAccounts::kWrongCredentials);
  EXPECT_FALSE(msc_initialised());
  // Slot 4 is the record that a successful MSPLogin fills, so null here means the failed attempt
  // released it.
  EXPECT_EQ(msc_conf_of(4), nullptr);
  EXPECT_FALSE(std::filesystem::exists(work_ / k_appid_digest / "usr.dat"));
  int code = 0;
  EXPECT_EQ(MSPUploadData("contact", const_cast<char *>("x"), 1, nullptr, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_LOGIN);

  ASSERT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);  // starts afresh
  // The refused attempt also reached the service, so the count is one failed login plus one good
  // one.
  EXPECT_EQ(sent("lgi").size(), 2u);
}

TEST_F(MscLoginTest, AServerThatFailsTheLoginGivesItsStatus) {
  // The fault is not withdrawn before the second login, which succeeds all the same: it affects a
  // single matching request. The HTTP status is added to a base code, so 503 can be read back from
  // the error.
  service_.misbehave({.fault = standins::Fault::Status, .match = "lgi", .status = 503});
  EXPECT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_ERR_HTTP_BASE + 503);
  EXPECT_FALSE(msc_initialised());
  EXPECT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);
}

TEST_F(MscLoginTest, AnOverlongUserIdIsRefused) {
  // The name and password are accepted by the service; it is the 256-character id in its reply
  // that makes the client give up and end the login.
  accounts_.addUser("long", "pw", std::string(256, 'u'));
  EXPECT_EQ(MSPLogin("long", "pw", params().c_str()), MSC_ERR_INVALID_DATA);
  EXPECT_FALSE(msc_initialised());
}

TEST_F(MscLoginTest, UserDataRoundTripsThroughTheService) {
  ASSERT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);
  std::string data = "salt\npepper\n";
  data.push_back('\0');
  // The zero byte added before this and the bytes here make the data 21 bytes long, which only an
  // explicit length can carry whole. The space after \x01 is needed to end the escape, since the
  // "c" of "chili" is a hex digit.
  data += "\xff\x01 chili";
  int code = -1;
  const char *id =
      MSPUploadData("contact", data.data(), static_cast<unsigned>(data.size()), "dtt=keylist,rate=1", &code);
  ASSERT_EQ(code, MSC_OK);
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id, "eid-1");
  std::vector<SpeechRequest> uploads = sent("uup");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].sub, "com");
  EXPECT_EQ(uploads[0].param("udn"), "contact");
  EXPECT_EQ(uploads[0].param("rate"), "1");
  // On upload, dtt does not travel as a parameter: it becomes the suffix of the part's type, while
  // rate is sent as an ordinary parameter.
  EXPECT_FALSE(uploads[0].hasParam("dtt"));
  ASSERT_EQ(uploads[0].parts.size(), 1u);
  EXPECT_EQ(uploads[0].parts[0].type, "binary/userdata+keylist");

  unsigned int length = 0;
  // Reset so that the MSC_OK left by the upload cannot pass for the result of the download.
  code = -1;
  const void *back = MSPDownloadData("udn=contact,dtt=keylist", &length, &code);
  ASSERT_EQ(code, MSC_OK);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(static_cast<const char *>(back), length), data);
  // A zero byte follows the data but is not counted in length. The data may hold zero bytes
  // itself, so length is what marks its end.
  EXPECT_EQ(static_cast<const char *>(back)[length], '\0');
  // On download there is no part to carry the type, so dtt goes out as a parameter here.
  EXPECT_EQ(sent("udw")[0].param("dtt"), "keylist");

  code = -1;
  EXPECT_EQ(MSPDownloadData("udn=nothing", &length, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NO_RESULT);
  // An item with an empty value is refused as a bad argument, unlike a null parameter text, which
  // other tests pass.
  EXPECT_EQ(MSPUploadData("contact", data.data(), 4, "dtt=", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_INVALID_ARG);
}

TEST_F(MscLoginTest, AnOverlongUploadIdIsRefused) {
  // Replaces the answer to uploads with one whose eid is 130 characters, so the request itself
  // succeeds and only the returned id is at fault.
  service_.setHandler("com", "uup", [](const SpeechRequest &, standins::speech::MsspReply &reply) {
    reply.set("eid", std::string(130, 'e'));
  });
  ASSERT_EQ(MSPLogin("cook", "s3cret", params().c_str()), MSC_OK);
  int code = 0;
  EXPECT_EQ(MSPUploadData("contact", const_cast<char *>("kw"), 2, "dtt=keylist", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_INVALID_DATA);
}

TEST_F(MscLoginTest, AConfigurationThatAsksForALoginSendsOnlyTheCredentialsItHas) {
  // auth=1 makes the synthesizer's own initialisation perform the login, without MSPLogin being
  // called. No name or password is configured, so only the appid identifies the caller.
  ASSERT_EQ(QTTSInit((params() + ",auth=1,upload_info=0").c_str()), MSC_OK);
  std::vector<SpeechRequest> logins = sent("lgi");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_FALSE(logins[0].hasParam("usr"));
  EXPECT_FALSE(logins[0].hasParam("pwd"));
  EXPECT_EQ(logins[0].appId, "abc123");
  EXPECT_EQ(msc_conf_of(0)->logged_in, 1);
  EXPECT_EQ(QTTSFini(), MSC_OK);
  // QTTSFini ends the login that QTTSInit made, so the two requests are one lgi and one lgo.
  ASSERT_TRUE(service_.waitForRequests(2, std::chrono::seconds(5)));
  EXPECT_EQ(sent("lgo").size(), 1u);
}

TEST_F(MscLoginTest, ANullUserNameLogsInWithoutARequest) {
  // A null name counts as a successful login, yet the service sees nothing and user data calls
  // still answer that there is no login.
  ASSERT_EQ(MSPLogin(nullptr, nullptr, params().c_str()), MSC_OK);
  EXPECT_EQ(service_.requestCount(), 0u);
  int code = 0;
  EXPECT_EQ(MSPUploadData("contact", const_cast<char *>("x"), 1, nullptr, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_LOGIN);
}

}  // namespace
