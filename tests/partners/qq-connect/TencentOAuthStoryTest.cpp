// Stories to QQ Zone friends through the facade: the story page of the stand-in in the client's own
// web window (what it was opened with, each way it ends), the QQ Zone app path, a blank title.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/Clock.h"
#include "kit/Pasteboard.h"
#include "kit/Settings.h"
#include "kit/UrlSchemes.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/Window.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/URLTools.h"
#include "support/PageScript.h"
#include "support/QQConnectStandin.h"
#include "support/Spin.h"

using testsupport::spinUntil;

namespace {

constexpr auto kStoryPageWait = std::chrono::seconds(60);
constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

class StorySession : public TencentSessionDelegate {
 public:
  // Keeps a copy, since the tests read the answer after the callback has returned.
  void sendStoryResponse(const APIResponse& r) override { stories.push_back(r); }
  std::vector<APIResponse> stories;
};

class TencentOAuthStoryTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // This state is static and outlasts a test, so it is reset here and again in TearDown.
    OpenApi::reset();
    ConfigManager::reset();
    standin.pointSettingsHere();
    standin.pointOpenApiHere();
    // The override is also static; TearDown has to clear it again.
    kit::Settings::setOverride("network.kind", "wifi");
    // No QQ Zone app unless a test installs one.
    for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"}) (void)kit::UrlSchemes::unregisterHandler(scheme);
    // The scheme is "tencent" followed by the app id. The links that end a story use the same
    // scheme.
    TcApiTool::setAppInfo(
        {{"CFBundleDisplayName", "菜谱"},
         {"CFBundleURLTypes", kit::Array{kit::Dictionary{{"CFBundleURLSchemes", kit::Array{"tencent108527364"}}}}}});
    oauth = std::make_unique<TencentOAuth>("108527364", &session);
    token = standin.service().issueToken(kOpenId);
    oauth->setAccessToken(token);
    // One hour ahead, so the session holds for the whole test. ABlankTitleIsRefusedWithAnAlert
    // moves this date one second into the past and sendStory then refuses.
    oauth->setExpirationDate(kit::Date{kit::secondsSince1970() + 3600});
    oauth->setOpenId(std::string(kOpenId));
  }
  void TearDown() override {
    // The facade goes first, before the settings it was made under are undone. It was given a
    // plain pointer to session, which has to outlive it.
    oauth.reset();
    TcApiTool::setAppInfo({});
    kit::Settings::clearOverride("network.kind");
    ConfigManager::reset();
    OpenApi::reset();
    UiTest::TearDown();
  }
  // The summary is padded with spaces and a newline on purpose, to show that it gets trimmed. No
  // act is set, so the page receives the default one.
  static TCSendStoryDic story(const std::string& title) {
    TCSendStoryDic story = TCSendStoryDic::dictionary();
    story.setParamTitle(title);
    story.setParamSummary(std::string("  肥而不腻\n"));
    story.setParamShareUrl(std::string("http://m.lumora.example/recipe/42"));
    return story;
  }
  // Dereferences the kit without a check, so call it after openStoryPage; before a story page has
  // been opened there may be no kit.
  TCWebViewKit& dialog() { return *oauth->tcUiKit()->webViewKit(); }
  // Opens the story page and waits until it has loaded in the client's window.
  void openStoryPage(const std::vector<std::string>& friends) {
    ASSERT_TRUE(oauth->sendStory(story(" 红烧肉 "), friends));
    ASSERT_TRUE(oauth->tcUiKit() && oauth->tcUiKit()->webViewKit());
    // The controller may not exist yet, hence the null checks. Not loading could also be true
    // before the load begins, so the title has to match too.
    ASSERT_TRUE(spinUntil(
        [&] {
          TCWebViewController* page = dialog().webViewController();
          return page && page->webview() && !page->webview()->isLoading() && page->webview()->title() == "分享";
        },
        kStoryPageWait));
  }
  void click(const std::string& id) {
    // The id is pasted between single quotes into the script, so it must contain no quote or
    // backslash.
    testsupport::evaluatePage(*dialog().webViewController()->webview(),
                              "document.getElementById('" + id + "').click();'ok'", kStoryPageWait);
  }

  testsupport::QQConnectStandin standin;
  StorySession session;
  std::unique_ptr<TencentOAuth> oauth;
  std::string token;
};

TEST_F(TencentOAuthStoryTest, StoryPageOpensInTheClientsWindowAndEndsWithItsOutcome) {
  openStoryPage({"F1", "F2"});
  EXPECT_EQ(dialog().webTitle(), "分享");
  EXPECT_EQ(kit::Window::keyWindow(), dialog().window());
  // What the page was opened with: the story trimmed, its source, the session and the receivers.
  const auto stories = standin.service().stories();
  ASSERT_EQ(stories.size(), 1u);
  // The service hands out what it got as JSON text. Title and summary were sent with blanks around
  // them and are expected without.
  const auto sent = nlohmann::json::parse(stories[0]);
  EXPECT_EQ(sent.at("title"), "红烧肉");
  EXPECT_EQ(sent.at("summary"), "肥而不腻");
  // Never set by story(): this is the default that TCSendStoryDic::dictionary() fills in.
  EXPECT_EQ(sent.at("act"), "进入应用");
  EXPECT_EQ(sent.at("source"), "4");
  EXPECT_EQ(sent.at("platform"), "iosqz");
  EXPECT_EQ(sent.at("keytype"), "21");
  EXPECT_EQ(sent.at("access_token"), token);
  EXPECT_EQ(sent.at("openid"), kOpenId);
  EXPECT_EQ(sent.at("oauth_consumer_key"), "108527364");
  // The page gets the receivers as one text joined by commas; the app path passes an array
  // instead.
  EXPECT_EQ(sent.at("receiver"), "F1,F2");

  click("success");
  ASSERT_TRUE(spinUntil([&] { return !session.stories.empty(); }, kStoryPageWait));
  const APIResponse& answer = session.stories[0];
  EXPECT_EQ(answer.retCode, 0);
  EXPECT_EQ(answer.detailRetCode, 0);
  EXPECT_EQ(answer.errorMsg, "操作成功");
  // Asserted before the next line dereferences the result.
  ASSERT_TRUE(answer.jsonResponse.find("receiver"));
  EXPECT_EQ(*answer.jsonResponse.find("receiver")->asString(), "F1,F2");
  // The window may close later than the answer comes, so it has a wait of its own.
  ASSERT_TRUE(spinUntil([&] { return !dialog().window(); }, kStoryPageWait));
  EXPECT_EQ(window().frame().x(), 0) << "the app's window is back";
  // A story to friends is reported with its time.
  ASSERT_TRUE(spinUntil(
      [&] {
        // The report is separate from the answer and other actions may be in the list, so it is
        // polled and searched.
        const auto actions = standin.service().reportedActions();
        return std::find(actions.begin(), actions.end(), "10784") != actions.end();
      },
      kStoryPageWait));
}

// Calls the navigation hook directly instead of clicking links, so one open page serves all the
// cases, including links the page does not have.
TEST_F(TencentOAuthStoryTest, EachEndOfTheStoryAnswersItsResponse) {
  openStoryPage({});
  struct Case {
    std::string url;
    std::optional<std::pair<int, int>> answer;  // retCode, detailRetCode; none: no answer
    // The hook's return value: false keeps the web view from following the link.
    bool allowed;
  };
  const std::string end = "tencent108527364://qzapp/sendStory/";
  // A link under the story's own prefix is stopped even if it names no known end, as "other"
  // shows, but then nobody is answered. In "success?cancel=1" both words occur and the result is 1
  // and 2, the cancel.
  const std::vector<Case> cases = {
      {end + "success?ret=0", std::pair{0, 0}, false},
      {end + "cancel?ret=1", std::pair{1, 2}, false},
      {end + "fail?ret=-1", std::pair{1, 12}, false},      // told apart from a success
      {end + "success?cancel=1", std::pair{1, 2}, false},  // the later match wins
      {end + "other", std::nullopt, false},
      {"tencent108527364://qzapp/other/success", std::nullopt, true},  // not the story's end
      {"tencent999://qzapp/sendStory/success", std::nullopt, true},    // another app's
      {"http://127.0.0.1/sendStory/success", std::nullopt, true},
  };
  for (const Case& c : cases) {
    session.stories.clear();
    EXPECT_EQ(oauth->webViewKitShouldStartLoad(dialog(), c.url, kit::WebNavigationType::LinkClicked), c.allowed)
        << c.url;
    // Checked with no wait in between: the hook calls the delegate before it returns.
    ASSERT_EQ(session.stories.size(), c.answer ? 1u : 0u) << c.url;
    if (!c.answer) continue;
    EXPECT_EQ(session.stories[0].retCode, c.answer->first) << c.url;
    EXPECT_EQ(session.stories[0].detailRetCode, c.answer->second) << c.url;
  }
  // Another dialog's pages are not the story's business.
  TCWebViewKit other("about:blank", "其他", nullptr);
  // The same link was stopped for the facade's own dialog; here the kit differs and the load may
  // go on.
  EXPECT_TRUE(oauth->webViewKitShouldStartLoad(other, end + "success", kit::WebNavigationType::LinkClicked));
}

TEST_F(TencentOAuthStoryTest, CancelAndFailLinksOfThePage) {
  for (const char* link : {"cancel", "fail"}) {
    session.stories.clear();
    openStoryPage({});
    click(link);
    ASSERT_TRUE(spinUntil([&] { return !session.stories.empty(); }, kStoryPageWait)) << link;
    EXPECT_EQ(session.stories[0].retCode, 1) << link;
    EXPECT_EQ(session.stories[0].detailRetCode, std::string(link) == "cancel" ? 2 : 12) << link;
    // The next round opens its page through the same facade, so this window has to be gone first.
    ASSERT_TRUE(spinUntil([&] { return !dialog().window(); }, kStoryPageWait)) << link;
  }
}

TEST_F(TencentOAuthStoryTest, ABlankTitleIsRefusedWithAnAlert) {
  // The log is static; cleared here, the count below covers this test alone.
  kit::AlertView::clearShownLog();
  // The title consists of whitespace, so nothing is left after trimming.
  EXPECT_FALSE(oauth->sendStory(story(" \n\t "), {}));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, "分享失败");
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "标题不能为空");
  EXPECT_EQ(kit::AlertView::shownLog()[0].buttons, std::vector<std::string>{"我知道啦"});
  EXPECT_FALSE(oauth->tcUiKit());
  EXPECT_TRUE(standin.service().stories().empty());
  // Without a valid session nothing is checked or sent.
  oauth->setExpirationDate(kit::Date{kit::secondsSince1970() - 1});
  // The title is good this time, so the refusal comes from the expired session, and it adds no
  // second alert.
  EXPECT_FALSE(oauth->sendStory(story("红烧肉"), {}));
  EXPECT_EQ(kit::AlertView::shownLog().size(), 1u);
}

TEST_F(TencentOAuthStoryTest, ARecentQZoneAppTakesTheStoryWithTheTokenAsKey) {
  std::vector<std::string> opened;
  for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"}) {
    kit::Application::shared()->registerUrlScheme(scheme, [&](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  const bool sent = oauth->sendStory(story("红烧肉"), {"F1", "F2"});
  // Unregistered before the first assertion: the handlers refer to the local opened, and a failed
  // ASSERT would leave the test with them still registered.
  for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"})
    kit::Application::shared()->unregisterUrlScheme(scheme);
  ASSERT_TRUE(sent);
  EXPECT_FALSE(oauth->tcUiKit()) << "no web window";
  // Both schemes are installed, yet one URL is opened.
  ASSERT_EQ(opened.size(), 1u);
  // "mqzoneopensdkapi://qzapp/<our scheme>/<board>/1?...": the story is on the board.
  const std::string url = URLTools::strictUnescape(opened[0]).value_or(opened[0]);
  const std::string path = url.substr(0, url.find('?'));
  const std::string board = path.substr(0, path.rfind('/')).substr(path.substr(0, path.rfind('/')).rfind('/') + 1);
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "1");
  const auto data = OpenApi::getDictionaryFromPasteBoard(board);
  ASSERT_TRUE(data);
  auto text = [&](const char* key) {
    auto it = data->find(key);
    return it != data->end() && it->second.asString() ? *it->second.asString() : std::string("<none>");
  };
  EXPECT_EQ(text("keystr"), token);
  // The key type differs by path: "0x80" goes with keystr here, while the page was opened with
  // "21".
  EXPECT_EQ(text("keytype"), "0x80");
  EXPECT_EQ(text("hopenid"), kOpenId);
  EXPECT_EQ(text("platform"), "iosqz");
  EXPECT_EQ(text("appid"), "108527364");
  EXPECT_EQ(text("type"), "21");
  EXPECT_EQ(text("source"), "4");
  EXPECT_EQ(text("title"), "红烧肉");
  EXPECT_EQ(text("access_token"), "<none>") << "the app path carries the token as the key only";
  ASSERT_TRUE(data->count("receiver"));
  EXPECT_EQ(data->at("receiver"), (kit::Value(kit::Array{"F1", "F2"})));
}

}  // namespace
