// Speech login, logout and the grammar upload through the real engine against the speech stand-in
// on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/ui/UiFixture.h"
#include "speech/SpeechAccounts.h"
#include "speech/SpeechService.h"
#include "speech/engine/msc_work_dir.h"
#include "speech/frontend/user/DataUploader.h"
#include "speech/frontend/user/SpeechUser.h"

namespace {

using standins::speech::SpeechAccounts;
using standins::speech::SpeechRequest;
using standins::speech::SpeechService;

class SpeechUserServiceTest : public uitest::UiTest {
 protected:
  // The service has to be started first, since its port goes into "msc.cfg". The stream is a
  // temporary, closed at the end of its statement, so the file is complete before any test body
  // logs in.
  void SetUp() override {
    UiTest::SetUp();
    msc_set_work_dir(home().path().c_str());
    ASSERT_GT(service_.start(0), 0);
    accounts_.addUser("cook", "secret", "uid-cook");
    // Log-ins go to the service's HTTP port, not the session port of the address; a deployment
    // names it in the engine's "msc.cfg", read from the working folder.
    std::ofstream(home().path() / "msc.cfg") << "[local]\nhttp_port = " << service_.port() << "\n";
    // The working folder belongs to the whole process, so it is remembered for TearDown to
    // restore.
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(home().path());
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at its assertion; the path is then still empty and
    // there is nothing to restore.
    if (!previousFolder_.empty()) std::filesystem::current_path(previousFolder_);
    service_.stop();
    msc_set_work_dir(nullptr);
    UiTest::TearDown();
  }
  std::string params() const {
    return "appid=a1,server_url=http://127.0.0.1:" + std::to_string(service_.port()) + "/index.htm";
  }
  // Picks the requests with one command out of all the service has received, keeping their order.
  std::vector<SpeechRequest> sent(const std::string& cmd) const {
    std::vector<SpeechRequest> found;
    for (const SpeechRequest& r : service_.requests())
      if (r.cmd == cmd) found.push_back(r);
    return found;
  }

  std::filesystem::path previousFolder_;
  SpeechService service_;
  // Built from service_, so it must stay declared after it.
  SpeechAccounts accounts_{service_};
};

TEST_F(SpeechUserServiceTest, TheNamedUserLogsInUploadsAGrammarAndLogsOut) {
  SpeechUser user;
  ASSERT_TRUE(user.login("cook", "secret", params()));
  EXPECT_EQ(user.getLoginSate(), 1);
  const auto logins = sent("lgi");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].param("usr"), "cook") << "the device's own name rides along but does not replace the user";

  DataUploader uploader;
  const std::string grammar = "#ABNF 1.0 UTF-8;\nroot $dish;\n$dish = 红烧肉 | 糖醋排骨;";
  // The order here is name, parameters, data; the upload panel's setContent takes the data before
  // the parameters.
  uploader.setContent("dishes", "dtt=abnf", grammar);
  const auto [identifier, code] = uploader.uploadData();
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(identifier.empty());
  EXPECT_EQ(accounts_.upload("dishes").data, grammar);
  // The "dtt=abnf" parameter reaches the service as the ending of the data type.
  EXPECT_EQ(accounts_.upload("dishes").type, "binary/userdata+abnf");

  // Counted before the logout: the request could otherwise arrive ahead of the count, and the wait
  // for one more would run out.
  const std::size_t before = service_.requestCount();
  EXPECT_TRUE(user.logout());
  // The state drops as soon as logout returns, before the test has waited for the service to
  // receive the request.
  EXPECT_EQ(user.getLoginSate(), 0);
  ASSERT_TRUE(service_.waitForRequests(before + 1, std::chrono::seconds(10))) << "the logout is sent without waiting";
  EXPECT_EQ(sent("lgo").size(), 1u);
}

TEST_F(SpeechUserServiceTest, AWrongPasswordFailsAndAnUploadWithoutALoginHasNoIdentifier) {
  SpeechUser user;
  EXPECT_FALSE(user.login("cook", "wrong", params()));
  EXPECT_EQ(user.getLoginSate(), 0);

  DataUploader uploader;
  uploader.setContent("dishes", "dtt=abnf", "#ABNF 1.0;");
  const auto [identifier, code] = uploader.uploadData();
  EXPECT_NE(code, 0);
  EXPECT_TRUE(identifier.empty());
  // The same object is used again, so this also shows that a refused login does not block the next
  // one.
  EXPECT_TRUE(user.login("cook", "secret", params())) << "a failed login leaves nothing behind";
  EXPECT_TRUE(user.logout());
}

}  // namespace
