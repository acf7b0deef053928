// The voice search end to end with the real engine: each sample clip plays through the WAV input
// from the search tab's microphone, the speech stand-in recognises it, its words are listed, and
// picking them shows the recipe stand-in's recipes and enters the history; one Escape while the
// dialog listens leaves the dialog and the voice screen together. A program of its own:
// the one shared dialog keeps the service address it was made with, so the speech stand-in serves
// the whole program from before the dialog is first made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "SearchScreensFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Simulate.h"
#include "screens/PhoneScreens.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceResultViewController.h"
#include "screens/VoiceViewController.h"
#include "recipe/SampleData.h"
#include "store/KeywordDataBase.h"
#include "store/ShopRecordDao.h"
#include "support/ChildProcess.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"
#include "support/SpeechStandin.h"
#include "support/Spin.h"

namespace searchtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

// A sample clip rendered at build time and the words it speaks.
struct Clip {
  std::string file;
  std::string text;
};

std::vector<Clip> sampleClips() {
  std::vector<Clip> clips;
  std::ifstream manifest(std::string(LUMORA_SPEECH_CLIPS_DIR) + "/clips.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) clips.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return clips;
}

// One speech service serves every suite of the program, since the engine keeps the address it was
// first initialised with.
class SpeechStandinForProgram : public testing::Environment {
 public:
  void SetUp() override { testsupport::SpeechStandin::startForProgram(); }
  void TearDown() override { testsupport::SpeechStandin::stop(); }
};
testing::Environment* const speechStandin = testing::AddGlobalTestEnvironment(new SpeechStandinForProgram);

// The search tab's voice search with the real engine: a clip plays through the WAV input, the speech
// stand-in recognises it, the recipe stand-in answers the keyword search.
class SpokenSearchTest : public SearchScreensTest {
 protected:
  void SetUp() override {
    SearchScreensTest::SetUp();
    registerPhoneScreens();
    KeywordDataBase::create_keyword_db();
  }

  void TearDown() override {
    // The one shared dialog refuses a start while an attempt is still ending: the next clip waits.
    EXPECT_TRUE(spinUntil([] { return seen(VoiceRecognize::sharedRecognize()->imp().currentState()) == nullptr; },
                          std::chrono::seconds(40)));
    closeShell();
    SearchScreensTest::TearDown();
  }

  // The search tab with the voice screen its microphone pushes; the screen listens at once.
  void openVoice() {
    search_ = std::make_shared<SearchViewController>();
    showInSearchTab(search_);
    ASSERT_TRUE(kit::simulate::tap(search_->voiceButton()));
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<VoiceViewController*>(nav().topViewController()) != nullptr; }));
  }
  static std::vector<std::string> history() {
    ShopRecordDao store;
    store.createDatabase();
    std::vector<std::string> names;
    for (const auto& record : store.selectSearchRecord()) names.push_back(record.shopName);
    return names;
  }

  std::shared_ptr<SearchViewController> search_;
};

class VoiceSearchSpokenTest : public SpokenSearchTest, public testing::WithParamInterface<Clip> {
 protected:
  void SetUp() override {
    SpokenSearchTest::SetUp();
    testsupport::SpeechStandin::hearClip(GetParam().file);
  }
};

TEST_P(VoiceSearchSpokenTest, TheSpokenWordsAreListedAndPickingThemShowsTheirRecipes) {
  const Clip& clip = GetParam();
  ASSERT_NO_FATAL_FAILURE(openVoice());
  auto dialog = VoiceRecognize::sharedRecognize();
  ASSERT_TRUE(spinUntil([&] { return dynamic_cast<VoiceResultViewController*>(nav().topViewController()) != nullptr; },
                        std::chrono::seconds(40)))
      << "error view: " << (dialog->imp().finishState() ? dialog->imp().finishState()->message1() : "none");
  auto& list = *dynamic_cast<VoiceResultViewController*>(nav().topViewController());
  EXPECT_EQ(list.resultArray(), (std::vector<std::string>{clip.text})) << "the sentence's full stop is cut";

  list.didSelectRow(list.tableView(), {0, 0});
  ASSERT_TRUE(
      spinUntil([&] { return dynamic_cast<SearchCookListViewController*>(nav().topViewController()) != nullptr; }));
  auto& recipes = *dynamic_cast<SearchCookListViewController*>(nav().topViewController());
  EXPECT_EQ(recipes.keyword(), clip.text);
  ASSERT_TRUE(spinUntil([&] { return !recipes.isLoadingNew(); }));
  // The list shows what the recipe stand-in finds for the words (its sample data has no dish of
  // some clips: their list is empty).
  std::vector<std::string> found, shown;
  for (const auto& recipe : standins::recipe::sampleData().recipes)
    if (recipe.name == clip.text) found.push_back(recipe.name);
  for (const auto& item : recipes.items())
    if (item.cbName == clip.text) shown.push_back(item.cbName);
  EXPECT_EQ(shown, found);
  const auto asked = standin().requests().withPathEnding("get_cookbook_list_by_keyword.php");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().param("keyword"), clip.text);
  EXPECT_EQ(history(), (std::vector<std::string>{clip.text}));
}

INSTANTIATE_TEST_SUITE_P(SampleClips, VoiceSearchSpokenTest, testing::ValuesIn(sampleClips()),
                         [](const testing::TestParamInfo<Clip>& named) {
                           return named.param.file.substr(0, named.param.file.find('.'));
                         });

// One Escape while the dialog listens is one step back: the dialog closes as its 取消 does, the
// attempt ends and the voice screen stays; the next Escape, a burst of its own, leaves it for the
// search tab.
using VoiceSearchListeningTest = SpokenSearchTest;

TEST_F(VoiceSearchListeningTest, OneEscapeClosesTheDialogAloneAndTheNextLeaves) {
  const auto clips = sampleClips();
  ASSERT_FALSE(clips.empty());
  testsupport::SpeechStandin::hearClip(clips.front().file);
  ASSERT_NO_FATAL_FAILURE(openVoice());
  auto* voice = nav().topViewController();
  auto dialog = VoiceRecognize::sharedRecognize();
  ASSERT_TRUE(spinUntil([&] { return seen(dialog->imp().currentState()) == dialog->imp().recordingState(); }))
      << "the dialog listens";
  // The presses' time is the test's from here, past any burst an earlier press began.
  auto start = std::chrono::system_clock::now();
  for (kit::keys::Key key : {kit::keys::Key::Escape, kit::keys::Key::Back})
    start = std::max(start, kit::keys::lastBackPress(key) + kit::doubleClickInterval() + std::chrono::milliseconds(1));
  testsupport::InstalledTestClock clock(start);
  kit::simulate::pressEscape();
  ASSERT_TRUE(spinUntil([&] { return !dialog->isShownInWindow(); })) << "the dialog is off the screen";
  EXPECT_EQ(nav().topViewController(), voice) << "the voice screen stays";
  EXPECT_TRUE(spinUntil([&] { return seen(dialog->imp().currentState()) == nullptr; }, std::chrono::seconds(40)))
      << "the attempt ended";
  EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
  testsupport::stepPastDoubleClick(clock);
  kit::simulate::pressEscape();
  ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == search_.get(); })) << "the next Escape leaves";
  EXPECT_EQ(nav().viewControllers().size(), 1u) << "no voice screen left behind the search tab";
}

// Quitting right after a voice search: the application's end ends the recognition engine and its
// dialog while the libraries the engine uses are still up, never the program's exit handlers (where
// its log-out once met OpenSSL already cleaned up). This program runs one spoken search in a child
// of its own and quits, many times over.
TEST(VoiceSearchQuitTest, QuittingAfterAVoiceSearchNeverCrashes) {
  const auto clips = sampleClips();
  ASSERT_FALSE(clips.empty());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string name = clips.front().file.substr(0, clips.front().file.find('.'));
  const std::string filter = "--gtest_filter=SampleClips/VoiceSearchSpokenTest.*/" + name;
  for (int run = 0; run < 10; ++run) {
    EXPECT_EQ(testsupport::runProgram({self, filter}), std::optional<int>(0)) << "run " << run;
  }
}

}  // namespace
}  // namespace searchtest
