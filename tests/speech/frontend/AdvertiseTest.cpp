// The advert set: the default set, the cache file and its merge, the download's payloads over a
// scripted engine, and the panel views.
#include <gtest/gtest.h>

#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/Clock.h"
#include "kit/ui/AnimationClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "speech/frontend/ScriptedEngine.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/adverts/AdvertiseControl.h"
#include "speech/frontend/adverts/AdvertiseManager.h"
#include "speech/frontend/adverts/GifAdversiteControl.h"
#include "speech/frontend/adverts/RegulateAdversiteControl.h"
#include "speech/frontend/support/CommonUtility.h"
#include "support/Spin.h"

namespace {

using scripted::Engine;
using testsupport::seen;
using testsupport::spinUntil;
namespace fs = std::filesystem;

// Builds a download as the engine delivers it: the JSON's length in four bytes, highest first,
// then the JSON, then the GIF up to the end. A JSON of 300 bytes gets the prefix 0, 0, 1, 44.
// Passing `length` writes a prefix that does not match the JSON.
std::string payload(const std::string& json, const std::string& gif, std::optional<std::uint32_t> length = {}) {
  const std::uint32_t l = length.value_or(static_cast<std::uint32_t>(json.size()));
  // The braces make a string of exactly four characters, zero bytes included. The casts are needed
  // because a braced list does not accept a narrowing conversion from a 32-bit value.
  std::string out{static_cast<char>(l >> 24), static_cast<char>((l >> 16) & 0xff), static_cast<char>((l >> 8) & 0xff),
                  static_cast<char>(l & 0xff)};
  return out + json + gif;
}

// The three link lines differ on purpose: an anchor with text on both sides and an address without
// a scheme, a line with no anchor, and a line that is all anchor with an https address.
const std::string kSetJson =
    R"({"version":"1.5","lstexts":[{"text":"红烧肉怎么做"},{"text":"说出菜名"}],"animation":{"link":"http://127.0.0.1/gif"},)"
    R"("adlinks":[{"link":"abc<a href=\"x\">def</a>ghi"},{"link":"no anchors here"},{"link":"<a href=\"https://h/p\">全部</a>"}]})";

class AdvertiseTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The scripted engine is one object shared by all tests, so its recorded logins, downloads and
    // logouts are cleared before each.
    Engine::get().reset();
    AdvertiseManager::unInit();
  }
  void TearDown() override {
    AdvertiseManager::unInit();
    UiTest::TearDown();
  }
  // Runs one download of `bytes` through the manager and waits until it is over.
  std::shared_ptr<AdvertiseManager> download(const std::string& bytes, const std::string& version = "0.0") {
    Engine::get().setDownload(bytes, 0);
    auto manager = AdvertiseManager::instance();
    manager->setParam("server_url=http://127.0.0.1:1/index.htm,appid=6c2e91d7");
    EXPECT_TRUE(manager->engine().startDownLoad(version));
    // Waits for a count of exactly one, so a test that downloads again must reset the engine
    // first, or the second logout would make the count two.
    EXPECT_TRUE(spinUntil([] { return seen(Engine::get().logouts()) == 1; }));
    EXPECT_TRUE(spinUntil([&] { return !manager->engine().isRunning(); }));
    return manager;
  }
};

TEST_F(AdvertiseTest, WithoutACacheFileTheDefaultSetIsUsedAndKept) {
  auto manager = AdvertiseManager::instance();
  const auto first = manager->getAdvertiseData();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->version, "0.0");
  EXPECT_EQ(first->adLinksArray.size(), 2u);
  EXPECT_EQ(first->lsTextsArray, (std::vector<std::string>{"请保持语气平稳、语速适中", "请距离麦克风10厘米左右",
                                                           "请在相对安静的环境下使用", "您可以一次说几句话哦"}));
  EXPECT_EQ(fs::path(first->animationImage.imageName).filename(), "2011-08-17-10-53-49.gif");
  EXPECT_EQ(first->adLinksArray[0].linkUrl, "http://speech.lumora.example/msc/help.html");
  EXPECT_EQ(manager->getAdvertiseData(), first) << "later requests keep the same set";
}

TEST_F(AdvertiseTest, ANewSetIsCachedAndMergedAndSurvivesTheManager) {
  const auto manager = download(payload(kSetJson, speechtest::kTwoFrameGif));
  const auto logins = Engine::get().logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].substr(0, logins[0].find('|')), CommonUtility::deviceIdentifier());
  // The login goes out under the advert service's own appid and address. The appid passed to
  // setParam() shows up in the download parameters below and in the link queries instead.
  EXPECT_NE(logins[0].find("|583014|appid=b83f05a2,server_url=http://speech.lumora.example:1028/tcys.htm"),
            std::string::npos);
  // The "0.0" is the default argument of download(); at() throws, and so fails the test, when no
  // download was recorded.
  EXPECT_EQ(Engine::get().downloads().at(0),
            "appid=6c2e91d7,sub=iad,dtt=config,ver=0.0,devid=" + CommonUtility::deviceIdentifier());

  AdvertiseManager::unInit();
  const auto set = AdvertiseManager::instance()->getAdvertiseData();  // read back from the file
  EXPECT_EQ(set->version, "1.5");
  EXPECT_EQ(set->lsTextsArray, (std::vector<std::string>{"红烧肉怎么做", "说出菜名"}));
  ASSERT_EQ(set->adLinksArray.size(), 2u) << "the line without anchors is left out";
  EXPECT_EQ(set->adLinksArray[0].allText, "abcdefghi");
  EXPECT_EQ(set->adLinksArray[0].linkText, "def");
  // The link query names the app and the advert user, in one line, without the password.
  const std::string query = base64Encode("appid=6c2e91d7&usr=lumora");
  EXPECT_EQ(set->adLinksArray[0].linkUrl, "http://x?" + query);
  EXPECT_EQ(set->adLinksArray[1].allText, "全部");
  EXPECT_EQ(set->adLinksArray[1].linkUrl, "https://h/p?" + query);
  EXPECT_EQ(set->animationImage.link, "http://127.0.0.1/gif?" + query);
  EXPECT_EQ(kit::files::readAll(set->animationImage.imageName).value_or(""), speechtest::kTwoFrameGif);
  EXPECT_EQ(set->animationImage.link.find('\n'), std::string::npos);
}

TEST_F(AdvertiseTest, MalformedPayloadsFailAndTheSameVersionChangesNothing) {
  // Each case breaks at a different step: two bytes cannot hold the four-byte length, a length of
  // 5000 runs past the end, and in the last the length is right but the JSON breaks off. The first
  // string needs its explicit size, as the literal would otherwise end at its first zero byte.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than its length", std::string("\0\0", 2)},
      {"length beyond the payload", payload(kSetJson, "", 5000)},
      {"json that does not parse", payload("{\"version\":", "GIF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // download() waits for a logout count of one, so the count has to start from zero in each
    // round.
    Engine::get().reset();
    AdvertiseManager::unInit();
    auto manager = download(c.bytes);
    EXPECT_TRUE(manager->isFirstStart()) << "a failed download makes the next request read the file again";
    EXPECT_FALSE(fs::exists(AdvertiseManager::getAdvertiseFileName()));
  }

  Engine::get().reset();
  AdvertiseManager::unInit();
  // The set's version equals the one reported as current, so its single text "x" must not replace
  // the four default tips.
  auto manager = download(payload(R"({"version":"0.0","lstexts":[{"text":"x"}]})", "GIF"), "0.0");
  EXPECT_FALSE(fs::exists(AdvertiseManager::getAdvertiseFileName()));
  EXPECT_EQ(manager->getAdvertiseData()->lsTextsArray.size(), 4u);
  for (const auto& entry : fs::directory_iterator(kit::Paths::documents()))
    EXPECT_NE(entry.path().extension(), ".gif") << "no GIF for an unchanged set";
}

TEST_F(AdvertiseTest, AnEmptyGifIsWrittenAndAMergeKeepsWhatTheNewSetLacks) {
  auto manager = download(payload(R"({"version":"2.0","lstexts":[],"adlinks":[]})", ""));
  auto set = manager->getAdvertiseData();
  EXPECT_EQ(set->version, "2.0");
  EXPECT_EQ(set->lsTextsArray.size(), 4u) << "an empty text list keeps the tips";
  EXPECT_EQ(set->adLinksArray.size(), 2u);
  ASSERT_TRUE(fs::exists(set->animationImage.imageName));
  EXPECT_EQ(fs::file_size(set->animationImage.imageName), 0u);

  // A newer GIF replaces the old file, except when it was written to the same path.
  const std::string old = set->animationImage.imageName;
  // Only the version and the animation are filled in; the empty lists must not wipe the stored
  // ones when this set is merged.
  AdvertiseData next;
  next.version = "2.1";
  next.animationImage = {"http://127.0.0.1/n", old};
  manager->storeDataToFile(next);
  EXPECT_TRUE(fs::exists(old));
  const auto other = kit::Paths::documents() / "2030-01-01-00-00-00.gif";
  // storeDataToFile() is handed just the path of a GIF, so the file is put there first, as a
  // download would have done.
  ASSERT_TRUE(kit::files::writeAtomically(other, "GIF"));
  next.animationImage.imageName = other.string();
  manager->storeDataToFile(next);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(manager->getAdvertiseData()->animationImage.imageName, other.string());
}

// Timer ticks are made by calling onTimer() directly, so the test depends on no real time. The
// line read right after start() is already "B": starting moves on from the first line. Four ticks
// then give C, A, B, C, which includes the wrap from the last line to the first.
TEST_F(AdvertiseTest, TheTextPanelRotatesItsLinesInOrder) {
  AdvertiseControl panel({0, 0, 264, 23});
  panel.start();
  EXPECT_FALSE(panel.isRunning()) << "an empty panel does not start";
  for (const char* line : {"A", "B", "C"}) panel.addAdvertiseItem(line);
  panel.start();
  std::vector<std::string> shown{panel.currentText()};
  for (int i = 0; i < 4; ++i) {
    panel.onTimer();
    shown.push_back(panel.currentText());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"B", "C", "A", "B", "C"}));
  panel.stop();
  EXPECT_FALSE(panel.isRunning());

  AdvertiseControl single({0, 0, 264, 23});
  single.addAdvertiseItem("only");
  // With a single line the rotation comes back to the same one and must not run past the end of
  // the list.
  single.start();
  single.onTimer();
  EXPECT_EQ(single.currentText(), "only");
}

// A line sliding in starts above the panel: nothing of it is drawn outside the panel (where the
// dialog's credit line lies), halfway through the slide included.
TEST_F(AdvertiseTest, ASlidingLineIsDrawnOnlyInsideThePanel) {
  kit::TestClock clock;
  // Animations have to be switched on and the test clock installed before start(), or the slide
  // would be over at once or run on real time.
  kit::View::setAnimationsInstant(false);
  kit::setAnimationClock(&clock);
  auto page = std::make_shared<kit::View>(kit::Rect{0, 0, 264, 60});
  // On a white page any pixel that is not opaque white must come from the text.
  page->setBackgroundColor(kit::Color::white());
  auto panel = std::make_shared<AdvertiseControl>(kit::Rect{0, 30, 264, 23});
  page->addSubview(panel);
  for (const char* line : {"请保持语气平稳、语速适中", "请在相对安静的环境下使用"}) panel->addAdvertiseItem(line);
  panel->start();
  // Moves the clock into the middle of the slide, where the incoming line still lies partly above
  // the panel.
  clock.advance(std::chrono::milliseconds(500));
  const kit::Image drawn = page->renderImage();
  const auto pixels = drawn.premultipliedPixels();
  int inked = 0;
  // The panel begins at y = 30, so rows 0 to 29 belong to the page alone.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < drawn.width(); ++x)
      inked += pixels[static_cast<std::size_t>(y * drawn.width() + x)] != 0xffffffffu;
  // An EXPECT, not an ASSERT: a fatal failure would return here and leave the global animation
  // settings changed for later tests.
  EXPECT_EQ(inked, 0) << "text drawn above the panel";
  panel->stop();
  // The clock is a local object, so the global pointer to it must be cleared before the test
  // returns; the panel is stopped before that.
  kit::setAnimationClock(nullptr);
  kit::View::setAnimationsInstant(true);
}

TEST_F(AdvertiseTest, TheLinkLineOpensOnlyItsLinkPart) {
  auto* app = kit::Application::shared();
  ASSERT_NE(app, nullptr);
  // The list of opened addresses belongs to the shared application and may already hold entries,
  // so the test checks its growth.
  const std::size_t opened = app->openedUrls().size();
  RegulateAdversiteControl line({0, 0, 200, 19});
  EXPECT_FALSE(line.touchAt({10, 5})) << "nothing drawn yet";
  line.setLinksArray({{"看看红烧肉", "红烧肉", "http://127.0.0.1/hsr"}});
  const kit::Rect link = line.linkRect();
  ASSERT_GT(link.size.width, 0);
  // The link is the last part of this line, so its right edge coincides with the control's width
  // of 200.
  EXPECT_DOUBLE_EQ(link.origin.x + link.size.width, 200) << "a line that fits is drawn flush right";
  // Two points to the left lies the plain text in front of the link, which must not react.
  EXPECT_FALSE(line.touchAt({link.origin.x - 2, 5}));
  EXPECT_TRUE(line.touchAt({link.origin.x + 1, 5}));
  ASSERT_EQ(app->openedUrls().size(), opened + 1);
  EXPECT_EQ(app->openedUrls().back(), "http://127.0.0.1/hsr");

  line.setLinksArray({{"打开它", "它", "javascript:alert(1)"}});
  EXPECT_FALSE(line.touchAt({line.linkRect().origin.x + 1, 5})) << "only http and https links open";

  // A head wider than the line leaves no link drawn, and so nowhere to touch.
  line.setLinksArray({{std::string(60, 'w') + "链接", "链接", "http://127.0.0.1/x"}});
  EXPECT_EQ(line.linkRect().size.width, 0);
  EXPECT_FALSE(line.touchAt({150, 5}));
}

TEST_F(AdvertiseTest, GifsAreFittedKeepingTheirShape) {
  // The expected values are thirds, which a double cannot hold exactly, hence the tolerance.
  auto expectRect = [](kit::Rect actual, kit::Rect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
  };
  // The smaller of the two ratios sets the scale: 200/300 against 200/100 gives 2/3, so 300 x 100
  // becomes 200 x 66.7. The 133.3 left over in height is halved, which puts the top at 66.7. The
  // second case is the same with the sides swapped.
  expectRect(GifAdversiteControl::fitRect({300, 100}, {200, 200}), {0, 200.0 / 3, 200, 200.0 / 3});
  expectRect(GifAdversiteControl::fitRect({100, 300}, {200, 200}), {200.0 / 3, 0, 200.0 / 3, 200});
}

}  // namespace
