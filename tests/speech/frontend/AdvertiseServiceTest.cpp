// The advert download through the real engine against the speech stand-in, and the pages its links
// and the help link open on the recipe stand-in, all on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/Files.h"
#include "kit/HttpRequest.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "speech/SpeechAccounts.h"
#include "speech/SpeechAdverts.h"
#include "speech/SpeechService.h"
#include "speech/engine/msc_work_dir.h"
#include "speech/frontend/adverts/AdvertiseManager.h"
#include "speech/frontend/adverts/RegulateAdversiteControl.h"
#include "speech/frontend/support/CommonUtility.h"
#include "speech/frontend/support/SpeechSettings.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"

namespace {

using standins::speech::AdvertFault;
using standins::speech::AdvertSet;
using standins::speech::SpeechAccounts;
using standins::speech::SpeechAdverts;
using standins::speech::SpeechRequest;
using standins::speech::SpeechService;
using testsupport::spinUntil;
namespace fs = std::filesystem;

// Undoes base64 (standard alphabet, "=" padding); the link query is checked in clear.
std::string base64Decode(const std::string& text) {
  // A character's position in this string is its six-bit value. Padding "=" is not in it, so the
  // loop stops there, as it does at any other foreign character.
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string::npos) break;
    // Six bits come in per character and a byte goes out once eight are waiting. For "TWE=": T
    // (19) and W (22) give 12 bits, so 77 "M" goes out and 4 bits stay; E (4) makes 10, so 97 "a"
    // goes out, and the 2 bits left at "=" are dropped.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// Fixture whose state is partly process-wide: the manager, the work directory, the current folder
// and the settings overrides outlive a single object, so SetUp puts them in place for each test
// and TearDown lets go of the manager and puts the folder back.
class AdvertiseServiceTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    AdvertiseManager::unInit();
    msc_set_work_dir(home().path().c_str());
    // The service has to run before its port is read for msc.cfg and the URLs below. A failed
    // assertion leaves SetUp here, with previousFolder_ still empty.
    ASSERT_GT(service_.start(0), 0);
    // The advert download logs in as the device with the advert password.
    accounts_.addUser(CommonUtility::deviceIdentifier(), speech::settings::advertPassword.string(), "uid-advert");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before any download starts.
    std::ofstream(home().path() / "msc.cfg") << "[local]\nhttp_port = " << service_.port() << "\n";
    previousFolder_ = fs::current_path();
    fs::current_path(home().path());
    kit::Settings::setOverride("speech.advert_service_url", serviceUrl() + "/tcys.htm");
    kit::Settings::setOverride("speech.help_host", "http://" + recipes_.wifiHost());
    AdvertSet set;
    // The version has to differ from the "0.0" and "1.0" that the tests report as their own, or
    // the set would count as unchanged.
    set.version = "3.0";
    set.texts = {"说出菜名", "红烧肉怎么做"};
    set.animationLink = "http://" + recipes_.wifiHost() + "/ad/animation";
    set.linkLines = {"看<a href=\"http://" + recipes_.wifiHost() + "/ad/today\">今日菜谱</a>吧"};
    adverts_.setSet(set);
  }
  void TearDown() override {
    AdvertiseManager::unInit();
    // The path is empty when SetUp stopped early; the current folder was not changed then, and
    // setting an empty path would throw.
    if (!previousFolder_.empty()) fs::current_path(previousFolder_);
    service_.stop();
    msc_set_work_dir(nullptr);
    UiTest::TearDown();
  }
  std::string serviceUrl() const { return "http://127.0.0.1:" + std::to_string(service_.port()); }
  // One download through a fresh manager, waited for to its end.
  std::shared_ptr<AdvertiseManager> download(const std::string& currentVersion = "0.0") {
    AdvertiseManager::unInit();
    auto manager = AdvertiseManager::instance();
    manager->setParam("server_url=" + serviceUrl() + "/index.htm,appid=6c2e91d7");
    // The service keeps its requests across several downloads in one test, so the wait is for one
    // logout more than before. Counting after the start could miss a quick logout and wait in
    // vain. The logout reaches the service before the engine is necessarily done, hence the second
    // condition on isRunning().
    const std::size_t logouts = sent("lgo").size();
    EXPECT_TRUE(manager->engine().startDownLoad(currentVersion));
    EXPECT_TRUE(spinUntil([&] { return sent("lgo").size() > logouts && !manager->engine().isRunning(); }));
    return manager;
  }
  std::vector<SpeechRequest> sent(const std::string& cmd) const {
    std::vector<SpeechRequest> found;
    // Works on what the service has recorded so far and keeps the order of arrival; callers
    // compare sizes or take the first entry.
    for (const SpeechRequest& r : service_.requests())
      if (r.cmd == cmd) found.push_back(r);
    return found;
  }
  static std::vector<fs::path> gifFiles() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(kit::Paths::documents()))
      if (entry.path().extension() == ".gif") found.push_back(entry.path());
    return found;
  }

  testsupport::RecipeStandin recipes_;
  fs::path previousFolder_;
  SpeechService service_;
  // Both helpers are built on service_, so they must stay declared after it: members are
  // constructed in declaration order and destroyed in reverse.
  SpeechAccounts accounts_{service_};
  SpeechAdverts adverts_{service_};
};

TEST_F(AdvertiseServiceTest, ANewSetIsDownloadedCachedAndItsLinkOpensWithoutThePassword) {
  download("1.0");
  const auto logins = sent("lgi");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].param("usr"), CommonUtility::deviceIdentifier());
  const auto downloads = sent("udw");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].sub, "iad");
  EXPECT_EQ(downloads[0].param("ver"), "1.0");
  EXPECT_EQ(downloads[0].param("dtt"), "config");

  AdvertiseManager::unInit();
  const auto set = AdvertiseManager::instance()->getAdvertiseData();  // read back from the cache file
  EXPECT_EQ(set->version, "3.0");
  EXPECT_EQ(set->lsTextsArray, (std::vector<std::string>{"说出菜名", "红烧肉怎么做"}));
  // The set holds the path of the GIF, not its bytes. Comparing the file's content shows that the
  // payload was split at the right place; a file that can't be read counts as "" and fails the
  // comparison.
  EXPECT_EQ(kit::files::readAll(set->animationImage.imageName).value_or(""), standins::speech::tinyGif());
  ASSERT_EQ(set->adLinksArray.size(), 1u);
  // The anchor's tags are gone and its text stays in place between the words around it.
  EXPECT_EQ(set->adLinksArray[0].allText, "看今日菜谱吧");

  // Touching the link part opens the link; its page on the recipe site sees a query without the
  // advert password.
  auto* app = kit::Application::shared();
  ASSERT_NE(app, nullptr);
  RegulateAdversiteControl line({0, 0, 264, 19});
  line.setLinksArray(set->adLinksArray);
  // setLinksArray() has to come first, since it settles where the link lies. One point inside the
  // left edge is the link itself, not the text before it.
  ASSERT_TRUE(line.touchAt({line.linkRect().origin.x + 1, 5}));
  const std::string opened = app->openedUrls().back();
  auto page = kit::HttpRequest::create(opened);
  ASSERT_TRUE(page->startSynchronous());
  EXPECT_EQ(page->responseStatusCode(), 200);
  const auto visits = recipes_.requests().all();
  ASSERT_FALSE(visits.empty());
  EXPECT_EQ(visits.back().path, "/ad/today");
  // The query is decoded before the password is looked for: in the encoded text the search would
  // find nothing even if the password were there.
  const std::string query = base64Decode(visits.back().query);
  EXPECT_EQ(query, "appid=6c2e91d7&usr=" + speech::settings::advertLinkUser.string());
  EXPECT_EQ(query.find(speech::settings::advertPassword.string()), std::string::npos);

  auto help = kit::HttpRequest::create(speech::settings::helpPageUrl());
  ASSERT_TRUE(help->startSynchronous());
  EXPECT_EQ(help->responseStatusCode(), 200);
  EXPECT_NE(help->responseString().find("<title>语音搜索帮助</title>"), std::string::npos);
}

TEST_F(AdvertiseServiceTest, SpoiledPayloadsAndTheSameVersionLeaveTheDefaultSet) {
  struct Case {
    const char* what;
    AdvertFault fault;
  } cases[] = {
      {"the same version", AdvertFault::SameVersion},
      {"length beyond the payload", AdvertFault::LengthTooLong},
      {"json that does not parse", AdvertFault::JsonUnparsable},
  };
  // The cases share one home folder, so each must leave no cache file, or the manager of the next
  // round would start from that set instead of the default one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adverts_.setFault(c.fault);
    auto manager = download();
    EXPECT_FALSE(fs::exists(AdvertiseManager::getAdvertiseFileName()));
    EXPECT_TRUE(gifFiles().empty());
    EXPECT_EQ(manager->getAdvertiseData()->version, AdvertiseData::kDefaultVersion);
  }
}

TEST_F(AdvertiseServiceTest, LinkLinesWithoutAnchorsAreLeftOutAndAMissingGifIsAnEmptyFile) {
  adverts_.setFault(AdvertFault::LinksWithoutAnchors);
  auto set = download()->getAdvertiseData();
  EXPECT_EQ(set->version, "3.0");
  // The new set brings one link line and two texts, the default set two link lines and four texts.
  // Two of each therefore means default links beside downloaded texts.
  EXPECT_EQ(set->adLinksArray.size(), 2u) << "no link line fits: the default lines stay";
  EXPECT_EQ(set->lsTextsArray.size(), 2u);

  adverts_.setFault(AdvertFault::NoGif);
  // Without this the second download would start from the cached 3.0 set, and the version check
  // below would prove nothing.
  fs::remove(AdvertiseManager::getAdvertiseFileName());
  set = download()->getAdvertiseData();
  EXPECT_EQ(set->version, "3.0");
  // Asserted because file_size() throws for a file that does not exist.
  ASSERT_TRUE(fs::exists(set->animationImage.imageName));
  EXPECT_EQ(fs::file_size(set->animationImage.imageName), 0u);
}

}  // namespace
