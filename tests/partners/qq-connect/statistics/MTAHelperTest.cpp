// The statistics module's byte tools and device facts: RC4 against published vectors, gzip, the
// event JSON and the user record's day rule.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ctime>

#include "kit/Clock.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTAEvent.h"
#include "partners/qq-connect/statistics/MTAHelper.h"
#include "partners/qq-connect/statistics/MTAStore.h"
#include "statistics/MTAFixture.h"
#include "support/InstalledTestClock.h"

namespace {

// Works at three levels: plain string transforms compared with known answers and undone again, an
// event turned into JSON, and the user record followed over a day. The string tests need no
// fixture. The other two go through the MTAConfig, MTAHelper and MTAStore singletons, so the order
// inside a test counts: JSON without a key is checked before the key is set, and the clock is set
// before the first getUser.
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since a plain char may be signed: the byte 0xBB would then be negative and index
  // before the table. Here it gives 11 and 11, so "BB".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(MTAHelperTest, Rc4MatchesPublishedVectors) {
  struct Case {
    std::string key, plain, cipher;
  };
  const std::vector<Case> cases = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.plain;
    MTAHelper::rc4(bytes, c.key);
    EXPECT_EQ(hex(bytes), c.cipher) << c.key;
    // rc4 works in place and XORs with a key stream, so the same call with the same key restores
    // the text. That holds because the key state starts afresh on each call.
    MTAHelper::rc4(bytes, c.key);
    EXPECT_EQ(bytes, c.plain);
  }
  std::string abc = "abc";
  MTAHelper::ChiperRC4(abc);
  EXPECT_EQ(abc.size(), 3u);
  EXPECT_NE(abc, "abc");
  MTAHelper::ChiperRC4(abc);
  EXPECT_EQ(abc, "abc");
}

TEST(MTAHelperTest, GzipRoundTripsAndRefusesEmptyInput) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "event " + std::to_string(i) + ";";
  std::string zipped, back;
  ASSERT_EQ(MTAHelper::GZip(text, &zipped), 0);
  EXPECT_EQ(zipped.substr(0, 2), "\x1f\x8b");
  EXPECT_LT(zipped.size(), text.size());
  ASSERT_EQ(MTAHelper::GUnzip(zipped, &back), 0);
  EXPECT_EQ(back, text);
  EXPECT_EQ(MTAHelper::GZip("", &zipped), -1);
  EXPECT_EQ(MTAHelper::GZip("x", nullptr), -1);
  EXPECT_EQ(MTAHelper::GUnzip("not gzip at all", &back), -1);
  // Half a stream still has a valid gzip header but no end, so a cut-off input has to fail rather
  // than pass as shorter text.
  EXPECT_EQ(MTAHelper::GUnzip(zipped.substr(0, zipped.size() / 2), &back), -1);
}

class MTAEventTest : public mtatest::MTAFixture {};

TEST_F(MTAEventTest, JsonCarriesTheCommonFieldsAndTheKeyOnlyWhenSet) {
  MTACustomEvent event;
  event.eventID = "requireApi";
  event.args = kit::Array{"share/add_share"};
  event.sid = 77;
  auto json = nlohmann::json::parse(event.toJsonString());
  EXPECT_EQ(json["et"], 1000);
  EXPECT_EQ(json["si"], 77);
  EXPECT_EQ(json["ei"], "requireApi");
  EXPECT_EQ(json["ar"], nlohmann::json::array({"share/add_share"}));
  EXPECT_FALSE(json.contains("kv"));
  EXPECT_FALSE(json.contains("du"));
  EXPECT_FALSE(json.contains("ky"));
  EXPECT_EQ(json["ui"], mtaDeviceId());
  EXPECT_EQ(json["ui"].get<std::string>().size(), 32u);
  if (json.contains("mc")) {
    EXPECT_EQ(json["mc"].get<std::string>().size(), 17u);
  }

  MTAConfig::getInstance().setAppkey("Iqc222222");
  // The same event object is written again after the key is set, which shows that the key is read
  // when the JSON is made, not when the event is.
  json = nlohmann::json::parse(event.toJsonString());
  EXPECT_EQ(json["ky"], "Iqc222222");
  const auto env = nlohmann::json::parse(MTASessionEnv().toJsonString())["ev"];
  EXPECT_EQ(env["sv"], "0.5.2");
  EXPECT_EQ(env["sr"], "640x960") << "the phone's 320 x 480 points at scale 2";
}

TEST_F(MTAEventTest, ANewDayMarksTheUserOnce) {
  testsupport::InstalledTestClock clock;
  // Set before the first getUser, because a new user record takes its tagTime from the clock.
  clock.setSecondsSince1970(1700000000);
  auto first = MTAHelper::getInstance().getUser();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->userType, 0);
  EXPECT_EQ(first->uid, mtaDeviceId());
  EXPECT_EQ(first->tagTime, 1700000000u);

  clock.advance(std::chrono::minutes(1));  // same day: nothing changes
  EXPECT_EQ(MTAHelper::getInstance().getUser()->userType, 0);

  // With the minute before it this makes 86460 seconds, so the date has changed. userType goes
  // from 0 to 2 and tagTime moves to the present, not to midnight.
  clock.advance(std::chrono::hours(24));
  const auto later = MTAHelper::getInstance().getUser();
  EXPECT_EQ(later->userType, 2);
  EXPECT_EQ(later->tagTime, 1700000000u + 60 + 86400);
  ASSERT_TRUE(MTAStore::getInstance().waitUntilIdle(std::chrono::seconds(10)));
  const auto stored = MTAStore::getInstance().loadUser();  // as the next start reads it
  EXPECT_EQ(stored->userType, 2);
  EXPECT_EQ(stored->tagTime, later->tagTime);
}

}  // namespace
