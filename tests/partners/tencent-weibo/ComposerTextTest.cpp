// The composers' text helpers: the word count and its cut, the friend picker's first letters, and
// pictures turned upright.

#include <gtest/gtest.h>

#include "partners/tencent-weibo/composer/ImageRotation.h"
#include "partners/tencent-weibo/composer/PinyinFirstLetter.h"
#include "partners/tencent-weibo/composer/TCWBWordCount.h"

namespace {

// The count is kept in half-words and rounded up at the end: an ASCII character adds one half, a
// Chinese character or an emoji two. So "abc" is 3 halves and gives 2, and 281 letters give 141.
// In both link rows the link costs a flat 12 halves whatever its length: the 30-character one
// counts 6 words, not 15.
TEST(TCWBWordCountTest, CountsHalfWordsForAsciiAndWholeWordsForTheRest) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
  const std::pair<std::string, int> table[] = {
      {"", 0},
      {"abc", 2},
      {"菜谱汤", 3},
      {std::string(280, 'a'), 140},
      {std::string(281, 'a'), 141},
      {"http://www.example.com/a/b?c=1", 6},
      {"看 HTTPS://m.lumora.example.com:8080/book/1.html 好", 9},  // 2 + 1 + 12 + 1 + 2 half-words
      {emoji, 1},
      {emoji + emoji + "a", 3},
  };
  for (const auto& [text, words] : table) EXPECT_EQ(tcwb::calcStrWordCount(text), words) << text;
}

// The limit is in words, not characters or bytes, so 140 words leave room for 280 ASCII letters.
// In the second check 70 words are 140 half-words, which the letters fill on their own; the 141st
// letter and both Chinese characters go.
TEST(TCWBWordCountTest, ACutFitsTheLimitAndNeverSplitsACharacter) {
  EXPECT_EQ(tcwb::getSubString(std::string(300, 'a'), 140), std::string(280, 'a'));
  EXPECT_EQ(tcwb::getSubString(std::string(141, 'a') + "中文", 70), std::string(140, 'a'));
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string many;
  for (int i = 0; i < 150; ++i) many += emoji;
  const std::string cut = tcwb::getSubString(many, 140);
  // Each emoji is one word but four bytes, so 140 of the 150 survive and the result is 560 bytes
  // long. A cut counted in bytes or UTF-16 units would give another size.
  EXPECT_EQ(cut.size(), 140u * 4);
  EXPECT_EQ(tcwb::getSubString("中", 0), "中");  // fewer than two characters: unchanged
  EXPECT_EQ(tcwb::getSubString("", 140), "");
}

// Chinese characters answer with a lowercase letter, and Latin letters with themselves in
// lowercase. Digits, punctuation, kana and emoji share '#', so the picker has one group for
// whatever has no letter.
TEST(PinyinFirstLetterTest, TheTablesSamplesAndOtherCharacters) {
  const std::pair<char32_t, char> samples[] = {
      {0x4E00, 'y'}, {0x4E01, 'd'}, {0x4E07, 'w'}, {0x4E09, 's'}, {0x4E0D, 'b'}, {0x4E2D, 'z'},
      {0x4E8C, 'e'}, {0x4EBA, 'r'}, {0x4F60, 'n'}, {0x5218, 'l'}, {0x5F20, 'z'}, {0x674E, 'l'},
      {0x6C64, 't'}, {0x738B, 'w'}, {0x83DC, 'c'}, {0x9648, 'c'}, {0x9C7C, 'y'}, {0x9E21, 'j'},
      {U'A', 'a'},   {U'z', 'z'},   {U'7', '#'},   {U'.', '#'},   {0x3042, '#'}, {0x1F600, '#'},
  };
  for (const auto& [codePoint, letter] : samples)
    EXPECT_EQ(tcwb::pinyinFirstLetter(codePoint), letter) << std::hex << static_cast<unsigned>(codePoint);
  // No reading starts with i, u or v.
  for (char32_t c = 0x4E00; c <= 0x9FA5; c += 97) {
    // The step of 97 samples 216 code points spread over U+4E00 to U+9FA5, which reaches stretches
    // of the table that the hand-picked samples miss. A '#' would pass here too; only the three
    // impossible letters are ruled out.
    const char letter = tcwb::pinyinFirstLetter(c);
    EXPECT_TRUE(letter != 'i' && letter != 'u' && letter != 'v') << std::hex << static_cast<unsigned>(c);
  }
}

// The sides differ in length so that a quarter turn shows in the size, and one marked corner is
// then enough to tell all eight results apart. Orientations 0 and 8 both leave the picture as it
// is.
TEST(ImageRotationTest, EachOrientationTurnsThePixelsUpright) {
  // A 3 x 2 picture whose top-left pixel is marked.
  constexpr std::uint32_t kMark = 0xFFFF0000, kOther = 0xFF0000FF;
  std::vector<std::uint32_t> pixels(6, kOther);
  pixels[0] = kMark;
  const kit::Image source = kit::Image::fromPremultipliedPixels(3, 2, pixels);
  struct Case {
    int orientation;
    int width;
    int height;
    // The index is row * width + column in the turned picture. For orientation 3 the result is 2
    // wide and the mark is at 1, the top-right corner, so the picture was turned a quarter
    // clockwise; for orientation 2 it is at 4, row 2 and column 0, a quarter turn the other way.
    int markAt;
  };
  // Where the marked pixel ends up (row-major index in the upright picture).
  const Case cases[] = {{0, 3, 2, 0}, {1, 3, 2, 5}, {2, 2, 3, 4}, {3, 2, 3, 1}, {4, 3, 2, 2},
                        {5, 3, 2, 3}, {6, 2, 3, 0}, {7, 2, 3, 5}, {8, 3, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const kit::Image upright = tcwb::rotateImage(source, c.orientation);
    // The size is asserted first because markAt only names the right pixel when the width is the
    // expected one.
    ASSERT_EQ(upright.width(), c.width);
    ASSERT_EQ(upright.height(), c.height);
    const auto out = upright.premultipliedPixels();
    for (int i = 0; i < static_cast<int>(out.size()); ++i)
      EXPECT_EQ(out[static_cast<std::size_t>(i)], i == c.markAt ? kMark : kOther) << i;
  }
}

}  // namespace

#include "kit/ui/UiFixture.h"
#include "kit/ui/Simulate.h"
#include "partners/tencent-weibo/composer/AttachedPictureCtrlView.h"
#include "partners/tencent-weibo/composer/AttachedPictureView.h"
#include "partners/tencent-weibo/composer/UINoteView.h"
#include "partners/tencent-weibo/composer/UIWaitingView.h"
#include "partners/tencent-weibo/composer/WordsLeftView.h"

namespace {

// Tests that tap a control put its view into window() first; those that only read a view's state
// leave it outside.
class ComposerWidgetsTest : public uitest::UiTest {};

TEST_F(ComposerWidgetsTest, PreviewFramesFitTheBox) {
  struct Case {
    double w, h;
    kit::Rect frame;
  };
  // The box is 180 x 180 and the picture is centred in it. One that fits keeps its size, with
  // fractions dropped: 179.5 x 10.7 becomes 179 x 10, placed at (180 - 179) / 2 = 0.5 and (180 -
  // 10) / 2 = 85. A larger one is scaled down in proportion: 400 x 800 becomes 90 x 180 at x = 45.
  const Case cases[] = {{179, 120, {0.5, 30, 179, 120}},
                        {180, 120, {0, 30, 180, 120}},
                        {400, 800, {45, 0, 90, 180}},
                        {179.5, 10.7, {0.5, 85, 179, 10}}};
  for (const Case& c : cases) {
    const kit::Rect frame = AttachedPictureCtrlView::previewFrame(c.w, c.h);
    EXPECT_EQ(frame.x(), c.frame.x()) << c.w << "x" << c.h;
    EXPECT_EQ(frame.y(), c.frame.y()) << c.w << "x" << c.h;
    EXPECT_EQ(frame.width(), c.frame.width()) << c.w << "x" << c.h;
    EXPECT_EQ(frame.height(), c.frame.height()) << c.w << "x" << c.h;
  }
  auto shown = std::make_shared<AttachedPictureCtrlView>(kit::Rect{0, 100, 180, 180});
  window().addSubview(shown);
  AttachedPictureCtrlView& view = *shown;
  int deleted = 0;
  view.onDelete = [&] { ++deleted; };
  view.attachImage(kit::Image::fromPremultipliedPixels(400, 800, std::vector<std::uint32_t>(400 * 800, 0xFF00FF00)));
  EXPECT_EQ(view.baseView().frame().width(), 90);
  // The delete button is recognised by its width of 20 alone, so a change to that width breaks the
  // lookup, not the deleting.
  auto* del = uitest::findView<kit::Button>(view, [](kit::Button& b) { return b.frame().width() == 20; });
  ASSERT_NE(del, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*del));
  EXPECT_EQ(deleted, 1);
}

TEST_F(ComposerWidgetsTest, WordsLeftShowsTheNumberInGrayAtTheRight) {
  WordsLeftView view({0, 0, 100, 20});
  // A count below zero, for a text over the limit, is shown with its minus sign. The gap to the
  // right edge depends on the number: 5 points for 140, 12 for the other two.
  for (int words : {140, 12, -5}) {
    view.setWordsNum(words);
    EXPECT_EQ(view.labelWord().text(), std::to_string(words));
    EXPECT_EQ(view.labelWord().frame().maxX(), 100 - (words == 140 ? 5 : 12));
    EXPECT_EQ(view.labelWord().textColor(), kit::Color::rgb(136, 136, 136));
  }
}

TEST_F(ComposerWidgetsTest, TheNoteKeepsItsTextForAnEmptyOneAndHidesAfterItsFade) {
  UINoteView note;
  EXPECT_TRUE(note.isHidden());
  const kit::Size size = note.setNoteText("网络错误");
  EXPECT_GT(size.width, 0);
  EXPECT_EQ(note.label().frame().y(), 105);
  EXPECT_EQ(note.label().frame().midX(), 80);
  // An empty text answers with a width of zero and leaves the label as it was, so the earlier
  // message is still there to be read.
  const kit::Size none = note.setNoteText("");
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(note.label().text(), "网络错误");
  note.showNoteView();  // animations are instant under test: the fade has ended
  EXPECT_TRUE(note.isHidden());
}

TEST_F(ComposerWidgetsTest, TheThumbnailAndTheWaitingPanel) {
  auto shownThumbnail = std::make_shared<AttachedPictureView>(kit::Rect{0, 100, 56, 34});
  window().addSubview(shownThumbnail);
  AttachedPictureView& thumbnail = *shownThumbnail;
  int clicks = 0;
  thumbnail.onClicked = [&] { ++clicks; };
  thumbnail.setAttachedImage(kit::Image::fromPremultipliedPixels(8, 8, std::vector<std::uint32_t>(64, 0xFF00FF00)));
  // The second picture must replace the first: two subviews remain, the new picture and its frame
  // button, where adding without removing would leave four.
  thumbnail.setAttachedImage(kit::Image::fromPremultipliedPixels(4, 4, std::vector<std::uint32_t>(16, 0xFF00FF00)));
  EXPECT_EQ(thumbnail.subviews().size(), 2u) << "the old picture and frame are gone";
  auto* frame = uitest::findView<kit::Button>(thumbnail);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*frame));
  EXPECT_EQ(clicks, 1);

  // The panel starts hidden, and its visibility and spinner change together: starting shows it and
  // spins, ending stops the spinner and hides it again.
  UIWaitingView waiting({0, 0, 120, 120});
  EXPECT_TRUE(waiting.isHidden());
  waiting.setTitle("发送中");
  waiting.startActivityLoading();
  EXPECT_FALSE(waiting.isHidden());
  EXPECT_TRUE(waiting.indicator().isAnimating());
  EXPECT_EQ(waiting.titleLabel().text(), "发送中");
  waiting.endActivityLoading();
  EXPECT_TRUE(waiting.isHidden());
  EXPECT_FALSE(waiting.indicator().isAnimating());
}

}  // namespace
