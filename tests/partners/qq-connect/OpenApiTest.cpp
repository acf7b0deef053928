// The QQ Zone app bridge against the stand-in QQ Zone app (lumora-partner-app, a real process):
// log-in and story round trips through a pasteboard and app-switch URLs, the app's levels, and the
// answers that must not count. Incoming URLs come back through the real `lumora` program's
// hand-over and are given to OpenApi::handleOpenURL by the test's application delegate.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Pasteboard.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/TcApiTool.h"
#include "support/ChildProcess.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"

namespace {

using testsupport::buildProgram;
using testsupport::runProgram;
using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kAppId = "222222";
constexpr const char* kOurScheme = "tencent222222";

class FakeFacade : public OpenApiFacade {
 public:
  std::string appId() const override { return id; }
  std::optional<std::string> openId() const override { return openid; }
  std::optional<std::string> accessToken() const override { return token; }
  std::optional<kit::Date> expirationDate() const override { return expiry; }
  void setOpenId(std::optional<std::string> v) override { openid = std::move(v); }
  void setAccessToken(std::optional<std::string> v) override { token = std::move(v); }
  void setExpirationDate(std::optional<kit::Date> v) override { expiry = v; }
  bool handleOpenURL(const std::string& url) override {
    handed.push_back(url);
    return true;
  }
  std::string id = kAppId;
  std::optional<std::string> openid, token;
  std::optional<kit::Date> expiry;
  std::vector<std::string> handed;
};

class RecordingLogin : public TencentLoginDelegate {
 public:
  void tencentDidLogin() override { calls.push_back("login"); }
  void tencentDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "cancelled" : "failed"); }
  std::vector<std::string> calls;
};

class RecordingSession : public TencentSessionDelegate {
 public:
  void sendStoryResponse(const APIResponse& response) override { stories.push_back(response); }
  std::vector<APIResponse> stories;
};

// Hands every incoming URL to the bridge, as the app delegate's routing will.
class RoutingDelegate : public kit::ApplicationDelegate {
 public:
  bool openUrl(kit::Application&, const std::string& url, const std::string&) override {
    urls.push_back(url);
    answers.push_back(OpenApi::handleOpenURL(url));
    return answers.back();
  }
  std::vector<std::string> urls;
  std::vector<bool> answers;
};

class OpenApiTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    OpenApi::reset();
    routing = std::make_shared<RoutingDelegate>();
    app().launch(routing);
    app().startUrlHandover();
    ASSERT_TRUE(kit::UrlSchemes::registerHandler(kOurScheme, testsupport::appAsUrlHandler()));
    level(2);
    TcApiTool::setAppInfo(
        {{"CFBundleDisplayName", "菜谱"},
         {"CFBundleURLTypes", kit::Array{kit::Dictionary{{"CFBundleURLSchemes", kit::Array{kOurScheme}}}}}});
    OpenApi::registerApp(kAppId, &session, &facade);
    routing->urls.clear();
  }
  void TearDown() override {
    app().stopUrlHandover();
    TcApiTool::setAppInfo({});
    OpenApi::reset();
    UiTest::TearDown();
  }
  kit::Application& app() { return *kit::Application::shared(); }
  static std::string partner() { return buildProgram("standins/lumora-partner-app").string(); }
  // The QQ Zone app at a level: 2 both schemes, 1 the old one only, 0 absent.
  void level(int which) {
    for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"})
      ASSERT_EQ(runProgram({partner(), "uninstall", scheme}), 0);
    if (which >= 1) {
      ASSERT_EQ(runProgram({partner(), "install", "mqzoneopensdk"}), 0);
    }
    if (which >= 2) {
      ASSERT_EQ(runProgram({partner(), "install", "mqzoneopensdkapi"}), 0);
    }
  }
  void answer(const std::string& text) {
    ASSERT_TRUE(kit::files::writeAtomically(*kit::SharedFolder::path() / "partner-qzone.answer", text));
  }
  std::string partnerLog() {
    return kit::files::readAll(*kit::SharedFolder::path() / "partner-mqzoneopensdkapi.log").value_or("");
  }
  // The request map the stand-in logged last.
  nlohmann::json loggedRequest() {
    const std::string log = partnerLog();
    const auto at = log.rfind("qzapp ");
    if (at == std::string::npos) return {};
    return nlohmann::json::parse(log.substr(at + 6, log.find('\n', at) - at - 6), nullptr, false);
  }
  // The QQ Zone app and the `lumora URL` it starts are whole programs; on a loaded machine their
  // round trip takes tens of seconds.
  [[nodiscard]] bool becameActive() {
    return spinUntil([&] { return seen(app().state()) == kit::ApplicationState::Active; }, std::chrono::seconds(120));
  }
  void waitUntilActive() { ASSERT_TRUE(becameActive()); }
  // True once the QQ Zone app opened and the app is active again: a round trip that is still
  // under way must not leak its answer into the next case.
  [[nodiscard]] bool logIn(const std::shared_ptr<RecordingLogin>& login) {
    return OpenApi::authorizeWithPermission({"get_user_info", "add_share"}, login) && becameActive();
  }
  std::vector<std::string> boardsLeft() {
    std::vector<std::string> boards;
    for (const auto& entry : std::filesystem::directory_iterator(*kit::SharedFolder::path()))
      if (entry.path().extension() == ".board") boards.push_back(entry.path().filename());
    return boards;
  }

  FakeFacade facade;
  RecordingSession session;
  std::shared_ptr<RoutingDelegate> routing;
};

TEST_F(OpenApiTest, LogInRoundTripThroughTheQZoneApp) {
  testsupport::InstalledTestClock clock;
  auto login = std::make_shared<RecordingLogin>();
  ASSERT_TRUE(logIn(login));
  nlohmann::json request = loggedRequest();
  // A fresh state of the log-in's own, which the app's answer carries back.
  const std::string state = request.value("state", "");
  EXPECT_EQ(state.size(), 32u) << request.dump();
  request.erase("state");
  EXPECT_EQ(request, (nlohmann::json{{"scope", "get_user_info,add_share"},
                                     {"app_id", kAppId},
                                     {"client_id", kAppId},
                                     {"app_name", "菜谱"},
                                     {"response_type", "token"}}));
  EXPECT_EQ(login->calls, std::vector<std::string>{"login"});
  EXPECT_EQ(facade.openid, "0A1B2C3D4E5F60718293A4B5C6D7E8F9");
  EXPECT_EQ(facade.token, "E9F8D7C6B5A4938271605F4E3D2C1B0A");
  ASSERT_TRUE(facade.expiry);
  EXPECT_DOUBLE_EQ(facade.expiry->secondsSince1970, kit::secondsSince1970() + 7776000);
  EXPECT_TRUE(boardsLeft().empty()) << "the answer's board (with its token) is gone";
  EXPECT_EQ(routing->urls, std::vector<std::string>{std::string(kOurScheme) + "://qzapp/x/0"});
}

TEST_F(OpenApiTest, ExpiryCancelAndMissingPieces) {
  struct Case {
    std::string answer;
    std::vector<std::string> calls;
    std::optional<double> expiresIn;  // seconds from now; nullopt: unchanged
  };
  testsupport::InstalledTestClock clock;
  const std::vector<Case> cases = {
      {"expires_in absent\n", {"login"}, 2592000},
      {"expires_in 0\n", {"login"}, 64092211200.0 - kit::secondsSince1970()},
      {"answer cancel\n", {"cancelled"}, std::nullopt},
  };
  for (const Case& c : cases) {
    facade = FakeFacade{};
    answer(c.answer);
    auto login = std::make_shared<RecordingLogin>();
    ASSERT_TRUE(logIn(login)) << c.answer;
    EXPECT_EQ(login->calls, c.calls) << c.answer;
    if (c.expiresIn) {
      ASSERT_TRUE(facade.expiry) << c.answer;
      EXPECT_DOUBLE_EQ(facade.expiry->secondsSince1970, kit::secondsSince1970() + *c.expiresIn) << c.answer;
    } else {
      EXPECT_FALSE(facade.token) << c.answer;
    }
  }
}

TEST_F(OpenApiTest, LevelsDecideWhatOpens) {
  EXPECT_EQ(OpenApi::qzoneVersion(), 2);
  EXPECT_FALSE(OpenApi::openQZoneWithCommand(2, "board")) << "only commands 0 and 1";
  level(1);
  EXPECT_EQ(OpenApi::qzoneVersion(), 1);
  EXPECT_TRUE(OpenApi::isQZoneInstalled());
  EXPECT_FALSE(OpenApi::authorizeWithPermission({"all"}, std::make_shared<RecordingLogin>()));
  level(0);
  EXPECT_EQ(OpenApi::qzoneVersion(), 0);
  EXPECT_FALSE(OpenApi::openQZone());
  EXPECT_FALSE(OpenApi::shareWithQZoneWithData({{"title", "t"}}));
  EXPECT_TRUE(boardsLeft().empty());
  level(2);
  // Without our scheme among the app's URL types, or without a display name, nothing opens.
  TcApiTool::setAppInfo({{"CFBundleDisplayName", "菜谱"}});
  EXPECT_FALSE(OpenApi::authorizeWithPermission({"all"}, std::make_shared<RecordingLogin>()));
  TcApiTool::setAppInfo({});
  EXPECT_FALSE(OpenApi::authorizeWithPermission({"all"}, std::make_shared<RecordingLogin>()));
  EXPECT_TRUE(boardsLeft().empty());
}

TEST_F(OpenApiTest, AStoryAnswerReachesTheSessionDelegate) {
  ASSERT_TRUE(OpenApi::shareWithQZoneWithData({{"title", "红烧肉"}, {"summary", "好吃"}}));
  waitUntilActive();
  EXPECT_EQ(loggedRequest(), (nlohmann::json{{"title", "红烧肉"}, {"summary", "好吃"}}));
  ASSERT_EQ(session.stories.size(), 1u);
  EXPECT_EQ(session.stories[0].seq, 1001);
  EXPECT_EQ(session.stories[0].jsonResponse.find("msg")->asString()
                ? *session.stories[0].jsonResponse.find("msg")->asString()
                : "",
            "分享成功");
  EXPECT_TRUE(boardsLeft().empty());
}

TEST_F(OpenApiTest, AnswersThatMustNotCount) {
  struct Case {
    std::string answer;
    std::vector<std::string> calls;  // of the log-in delegate
    std::size_t handedToFacade;
  };
  const std::vector<Case> cases = {
      {"answer twice\n", {"login"}, 0},  // the second finds nothing
      {"answer unasked\n", {}, 0},       // a story answer to a log-in
      {"answer one-segment\n", {}, 1},   // not an answer: the facade's
      {"answer garbage\n", {}, 1},      {"answer none\n", {}, 0},
  };
  for (const Case& c : cases) {
    facade = FakeFacade{};
    answer(c.answer);
    auto login = std::make_shared<RecordingLogin>();
    ASSERT_TRUE(logIn(login)) << c.answer;
    EXPECT_EQ(login->calls, c.calls) << c.answer;
    EXPECT_EQ(facade.handed.size(), c.handedToFacade) << c.answer;
    if (c.calls.empty()) {
      EXPECT_FALSE(facade.token) << c.answer;
    }
  }
  // A late answer after all that (the log-in is no longer pending) changes nothing.
  facade = FakeFacade{};
  EXPECT_TRUE(OpenApi::handleOpenURL(std::string(kOurScheme) + "://qzapp/x/0"));
  EXPECT_FALSE(facade.token);
}

// Any local program may open our scheme: an answer URL whose board is gone or holds no answer with
// the log-in's state (our own request still there, or a map naming another state) ends nothing and
// leaves the board; the log-in waits on until the app lets it go, which takes its board.
TEST_F(OpenApiTest, AnAnswerThatIsNoneOfTheLogInsIsDropped) {
  const struct {
    const char* name;
    std::function<void(const std::string& board)> meanwhile;
  } cases[] = {
      {"our own request on the board", [](const std::string&) {}},
      {"an answer with another state",
       [](const std::string& board) {
         auto written = kit::Pasteboard::withName(board, true);
         ASSERT_TRUE(written);
         const kit::Dictionary forged{{"openid", "forged"}, {"access_token", "forged"}, {"state", "forged"}};
         ASSERT_TRUE((*written)->setData(kQZoneDataType, kit::archiveToBytes(kit::Value(forged))));
       }},
      {"the board gone", [](const std::string& board) { (void)kit::Pasteboard::remove(board); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    facade = FakeFacade{};
    answer("answer none\n");
    auto login = std::make_shared<RecordingLogin>();
    ASSERT_TRUE(logIn(login));
    const auto boards = boardsLeft();
    ASSERT_EQ(boards.size(), 1u);
    c.meanwhile(std::filesystem::path(boards[0]).stem().string());
    EXPECT_TRUE(OpenApi::handleOpenURL(std::string(kOurScheme) + "://qzapp/x/0"));
    EXPECT_TRUE(login->calls.empty());
    EXPECT_FALSE(facade.token);
    EXPECT_TRUE(OpenApi::logInWaitsFor(&facade));
    OpenApi::abandonLogIn(&facade);
    EXPECT_FALSE(OpenApi::logInWaitsFor(&facade));
    EXPECT_TRUE(login->calls.empty());
    EXPECT_TRUE(boardsLeft().empty());
  }
}

TEST(OpenApiBoardTest, BoardItemsDecodeToPlainMapsWithinTheirCaps) {
  EXPECT_TRUE(decodeQZoneBoardItem(kit::archiveToBytes(kit::Value(kit::Dictionary{{"a", "b"}}))));
  EXPECT_FALSE(decodeQZoneBoardItem(kit::archiveToBytes(kit::Value(kit::Array{"a"})))) << "no map";
  EXPECT_FALSE(decodeQZoneBoardItem("garbage"));
  kit::Value deep = kit::Dictionary{};
  for (int i = 0; i < 40; ++i) deep = kit::Dictionary{{"d", deep}};
  EXPECT_FALSE(decodeQZoneBoardItem(kit::archiveToBytes(deep))) << "too deep";
  EXPECT_FALSE(decodeQZoneBoardItem(
      kit::archiveToBytes(kit::Value(kit::Dictionary{{"big", std::string(kQZoneBoardItemMaxBytes, 'x')}}))))
      << "too large";

  auto url = parseQZoneUrl("tencent1://qzapp/x/0?a=b");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "tencent1");
  EXPECT_EQ(url->host, "qzapp");
  EXPECT_EQ(url->segments, (std::vector<std::string>{"x", "0"}));
  EXPECT_FALSE(parseQZoneUrl("no scheme"));
}

}  // namespace
