// The More screen and the settings area behind it: the picture-download switch, clearing the cache,
// the rating page, About with the version, and the system settings screen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BrowseFixture.h"
#include "SwitchPicture.h"
#include "kit/EventLoop.h"
#include "kit/HttpRequest.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Internal.h"
#include "kit/ui/AnimationClock.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "screens/IntroductionViewController.h"
#include "screens/MoreViewController.h"
#include "screens/SetViewController.h"
#include "store/DiskCache.h"
#include "ui/LinkOpening.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"

namespace browsetest {
namespace {

// Drives the More, About and settings screens with simulated taps and checks what each tap leaves
// behind: stored defaults, the disk cache, the log of alerts and the list of opened links. The
// fixture puts a new More screen up and finds its rows by their text and its switch by a tag. An
// answer to an alert is queued before the tap that raises the alert, and work that ends later is
// waited for before its result is checked. Defaults, cache, settings overrides and alert log are
// shared objects, so several tests clear the log or write their own entry first.
class MoreScreenTest : public BrowseTest {
 protected:
  MoreViewController& showMore() { return show(std::make_shared<MoreViewController>()); }
  static kit::TableViewCell& row(MoreViewController& more, const std::string& text) {
    // A text's index in items() doubles as its row in section 0. A matching text whose row has no
    // cell does not end the search; it falls through to the failure below.
    for (int r = 0; r < static_cast<int>(more.items().size()); ++r) {
      if (more.items()[static_cast<std::size_t>(r)] != text) continue;
      kit::TableViewCell* cell = more.tableView().cellForRow({0, r});
      if (cell) return *cell;
    }
    ADD_FAILURE() << "no row " << text;
    // ADD_FAILURE does not leave the function, so a cell must still be returned. It is static
    // because the caller gets a reference that has to outlive this call.
    static kit::TableViewCell none;
    return none;
  }
  static CustomSwitch& downloadSwitch(MoreViewController& more) {
    // Laying out first brings the cells up to date, so the switch found under tag 101 in the first
    // row is the one now on show.
    kit::simulate::layoutAll();
    auto* sw = dynamic_cast<CustomSwitch*>(more.tableView().cellForRow({0, 0})->contentView().viewWithTag(101));
    EXPECT_NE(sw, nullptr);
    return *sw;
  }
};

TEST_F(MoreScreenTest, DownloadSwitchIsStoredAtOnceAndShownOnReopening) {
  MoreViewController& more = showMore();
  EXPECT_EQ(more.items(), (std::vector<std::string>{"打开2G/3G自动下载图片", "分享设置", "清理缓存", "评分", "关于"}));
  CustomSwitch& sw = downloadSwitch(more);
  EXPECT_EQ(sw.status(), CustomSwitch::kOff);
  EXPECT_TRUE(switchtest::showsAcross(sw, switchtest::Shown::Off)) << "the grey off picture fills the pill";
  ASSERT_TRUE(kit::simulate::tapAt(*sw.customSwitch(), {10, 14}));  // where no picture lies, too
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("download-image-wwan"));
  testsupport::KitTest::home().restart();  // synchronised: it survives a restart
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("download-image-wwan"));

  // A second, newly made screen has no memory of the tap, so its switch can be on only by reading
  // the stored value.
  MoreViewController& again = showMore();
  EXPECT_EQ(downloadSwitch(again).status(), CustomSwitch::kOn);
  EXPECT_TRUE(switchtest::showsAcross(downloadSwitch(again), switchtest::Shown::On)) << "the stored state is drawn";
  ASSERT_TRUE(kit::simulate::tapAt(downloadSwitch(again), {30, 14}));
  EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("download-image-wwan"));
  EXPECT_TRUE(switchtest::showsAcross(downloadSwitch(again), switchtest::Shown::Off));
}

// Each visit draws the switch as stored from its first frame, on or off, with animations running as
// in the app: nothing slides into the stored state from the other one.
TEST_F(MoreScreenTest, TheDownloadSwitchIsDrawnAsStoredFromTheFirstFrame) {
  // The tests otherwise run with instant animations, which would hide a slide. With them on, and a
  // clock that nothing here advances, a switch sliding into place would be caught at its starting
  // position.
  kit::View::setAnimationsInstant(false);
  kit::TestClock animation;
  kit::setAnimationClock(&animation);
  // Restoring in a destructor covers every way out of the test. It is declared after the clock and
  // so destroyed before it: the global pointer is cleared while the clock still exists.
  struct Restore {
    ~Restore() {
      kit::setAnimationClock(nullptr);
      kit::View::setAnimationsInstant(true);
    }
  } restore;
  // Off, on, off: the second and third visits each follow one with the opposite state, so a
  // picture carried over from the visit before would show.
  for (bool stored : {false, true, false}) {
    kit::UserDefaults::standard().setChoice("download-image-wwan", kit::Value(stored));
    MoreViewController& more = showMore();
    EXPECT_TRUE(switchtest::showsAcross(downloadSwitch(more), stored ? switchtest::Shown::On : switchtest::Shown::Off))
        << (stored ? "on" : "off") << " at the first frame";
    closeStack();
  }
}

TEST_F(MoreScreenTest, ClearingTheCacheAsksFirstAndReportsSuccess) {
  DiskCache& cache = DiskCache::sharedCache();
  // This entry is the witness: it must outlast a cancelled question and be gone after a confirmed
  // one.
  ASSERT_TRUE(cache.setString("some_reply", "<xml/>"));
  MoreViewController& more = showMore();

  // The number is the button's index in the order checked below: 0 cancels, 1 confirms.
  kit::AlertView::queueAnswer(0);  // 取消
  ASSERT_TRUE(kit::simulate::tap(row(more, "清理缓存")));
  // No visible alert is also the state before the question comes up, so the log must hold an entry
  // too.
  ASSERT_TRUE(waitUntil([] { return kit::AlertView::visibleAlerts().empty() && !kit::AlertView::shownLog().empty(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().title, "确定清除浏览缓存?");
  EXPECT_EQ(kit::AlertView::shownLog().back().buttons, (std::vector<std::string>{"取消", "确定"}));
  EXPECT_TRUE(cache.hasCacheForKey("some_reply"));
  EXPECT_FALSE(kit::ProgressHud::isVisible());

  kit::AlertView::queueAnswer(1);  // 确定
  ASSERT_TRUE(kit::simulate::tap(row(more, "清理缓存")));
  // The success message marks the end of the clearing; the cache is looked at only after it.
  ASSERT_TRUE(waitUntil([] { return hudFinishedWith("成功清除缓存"); }));
  EXPECT_FALSE(cache.hasCacheForKey("some_reply"));
}

// Escape twice in quick succession over the clearing's question answers the question alone: the
// second press was aimed at the alert, not at the More screen under it, which stays; nothing is
// cleared.
TEST_F(MoreScreenTest, TwoQuickEscapesOverTheClearingsQuestionCloseTheQuestionAlone) {
  DiskCache& cache = DiskCache::sharedCache();
  ASSERT_TRUE(cache.setString("some_reply", "<xml/>"));
  testsupport::InstalledTestClock clock;
  // A plain root lies under the More screen. Without it More would be the root itself, with
  // nothing to go back to, and a second Escape that reached it could go unnoticed.
  show(std::make_shared<kit::ViewController>());
  for (const int gapMs : {100, 300}) {
    SCOPED_TRACE(std::to_string(gapMs) + " ms apart");
    auto more = std::make_shared<MoreViewController>();
    stack().pushViewController(more, false);
    kit::simulate::layoutAll();
    ASSERT_TRUE(kit::simulate::tap(row(*more, "清理缓存")));
    ASSERT_TRUE(waitUntil([] { return !kit::AlertView::visibleAlerts().empty(); }));
    // Time moves on here so that the first Escape is not taken together with the tap that raised
    // the question; only the two presses are close to each other.
    testsupport::stepPastDoubleClick(clock);
    kit::simulate::pressEscape();
    ASSERT_TRUE(kit::AlertView::visibleAlerts().empty());
    clock.advance(std::chrono::milliseconds(gapMs));
    kit::simulate::pressEscape();
    // Anything the second press has set going gets its turn before the stack is checked.
    kit::processEvents();
    EXPECT_EQ(stack().topViewController(), more.get()) << "the second Escape left the More screen too";
    EXPECT_TRUE(cache.hasCacheForKey("some_reply"));
    stack().popToRootViewController(false);
  }
}

TEST_F(MoreScreenTest, RatingOpensTheStorePageWhichTheStandinServes) {
  kit::Settings::setOverride("app.review_site", "http://" + standin().wifiHost());
  kit::Settings::setOverride("app.store_id", "123456");
  MoreViewController& more = showMore();
  ASSERT_TRUE(kit::simulate::tap(row(more, "评分")));
  const auto& opened = kit::Application::shared()->openedUrls();
  ASSERT_FALSE(opened.empty());
  const std::string expected = "http://" + standin().wifiHost() +
                               "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=123456";
  EXPECT_EQ(opened.back(), expected);
  // The recorded address is also fetched, which shows that it is well formed and that the store id
  // arrives in the page.
  auto page = kit::HttpRequest::create(expected)->startSynchronous();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("123456"), std::string::npos);

  // Without the override the address falls back to the default site, told here by its scheme.
  kit::Settings::clearOverride("app.review_site");
  EXPECT_TRUE(MoreViewController::reviewUrl().starts_with("itms-apps://"));
}

// The default review site is the store app's scheme, which nothing on a desktop opens: the tap says so.
TEST_F(MoreScreenTest, ALinkNothingCanOpenIsToldInAnAlert) {
  // Emptied first, so that the count of one below means this tap's alert alone.
  kit::AlertView::clearShownLog();
  kit::AlertView::queueAnswer(0);
  MoreViewController& more = showMore();
  ASSERT_TRUE(kit::simulate::tap(row(more, "评分")));
  const auto& shown = kit::AlertView::shownLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back().title, ui::kLinkNotOpenedTitle);
  EXPECT_NE(shown.back().message.find(MoreViewController::reviewUrl()), std::string::npos);
  EXPECT_TRUE(waitUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
}

// In a window, a web link goes to the desktop's opener, which starts even where no browser is
// installed and only then fails: its failure reaches the user as the same alert. The opener here is
// a stand-in that fails as the real one does without a browser (exit status 3).
TEST_F(MoreScreenTest, ALinkTheDesktopOpenerFailsOnIsToldInAnAlert) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "offscreen, links are only recorded";
  const std::filesystem::path bin = testsupport::KitTest::home().path() / "bin";
  std::filesystem::create_directories(bin);
  {
    // The inner block closes the script before it is run: its text is then on disk, and Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\necho \"no browser for $1\" >&2\nexit 3\n";
  }
  // A file made by a stream has no execute permission, and without it the search through PATH
  // would pass the script over.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // Copied into a string, since setenv may invalidate what getenv returned. The script's folder
  // goes in front of the old value so that it is found before an installed opener.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  kit::AlertView::clearShownLog();

  MoreViewController& more = showMore();
  ASSERT_TRUE(kit::simulate::tap(row(more, "关于")));
  ASSERT_TRUE(waitUntil([&] { return stack().viewControllers().size() == 2; }));
  auto* about = dynamic_cast<IntroductionViewController*>(stack().topViewController());
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(kit::simulate::tap(about->cookLink()));
  // The outcome is kept and asserted only after PATH is back, because a failed ASSERT leaves the
  // test at once.
  const bool told = waitUntil([] { return !kit::AlertView::visibleAlerts().empty(); });
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(told) << "the failed opener is reported";
  const auto& shown = kit::AlertView::shownLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back().title, ui::kLinkNotOpenedTitle);
  EXPECT_NE(shown.back().message.find(kit::Settings::string("maker.web_site")), std::string::npos);
}

TEST_F(MoreScreenTest, AboutShowsTheVersionAndOpensTheSite) {
  MoreViewController& more = showMore();
  ASSERT_TRUE(kit::simulate::tap(row(more, "关于")));
  ASSERT_TRUE(waitUntil([&] { return stack().viewControllers().size() == 2; }));
  auto* about = dynamic_cast<IntroductionViewController*>(stack().topViewController());
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->verLabel().text(), std::string("v") + LUMORA_TEST_BUNDLE_VERSION + " ");
  // Above the name, the app's own icon.
  auto* logo =
      uitest::findView<kit::ImageView>(about->view(), [](kit::ImageView& v) { return v.frame().width() == 70; });
  // The icon is found by its width of 70, so a change of its size in the layout fails here, before
  // its picture is compared.
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(kit::imageName(logo->image()), "Icon@2x.png");
  ASSERT_TRUE(kit::simulate::tap(about->cookLink()));
  EXPECT_EQ(kit::Application::shared()->openedUrls().back(), kit::Settings::string("maker.web_site"));
}

// The cache's size is worked out off the main thread, however many entries it holds: the screen
// opens with the row saying so, and the size follows.
TEST_F(MoreScreenTest, SettingsSizeTheCacheOffTheMainThread) {
  DiskCache& cache = DiskCache::sharedCache();
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(cache.setString("entry" + std::to_string(i), std::string(2000, 'c')));
  // The total is taken before the screen opens and is the expected value at the end, so nothing
  // may write to the cache in between. The text alone is 300 times 2000, or 600000 bytes.
  const std::uint64_t bytes = cache.sizeInBytes();
  ASSERT_GT(bytes, 600000u);

  // Shown without turning the event loop, so that the first look comes before any worker's answer.
  auto settings = std::make_shared<SetViewController>();
  window().setRootViewController(std::make_shared<kit::NavigationController>(settings));
  // The cell is looked up anew at each call, as a reload may put another in its place. A missing
  // cell reads as empty text, which lets the wait below go on.
  const auto cacheRow = [&] {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = settings->tableView().cellForRow({3, 0});
    return cell ? cell->textLabel().text() : std::string();
  };
  EXPECT_EQ(cacheRow(), SetViewController::kMeasuringText);
  ASSERT_TRUE(waitUntil([&] { return cacheRow() == SetViewController::imageCacheStr(bytes); })) << cacheRow();
}

TEST_F(MoreScreenTest, SettingsMarkTheStoredQualityAndSizeTheCache) {
  SetViewController& settings = show(std::make_shared<SetViewController>());
  kit::simulate::layoutAll();
  // Gives the name of the mark's picture in a section's first row, or an empty string where there
  // is no mark, so a missing mark fails the comparison.
  const auto markOf = [&](int section) {
    auto* mark = dynamic_cast<kit::ImageView*>(
        settings.tableView().cellForRow({section, 0})->contentView().viewWithTag(SetViewController::kMarkTag));
    return mark ? kit::imageName(mark->image()) : std::string();
  };
  EXPECT_EQ(markOf(0), "xuanzhong.png") << "with nothing stored the low quality is marked";
  EXPECT_EQ(markOf(2), "buxuanzhong.png");
  ASSERT_TRUE(kit::simulate::tap(*settings.tableView().cellForRow({2, 0})));
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("imageQuality"), "2");
  // Both marks are checked, since choosing one quality must also unmark the other.
  EXPECT_EQ(markOf(2), "xuanzhong.png");
  EXPECT_EQ(markOf(0), "buxuanzhong.png");

  // The size is cut down to whole units, not rounded: 1048575 / 1024 is just under 1024 and shows
  // as 1023K. One byte more is exactly 1024 * 1024 and switches to 1M.
  EXPECT_EQ(SetViewController::imageCacheStr(1048575), "共1023K (点此清除缓存)");
  EXPECT_EQ(SetViewController::imageCacheStr(1048576), "共1M (点此清除缓存)");
  EXPECT_EQ(SetViewController::imageCacheStr(0), "共0K (点此清除缓存)");

  const std::filesystem::path folder = testsupport::KitTest::home().path() / "sized";
  std::filesystem::create_directories(folder / "inner");
  // Each stream is a temporary that closes at the end of its statement, so the files have their
  // full length before they are measured.
  std::ofstream(folder / "a") << std::string(1000, 'a');
  std::ofstream(folder / "inner" / "b") << std::string(500, 'b');
  // File a counts with its 1000 bytes; the 500 of inner/b do not, or the sum would be 1500. A
  // folder that does not exist measures 0.
  EXPECT_EQ(SetViewController::folderSize(folder), 1000u) << "only the files directly inside";
  EXPECT_EQ(SetViewController::folderSize(folder / "missing"), 0u);
}

}  // namespace
}  // namespace browsetest
