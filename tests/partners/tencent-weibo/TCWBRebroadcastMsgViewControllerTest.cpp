// The post composer against the stand-in: opened through the engine, its cached lists fetched page
// by page, text and picture posts as the stand-in recorded them, the word limit, the position, and
// mentions and topics from the pickers going in at the caret.

#include <gtest/gtest.h>

#include "kit/Files.h"
#include "kit/ui/ActionSheet.h"
#include "partners/tencent-weibo/ComposerFixture.h"
#include "partners/tencent-weibo/composer/TCWBFriendViewController.h"
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"
#include "partners/tencent-weibo/composer/TCWBTopicViewController.h"

namespace tcwbtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class TCWBRebroadcastMsgViewControllerTest : public ComposerTest {
 protected:
  // Gives nullptr when no composer came on screen, so callers check the pointer before using it.
  TCWBRebroadcastMsgViewController* open(const std::string& content = {},
                                         std::optional<kit::Image> image = std::nullopt) {
    engine_->UIBroadCastMsgWithContent(content, std::move(image), {}, postCallbacks());
    return shown<TCWBRebroadcastMsgViewController>();
  }
  // Any outcome ends the wait, a failure as well as a success. It does not wait for a further one:
  // once an outcome is counted, it returns true at once.
  bool posted() {
    return spinUntil([&] { return seen(caller_.outcomes()) >= 1; }, kWait);
  }
};

TEST_F(TCWBRebroadcastMsgViewControllerTest, OpensAndCachesTheListsPageByPageInOrder) {
  auto* composer = open("今天做了红烧肉");
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(kit::simulate::compareWithFile(tree(composer->view()),
                                           expectedPath("partners/tencent-weibo/expected/post_composer.txt")),
            "");
  // Seven Chinese characters count as seven words, and 140 - 7 leaves 133.
  EXPECT_EQ(composer->viewWordNum().wordsNum(), 133);
  EXPECT_TRUE(composer->sendButton().isEnabled());
  ASSERT_TRUE(listsCached());

  // Each request starts ten entries after the one before, and the fourth page ends the fetch.
  std::vector<std::string> starts;
  for (const auto& call : calls("friends/mutual_list")) starts.push_back(call.param("startindex"));
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "10", "20", "30"})) << "until hasnext is not 0";
  EXPECT_EQ(calls("friends/mutual_list").front().param("name"), kSampleUser);

  const kit::Array mutual = FileStreame::readArray(*FileStreame::getMutualFriendPath(kSampleUser));
  const auto& sample = standins::tencent::sampleFriends();
  // The sizes must agree before the loop, which indexes both lists by the same i and so also
  // checks that the pages were joined in order.
  ASSERT_EQ(mutual.size(), sample.size());
  for (std::size_t i = 0; i < sample.size(); ++i) {
    EXPECT_EQ(*mutual[i].find("name")->asString(), sample[i].name);
    // Only the end of the address is compared, so whatever stands before the sample's path does
    // not matter.
    EXPECT_TRUE(mutual[i].find("head")->asString()->ends_with(sample[i].headUrl)) << "copied from headurl";
  }
  EXPECT_FALSE(FileStreame::readArray(*FileStreame::getIntimateFriendPath(kSampleUser)).empty());
  const kit::Array topics = FileStreame::readArray(*FileStreame::getTopicPath(kSampleUser));
  ASSERT_EQ(topics.size(), standins::tencent::sampleTopics().size());
  EXPECT_EQ(*topics.back().asString(), standins::tencent::sampleTopics().back());
}

// Zero is a real coordinate here, not a sign that no position is known: a fix at 0, 0 must still
// put both fields into the post.
TEST_F(TCWBRebroadcastMsgViewControllerTest, ATextPostCarriesThePositionEvenAtZeroZero) {
  auto* composer = open();
  ASSERT_NE(composer, nullptr);
  EXPECT_FALSE(composer->sendButton().isEnabled()) << "no text, no picture";
  composer->textView().setText("红烧肉");
  composer->textViewDidChange(composer->textView());
  EXPECT_TRUE(composer->sendButton().isEnabled());

  composer->positionBtnClicked();
  EXPECT_TRUE(composer->positionButton().isHidden());
  EXPECT_TRUE(composer->loadingView().isAnimating());
  // The last argument is the accuracy, where smaller is better: the second fix, at 500, does not
  // replace the first, at 100. The post below therefore still carries zeros.
  ASSERT_TRUE(location_->deliver(0.0, 0.0, 100));
  ASSERT_TRUE(location_->deliver(31.2, 121.4, 500)) << "a worse fix is not kept";
  composer->stopLoading();
  EXPECT_FALSE(composer->positionButton().isHidden());

  composer->DoneCompose();
  // The start is reported within DoneCompose itself, before the test waits for the answer.
  EXPECT_EQ(started_, 1);
  EXPECT_EQ(shown<TCWBRebroadcastMsgViewController>(), nullptr) << "closed before the post goes";
  ASSERT_TRUE(posted());
  ASSERT_EQ(caller_.successes.size(), 1u);
  const auto post = calls("t/add").back();
  EXPECT_EQ(post.param("content"), "红烧肉");
  EXPECT_EQ(post.param("latitude"), "0.000000");
  EXPECT_EQ(post.param("longitude"), "0.000000");
  EXPECT_EQ(post.param("appfrom"), "ios-sdk-2.0-publish");
}

TEST_F(TCWBRebroadcastMsgViewControllerTest, APictureWithoutTextPostsTheShareText) {
  // The source must be in place before the pick button is clicked; it hands over this 64 by 48
  // picture in place of a user's choice.
  kit::ImagePicker::setSource(std::make_shared<HandPicker>(solidPicture(64, 48)));
  auto* composer = open();
  ASSERT_NE(composer, nullptr);
  composer->pickImageBtnClick();
  ASSERT_NE(composer->viewImage(), nullptr);
  EXPECT_TRUE(composer->sendButton().isEnabled());

  composer->DoneCompose();
  ASSERT_TRUE(posted());
  // A post with a picture goes to t/add_pic alone. With no text typed, the composer fills in its
  // own share text as the content.
  EXPECT_TRUE(calls("t/add").empty());
  const auto post = calls("t/add_pic").back();
  EXPECT_EQ(post.param("content"), "#分享图片#");
  const auto* pic = post.part("pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->contentType, "image/jpeg");
  // The picture is encoded as JPEG on the way, so the test decodes it and checks its width instead
  // of comparing bytes.
  auto sent = kit::Image::decode(pic->content);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->width(), 64);
  EXPECT_EQ(post.param("compatibleflag"), "0");
}

TEST_F(TCWBRebroadcastMsgViewControllerTest, TheHandedInPictureCanBePreviewedAndDeleted) {
  auto* composer = open({}, solidPicture(400, 800));
  ASSERT_NE(composer, nullptr);
  ASSERT_TRUE(composer->imageReadyPost());
  EXPECT_TRUE(composer->sendButton().isEnabled());
  composer->AttachedPictureViewClicked();
  ASSERT_NE(composer->ctrlimageView(), nullptr);
  EXPECT_FALSE(composer->ctrlimageView()->isHidden());
  EXPECT_EQ(composer->ctrlimageView()->baseView().frame().width(), 90);
  EXPECT_FALSE(composer->textView().isFirstResponder()) << "the preview takes the keyboard's place";
  // Deleting the picture leaves neither text nor picture, so sending is switched off again, and
  // the keyboard comes back to the text.
  composer->picCtrlViewDelBtnClicked();
  EXPECT_FALSE(composer->imageReadyPost());
  EXPECT_EQ(composer->viewImage(), nullptr);
  EXPECT_FALSE(composer->sendButton().isEnabled());
  EXPECT_TRUE(composer->textView().isFirstResponder());
}

TEST_F(TCWBRebroadcastMsgViewControllerTest, TheWordLimit) {
  // Two ASCII letters make one word, so 280 of them use up exactly 140 words and leave 0.
  auto* composer = open(std::string(280, 'a'));
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->viewWordNum().wordsNum(), 0);

  // Typing past 340 words cuts the text; the counter shows the count from before the cut.
  composer->textView().setText(repeated("汤", 341));
  composer->textViewDidChange(composer->textView());
  EXPECT_EQ(composer->textView().text(), repeated("汤", 340));
  // The counter is 140 - 341 = -201; counted after the cut to 340 it would read -200.
  EXPECT_EQ(composer->viewWordNum().wordsNum(), -201);

  // Over 140 words: the sheet, nothing sent; its first button cuts to 140 words.
  composer->textView().setText(repeated("汤", 300));
  composer->textViewDidChange(composer->textView());
  // The answer is queued before DoneCompose, since the sheet takes its answer from the queue.
  kit::ActionSheet::queueAnswer(0);
  composer->DoneCompose();
  ASSERT_TRUE(sheetAnswered());
  ASSERT_EQ(kit::ActionSheet::shownLog().size(), 1u);
  EXPECT_EQ(kit::ActionSheet::shownLog().back().title, "抱歉, 每条广播字数上限为140字!");
  EXPECT_EQ(composer->textView().text(), repeated("汤", 140));
  EXPECT_FALSE(composer->sendButton().isEnabled()) << "until the next change";
  EXPECT_TRUE(calls("t/add").empty());

  // One letter more than the 280 that fit in 140 words is enough to bring up the sheet.
  composer->textView().setText(std::string(281, 'a'));
  composer->textViewDidChange(composer->textView());
  kit::ActionSheet::queueAnswer(1);
  composer->DoneCompose();
  ASSERT_TRUE(sheetAnswered());
  EXPECT_EQ(kit::ActionSheet::shownLog().size(), 2u);
  EXPECT_EQ(composer->textView().text().size(), 281u) << "cancel keeps the text";

  // Exactly at the limit no sheet appears, and the text is sent whole.
  composer->textView().setText(std::string(280, 'a'));
  composer->textViewDidChange(composer->textView());
  composer->DoneCompose();
  ASSERT_TRUE(posted());
  EXPECT_EQ(calls("t/add").back().param("content"), std::string(280, 'a'));
}

TEST_F(TCWBRebroadcastMsgViewControllerTest, MentionsAndTopicsGoInAtTheCaret) {
  auto* composer = open("做饭");
  ASSERT_NE(composer, nullptr);
  ASSERT_TRUE(listsCached());
  // The location counts characters, not bytes: 1 puts the caret between 做 and 饭.
  composer->textView().setSelectedLocation(1);

  composer->friendSearchBtnClicked();
  EXPECT_FALSE(composer->textView().isFirstResponder());
  auto* friends = shown<TCWBFriendViewController>();
  ASSERT_NE(friends, nullptr);
  EXPECT_EQ(kit::simulate::compareWithFile(tree(friends->view()),
                                           expectedPath("partners/tencent-weibo/expected/friend_picker.txt")),
            "");
  ASSERT_EQ(friends->sections().front().index, TCWBFriendViewController::kIntimateSection);
  const auto heads = FileStreame::getHeadDirectory(kSampleUser);
  ASSERT_TRUE(heads);
  EXPECT_TRUE(spinUntil([&] { return kit::files::exists(*heads / "100"); }, kWait))
      << "the avatars of the rows on screen are fetched and kept";
  // The intimate section comes first, so row 0 of section 0 is an intimate friend. The mention
  // goes in with a space after it, and the caret moves behind it, which is why the topic chosen
  // later lands between the mention and 饭.
  friends->didSelectRow(friends->tableView(), {0, 0});
  EXPECT_EQ(composer->textView().text(), "做@friend100 饭");
  EXPECT_EQ(shown<TCWBRebroadcastMsgViewController>(), composer) << "the picker closed itself";

  composer->topicSearchBtnClicked();
  auto* topics = shown<TCWBTopicViewController>();
  ASSERT_NE(topics, nullptr);
  EXPECT_EQ(topics->tableView().numberOfRows(0), 20);
  EXPECT_EQ(kit::simulate::compareWithFile(tree(topics->view()),
                                           expectedPath("partners/tencent-weibo/expected/topic_picker.txt")),
            "");
  topics->searchBarTextDidChange(topics->searchBar(), "家常");
  // Row 0 of a topic search is the typed text, wrapped in "#" on both sides when it is inserted.
  topics->didSelectRow(topics->tableView(), {0, 0});
  EXPECT_EQ(composer->textView().text(), "做@friend100 #家常#饭");
}

// The same call that opens the composer elsewhere presents the log-in page once the engine is
// logged out. Both checks run straight after it, with no waiting in between.
TEST_F(TCWBRebroadcastMsgViewControllerTest, NotLoggedInTheWebLogInComesFirst) {
  engine_->logOut();
  engine_->UIBroadCastMsgWithContent("x", std::nullopt, {}, postCallbacks());
  EXPECT_EQ(shown<TCWBRebroadcastMsgViewController>(), nullptr);
  EXPECT_NE(shown<TCWBAuthorizeViewController>(), nullptr) << "the log-in page, without waiting on the loop";
}

}  // namespace
}  // namespace tcwbtest
