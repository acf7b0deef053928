// Request bodies against hand-written fixtures, the parameter dictionaries, and one table of reply
// bodies through parsing and conversion.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "partners/renren/RORequest.h"
#include "partners/renren/TinyImage.h"

namespace {

// Exercises requests without sending them: requestWith and getRequestWithParam build an RORequest,
// and the tests then call the body builder or the reply parser directly. One group compares form
// and multipart bodies byte for byte, another checks which keys each parameter object puts in its
// dictionary. The reply table feeds literal bodies to parseJsonResponse, which returns a result or
// an error and also leaves a response object on the request, so both places are examined. The
// final test covers how ROError reads code, method and description from REST error data.
std::shared_ptr<RORequest> requestWith(ROParams params) {
  return RORequest::getRequestWithParams(std::move(params), "POST", nullptr, "http://127.0.0.1:1/restserver.do");
}

TEST(RORequestTest, FormBodyMatchesFixture) {
  // The parameters are given as method, caption, v but expected as caption, method, v, so the body
  // follows key order. In the caption a space becomes %20, not a plus sign, and each UTF-8 byte is
  // escaped on its own: é turns into %C3%A9.
  const auto request = requestWith({{"method", "friends.getFriends"}, {"caption", "家 a&b=c+d/é"}, {"v", "3.0"}});
  EXPECT_EQ(request->generatePostBody(), "caption=%E5%AE%B6%20a%26b%3Dc%2Bd%2F%C3%A9&method=friends.getFriends&v=3.0");
  EXPECT_EQ(request->contentType(), "application/x-www-form-urlencoded");
}

TEST(RORequestTest, MultipartBodyMatchesFixtureAndCarriesJpeg) {
  const auto image = tinyImage();
  ASSERT_TRUE(image);
  const auto request = requestWith({{"aid", "5"}, {"caption", "午饭"}, {"upload", image}});
  // The boundary is a fixed text that must be the same in the body's separators and in the content
  // type, or a server could not split the parts.
  const std::string b = "0h3cuGgo9nYNvRdbRiesKpLpMcEAwgVLCqwc9";
  const std::string head = "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"aid\"\r\n\r\n5\r\n--" + b +
                           "\r\n" + "Content-Disposition: form-data; name=\"caption\"\r\n\r\n午饭\r\n--" + b + "\r\n" +
                           "Content-Disposition: form-data; name=\"upload\";filename=no.jpg\r\n"
                           "Content-Type:image/jpeg\r\n\r\n";
  // The closing separator differs from the ones between parts by its two trailing dashes.
  const std::string tail = "\r\n--" + b + "--\r\n";
  const std::string body = request->generatePostBody();
  // This must stop the test when it fails: with a shorter body the unsigned subtraction below
  // would wrap and substr would throw. Being strictly greater also means at least one image byte
  // lies between head and tail.
  ASSERT_GT(body.size(), head.size() + tail.size());
  EXPECT_EQ(body.substr(0, head.size()), head);
  EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
  // JPEG data starts with the bytes FF D8 FF, so the image was encoded and not written out as
  // text.
  EXPECT_EQ(body.substr(head.size(), 3), "\xFF\xD8\xFF") << "the photo part holds JPEG bytes";
  EXPECT_EQ(request->contentType(), "multipart/form-data; boundary=" + b);
}

// Collects the keys in iteration order, which is alphabetical, so the expected lists below have to
// be written sorted.
std::vector<std::string> keysOf(const ROParams& params) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : params) keys.push_back(key);
  return keys;
}

TEST(RORequestParamTest, DictionariesSendOnlyWhatIsSet) {
  using Keys = std::vector<std::string>;
  // Left untouched to show the defaults: page and count are sent although nobody set them.
  ROGetFriendsInfoRequestParam fresh;
  ROGetFriendsInfoRequestParam picker;
  picker.fields = "name";
  ROAlbumsInfoRequestParam albums;
  // A page of "0" and an empty count are both dropped, and with no user id there is no uid either,
  // which leaves just format, method and v.
  albums.page = "0";
  albums.count = "";
  ROAlbumsInfoRequestParam albumsOfUser;
  // A page that is no number is dropped like "0", while the untouched count keeps its default and
  // is still sent.
  albumsOfUser.page = "abc";
  albumsOfUser.userID = "200000001";
  ROPublishPhotoRequestParam photo;
  // An empty caption is left out, but the image goes along under the key upload.
  photo.caption = "";
  photo.imageFile = tinyImage();
  // Without a user name the password and the API key are held back together with grant_type, so
  // only scope remains.
  ROPasswordFlowRequestParam noUser;
  noUser.passWord = "p";
  noUser.apiKey = "k";
  noUser.scope = "read_user_photo";
  // With name, password and key present the grant is complete; the API key travels as client_id,
  // and scope is missing because it was not set.
  ROPasswordFlowRequestParam grant;
  grant.userName = "demo";
  grant.passWord = "demo123";
  grant.apiKey = "k";
  RORequestParam general;
  general.method = "users.getLoggedInUser";
  general.apiKey = "k";  // the list stops at the missing session key
  general.sig = "";
  // The table points to base objects, so the call in the loop is dispatched to each type's own
  // dictionary. The pointers refer to the locals above, which must stay alive until the loop ends.
  const std::pair<const RORequestParam*, Keys> cases[] = {
      {&fresh, {"count", "format", "method", "page", "v"}},
      {&picker, {"count", "fields", "format", "method", "page", "v"}},
      {&albums, {"format", "method", "v"}},
      {&albumsOfUser, {"count", "format", "method", "uid", "v"}},
      {&photo, {"format", "method", "upload", "v"}},
      {&noUser, {"scope"}},
      {&grant, {"client_id", "grant_type", "password", "username"}},
      {&general, {"api_key", "format", "method", "v"}},
  };
  for (const auto& [param, keys] : cases) EXPECT_EQ(keysOf(param->requestParamToDictionary()), keys);
  EXPECT_EQ(roParamText(fresh.requestParamToDictionary(), "count"), "10");
  EXPECT_EQ(roParamText(grant.requestParamToDictionary(), "grant_type"), "password");
}

// Names which of the response's root forms is filled, so that one comparison can stand for the
// separate value, items and item accessors.
enum class Root { None, Value, Items, Item };

// One reply body and what must come of it. The error code and domain are compared only when
// parsing reports an error, so rows with a result carry 0 and an empty text there. An empty check
// means the common comparisons are enough.
struct ReplyCase {
  const char* name;
  std::string body;
  std::function<std::shared_ptr<RORequestParam>()> param;
  bool result;    // delivered as a result (else as an error)
  int errorCode;  // of the error the delegate gets
  const char* errorDomain;
  Root root;  // of the converted response (None also when there is none)
  std::function<void(const RORequest&)> check;
};

// Returns a factory and not an object, so the parameter object is created when its row runs. The
// type P matters because the same JSON converts differently for each kind of request: a list under
// ROGetFriendsInfoRequestParam gives Items, while one under ROGetFriendsRequestParam stays a
// Value.
template <class P>
std::function<std::shared_ptr<RORequestParam>()> make() {
  return [] { return std::make_shared<P>(); };
}

TEST(RORequestTest, ReplyBodiesThroughParsingAndConversion) {
  const char* parser = "renrenErrDomain";
  const char* platform = "Renren Open-platform";
  const std::vector<ReplyCase> cases = {
      {"true", "true", make<RORequestParam>(), true, 0, "", Root::None,
       [](const RORequest& r) { EXPECT_FALSE(r.responseObject()); }},
      {"false", "false", make<RORequestParam>(), false, 10000, parser, Root::None, {}},
      {"friends", R"([{"id":300000000,"name":"王伟","tinyurl":"http://t/1.jpg"},{"id":"7","name":"李芳"}])",
       make<ROGetFriendsInfoRequestParam>(), true, 0, "", Root::Items,
       [](const RORequest& r) {
         // The friends reply mixes id types on purpose: the first is a JSON number, the second a
         // text.
         const auto& items = *r.responseObject()->items();
         ASSERT_EQ(items.size(), 2u);
         // The dynamic_cast proves that the items really have the friend type, which the
         // static_cast on the second item takes for granted.
         const auto* first = dynamic_cast<const ROFriendResponseItem*>(items[0].get());
         ASSERT_TRUE(first);
         // The number 300000000 must come out as text, so that callers see one type whichever form
         // the server sent.
         EXPECT_EQ(first->userId, "300000000");
         EXPECT_EQ(first->tinyUrl, "http://t/1.jpg");
         // Lookup by item key uses the server's name id, although the member holding the value is
         // called userId.
         EXPECT_EQ(*items[0]->valueForItemKey("id"), kit::Value("300000000"));
         // The second friend has no tinyurl in the reply, and the member reads as empty text.
         EXPECT_EQ(static_cast<const ROFriendResponseItem&>(*items[1]).tinyUrl, "");
         // The response refers back to the same parameter object that the request was made with.
         EXPECT_EQ(r.responseObject()->param(), r.requestParamObject());
       }},
      {"rest error", R"({"error_code":202,"error_msg":"没有权限"})", make<ROGetFriendsInfoRequestParam>(), false, 202,
       platform, Root::None,
       [](const RORequest& r) { EXPECT_EQ(r.responseObject()->error()->localizedDescription(), "没有权限"); }},
      {"error_response only",
       R"({"error_response":{"error_code":10001,"error_msg":"忙"}})",
       make<ROGetFriendsInfoRequestParam>(),
       false,
       10001,
       platform,
       Root::None,
       {}},
      {"error_response, plain call",
       R"({"error_response":{"error_code":10001}})",
       make<RORequestParam>(),
       false,
       10001,
       platform,
       Root::Value,
       {}},
      {"object for a list", R"({"a":1})", make<ROGetFriendsInfoRequestParam>(), true, 0, "", Root::None,
       [](const RORequest& r) { EXPECT_FALSE(r.responseObject()->error()); }},
      {"html page",
       "<html><body>Service temporarily unavailable",
       make<ROGetFriendsInfoRequestParam>(),
       false,
       10000,
       parser,
       Root::None,
       {}},
      {"json string", R"("hello")", make<ROGetFriendsInfoRequestParam>(), false, 10000, parser, Root::None, {}},
      {"empty", "", make<RORequestParam>(), false, 10000, parser, Root::None, {}},
      {"cut short",
       R"([{"id":1,"name":"王)",
       make<ROGetFriendsInfoRequestParam>(),
       false,
       10000,
       parser,
       Root::None,
       {}},
      {"oauth error", R"({"error":"invalid_grant","error_description":"密码错误"})", make<ROPasswordFlowRequestParam>(),
       false, 0, platform, Root::None,
       [](const RORequest& r) { EXPECT_EQ(r.responseObject()->error()->localizedDescription(), "密码错误"); }},
      {"grant",
       R"({"access_token":"t-1","expires_in":0})",
       make<ROPasswordFlowRequestParam>(),
       true,
       0,
       "",
       Root::Value,
       {}},
      {"error_code, plain call", R"({"error_code":5})", make<RORequestParam>(), false, 5, parser, Root::Value, {}},
      {"error_msg", R"({"ok":1,"error_msg":"m"})", make<RORequestParam>(), false, 10000, parser, Root::Value, {}},
      {"albums", R"([{"aid":1,"size":"12"},{"aid":2}])", make<ROAlbumsInfoRequestParam>(), true, 0, "", Root::Items,
       [](const RORequest& r) {
         const auto& items = *r.responseObject()->items();
         // The size arrives as the text "12" and is read as a number; the second album has none
         // and gets 0.
         EXPECT_EQ(static_cast<const ROAlbumResponseltem&>(*items[0]).size, 12u);
         EXPECT_EQ(static_cast<const ROAlbumResponseltem&>(*items[1]).size, 0u);
       }},
      {"created album", R"({"aid":9})", make<ROCreateAlbumRequestParam>(), true, 0, "", Root::Item,
       [](const RORequest& r) {
         // A single JSON object becomes one item for this request type, and its numeric aid is
         // kept as text.
         EXPECT_EQ(static_cast<const ROCreateAlbumResponseItem&>(*r.responseObject()->item()).albumId, "9");
       }},
      {"users",
       R"([{"uid":5,"work_history":[{"company_name":"c","desription":"d"}],"hometown_location":{"city":"成都"}},{"uid":6}])",
       make<ROUserInfoRequestParam>(), true, 0, "", Root::Items,
       [](const RORequest& r) {
         const auto& items = *r.responseObject()->items();
         const auto& first = static_cast<const ROUserResponseItem&>(*items[0]);
         const auto& second = static_cast<const ROUserResponseItem&>(*items[1]);
         // The assertion guards the element access that follows. The reply spells the inner key
         // desription, and its value must still arrive in the member description.
         ASSERT_TRUE(first.workHistory);
         EXPECT_EQ(first.workHistory->at(0).description, "d");
         EXPECT_EQ(first.hometownLocation->city, "成都");
         // Nested parts missing from the reply stay unset instead of becoming empty objects, so
         // callers have to test them before use.
         EXPECT_FALSE(second.workHistory);
         EXPECT_FALSE(second.hometownLocation);
       }},
      {"photo", R"({"pid":1,"caption":"午饭"})", make<ROPublishPhotoRequestParam>(), true, 0, "", Root::Item,
       [](const RORequest& r) {
         EXPECT_EQ(static_cast<const ROPublishPhotoResponseItem&>(*r.responseObject()->item()).photoId, "1");
       }},
      {"friend ids", "[1,2]", make<ROGetFriendsRequestParam>(), true, 0, "", Root::Value, {}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own request, because parsing leaves its response object there and a shared
    // one would carry it into the next row.
    auto request = RORequest::getRequestWithParam(c.param(), "POST", nullptr, "http://127.0.0.1:1/restserver.do");
    const RORequest::Parsed parsed = request->parseJsonResponse(c.body);
    // Exactly one of result and error is present after parsing; the two checks together rule out
    // both and neither.
    EXPECT_EQ(parsed.result.has_value(), c.result);
    EXPECT_EQ(parsed.error.has_value(), !c.result);
    if (parsed.error) {
      // What the delegate gets: the response's own error when it has one.
      const auto& response = request->responseObject();
      // Repeats the choice between the two errors. For "rest error" the response holds its own
      // error with the server's text, which is the one compared; where the response is missing or
      // has no error, the one returned by the parser counts.
      const ROError& error = response && response->error() ? *response->error() : *parsed.error;
      EXPECT_EQ(error.code(), c.errorCode);
      EXPECT_EQ(error.domain(), c.errorDomain);
    }
    const auto& response = request->responseObject();
    // The order of the tests matters: a missing response or root is settled first, then value and
    // items are tried, and Item is what remains. A response that holds only an error therefore
    // counts as None.
    const Root root = !response || !response->hasRootObject() ? Root::None
                      : response->value()                     ? Root::Value
                      : response->items()                     ? Root::Items
                                                              : Root::Item;
    EXPECT_EQ(root, c.root);
    // Rows written with an empty pair of braces hold no function, and calling an empty
    // std::function would throw.
    if (c.check) c.check(*request);
  }
}

TEST(ROErrorTest, DescriptionsAndRestArguments) {
  // The code is given as the text "104" and must be read as a number. The method name sits in a
  // list of key and value pairs, so the search has to pass over the pair for v before it reaches
  // the one for method.
  const ROError rest = ROError::errorWithRestInfo(
      {{"error_response",
        kit::Dictionary{{"error_code", "104"},
                        {"request_args", kit::Array{kit::Dictionary{{"key", "v"}, {"value", "3.0"}},
                                                    kit::Dictionary{{"key", "method"}, {"value", "friends.get"}}}}}}});
  EXPECT_EQ(rest.code(), 104);
  EXPECT_EQ(rest.methodForRestApi(), "friends.get");
  // The error data has no error_msg, so the description falls back to this fixed text.
  EXPECT_EQ(rest.localizedDescription(), "未知错误");
  // An error made from a bare code has no request arguments and so names no method.
  EXPECT_EQ(ROError::errorWithCode(7, std::nullopt).methodForRestApi(), std::nullopt);
  // The error_msg handed to formError does not show up in the description; the text is built from
  // the domain and the code alone.
  const ROError refused = RORequest::formError(10000, {{"error_msg", "x"}});
  EXPECT_EQ(refused.localizedDescription(), "The operation couldn't be completed. (renrenErrDomain error 10000.)");
}

}  // namespace
