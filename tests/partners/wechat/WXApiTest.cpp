// WXApi and its boards with WeChat played in-process: registration, the limits a message must keep,
// the board rules, the answers WeChat opens the app with, and WeChat absent.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/Files.h"
#include "kit/Image.h"
#include "kit/Pasteboard.h"
#include "kit/Paths.h"
#include "kit/SharedFolder.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageContext.h"
#include "kit/ui/UiFixture.h"
#include "partners/wechat/AppCommunicate.h"
#include "partners/wechat/BinaryPropertyList.h"
#include "partners/wechat/MMApiRegister.h"
#include "partners/wechat/WXApi.h"
#include "partners/wechat/WeChatApiUtil.h"

namespace {

// The tests register and send as kAppId. kOtherId stands for a second app sharing the same boards,
// whose entries must survive whatever kAppId writes.
constexpr const char* kAppId = "wx3e9d07b1c54a28f6";
constexpr const char* kOtherId = "wx00112233aabbccdd";

// Keeps what handleOpenURL delivers, in order of arrival, so a test can check both the kind and
// the sequence. The pointers are shared, so an answer can still be inspected after the call has
// returned.
class Recorder : public WXApiDelegate {
 public:
  // When false, answers() refuses OnReq but still accepts OnResp, which plays a delegate that
  // handles responses only.
  bool takesRequests = true;
  bool answers(Message m) const override { return m == Message::OnResp || takesRequests; }
  void onReq(const std::shared_ptr<BaseReq>& r) override { requests.push_back(r); }
  void onResp(const std::shared_ptr<BaseResp>& r) override { responses.push_back(r); }
  std::vector<std::shared_ptr<BaseReq>> requests;
  std::vector<std::shared_ptr<BaseResp>> responses;
};

// Three outcomes stay distinct: "<no board>" when the board cannot be had, "<no content>" when it
// holds no such type, and an empty string when the content was emptied. Tests that expect ""
// therefore do not pass on a missing board.
std::string boardContent(const std::string& name) {
  auto board = kit::Pasteboard::withName(name, false);
  return board ? (*board)->dataForType("content").value_or("<no content>") : "<no board>";
}

// Anything that is not a property list with a dictionary at its root comes back as an empty
// dictionary, so the size checks in the tests report a missing or unreadable board.
kit::Dictionary boardList(const std::string& name) {
  auto list = wechat::plist::read(boardContent(name));
  return list && list->asDictionary() ? *list->asDictionary() : kit::Dictionary{};
}

// Puts a record for `appId` on "wechat_data" as WeChat would.
void weChatWrites(const std::string& appId, kit::Dictionary record, const std::string& file = {}) {
  // The board's list is keyed by app id, and this one holds a single record. Writing it replaces
  // the whole content, so records that other apps had there are gone afterwards. A failed ASSERT
  // here leaves only this helper, not the calling test.
  auto bytes = wechat::plist::write(kit::Dictionary{{appId, std::move(record)}});
  ASSERT_TRUE(bytes);
  ASSERT_TRUE((*kit::Pasteboard::withName("wechat_data", true))->setData("content", *bytes));
  // The file board is written even when no file is given, so bytes from an earlier message cannot
  // be taken for part of this record.
  ASSERT_TRUE((*kit::Pasteboard::withName("wechat_file", true))->setData("content", file));
}

// Draws and encodes the same picture on each call. The sending test compares the bytes on the
// board with a fresh call, so the result must not vary between calls.
std::string thumbnail() {
  kit::ImageContext context({80, 80});
  context.painter().setFillColor(kit::Color::rgb(200, 100, 44));
  context.painter().fillRect({0, 0, 80, 80});
  return *context.image().encodeJpeg(60);
}

// A request that keeps all the limits. The limit tests start from it and spoil one field at a
// time, so a refusal can be traced to that field.
std::shared_ptr<SendMessageToWXReq> webPageRequest(const std::string& title, const std::string& url) {
  auto page = WXWebpageObject::object();
  page->webpageUrl = url;
  auto message = WXMediaMessage::message();
  message->title = title;
  message->description = "家常菜";
  message->thumbData = thumbnail();
  message->mediaObject = page;
  auto request = std::make_shared<SendMessageToWXReq>();
  request->message = message;
  request->scene = 1;
  return request;
}

// WXApi keeps its state in statics, so it is reset on both sides of a test: the checks made before
// registerApp depend on no app id being left from an earlier test.
class WXApiTest : public uitest::UiStateTest {
 protected:
  void SetUp() override {
    UiStateTest::SetUp();
    WXApi::reset();
    // Plays the installed WeChat: the handler records each address and reports it as opened. It
    // captures the fixture, so TearDown has to unregister it before the fixture goes away.
    app().registerUrlScheme("weixin", [this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    app().unregisterUrlScheme("weixin");
    // Only the last test registers this scheme. Removing it here covers the case where a failed
    // ASSERT ends that test early.
    app().unregisterUrlScheme("wechat");
    WXApi::reset();
    UiStateTest::TearDown();
  }
  static kit::Application& app() { return *kit::Application::shared(); }

  std::vector<std::string> opened;
  Recorder recorder;
};

// Registers another app first, then this app three times: new, unchanged and with a changed name.
// The steps build on one another, as the final board must hold the other app's first entry beside
// this app's latest one.
TEST_F(WXApiTest, RegistrationKeepsEveryAppsEntry) {
  MMApiRegister::setBundleInfo({kit::Paths::resources().string(),
                                "org.lumora.Lumora",
                                "",
                                "Lumora",
                                std::vector<std::string>{"Icon.png", "Icon@2x.png"},
                                {}});
  ASSERT_TRUE(WXApi::registerApp(kOtherId));
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  // A board is replaced whole when written: the same registration again leaves the very file.
  const auto board = kit::SharedFolder::path().value() / "wechat_register.board";
  // Gives the board file's inode number, or 0 when the file cannot be examined. As a write puts a
  // new file in place, an unchanged number shows that no write took place, which comparing the
  // content could not tell.
  const auto inodeOf = [&] {
    struct stat info {};
    return ::stat(board.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  const auto registered = inodeOf();
  ASSERT_NE(registered, 0u);
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  EXPECT_EQ(inodeOf(), registered) << "nothing changed, nothing written";
  // Only the app name differs from the first bundle info, which is enough for the next
  // registration to count as changed and be written.
  MMApiRegister::setBundleInfo({kit::Paths::resources().string(),
                                "org.lumora.Lumora",
                                "Lumora recipes",
                                "Lumora",
                                std::vector<std::string>{"Icon.png", "Icon@2x.png"},
                                {}});
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  const kit::Dictionary all = boardList("wechat_register");
  ASSERT_EQ(all.size(), 2u);
  // The other app registered while the name was still "Lumora". Finding that old name shows its
  // entry was carried over and not rebuilt from the current bundle info.
  EXPECT_EQ(*all.at(kOtherId).find("appName")->asString(), "Lumora") << "only the caller's entry is replaced";
  const kit::Value& entry = all.at(kAppId);
  EXPECT_EQ(*entry.find("appName")->asString(), "Lumora recipes");
  EXPECT_EQ(*entry.find("appIdentifier")->asString(), "org.lumora.Lumora");
  EXPECT_EQ(*entry.find("appID")->asString(), kAppId);
  const std::string icon = WeChatApiUtil::is2xScreen() ? "Icon@2x.png" : "Icon.png";
  EXPECT_EQ(entry.find("appIcon")->asBytes()->data, kit::files::readAll(kit::Paths::resource(icon)).value());
  EXPECT_FALSE(WXApi::registerApp(""));
}

// An icon fits when its name has "@2x" on a double-density screen, or lacks it on a single-density
// one. The first fitting name wins, and the last listed is taken when none fits.
TEST_F(WXApiTest, TheIconIsTheLastListedWhenNoneFitsTheScreen) {
  const bool doubled = WeChatApiUtil::is2xScreen();
  const std::string folder = "/pkg";
  const struct {
    std::optional<std::vector<std::string>> files;
    std::string single;
    std::string expected;
  } cases[] = {
      {std::vector<std::string>{"a.png", "a@2x.png"}, "", doubled ? "a@2x.png" : "a.png"},
      {std::vector<std::string>{"b@2x.png", "c@2x.png"}, "", doubled ? "b@2x.png" : "c@2x.png"},
      {std::vector<std::string>{"d.png", "e.png"}, "", doubled ? "e.png" : "d.png"},
      {std::vector<std::string>{}, "one.png", doubled ? "Icon@2x.png" : "Icon.png"},
      {std::nullopt, "one.png", "one.png"},
      {std::nullopt, "", doubled ? "Icon@2x.png" : "Icon.png"},
  };
  for (const auto& c : cases) {
    MMApiRegister::setBundleInfo({folder, "", "", "", c.files, c.single});
    EXPECT_EQ(MMApiRegister::getIconString(), folder + "/" + c.expected);
  }
  // The bundle info is static and outlives the test, so the made-up folder is replaced by the real
  // resources folder for the tests that register afterwards.
  MMApiRegister::setBundleInfo({kit::Paths::resources().string(), "", "", "", std::nullopt, {}});
}

TEST_F(WXApiTest, ASentMessageIsOneRecordBesideTheOthersAndWeChatOpens) {
  EXPECT_FALSE(WXApi::sendReq(webPageRequest("红烧肉", "http://lumora.example.com/book/1.html")))
      << "not registered yet";
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  // Another app's record and old file bytes are put on the boards first, so the checks below can
  // tell merging from overwriting: the record must stay and the file must go.
  weChatWrites(kOtherId, {{"command", "1010"}});
  (void)kit::Pasteboard::withName("wechat_file", true).value()->setData("content", "stale picture");
  ASSERT_TRUE(WXApi::sendReq(webPageRequest("红烧肉", "http://lumora.example.com/book/1.html")));
  EXPECT_EQ(opened, std::vector<std::string>{std::string("weixin://app/") + kAppId + "/"});
  const kit::Dictionary all = boardList("wechat_data");
  ASSERT_EQ(all.size(), 2u) << "the other app's record stays";
  const kit::Value& record = all.at(kAppId);
  // All these values are stored as strings, numbers included: the scene set as 1 in the request is
  // expected as "1". Only the thumbnail is read back as bytes.
  const std::map<std::string, std::string> expected{
      {"command", "1010"},       {"returnFromApp", "0"}, {"result", "1"},
      {"sdkver", "1.2"},         {"scene", "1"},         {"title", "红烧肉"},
      {"description", "家常菜"}, {"objectType", "5"},    {"mediaUrl", "http://lumora.example.com/book/1.html"}};
  for (const auto& [key, value] : expected) {
    ASSERT_TRUE(record.find(key) && record.find(key)->asString()) << key;
    EXPECT_EQ(*record.find(key)->asString(), value) << key;
  }
  EXPECT_EQ(record.find("thumbData")->asBytes()->data, thumbnail());
  // No conversation account was received since the reset, so the key must be absent and not merely
  // empty.
  EXPECT_FALSE(record.find("account"));
  EXPECT_EQ(boardContent("wechat_file"), "") << "no stale file travels with a new message";
}

// Each limit is tried at its exact value and one past it. A refused request must leave no trace,
// neither on the board nor by opening WeChat.
TEST_F(WXApiTest, BrokenLimitsSendNothing) {
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  const std::string url(10240, 'u');
  auto withTitle = [](std::size_t n) { return webPageRequest(std::string(n, 't'), "http://x.example/"); };
  auto withDescription = [](std::size_t n) {
    auto r = webPageRequest("t", "http://x.example/");
    r->message->description = std::string(n, 'd');
    return r;
  };
  auto withThumb = [](std::string bytes) {
    auto r = webPageRequest("t", "http://x.example/");
    r->message->thumbData = std::move(bytes);
    return r;
  };
  auto withObject = [](std::shared_ptr<WXMediaObject> object) {
    auto r = webPageRequest("t", "http://x.example/");
    r->message->mediaObject = std::move(object);
    return r;
  };
  auto appExtend = [](std::size_t extInfo, std::size_t fileBytes) {
    auto o = WXAppExtendObject::object();
    o->extInfo = std::string(extInfo, 'e');
    o->fileData = std::string(fileBytes, 'f');
    return o;
  };
  auto text = [](std::string t) {
    auto r = std::make_shared<SendMessageToWXReq>();
    r->bText = true;
    r->text = std::move(t);
    return r;
  };
  auto auth = [](std::string scope, std::string state) {
    auto r = std::make_shared<SendAuthReq>();
    r->scope = std::move(scope);
    r->state = std::move(state);
    return r;
  };
  std::string paddedThumb = thumbnail();
  // The zero bytes follow the end of the JPEG data and do not disturb decoding, so size is the
  // only thing that changes. One more byte makes 32769, which is refused.
  paddedThumb.resize(32768, '\0');  // a decodable picture of exactly the limit
  auto pageOf = [](std::string address) {
    auto o = WXWebpageObject::object();
    o->webpageUrl = std::move(address);
    return o;
  };
  const struct {
    const char* name;
    std::shared_ptr<BaseReq> request;
    bool sent;
  } cases[] = {
      {"title 512", withTitle(512), true},
      {"title 513", withTitle(513), false},
      {"title of 512 CJK characters",
       webPageRequest(
           [] {
             // Each of these characters takes 3 bytes in UTF-8, so the title is 1536 bytes long
             // and is still accepted. The title limit thus counts characters, not bytes.
             std::string s;
             for (int i = 0; i < 512; ++i) s += "菜";
             return s;
           }(),
           "http://x.example/"),
       true},
      {"description 1024", withDescription(1024), true},
      {"description 1025", withDescription(1025), false},
      {"thumbnail of exactly 32768 bytes", withThumb(paddedThumb), true},
      {"thumbnail over 32768 bytes", withThumb(paddedThumb + "x"), false},
      {"thumbnail that is no picture", withThumb("not a picture"), false},
      {"address of 10240", withObject(pageOf(url)), true},
      {"address of 10241", withObject(pageOf(url + "u")), false},
      {"object without address, file or extInfo", withObject(WXWebpageObject::object()), false},
      {"no object", withObject(nullptr), false},
      {"extInfo 2048 and the largest file", withObject(appExtend(2048, 0xA00000)), true},
      {"extInfo 2049", withObject(appExtend(2049, 0)), false},
      {"file over 10 MB", withObject(appExtend(1, 0xA00001)), false},
      {"empty text", text(""), false},
      {"text of 10240", text(std::string(10240, 'x')), true},
      {"text of 10241", text(std::string(10241, 'x')), false},
      {"authorization without scope", auth("", "s"), false},
      {"authorization with a state of 1025", auth("snsapi_userinfo", std::string(1025, 's')), false},
      {"a request of another kind", std::make_shared<BaseReq>(), false},
  };
  // The marker is written before each case, so a refused request is seen to have left the board
  // alone, whatever the case before it wrote there.
  for (const auto& c : cases) {
    (void)kit::Pasteboard::withName("wechat_data", true).value()->setData("content", "before");
    opened.clear();
    EXPECT_EQ(WXApi::sendReq(c.request), c.sent) << c.name;
    if (!c.sent) {
      EXPECT_EQ(boardContent("wechat_data"), "before") << c.name << ": the board is untouched";
      EXPECT_TRUE(opened.empty()) << c.name << ": WeChat stays closed";
    }
  }
  // The last accepted request is the text of 10240, which comes after the accepted one with the
  // largest file. The file board must be empty by then, and the refused requests that follow do
  // not fill it.
  EXPECT_EQ(boardContent("wechat_file").size(), 0u);
}

// In "a=1=2" the value ends at the second equals sign, giving "1". A repeated key keeps its last
// value, a key without a value maps to an empty string, and an invalid escape such as "%zz" is
// kept as written.
TEST_F(WXApiTest, ParseUrlParams) {
  const struct {
    const char* query;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"a=1=2&b=x", {{"a", "1"}, {"b", "x"}}},
      {"a=1&a=2", {{"a", "2"}}},
      {"flag&c=%zz&d=%E7%BE%8E", {{"flag", ""}, {"c", "%zz"}, {"d", "美"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WXApi::parseURLParams(c.query), c.expected) << c.query;
}

// Follows a conversation account from an answer into the next message, then runs through the
// record kinds, and ends with the calls that must be refused. Each part writes its own board
// content first, because a handled URL uses up what was there.
TEST_F(WXApiTest, AnswersFromWeChat) {
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  const std::string app = std::string(kAppId) + "://";
  // A send-message answer with a conversation account, which the next record carries back.
  auto both = wechat::plist::write(
      kit::Dictionary{{kAppId, kit::Dictionary{{"command", "2020"}, {"result", "-2"}, {"account", "chat-42"}}},
                      {kOtherId, kit::Dictionary{{"command", "2020"}}}});
  ASSERT_TRUE((*kit::Pasteboard::withName("wechat_data", true))->setData("content", *both));
  EXPECT_TRUE(WXApi::handleOpenURL(app + "platformId=wechat", &recorder));
  ASSERT_EQ(recorder.responses.size(), 1u);
  EXPECT_TRUE(dynamic_cast<SendMessageToWXResp*>(recorder.responses[0].get()));
  EXPECT_EQ(recorder.responses[0]->errCode, -2);
  EXPECT_EQ(boardContent("wechat_data"), "") << "read once, gone: the other app's record too";
  EXPECT_EQ(WXApi::conversationAccount(), "chat-42");
  // The account is forgotten once this request has gone out, yet it must be on the record just
  // written. It is therefore used exactly once: the second request below carries none.
  ASSERT_TRUE(WXApi::sendReq(std::make_shared<GetMessageFromWXReq>()));
  EXPECT_FALSE(WXApi::conversationAccount()) << "opening WeChat forgets it";
  EXPECT_EQ(*boardList("wechat_data").at(kAppId).find("account")->asString(), "chat-42");
  ASSERT_TRUE(WXApi::sendReq(std::make_shared<GetMessageFromWXReq>()));
  EXPECT_FALSE(boardList("wechat_data").at(kAppId).find("account"));

  // The answer and the delivery are checked separately, since they can differ: a record with no
  // command or an unknown one is answered true with nothing delivered, while a web-page record
  // under 1010 is answered false.
  struct Case {
    const char* name;
    kit::Dictionary record;
    bool answer;
    std::string delivered;  // "req:Show", "req:Get", "resp:Auth", or ""
  };
  auto appExtendRecord = kit::Dictionary{{"command", "1010"}, {"objectType", "7"}, {"extInfo", "x"}, {"title", "t"}};
  const Case cases[] = {
      {"a 2030 record", {{"command", "2030"}, {"result", "-4"}}, true, "resp:Auth"},
      {"a 1010 app-extend record", appExtendRecord, true, "req:Show"},
      {"a 1010 web-page record", {{"command", "1010"}, {"objectType", "5"}, {"mediaUrl", "http://x/"}}, false, ""},
      {"a 2000 request", {{"command", "2000"}}, true, "req:Get"},
      {"no command", {{"result", "0"}}, true, ""},
      {"an unknown command", {{"command", "9999"}}, true, ""},
  };
  for (const auto& c : cases) {
    recorder.requests.clear();
    recorder.responses.clear();
    weChatWrites(kAppId, c.record);
    EXPECT_EQ(WXApi::handleOpenURL(app + "x", &recorder), c.answer) << c.name;
    std::string delivered;
    if (!recorder.requests.empty())
      delivered = dynamic_cast<ShowMessageFromWXReq*>(recorder.requests[0].get()) ? "req:Show" : "req:Get";
    if (!recorder.responses.empty()) {
      auto* auth = dynamic_cast<SendAuthResp*>(recorder.responses[0].get());
      delivered = auth ? "resp:Auth" : "resp:Send";
      if (auth) {
        // A 2030 record carries just the result code here, so the token stays empty and the expiry
        // date unset.
        EXPECT_EQ(auth->errCode, -4);
        EXPECT_EQ(auth->token, "");
        EXPECT_FALSE(auth->expireDate);
      }
    }
    EXPECT_EQ(delivered, c.delivered) << c.name;
  }
  // A delegate that takes no requests is answered YES without a call.
  recorder.takesRequests = false;
  recorder.requests.clear();
  // The same 2000 record was delivered as a request in the table above, so only the delegate's
  // refusal can keep the list empty here.
  weChatWrites(kAppId, {{"command", "2000"}});
  EXPECT_TRUE(WXApi::handleOpenURL(app + "x", &recorder));
  EXPECT_TRUE(recorder.requests.empty());

  // Another app's URL, garbage on the board, no delegate: NO, and the boards stay as they are.
  weChatWrites(kAppId, {{"command", "2020"}});
  // Kept to compare after the two refused calls: a URL with another app's scheme and a missing
  // delegate must both be turned down before the board is emptied.
  const std::string before = boardContent("wechat_data");
  EXPECT_FALSE(WXApi::handleOpenURL(std::string(kOtherId) + "://x", &recorder));
  EXPECT_FALSE(WXApi::handleOpenURL(app + "x", nullptr));
  EXPECT_EQ(boardContent("wechat_data"), before);
  (void)kit::Pasteboard::withName("wechat_data", true).value()->setData("content", "garbage");
  EXPECT_FALSE(WXApi::handleOpenURL(app + "x", &recorder));
  EXPECT_EQ(boardContent("wechat_data"), "garbage") << "what is no property list is left alone";
}

// An authorization URL is accepted only while a request is pending and its state matches. The
// order of calls matters, as each one relies on the pending state left by the one before.
TEST_F(WXApiTest, AnAuthorizationAnswerCountsOnlyWithThePendingState) {
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  const std::string app = std::string(kAppId) + "://timeline/auth/";
  // No request pending: an allow URL is not taken.
  EXPECT_FALSE(WXApi::handleOpenURL(app + "allow?access_token=t&state=s1", &recorder));
  EXPECT_TRUE(recorder.responses.empty());

  auto request = std::make_shared<SendAuthReq>();
  request->scope = "snsapi_userinfo";
  request->state = "s1";
  ASSERT_TRUE(WXApi::sendReq(request));
  // A record waiting on the board is delivered along with an authorization answer, as the deny
  // step below shows. Emptying the board here leaves the answer as the only thing to deliver.
  AppCommunicate::propertyListForAllApp();  // WeChat takes the request off the board
  EXPECT_FALSE(WXApi::handleOpenURL(app + "allow?access_token=t&state=forged", &recorder));
  EXPECT_TRUE(recorder.responses.empty());
  // The mismatched state just before did not cancel the pending request, so the right state is
  // still accepted. This success does use it up, and the same URL is refused when it comes again.
  EXPECT_TRUE(WXApi::handleOpenURL(app + "allow?access_token=tok&username=u&state=s1", &recorder));
  ASSERT_EQ(recorder.responses.size(), 1u);
  auto* allowed = dynamic_cast<SendAuthResp*>(recorder.responses[0].get());
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->token, "tok");
  EXPECT_EQ(allowed->userName, "u");
  EXPECT_EQ(allowed->errCode, 0);
  EXPECT_EQ(allowed->expireDate, kit::Date{64092211200.0}) << "no expires_in: the distant future";
  EXPECT_FALSE(WXApi::handleOpenURL(app + "allow?access_token=tok&state=s1", &recorder)) << "used up";

  // A deny is delivered, and a record waiting for the app is delivered after it.
  recorder.responses.clear();
  request->state = "s2";
  ASSERT_TRUE(WXApi::sendReq(request));
  // Replaces the whole board, including the record of the request just sent. The pending state
  // "s2" is not affected, as the deny that follows is still accepted.
  weChatWrites(kAppId, {{"command", "2020"}, {"result", "0"}});
  EXPECT_TRUE(WXApi::handleOpenURL(app + "deny?reason=user%20refused&state=s2", &recorder));
  ASSERT_EQ(recorder.responses.size(), 2u);
  // The order is part of the check: the deny comes first with -4 and its reason, percent-decoded,
  // and the waiting 2020 record follows as a send-message response.
  EXPECT_EQ(recorder.responses[0]->errCode, -4);
  EXPECT_EQ(recorder.responses[0]->errStr, "user refused");
  EXPECT_TRUE(dynamic_cast<SendMessageToWXResp*>(recorder.responses[1].get()));
}

// Two schemes are told apart: "weixin" decides whether WeChat counts as installed, and "wechat"
// whether it supports the API. The fixture registers only the first, so the test starts with
// WeChat installed but without API support.
TEST_F(WXApiTest, WeChatAbsentOrSpeakingTheApi) {
  // The "weixin" scheme is already registered at this point, so it is the missing app id alone
  // that makes the answer false.
  EXPECT_FALSE(WXApi::isWXAppInstalled()) << "no app id yet";
  ASSERT_TRUE(WXApi::registerApp(kAppId));
  EXPECT_TRUE(WXApi::isWXAppInstalled());
  EXPECT_FALSE(WXApi::isWXAppSupportApi());
  EXPECT_EQ(WXApi::getWXAppSupportMaxApiVersion(), "");
  app().registerUrlScheme("wechat", [](const std::string&) { return true; });
  EXPECT_TRUE(WXApi::isWXAppSupportApi());
  // With API support but no information board yet, the version falls back to "1.0". Once the board
  // names a version, that one is reported, while this library's own version stays "1.2".
  EXPECT_EQ(WXApi::getWXAppSupportMaxApiVersion(), "1.0");
  auto info = wechat::plist::write(kit::Dictionary{{"version", "1.5"}});
  ASSERT_TRUE((*kit::Pasteboard::withName("wechat_sdk_infomation", true))->setData("content", *info));
  EXPECT_EQ(WXApi::getWXAppSupportMaxApiVersion(), "1.5");
  EXPECT_EQ(WXApi::getApiVersion(), "1.2");
  EXPECT_NE(WXApi::getWXAppInstallUrl().find("/cn/app/id414478124?mt=8"), std::string::npos);

  // The app id stays registered, so the refusals below come from the absent scheme. The request
  // itself keeps all the limits.
  app().unregisterUrlScheme("weixin");
  EXPECT_FALSE(WXApi::isWXAppInstalled());
  EXPECT_FALSE(WXApi::openWXApp());
  EXPECT_FALSE(WXApi::sendReq(webPageRequest("t", "http://x.example/")));
}

}  // namespace
