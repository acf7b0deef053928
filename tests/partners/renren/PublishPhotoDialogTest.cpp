// The publish-photo dialog against the stand-in: log-in first when needed, the user's name and
// head picture, the caption limit, the upload and its errors, and the dialog's layout.

#include <gtest/gtest.h>

#include <chrono>

#include "kit/Clock.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/WebView.h"
#include "partners/renren/RODialogView.h"
#include "partners/renren/ROPageKeeper.h"
#include "partners/renren/ROPublishPhotoDialogModel.h"
#include "partners/renren/ROWebDialogViewController.h"
#include "partners/renren/Renren.h"
#include "RenrenFixture.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

kit::Image samplePhoto() {
  // 40 x 30 is 1200 pixels. Alpha is ff, so the premultiplied colour equals the plain one. The
  // width of 40 is looked for again in the uploaded picture.
  std::vector<std::uint32_t> pixels(40 * 30, 0xff3366ccu);
  return kit::Image::fromPremultipliedPixels(40, 30, pixels);
}

// Takes a string as the piece because one Chinese character or emoji is several UTF-8 bytes, which
// the fill constructor of std::string cannot repeat.
std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class PublishPhotoDialogTest : public RenrenFixture {
 protected:
  void SetUp() override { RenrenFixture::SetUp(); }
  void TearDown() override {
    if (RODialogView* dialog = shownDialog()) dialog->dismiss(false);
    // The pages close asynchronously, so the count has to reach zero before the base fixture takes
    // down what they may still use.
    ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
    RenrenFixture::TearDown();
  }

  RODialogView* shownDialog() { return uitest::findView<RODialogView>(window()); }
  // Looks the dialog up afresh at each call, since it can be dismissed between two calls. Null
  // means no dialog, or one whose inner view is of another type.
  ROPublishPhotoInternal* content() {
    RODialogView* dialog = shownDialog();
    return dialog ? dynamic_cast<ROPublishPhotoInternal*>(dialog->internalView()) : nullptr;
  }

  // The dialog, shown, with the user's name and head picture in.
  ROPublishPhotoInternal* openWithUser(const std::string& caption = "家常豆腐") {
    renren_->publishPhotoSimplyWithImage(samplePhoto(), caption);
    // Not waited for: with a session the dialog is there as soon as the call returns. Without one
    // this is null, and so is the result.
    ROPublishPhotoInternal* internal = content();
    if (!internal) return nullptr;
    // The name and the picture arrive separately, so both are awaited. A time-out gives null,
    // which callers check before they use the view.
    const bool ready = spinUntil(
        [&] { return !internal->userNameLabel().text().empty() && !internal->headImageView().image().isNull(); },
        kPageWait);
    return ready ? internal : nullptr;
  }

  // Counted on one reading of the log: a user-info call recorded between two readings would
  // otherwise be taken away from a count that did not hold it.
  std::size_t uploads() { return callsOf("users.getInfo", false); }
  std::size_t infoCalls() { return callsOf("users.getInfo", true); }
  // Counts the calls whose method equals the given one, or with false those whose method differs.
  // With two users.getInfo and one photos.upload recorded, infoCalls() is 2 and uploads() is 1. A
  // call of some third method would count as an upload too.
  std::size_t callsOf(const std::string& method, bool matching) {
    std::size_t n = 0;
    for (const auto& r : standin_->requests().withPathEnding("/restserver.do"))
      n += (r.param("method") == method) == matching;
    return n;
  }
};

TEST_F(PublishPhotoDialogTest, LogsInFirstThenShowsTheUser) {
  renren_->publishPhotoSimplyWithImage(samplePhoto(), "家常豆腐");
  EXPECT_EQ(shownDialog(), nullptr) << "not before the log-in";

  kit::WebView* page = nullptr;
  // The condition also stores the view it finds, so page is set once the wait succeeds.
  ASSERT_TRUE(spinUntil([&] { return seen((page = uitest::findView<kit::WebView>(window()))) != nullptr; }, kPageWait));
  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/oauth/authorize").empty(); }, kPageWait));
  EXPECT_EQ(standin_->requests().withPathEnding("/oauth/authorize").front().param("scope"), "photo_upload");
  bool submitted = false;
  ASSERT_TRUE(spinUntil(
      [&] {
        // While the page loads the form may not exist yet. The script answers 'wait' when it finds
        // none and the outer wait tries again; 'sent' ends the wait, so the form is not submitted
        // a second time.
        if (page->isLoading()) return false;
        std::optional<std::string> r;
        page->evaluateJavaScript(
            "var f = document.getElementById('login'); if (f) { document.getElementById('username').value = 'demo';"
            " document.getElementById('password').value = 'demo123'; f.submit(); 'sent' } else { 'wait' }",
            [&](const std::string& s) { r = s; });
        // The script's answer comes through a callback, so an inner wait holds r in scope until it
        // has arrived.
        return spinUntil([&] { return r.has_value(); }, kPageWait) && (submitted = *r == "sent");
      },
      kPageWait));

  ASSERT_TRUE(spinUntil([&] { return seen(content()) != nullptr; }, kPageWait));
  ROPublishPhotoInternal* internal = content();
  ASSERT_TRUE(spinUntil([&] { return seen(internal->userNameLabel().text()) == "演示用户"; }, kPageWait));
  ASSERT_TRUE(spinUntil([&] { return !internal->headImageView().image().isNull(); }, kPageWait));
  EXPECT_EQ(internal->captionTextView().text(), "家常豆腐");
  // Four characters of one UTF-16 unit each. In UTF-8 they are 12 bytes, so a byte count would
  // show here.
  EXPECT_EQ(internal->captionLimitLabel().text(), "4/140");
}

TEST_F(PublishPhotoDialogTest, ACancelledLogInNeverShowsTheDialog) {
  renren_->publishPhotoSimplyWithImage(samplePhoto(), "");
  ROWebDialogViewController* login = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        // The log-in view is found through its controller, as the cancel has to be given to the
        // controller and not to the view.
        kit::View* v = uitest::findView<kit::View>(window(), [](kit::View& view) {
          return dynamic_cast<ROWebDialogViewController*>(view.viewController()) != nullptr;
        });
        login = v ? dynamic_cast<ROWebDialogViewController*>(v->viewController()) : nullptr;
        return login != nullptr;
      },
      kPageWait));
  login->dialogDidCancel();
  // Once the log-in page is gone, the wait for the app to settle gives a wrongly opened dialog
  // time to show. Checking straight after the cancel would pass too early.
  ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
  // The dialog does not come after the cancel.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
  EXPECT_EQ(shownDialog(), nullptr);
}

TEST_F(PublishPhotoDialogTest, TheCaptionLimitCountsUtf16Units) {
  logInDirectly();
  ROPublishPhotoInternal* internal = openWithUser();
  ASSERT_NE(internal, nullptr);
  // Typing counts as it goes; an emoji is two units.
  ASSERT_TRUE(internal->captionTextView().becomeFirstResponder());
  // 4 units are there already; the character adds 1 and the emoji, a surrogate pair, adds 2, which
  // makes 7.
  kit::simulate::typeText("汤\xF0\x9F\x8D\xB2");
  EXPECT_EQ(internal->captionTextView().text(), "家常豆腐汤\xF0\x9F\x8D\xB2");
  EXPECT_EQ(internal->captionLimitLabel().text(), "7/140");
  EXPECT_TRUE(internal->captionTextView().resignFirstResponder());
  struct Case {
    const char* name;
    std::string caption;
    std::string counter;
    bool uploads;
  };
  // 71 emoji are 142 units and too long though they are only 71 characters, while exactly 140 is
  // allowed. The case that uploads stands last, because a successful upload closes the dialog and
  // internal would no longer be usable.
  const Case cases[] = {
      {"141 characters", repeated("汤", 141), "141/140", false},
      {"71 emoji", repeated("\xF0\x9F\x8D\xB2", 71), "142/140", false},
      {"140 characters", repeated("菜", 140), "140/140", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    internal->captionTextView().setText(c.caption);
    // Called by hand so that the counter is up to date without relying on setText to report the
    // change as typing does.
    internal->setCaptionLimitTips();
    EXPECT_EQ(internal->captionLimitLabel().text(), c.counter);
    // Compares two truths: the counter is red exactly when the caption is too long to upload.
    EXPECT_EQ(internal->captionLimitLabel().textColor() == kit::Color::red(), !c.uploads);
    const std::size_t before = uploads();
    ASSERT_TRUE(kit::simulate::tap(internal->uploadButton()));
    if (!c.uploads) {
      ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
      EXPECT_EQ(kit::AlertView::shownLog()[0].title, "提示");
      EXPECT_EQ(kit::AlertView::shownLog()[0].message, "照片描述不能超过140字符");
      ASSERT_TRUE(spinUntil(testsupport::appSettled));  // an upload the tap started would be counted by now
      EXPECT_EQ(uploads(), before);
      // The alert has to go before the next case, or it would lie over the button that is tapped
      // next.
      uitest::UiStateTest::dismissOverlays();
      continue;
    }
    ASSERT_TRUE(spinUntil([&] { return seen(uploads()) == before + 1; }, kPageWait));
    // Held by value, since photo below points to one of its parts.
    const auto upload = standin_->requests().withPathEnding("/restserver.do").back();
    EXPECT_EQ(upload.param("method"), "photos.upload");
    EXPECT_EQ(upload.param("caption"), c.caption);
    const standins::FormPart* photo = upload.part("upload");
    ASSERT_NE(photo, nullptr);
    // The picture is decoded and measured rather than compared byte for byte, as the upload
    // carries an encoded file and not the original pixels.
    auto decoded = kit::Image::decode(photo->content);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 40);
  }
}

TEST_F(PublishPhotoDialogTest, ASuccessfulUploadSaysSoThenGoes) {
  logInDirectly();
  ROPublishPhotoInternal* internal = openWithUser();
  ASSERT_NE(internal, nullptr);
  // With instant animations the success text could come and go between two looks of the wait. The
  // setting is shared, so it is switched back at the end.
  kit::View::setAnimationsInstant(false);
  ASSERT_TRUE(kit::simulate::tap(internal->uploadButton()));
  // Checked without waiting: the tap itself must put up the loading text before any answer can
  // arrive.
  EXPECT_NE(uitest::findLabel(*shownDialog(), "上传中..."), nullptr);
  // The dialog may vanish between looks, so it is tested for null before it is searched.
  ASSERT_TRUE(spinUntil([&] { return shownDialog() && uitest::findLabel(*shownDialog(), "上传成功"); }, kPageWait));
  ASSERT_TRUE(spinUntil([&] { return seen(shownDialog()) == nullptr; }));
  kit::View::setAnimationsInstant(true);
}

TEST_F(PublishPhotoDialogTest, UploadErrorsAlertAndLeaveTheDialogOpen) {
  logInDirectly();
  ROPublishPhotoInternal* internal = openWithUser();
  ASSERT_NE(internal, nullptr);
  struct Case {
    int code;
    const char* message;
  };
  const Case cases[] = {
      {20100, "您所选择的相册已删除，请重新选择相册"},
      {20101, "上传照片失败，请稍后重试"},
      {20102, "暂不支持此格式照片，请重新选择（20102）"},
      {20103, "暂不支持此格式照片，请重新选择（20103）"},
      {20104, "照片太大了"},  // no text of its own: the service's message
      {20105, "请输入相册密码"},
      {300, "缺少参数"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    kit::AlertView::clearShownLog();
    // The service sends its own text with each code, which tells the two sources apart: 20100 is
    // sent with "缺少参数" yet must show the album text, while 20104 and 300 must show what was sent.
    standin_->service().setMethodErrorCode("photos.upload", c.code, c.code == 20104 ? "照片太大了" : "缺少参数");
    ASSERT_TRUE(kit::simulate::tap(internal->uploadButton()));
    ASSERT_TRUE(spinUntil([] { return !kit::AlertView::shownLog().empty(); }, kPageWait));
    EXPECT_EQ(kit::AlertView::shownLog()[0].title, "");
    EXPECT_EQ(kit::AlertView::shownLog()[0].message, c.message);
    EXPECT_EQ(kit::AlertView::shownLog()[0].buttons, std::vector<std::string>{"确定"});
    EXPECT_EQ(shownDialog()->loadingView(), nullptr) << "the loading box is gone";
    EXPECT_FALSE(internal->isHidden());
    // The dialog stays open and serves the next code, so the alert is cleared away to let the next
    // tap reach the upload button.
    uitest::UiStateTest::dismissOverlays();
  }
}

// A dead head picture is tried three times, a second apart, then left empty; the user's name shows.
// Opening the dialog asks for the user twice (once for the content, once as it appears).
TEST_F(PublishPhotoDialogTest, ADeadHeadPictureIsTriedThreeTimesASecondApart) {
  // Installed before the dialog opens, so that the retry timer runs on this clock and moves only
  // when the test advances it.
  testsupport::InstalledTestClock clock;
  logInDirectly();
  standin_->service().setDeadHeadPictures(true);
  renren_->publishPhotoSimplyWithImage(samplePhoto(), "");
  ROPublishPhotoInternal* internal = content();
  ASSERT_NE(internal, nullptr);
  ROImageView& head = internal->headImageView();
  const auto tries = [&] { return standin_->requests().withPathEnding("/head/200000001.png").size(); };
  for (std::size_t n = 1; n < 3; ++n) {
    SCOPED_TRACE(n);
    // The count shows that try n reached the site, and the stopped indicator shows that its
    // failure was handled. Advancing before that could move the clock before the one-second wait
    // had begun.
    ASSERT_TRUE(spinUntil([&] { return tries() == n && !head.activityIndcator().isAnimating(); }, kPageWait));
    clock.advance(std::chrono::milliseconds(900));
    ASSERT_TRUE(testsupport::timersTurned());  // the retry looked, 100 ms short of the second
    // A try it started has reached the site.
    ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
    EXPECT_EQ(tries(), n) << "not again within the second";
    // 900 + 100 ms complete the second, which lets try n + 1 start. The loop runs for n = 1 and 2,
    // so the third try is started by its last step.
    clock.advance(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(spinUntil([&] { return head.gaveUp(); }, kPageWait));
  // Five seconds would be room for several more tries at one a second, so a count still at 3 shows
  // that the retries have ended.
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(testsupport::timersTurned());  // no fourth try
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
  EXPECT_EQ(tries(), 3u);
  EXPECT_TRUE(head.image().isNull());
  EXPECT_EQ(internal->userNameLabel().text(), "演示用户");
  EXPECT_EQ(infoCalls(), 2u);
}

TEST_F(PublishPhotoDialogTest, LayoutInBothOrientations) {
  // The root screen has to turn with the device, or the landscape case would be laid out upright.
  window().setRootViewController(std::make_shared<TurningScreen>());
  logInDirectly();
  struct Case {
    kit::Orientation orientation;
    const char* file;
  };
  const Case cases[] = {
      {kit::Orientation::Portrait, "partners/renren/expected/publish_photo_portrait.txt"},
      {kit::Orientation::LandscapeLeft, "partners/renren/expected/publish_photo_landscape.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    kit::Device::setOrientation(c.orientation);
    // Confirms that the interface followed the device before the dialog is laid out; a mismatch
    // would otherwise show up as a puzzling layout difference.
    ASSERT_EQ(kit::Application::shared()->statusBarOrientation(), c.orientation);
    ASSERT_NE(openWithUser(), nullptr);
    // compareWithFile returns an empty string on a match, so a failure prints the returned text.
    EXPECT_EQ(kit::simulate::compareWithFile(shownDialog()->dumpTree(), expectedPath(c.file)), "");
    // Dismissed without animation, so the next case's lookup finds its own dialog and not this
    // one.
    shownDialog()->dismiss(false);
  }
  // The orientation belongs to the shared device and would carry over into later tests.
  kit::Device::setOrientation(kit::Orientation::Portrait);
}

}  // namespace
