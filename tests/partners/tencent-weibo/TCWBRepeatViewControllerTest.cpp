// The repost composer against the stand-in: the picture and the video's frame loaded without
// blocking, the typing limit, and the repost as the stand-in recorded it.

#include <gtest/gtest.h>

#include "kit/ui/ActionSheet.h"
#include "partners/tencent-weibo/ComposerFixture.h"
#include "partners/tencent-weibo/composer/TCWBRepeatViewController.h"

namespace tcwbtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class TCWBRepeatViewControllerTest : public ComposerTest {
 protected:
  TCWBRepeatViewController* open(const std::string& content, const std::string& picture) {
    engine_->UICreatRebroadWithContent(content, picture, "http://v.example.com/1", {}, postCallbacks());
    return shown<TCWBRepeatViewController>();
  }
  std::string pictureUrl() { return standin_->baseUrl() + "/pics/minipic.png"; }
};

TEST_F(TCWBRepeatViewControllerTest, ThePictureAndTheVideoFrameLoadBesideTheText) {
  auto* composer = open("看这个视频", pictureUrl());
  ASSERT_NE(composer, nullptr);
  EXPECT_TRUE(composer->pageControl().isHidden()) << "not before the picture arrives";
  // The picture and the video frame come from different requests, so the wait needs both before
  // the page control, the frame's position and the view tree are checked.
  ASSERT_TRUE(spinUntil([&] { return composer->isPictureShown() && !composer->playIcon().isHidden(); }, kWait));
  EXPECT_FALSE(composer->pageControl().isHidden());
  EXPECT_FALSE(composer->videoSpinner().isAnimating());
  EXPECT_EQ(composer->videoImage().frame().x(), 182) << "the video frame moved to the second page";
  EXPECT_EQ(calls("t/getvideoinfo").back().param("video_url"), "http://v.example.com/1");
  EXPECT_EQ(kit::simulate::compareWithFile(tree(composer->view()),
                                           expectedPath("partners/tencent-weibo/expected/repost_composer.txt")),
            "");
}

TEST_F(TCWBRepeatViewControllerTest, AVideoWithoutFrameShowsNoNoteAndNoPlayIcon) {
  standin_->service().setVideoPicture(false);
  auto* composer = open("看", "ftp://pics.example.com/a.png");
  ASSERT_NE(composer, nullptr);
  // The spinner stopping marks the end of the video lookup; checked sooner, a hidden play icon
  // would prove nothing.
  ASSERT_TRUE(spinUntil([&] { return !composer->videoSpinner().isAnimating(); }, kWait));
  EXPECT_TRUE(composer->playIcon().isHidden());
  EXPECT_TRUE(composer->noteView().label().text().empty());
  EXPECT_TRUE(composer->pageControl().isHidden()) << "only http(s) pictures are fetched";
}

TEST_F(TCWBRepeatViewControllerTest, TypingStopsAtTheLimitButDeletingDoesNot) {
  auto* composer = open(repeated("菜", 400), pictureUrl());
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->textView().text(), repeated("菜", 340)) << "cut as the screen opens";
  // The count is of the text as handed in, not of the 340 characters kept: 140 - 400 = -260.
  EXPECT_EQ(composer->viewWordNum().wordsNum(), -260);

  composer->textView().setText(repeated("菜", 140));
  // The change is reported by hand so that the count is 0 before typing starts; the refusal below
  // depends on exactly that value.
  composer->textViewDidChange(composer->textView());
  ASSERT_EQ(composer->wordNum(), 0);
  ASSERT_TRUE(composer->textView().becomeFirstResponder());
  kit::simulate::typeText("汤");
  EXPECT_EQ(composer->textView().text(), repeated("菜", 140)) << "no room left";
  kit::simulate::pressBackspace();
  EXPECT_EQ(composer->textView().text(), repeated("菜", 139));
  EXPECT_EQ(composer->wordNum(), 1);

  composer->textView().insertText(repeated("汤", 11));  // a paste over the limit is taken
  EXPECT_EQ(composer->wordNum(), -10);
  // Only a count of exactly 0 refuses a typed character. The paste made 139 + 11 = 150 characters,
  // so the count is already past that point.
  kit::simulate::typeText("a");
  EXPECT_EQ(composer->wordNum(), -11) << "a negative count does not block typing";
}

TEST_F(TCWBRepeatViewControllerTest, AnEmptyTextRepostsTheShareWordWithBothLinks) {
  auto* composer = open("", pictureUrl());
  ASSERT_NE(composer, nullptr);
  composer->DoneCompose();
  EXPECT_EQ(started_, 1);
  // The composer closes at once, before the post is answered, so its pointer is not used from here
  // on.
  EXPECT_EQ(shown<TCWBRepeatViewController>(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return seen(caller_.outcomes()) >= 1; }, kWait));
  ASSERT_EQ(caller_.successes.size(), 1u);
  const auto post = calls("t/add_multi").back();
  EXPECT_EQ(post.param("content"), "分享");
  EXPECT_EQ(post.param("pic_url"), pictureUrl());
  EXPECT_EQ(post.param("video_url"), "http://v.example.com/1");
  EXPECT_EQ(post.param("appfrom"), "ios-sdk-2.0-publish");
}

TEST_F(TCWBRepeatViewControllerTest, OverTheLimitNothingIsSent) {
  auto* composer = open(repeated("菜", 141), pictureUrl());
  ASSERT_NE(composer, nullptr);
  // The answer has to be queued before DoneCompose(), which brings up the sheet that takes it.
  // With 141 characters this answer cuts the text to 140 and leaves the post unsent.
  kit::ActionSheet::queueAnswer(0);
  composer->DoneCompose();
  ASSERT_TRUE(sheetAnswered());
  EXPECT_EQ(composer->textView().text(), repeated("菜", 140));
  EXPECT_EQ(started_, 0);
  EXPECT_TRUE(calls("t/add_multi").empty());
}

}  // namespace
}  // namespace tcwbtest
