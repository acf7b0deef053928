// Text measurement: pinned sizes (the bundled face gives the same numbers on every machine), line
// limits, wrapping, truncation, and labels that place their text themselves.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kit/ui/UiFixture.h"
#include "kit/ui/Font.h"
#include "kit/ui/Keys.h"
#include "kit/ui/Label.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/TextView.h"

namespace {

using namespace kit;

class TextTest : public uitest::UiTest {};

TEST_F(TextTest, OneLineSizesArePinnedToTheBundledFace) {
  struct Case {
    const char* text;
    Font font;
    Size expected;
  } cases[] = {
      {"您的网络好像出问题了!请检查网络!", Font::system(16), {249, 19}},
      {"Lumora", Font::system(17), {60, 20}},
      {"加载失败，点击刷新", Font::boldSystem(14), {126, 17}},
      {"dadu: 小厨", Font::system(10), {49, 12}},
      {"", Font::system(16), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(measureText(c.text, c.font), c.expected) << c.text;
  EXPECT_EQ(Font::system(16).lineHeight(), 19);
}

TEST_F(TextTest, WrappingLimitsAndTruncation) {
  const std::string brief = "先把鸡蛋打散，加少许盐，再下锅翻炒至金黄，盛出备用；番茄切块炒出汁水后倒回鸡蛋。";
  const Font font = Font::system(14);
  const double line = font.lineHeight();
  // Wrapped to 100 points: several lines, none wider than the limit.
  const Size free = measureText(brief, font, {100, 0});
  EXPECT_LE(free.width, 100);
  EXPECT_GT(free.height, 3 * line);
  // A line limit and a height limit both cut it, to whole lines.
  EXPECT_EQ(measureText(brief, font, {100, 0}, LineBreakMode::TailTruncation, 2).height, 2 * line);
  EXPECT_EQ(measureText(brief, font, {100, 2.5 * line}, LineBreakMode::WordWrap).height, 2 * line);
  // A height smaller than a line still shows one line.
  EXPECT_EQ(measureText(brief, font, {100, 5}).height, line);
  // Explicit line breaks count.
  EXPECT_EQ(measureText("一\n二\n三", font, {300, 0}).height, 3 * line);
  // Latin text breaks between words, not inside them.
  const Size words = measureText("recipe recipe recipe", font, {measureText("recipe recipe", font).width + 1, 0});
  EXPECT_EQ(words.height, 2 * line);
  // The space a line broke at is not part of its width.
  EXPECT_EQ(words.width, measureText("recipe recipe", font).width);
}

// Wrapped anywhere (steps, tips), a line never begins with closing punctuation nor ends with opening
// punctuation: the character before moves down with it. Five 14-point characters fit in 70 points,
// so a plain break would leave a line of five; kept together, both lines hold four.
TEST_F(TextTest, ChineseLineBreakingKeepsPunctuationWithItsCharacter) {
  const Font font = Font::system(14);
  ASSERT_EQ(measureText("一二三四五", font).width, 70);
  struct Case {
    const char* text;
    Size expected;
  } cases[] = {
      {"一二三四五，六七", {56, 2 * font.lineHeight()}},  // "，" stays after 五
      {"一二三四五。」六", {56, 2 * font.lineHeight()}},  // a run of closing marks
      {"一二三四（五）六", {56, 2 * font.lineHeight()}},  // "（" goes down with 五
      {"一二三四五六七八", {70, 2 * font.lineHeight()}},  // no punctuation: the plain break
      {"，，，，，，，，", {70, 2 * font.lineHeight()}},  // nothing else to break at
  };
  for (const Case& c : cases) {
    for (LineBreakMode mode : {LineBreakMode::CharacterWrap, LineBreakMode::WordWrap})
      EXPECT_EQ(measureText(c.text, font, {70, 0}, mode), c.expected) << c.text << " mode " << static_cast<int>(mode);
  }
}

TEST_F(TextTest, LabelFitsItsTextAndCentresItVertically) {
  Label label({0, 0, 200, 100});
  label.setFont(Font::system(16));
  label.setText("爱心时间: 20分钟");
  label.sizeToFit();
  EXPECT_EQ(label.frame().size, measureText("爱心时间: 20分钟", Font::system(16)));

  label.setFrame({0, 0, 120, 100});
  label.setNumberOfLines(0);
  label.setText("爱情功效: 滋阴润燥,养颜美容,清热解毒");
  const Rect text = label.textRectForBounds(label.bounds(), 0);
  EXPECT_EQ(text.height(), 3 * Font::system(16).lineHeight());
  label.setNumberOfLines(1);
  EXPECT_EQ(label.textRectForBounds(label.bounds(), 1).height(), Font::system(16).lineHeight());
}

// A label keeps its text's measured height between draws: each change that moves it is measured
// again, as a label made afresh with the same settings measures it.
TEST_F(TextTest, ALabelMeasuresAgainWhatChangesItsTextHeight) {
  struct Change {
    const char* name;
    std::function<void(Label&)> apply;
    int lines = 3;  // the label's line limit
  };
  const std::vector<Change> changes = {
      {"text", [](Label& l) { l.setText("番茄"); }},
      {"font", [](Label& l) { l.setFont(Font::system(22)); }},
      {"line count", [](Label& l) { l.setNumberOfLines(1); }},
      {"box width",
       [](Label& l) {
         l.setFrame({0, 0, 400, 100});
       }},
      {"box height without a line limit",
       [](Label& l) {
         l.setFrame({0, 0, 120, 30});
       },
       0},
  };
  auto dressed = [](Label& l, int lines) {
    l.setFrame({0, 0, 120, 100});
    l.setFont(Font::system(16));
    l.setNumberOfLines(lines);
    l.setText("爱情功效: 滋阴润燥,养颜美容,清热解毒");
  };
  auto textRect = [](const Label& l) { return l.textRectForBounds(l.bounds(), l.numberOfLines()); };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Label measured, fresh;
    dressed(measured, change.lines);
    const Rect before = textRect(measured);
    change.apply(measured);
    dressed(fresh, change.lines);
    change.apply(fresh);
    EXPECT_EQ(textRect(measured), textRect(fresh));
    EXPECT_NE(textRect(fresh).height(), before.height()) << "the change moves nothing";
  }
}

// A label that puts its text at the top, middle or bottom by moving only the text rectangle.
class VerticalLabel : public Label {
 public:
  int alignment = 1;
  Rect textRectForBounds(const Rect& bounds, int lines) const override {
    Rect r = Label::textRectForBounds(bounds, lines);
    if (alignment == 0)
      r.origin.y = bounds.y();
    else if (alignment == 2)
      r.origin.y = bounds.maxY() - r.height();
    else
      r.origin.y = bounds.y() + (bounds.height() - r.height()) / 2;
    return r;
  }
};

TEST_F(TextTest, OverriddenTextRectMovesOnlyTheTextHeight) {
  VerticalLabel label;
  label.setFrame({0, 0, 100, 60});
  label.setFont(Font::system(16));
  label.setText("番茄");
  const double h = Font::system(16).lineHeight();
  for (auto [alignment, y] :
       std::vector<std::pair<int, double>>{{0, 0}, {1, (60 - h) / 2}, {2, 60 - h}, {5, (60 - h) / 2}}) {
    label.alignment = alignment;
    const Rect r = label.textRectForBounds(label.bounds(), 1);
    EXPECT_EQ(r.y(), y) << alignment;
    EXPECT_EQ(r.height(), h);
  }
  // Text taller than the bounds overflows upward in the middle and bottom placements.
  label.setFrame({0, 0, 100, 10});
  label.alignment = 2;
  EXPECT_LT(label.textRectForBounds(label.bounds(), 1).y(), 0);
}

// A text view's caret and taps follow the lines as drawn: a wrapped line counts like a line feed.
TEST_F(TextTest, TheTextViewsCaretAndTapsFollowWrappedLines) {
  auto view = std::make_shared<TextView>(Rect{10, 10, 120, 120});
  const Font font = Font::system(15);
  view->setFont(font);
  window().addSubview(view);
  ASSERT_TRUE(simulate::tap(*view));
  ASSERT_TRUE(view->isEditing());
  const std::string text = "番茄炒蛋要先炒蛋再炒番茄，最后一起翻炒出锅";
  view->setText(text);
  const Rect inner = view->convertRectTo(view->bounds().insetBy(8, 8), nullptr);
  const double line = font.lineHeight();
  const auto starts = wrappedLineStarts(text, font, inner.width());
  ASSERT_GE(starts.size(), 3u) << "the text wraps";
  EXPECT_EQ(starts[0], 0u);

  // At the end: on the last drawn line, after its text, inside the view.
  Rect caret = view->caretRect();
  EXPECT_EQ(caret.y(), inner.y() + static_cast<double>(starts.size() - 1) * line);
  EXPECT_EQ(caret.x(), inner.x() + measureText(std::string_view(text).substr(starts.back()), font).width);
  EXPECT_LT(caret.x(), inner.maxX());

  // A tap at the start of the second line puts the caret there, and the caret is drawn there.
  ASSERT_TRUE(simulate::tapAt(*view, view->convertPointFrom({inner.x() + 1, inner.y() + line * 1.5}, nullptr)));
  EXPECT_EQ(view->selectedLocation(), std::string_view(text).substr(0, starts[1]).size() / 3);  // 3 bytes a character
  caret = view->caretRect();
  EXPECT_EQ(caret.y(), inner.y() + line);
  EXPECT_EQ(caret.x(), inner.x());
  // Typing goes in there.
  simulate::typeText("好");
  EXPECT_EQ(view->text().substr(starts[1], 3), "好");
  view->removeFromSuperview();
}

// Typed past the lines that fit (a composer's 140 characters in its box), the lines scroll by whole
// lines: the caret stands right after the last character, on a line drawn in the view, and going
// back to the start brings the first line back.
TEST_F(TextTest, TheTextViewKeepsTheCaretsLineInView) {
  auto view = std::make_shared<TextView>(Rect{10, 10, 480, 140});
  const Font font = Font::system(18);
  view->setFont(font);
  window().addSubview(view);
  ASSERT_TRUE(simulate::tap(*view));
  std::string text;
  for (int i = 0; i < 14; ++i) text += "红烧肉要先焯水再炒糖色，";
  simulate::typeText(text);
  const Rect inner = view->convertRectTo(view->bounds().insetBy(8, 8), nullptr);
  const double line = font.lineHeight();
  const auto starts = wrappedLineStarts(text, font, inner.width());
  ASSERT_GT(static_cast<double>(starts.size()) * line, inner.height()) << "more lines than the view holds";

  Rect caret = view->caretRect();
  EXPECT_GE(caret.y(), inner.y());
  EXPECT_LE(caret.maxY(), inner.maxY()) << "the caret's line is in view";
  EXPECT_EQ(caret.x(), inner.x() + measureText(std::string_view(text).substr(starts.back()), font).width);
  // That line is drawn: dark pixels on the caret's row, left of the caret.
  const Image drawn = view->renderImage();
  const auto pixels = drawn.premultipliedPixels();
  const double scale = drawn.width() / view->bounds().width();
  const Point origin = view->convertPointFrom(caret.origin, nullptr);
  int dark = 0;
  for (int y = static_cast<int>(origin.y * scale);
       y < static_cast<int>((origin.y + line) * scale) && y < drawn.height(); ++y)
    for (int x = static_cast<int>(8 * scale); x < static_cast<int>((origin.x - 2) * scale); ++x)
      if (((pixels[static_cast<std::size_t>(y * drawn.width() + x)] >> 16) & 0xff) < 128) ++dark;
  EXPECT_GT(dark, 20) << "nothing is drawn on the caret's line";

  for (std::size_t i = 0; i < 200; ++i) keys::press(keys::Key::Left);  // the arrow key, as typed
  caret = view->caretRect();
  EXPECT_EQ(view->selectedLocation(), 0u);
  EXPECT_EQ(caret.y(), inner.y());
  EXPECT_EQ(caret.x(), inner.x());
  view->removeFromSuperview();
}

}  // namespace
