// The REST signature, escaping, URL building and reading, and the expiry rule.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "kit/Clock.h"
#include "partners/renren/RORequest.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/TinyImage.h"
#include "support/InstalledTestClock.h"

namespace {

// Pins the helper functions to literal inputs and outputs: signing, form escaping, query parsing,
// URL building, reading one parameter out of a URL, and turning expires_in into a date. Most cases
// are tables of input and expected output run through one loop, and the streamed text names the
// failing row. The signature and URL tests also pass an image among the parameters, to show that
// it is left out of both. The expiry test installs a test clock first, because the dates and the
// call id depend on the current time.
TEST(ROUtilityTest, SignatureMatchesHandComputedDigests) {
  // Fixture digests computed outside this code base over the texts in the comments.
  // "api_key=...call_id=1700000000count=10000fields=nameformat=jsonmethod=friends.getFriendspage=1
  //  session_key=sk-1v=3.0xn_ss=1" + "s3cr3t"
  const ROParams picker = {{"method", "friends.getFriends"},
                           {"v", "3.0"},
                           {"format", "json"},
                           {"api_key", "2d8f44c3619f2d5388c5351024decb55"},
                           {"call_id", "1700000000"},
                           {"session_key", "sk-1"},
                           {"xn_ss", "1"},
                           {"page", "1"},
                           {"count", "10000"},
                           {"fields", "name"}};
  // The map initialiser is deliberately out of order; the digest matches only if the keys are
  // sorted before they are joined.
  EXPECT_EQ(ROUtility::generateSig(picker, "s3cr3t"), "fc89cb5f4f7723ac5d23f2dde376aa17");

  // "a=1B=2c=3" + "x": a capital letter sorts as a small one; the photo takes no part.
  ROParams mixed = {{"c", "3"}, {"B", "2"}, {"a", "1"}, {"upload", tinyImage()}};
  EXPECT_EQ(ROUtility::generateSig(mixed, "x"), "02c4ab7872920aabee61860d2f879065");
  EXPECT_EQ(ROUtility::md5HexDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(ROUtilityTest, FormEscaping) {
  // Escaping works on UTF-8 bytes with capital hex digits, so one Chinese character gives three
  // groups. The marks in the first row, the dollar sign among them, pass unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"plain-_.!~*'()$AZaz09", "plain-_.!~*'()$AZaz09"},
      {"a b", "a%20b"},
      {"&+,/:;=?@#", "%26%2B%2C%2F%3A%3B%3D%3F%40%23"},
      {"%", "%25"},
      {"家", "%E5%AE%B6"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(ROUtility::encodeString(text), escaped) << text;
}

TEST(ROUtilityTest, ParsesQueryTexts) {
  using Map = std::map<std::string, std::string>;
  // A piece counts only with exactly one equals sign: "bare" has none and "a=b=c" has two, so both
  // are dropped. For a repeated key the last value wins. In "&&=&" the empty pieces vanish, but
  // the lone "=" yields an empty key with an empty value.
  const std::pair<const char*, Map> cases[] = {
      {"a=1&name=%E5%AE%B6&bare", {{"a", "1"}, {"name", "家"}}},
      {"a=b=c&d=4", {{"d", "4"}}},
      {"k=1&k=2", {{"k", "2"}}},
      {"empty=", {{"empty", ""}}},
      {"", {}},
      {"&&=&", {{"", ""}}},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(ROUtility::parseURLParams(query), expected) << query;
}

TEST(ROUtilityTest, BuildsUrls) {
  using Map = std::map<std::string, std::string>;
  // No map leaves the address as it is, while an empty map still adds the question mark.
  EXPECT_EQ(ROUtility::generateURL("http://h/p", std::nullopt), "http://h/p");
  EXPECT_EQ(ROUtility::generateURL("http://h/p", Map{}), "http://h/p?");
  EXPECT_EQ(ROUtility::generateURL("http://h/p", Map{{"a", "x y"}, {"b", "家~"}}), "http://h/p?a=x%20y&b=%E5%AE%B6~");
  // An address that already has a query is continued with an ampersand instead of a second
  // question mark.
  EXPECT_EQ(ROUtility::generateURL("http://h/p?x=1", Map{{"a", "&"}}), "http://h/p?x=1&a=%26");
  EXPECT_EQ(RORequest::serializeURL("http://h/p?x=1", {{"a", "1"}, {"upload", tinyImage()}}), "http://h/p?x=1&a=1");
  EXPECT_EQ(RORequest::serializeURL("http://h/p", {}), "http://h/p?");
}

TEST(ROUtilityTest, ReadsWholeParameterNamesOnly) {
  const std::string redirect =
      "http://widget.example/callback.html#access_token=195%7C6.abc-200&expires_in=2592000&token=t%20x";
  // The name has to match a whole parameter, whether it follows a question mark, a hash, an
  // ampersand or the start of the text. A present but empty parameter gives empty text, a missing
  // one gives nothing, and values come back unescaped, as %7C does here.
  const std::tuple<std::string, const char*, std::optional<std::string>> cases[] = {
      {redirect, "expires_in", "2592000"},
      {redirect, "access_token", "195|6.abc-200"},
      {redirect, "token", "t x"},  // not the tail of "access_token="
      {redirect, "scope", std::nullopt},
      {"http://h/p?token=&a=1", "token", ""},
      {"session_key=k1", "session_key", "k1"},
      {"my_session_key=k1", "session_key", std::nullopt},
      {"http://h/p?a=1", "", std::nullopt},
  };
  for (const auto& [url, name, value] : cases)
    EXPECT_EQ(ROUtility::getValueStringFromUrl(url, name), value) << url << " / " << name;
}

TEST(ROUtilityTest, ExpiryFromExpiresIn) {
  testsupport::InstalledTestClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  // With the clock at 1700000000, 3600 gives 1700003600 whether it comes as text or number. Zero
  // means the session does not run out and maps to the distant future; an absent or null value
  // gives no date.
  const std::pair<std::optional<kit::Value>, std::optional<double>> cases[] = {
      {kit::Value("3600"), 1700003600.0},
      {kit::Value(3600), 1700003600.0},
      {kit::Value("0"), ROUtility::distantFuture().secondsSince1970},
      {kit::Value(0), ROUtility::distantFuture().secondsSince1970},
      {std::nullopt, std::nullopt},
      {kit::Value(), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const auto date = ROUtility::getDateFromString(value);
    // Stops the test on a mismatch, because expected is dereferenced below whenever a date came
    // back.
    ASSERT_EQ(date.has_value(), expected.has_value());
    if (date) {
      EXPECT_DOUBLE_EQ(date->secondsSince1970, *expected);
    }
  }
  // The call id is the clock's time in whole seconds, written as text.
  EXPECT_EQ(ROUtility::generateCallId(), "1700000000");
}

}  // namespace
