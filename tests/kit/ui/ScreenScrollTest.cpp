// Scrolling on the desktop window: a scroll whose content is all that shows in its area moves the
// last frame's pixels and draws only the strip that came into view, each background only where
// nothing drawn over it hides it; whatever way a scroll is drawn, the display then shows what
// drawing the whole screen afresh shows. In a real window only: what
// the display shows is read back from the X server.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/qt/ui/Render.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/Animator.h"
#include "kit/qt/Convert.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Label.h"
#include "kit/ui/PlatformMouse.h"
#include "kit/ui/ScrollView.h"
#include "kit/Timer.h"
#include "kit/ui/UiFixture.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"

namespace {

using namespace kit;

// A view that counts how often it is drawn, and notes which of the window's paints it was last
// drawn for (the count of paints begun when it was drawn).
class CountedView : public View {
 public:
  using View::View;
  void draw(Painter& painter, const Rect& dirty) override {
    ++draws;
    paintsBegunAtDraw = ui::screenPaintCount();
    View::draw(painter, dirty);
  }
  int draws = 0;
  unsigned paintsBegunAtDraw = 0;
};

// A view of one colour, drawn by itself. Given a new colour it asks for its own redraw; it may take
// one the first time it is drawn, as a view that starts loading what it shows when first drawn does.
class Swatch : public View {
 public:
  Swatch(const Rect& frame, bool recolouredWhenFirstDrawn) : View(frame), recolour_(recolouredWhenFirstDrawn) {}
  void setColour(const Color& colour) {
    colour_ = colour;
    setNeedsDisplay();
  }
  void draw(Painter& painter, const Rect& dirty) override {
    painter.setFillColor(colour_);
    painter.fillRect(bounds());
    if (std::exchange(recolour_, false)) setColour(Color::rgb(30, 200, 120));
    View::draw(painter, dirty);
  }

 private:
  Color colour_ = Color::rgb(200, 30, 30);
  bool recolour_;
};

class ScreenScrollTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display keeps the last frame's pixels";
    // The status bar's clock stands still: a minute turning between the display's last frame and
    // the screen drawn afresh would tell them apart.
    clock_.emplace();
    // While anything animates every frame draws the whole screen: what earlier tests set going ends.
    ASSERT_TRUE(testsupport::spinUntil([] { return !ui::Animator::shared().hasAny(); }));
    const Rect screen = Screen::bounds();
    page_ = std::make_shared<View>(Rect{0, 20, screen.width(), screen.height() - 20});
    page_->setBackgroundColor(Color::rgb(240, 236, 228));
    window().addSubview(page_);
    // A clear scroll view over the page, its edges off the pixel grid; four cards from its top edge
    // to its bottom one, each a colour, a label, a middle part and a corner mark, so that a pixel in
    // the wrong place shows.
    row_ = std::make_shared<ScrollView>(Rect{0, 100.5, 300, 200});
    row_->setContentSize({1200, 200});
    page_->addSubview(row_);
    for (int i = 0; i < 4; ++i) {
      auto card = std::make_shared<View>(Rect{90.0 + 150 * i, 0, 120, 200});
      card->setBackgroundColor(Color::rgb(60 * i, 120, 255 - 60 * i));
      card->setClipsToBounds(true);
      auto label = std::make_shared<Label>(Rect{10, 10, 100, 30});
      label->setText("卡片 " + std::to_string(i));
      card->addSubview(label);
      labels_.push_back(label);
      // Away from every edge of the row: drawn only where the card's own middle is.
      auto middle = std::make_shared<CountedView>(Rect{10, 60, 100, 70});
      middle->setBackgroundColor(Color::rgb(250, 250, 200));
      card->addSubview(middle);
      middles_.push_back(middle);
      auto mark = std::make_shared<View>(Rect{80, 140, 30, 30});
      mark->setBackgroundColor(Color::white());
      card->addSubview(mark);
      row_->addSubview(card);
    }
    outside_ = std::make_shared<CountedView>(Rect{20, 330, 100, 40});
    outside_->setBackgroundColor(Color::black());
    page_->addSubview(outside_);
    ASSERT_TRUE(settled());
  }

  // Runs the loop until a frame has been painted and no redraw is waiting.
  static bool settled() {
    const unsigned painted = ui::screenPaintCount();
    return testsupport::spinUntil([&] { return testsupport::seen(ui::screenPaintCount()) != painted; }) &&
           noFrameWaiting();
  }
  static bool noFrameWaiting() {
    return testsupport::spinUntil([] {
      const unsigned painted = ui::screenPaintCount();
      kit::processEvents();
      return ui::screenPaintCount() == painted;
    });
  }
  // What `change` makes the display show once its frame is painted.
  static bool paintedAfter(const std::function<void()>& change) {
    const unsigned painted = ui::screenPaintCount();
    change();
    return testsupport::spinUntil([&] { return testsupport::seen(ui::screenPaintCount()) != painted; }) &&
           noFrameWaiting();
  }

  // What the display shows of the desktop window, read from the X server without drawing again.
  static QImage displayed() {
    ui::ScreenHost* host = ui::ScreenHost::instance();
    QGuiApplication::sync();
    const QPoint origin = host->mapToGlobal(QPoint(0, 0));
    return host->screen()
        ->grabWindow(0, origin.x(), origin.y(), host->width(), host->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // The whole screen drawn afresh, as the desktop window's paint draws it.
  static QImage drawnAfresh() {
    ui::ScreenHost* host = ui::ScreenHost::instance();
    QImage image(host->size(), QImage::Format_RGB32);
    QPainter p(&image);
    ui::renderScreen(p);
    p.end();
    return image;
  }
  // The rows of the display that differ from drawing afresh ("" when none).
  static std::string rowsThatDiffer() {
    const QImage shown = displayed(), expected = drawnAfresh();
    if (shown.size() != expected.size()) return "the display's picture is of another size";
    std::string rows;
    for (int y = 0; y < shown.height(); ++y)
      if (std::memcmp(shown.constScanLine(y), expected.constScanLine(y), static_cast<size_t>(shown.bytesPerLine())))
        rows += std::to_string(y) + " ";
    return rows;
  }

  // A card of a row that a test dresses, and the row, which it may add to.
  struct CardCase {
    const char* what;
    std::function<void(View& card, View& row)> dress;
  };

  // For each case, a row of three labelled cards, each dressed as the case says, scrolled by steps of
  // 13 points that take the strip at the row's right edge into the first card, across its middle and
  // out over its far edge into the gap: after every step the display shows what drawing the screen
  // afresh shows.
  void expectEveryStripShowsWhatDrawingAfreshShows(const std::vector<CardCase>& cases) {
    // The fixture's own row would lie under the strip.
    row_->setHidden(true);
    for (const CardCase& c : cases) {
      SCOPED_TRACE(c.what);
      auto row = std::make_shared<ScrollView>(Rect{0, 100, 300, 200});
      row->setContentSize({1200, 200});
      for (int i = 0; i < 3; ++i) {
        auto card = std::make_shared<View>(Rect{330.0 + 250 * i, 0, 200, 200});
        card->setBackgroundColor(Color::rgb(200, 60 + 60 * i, 40));
        card->setClipsToBounds(true);
        auto label = std::make_shared<Label>(Rect{10, 80, 180, 30});
        label->setText("整张卡片 " + std::to_string(i));
        card->addSubview(label);
        row->addSubview(card);
        c.dress(*card, *row);
      }
      ASSERT_TRUE(paintedAfter([&] { page_->addSubview(row); }));
      for (int step = 1; step <= 24; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(paintedAfter([&] { row->setContentOffset({13.0 * step, 0}); }));
        ASSERT_EQ(rowsThatDiffer(), "");
      }
      ASSERT_TRUE(paintedAfter([&] { row->removeFromSuperview(); }));
    }
  }

  std::optional<testsupport::InstalledTestClock> clock_;
  std::shared_ptr<View> page_;
  std::shared_ptr<ScrollView> row_;
  std::vector<std::shared_ptr<CountedView>> middles_;  // each card's middle part
  std::vector<std::shared_ptr<Label>> labels_;
  std::shared_ptr<CountedView> outside_;
};

// A step of 10 points: the first card's middle moves whole (it stays out of the strip that came into
// view at the right edge, and away from the row's edges), the second card's is drawn in that strip,
// and nothing outside the row is drawn at all.
// The strip is drawn while the display moves the pixels, before the window's paint begins.
TEST_F(ScreenScrollTest, AScrollDrawsOnlyTheStripThatCameIntoView) {
  const int first = middles_[0]->draws, second = middles_[1]->draws, outside = outside_->draws;
  const unsigned paintsBefore = ui::screenPaintCount();
  ASSERT_TRUE(paintedAfter([&] { row_->setContentOffset({10, 0}); }));
  EXPECT_EQ(middles_[0]->draws, first) << "the card that moved whole was drawn again";
  EXPECT_GT(middles_[1]->draws, second) << "the card coming into view was not drawn";
  EXPECT_EQ(middles_[1]->paintsBegunAtDraw, paintsBefore) << "the strip waited for the window's paint";
  EXPECT_EQ(outside_->draws, outside) << "a view outside the row was drawn";
  EXPECT_EQ(rowsThatDiffer(), "");
}

// A view over the row keeps its pixels from moving where it may draw alone: a strip across the
// row's whole width at its top or bottom edge (a notice over a row) has the rest of the row move, so
// a card's middle away from the strip is not drawn again, and an opaque one is not drawn again
// either, for the move changes nothing it hides; a view lying otherwise over the row has the whole
// row drawn again. Either way the display shows what drawing afresh shows.
TEST_F(ScreenScrollTest, AStripOverTheRowsEdgeLeavesTheRestToMove) {
  const Color seeThrough = Color::rgb(255, 255, 255, 0.6), opaque = Color::rgb(250, 250, 250);
  const struct {
    const char* what;
    Rect frame;  // in the page, over the row (0, 100.5, 300 x 200)
    Color ground;
    bool middleDrawnAgain, stripDrawnAgain;
  } cases[] = {
      {"a see-through strip across the row's top", {0, 100.5, 300, 30}, seeThrough, false, true},
      {"an opaque strip across its top, off the pixel grid", {0, 100.5, 300, 30}, opaque, false, false},
      {"an opaque strip across its bottom, past its ends", {-10, 275, 320, 40}, opaque, false, false},
      {"a see-through strip across its bottom", {0, 270.5, 300, 30}, seeThrough, false, true},
      {"a strip across its top but not its whole width", {0, 100.5, 200, 30}, opaque, true, true},
      {"a mark over its middle", {100, 150, 40, 40}, seeThrough, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto over = std::make_shared<View>(c.frame);
    over->setBackgroundColor(c.ground);
    auto label = std::make_shared<Label>(Rect{4, 4, c.frame.width() - 8, 22});
    label->setText("无法刷新 点此重试");
    over->addSubview(label);
    // Farther from the strip's edges than the margin a redraw takes in.
    auto part = std::make_shared<CountedView>(Rect{2, 12, 10, 6});
    part->setBackgroundColor(Color::rgb(200, 40, 40));
    over->addSubview(part);
    ASSERT_TRUE(paintedAfter([&] { page_->addSubview(over); }));
    const int middleDraws = middles_[0]->draws, stripDraws = part->draws;
    ASSERT_TRUE(paintedAfter([&] { row_->setContentOffset({10, 0}); }));
    EXPECT_EQ(middles_[0]->draws > middleDraws, c.middleDrawnAgain);
    EXPECT_EQ(part->draws > stripDraws, c.stripDrawnAgain);
    EXPECT_EQ(rowsThatDiffer(), "");
    ASSERT_TRUE(paintedAfter([&] { row_->setContentOffset({23, 0}); }));
    EXPECT_EQ(rowsThatDiffer(), "");
    ASSERT_TRUE(paintedAfter([&] {
      over->removeFromSuperview();
      row_->setContentOffset({0, 0});
    }));
  }
}

// Rounded, bordered cards on whole pixels, with parts edge to edge at their tops and bottoms that
// their corners cut: a strip that comes into view across a card's middle, its edge or its corners
// shows the card as drawing it afresh does, corners, cut parts and border in their place.
TEST_F(ScreenScrollTest, RoundedCardsShowWhatDrawingAfreshShows) {
  auto row = std::make_shared<ScrollView>(Rect{0, 375, 300, 80});
  row->setContentSize({1200, 80});
  for (int i = 0; i < 6; ++i) {
    auto card = std::make_shared<View>(Rect{90.0 + 150 * i, 0, 120, 80});
    card->setBackgroundColor(Color::rgb(60 * (i % 4), 120, 255 - 60 * (i % 4)));
    card->setClipsToBounds(true);
    card->setCornerRadius(12);
    card->setBorderWidth(2);
    card->setBorderColor(Color::rgb(40, 40, 40));
    auto label = std::make_shared<Label>(Rect{6, 30, 108, 24});
    // Glyphs whose ink overlaps (AV, fj): their text is blended the same way in a strip and afresh.
    label->setText("圆角 AVA fj Wf/ 卡片 " + std::to_string(i));
    label->setFont(Font::boldSystem(17));
    card->addSubview(label);
    for (const Rect part : {Rect{0, 0, 120, 22}, Rect{0, 64, 120, 16}}) {
      auto edgeToEdge = std::make_shared<View>(part);
      edgeToEdge->setBackgroundColor(Color::rgb(250, 210, 60));
      card->addSubview(edgeToEdge);
    }
    row->addSubview(card);
  }
  ASSERT_TRUE(paintedAfter([&] { page_->addSubview(row); }));
  // Steps of 13 points take the strip at the row's right edge through the second card's middle,
  // over its right edge and corners, and into the third card.
  for (int step = 1; step <= 8; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(paintedAfter([&] { row->setContentOffset({13.0 * step, 0}); }));
    EXPECT_EQ(rowsThatDiffer(), "");
  }
}

// A strip that one view's background covers whole is drawn from that view up, what lies under it
// left out: whether the view is plain, rounded, faded, see-through, larger than the row that clips
// it, cut short by a view that clips it or under a see-through view, the display shows what drawing
// the screen afresh shows.
TEST_F(ScreenScrollTest, AStripOneViewCoversShowsWhatDrawingAfreshShows) {
  const std::vector<CardCase> cases = {
      {"a plain card as tall as the row", [](View&, View&) {}},
      {"a rounded card", [](View& card, View&) { card.setCornerRadius(14); }},
      {"a faded card", [](View& card, View&) { card.setAlpha(0.5); }},
      {"a see-through card", [](View& card, View&) { card.setBackgroundColor(Color::rgb(20, 160, 90, 0.5)); }},
      {"a card taller than the row that clips it",
       [](View& card, View&) {
         card.setFrame({card.frame().x(), -30, card.frame().width(), 260});
       }},
      {"a card cut short by a view that clips it",
       [](View& card, View& row) {
         auto holder = std::make_shared<View>(Rect{card.frame().x(), 0, card.frame().width(), 150});
         holder->setClipsToBounds(true);
         std::shared_ptr<View> kept = card.shared_from_this();
         card.removeFromSuperview();
         card.setFrame({0, 0, holder->frame().width(), 200});
         holder->addSubview(kept);
         row.addSubview(holder);
         // Under the part cut away, drawn before the card: the strip shows it there.
         auto floor = std::make_shared<Label>(Rect{0, 160, 1200, 30});
         floor->setText("地板上的字 一二三四五六七八九十 地板上的字 一二三四五六七八九十");
         row.insertSubview(floor, 0);
       }},
      {"a card under a see-through view",
       [](View& card, View& row) {
         auto veil = std::make_shared<View>(card.frame().insetBy(-20, 40));
         veil->setBackgroundColor(Color::rgb(255, 255, 255, 0.4));
         row.addSubview(veil);
       }},
  };
  expectEveryStripShowsWhatDrawingAfreshShows(cases);
}

// A part of a colour of its own over a card's background.
std::shared_ptr<View> partOver(View& card, Rect frame, Color colour) {
  auto part = std::make_shared<View>(frame);
  part->setBackgroundColor(colour);
  card.addSubview(part);
  return part;
}

// A picture of stripes, opaque or half see-through.
Image stripes(bool opaque) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      image.setPixelColor(x, y, QColor(x * 6, 255 - y * 6, (x / 5) % 2 * 200, opaque ? 255 : 120));
  return fromQImage(image);
}

// A background is filled only where the views drawn over it leave it to show: the display shows
// what drawing the screen afresh shows whether the part over a card is opaque, rounded, off the
// pixel grid, faded, see-through, turned, hidden, a picture, cut by a view that clips it, or over a
// faded card, in the strip across the page and the card both.
TEST_F(ScreenScrollTest, ABackgroundShowsWhereNothingDrawnOverItHidesIt) {
  const Color blue = Color::rgb(40, 90, 220);
  const Rect overMost{0, 20, 200, 150};
  const std::vector<CardCase> cases = {
      {"an opaque part", [=](View& card, View&) { partOver(card, overMost, blue); }},
      {"a rounded part",
       [=](View& card, View&) {
         partOver(card, {20, 20, 160, 150}, blue)->setCornerRadius(16);
       }},
      {"a part off the pixel grid",
       [=](View& card, View&) {
         partOver(card, {3.5, 20.5, 190, 150}, blue);
       }},
      {"a faded part", [=](View& card, View&) { partOver(card, overMost, blue)->setAlpha(0.5); }},
      {"a see-through part", [=](View& card, View&) { partOver(card, overMost, Color::rgb(40, 90, 220, 0.5)); }},
      // A quarter turn: its edges stay on whole pixels, away from where its frame says.
      {"a turned part",
       [=](View& card, View&) {
         partOver(card, overMost, blue)->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
       }},
      {"a hidden part", [=](View& card, View&) { partOver(card, overMost, blue)->setHidden(true); }},
      {"an opaque picture",
       [=](View& card, View&) {
         auto picture = std::make_shared<ImageView>(overMost);
         picture->setImage(stripes(true));
         card.addSubview(picture);
       }},
      {"a see-through picture",
       [=](View& card, View&) {
         auto picture = std::make_shared<ImageView>(overMost);
         picture->setImage(stripes(false));
         card.addSubview(picture);
       }},
      {"a part cut by a view that clips it",
       [=](View& card, View&) {
         auto holder = std::make_shared<View>(Rect{0, 20, 200, 60});
         holder->setClipsToBounds(true);
         card.addSubview(holder);
         partOver(*holder, {0, 0, 200, 150}, blue);
       }},
      {"a part over a faded card",
       [=](View& card, View&) {
         card.setAlpha(0.6);
         partOver(card, overMost, blue);
       }},
  };
  expectEveryStripShowsWhatDrawingAfreshShows(cases);
}

// Whatever way a scroll is drawn (pixels moved, or the row drawn again where they cannot be), the
// display ends as drawing the screen afresh shows it; drawing the row again still leaves the rest of
// the screen alone.
TEST_F(ScreenScrollTest, EveryScrollShowsWhatDrawingAfreshShows) {
  struct Case {
    const char* what;
    std::function<void()> setUp;  // drawn before the scroll
    std::function<void()> scroll;
    bool firstCardDrawn;  // its middle lies in no strip that comes into view: drawn when the row is
  };
  std::shared_ptr<View> over;
  // A swatch just past the row's right edge comes into view whole in the next step's strip.
  std::shared_ptr<Swatch> swatch;
  auto swatchPastTheEdge = [&](bool recolouredWhenFirstDrawn) {
    return [&, recolouredWhenFirstDrawn] {
      swatch = std::make_shared<Swatch>(Rect{row_->contentOffset().x + 310, 150, 40, 40}, recolouredWhenFirstDrawn);
      row_->addSubview(swatch);
    };
  };
  auto stepOverTheSwatch = [&] { row_->setContentOffset({row_->contentOffset().x + 30, 0}); };
  const std::vector<Case> cases = {
      {"a step of whole points",
       {},
       [&] {
         row_->setContentOffset({row_->contentOffset().x + 23, 0});
       },
       false},
      {"a step back",
       {},
       [&] {
         row_->setContentOffset({row_->contentOffset().x - 17, 0});
       },
       false},
      {"two steps before one frame",
       {},
       [&] {
         row_->setContentOffset({row_->contentOffset().x + 9, 0});
         row_->setContentOffset({row_->contentOffset().x + 9, 0});
       },
       false},
      {"a card changed in the same turn",
       {},
       [&] {
         labels_[0]->setText("改过的卡片");
         row_->setContentOffset({row_->contentOffset().x + 12, 0});
       },
       true},
      {"a step of part of a point",
       {},
       [&] {
         row_->setContentOffset({row_->contentOffset().x + 10.5, 0});
       },
       true},
      {"a view coming into view changed after the move, in the same turn", swatchPastTheEdge(false),
       [&] {
         stepOverTheSwatch();
         swatch->setColour(Color::rgb(40, 90, 220));
       },
       true},
      {"a view that changes when first drawn, in the strip", swatchPastTheEdge(true), stepOverTheSwatch, true},
      {"a view over the row",
       [&] {
         over = std::make_shared<View>(Rect{100, 150, 60, 60});
         over->setBackgroundColor(Color::rgb(255, 200, 0));
         page_->addSubview(over);
         row_->setContentOffset({row_->contentOffset().x + 0.5, 0});  // back on whole points
       },
       [&] {
         row_->setContentOffset({row_->contentOffset().x + 15, 0});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setUp) {
      ASSERT_TRUE(paintedAfter(c.setUp));
    }
    const int first = middles_[0]->draws, outside = outside_->draws;
    ASSERT_TRUE(paintedAfter(c.scroll));
    EXPECT_EQ(middles_[0]->draws > first, c.firstCardDrawn);
    EXPECT_EQ(outside_->draws, outside);
    EXPECT_EQ(rowsThatDiffer(), "");  // draws every view once more
  }
}

// While a finger drags the row its indicator shows over the content, fixed in the view: each frame
// draws it where it now is and leaves none of it where the moved pixels took it.
TEST_F(ScreenScrollTest, TheIndicatorFollowsADrag) {
  ui::ScreenHost& host = *ui::ScreenHost::instance();
  row_->setShowsHorizontalScrollIndicator(true);
  const QPointF start(250, 200);
  unsigned long ms = uitest::windowClockStart();
  uitest::sendPlatformMouse(host, QEvent::MouseButtonPress, start, ms);
  uitest::sendPlatformMouse(host, QEvent::MouseMove, start - QPointF(12, 0), ms += 50);  // the drag begins
  for (int step = 2; step <= 5; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(paintedAfter(
        [&] { uitest::sendPlatformMouse(host, QEvent::MouseMove, start - QPointF(12.0 * step, 0), ms += 50); }));
    ASSERT_TRUE(row_->isDragging());
    EXPECT_EQ(rowsThatDiffer(), "");
  }
  uitest::sendPlatformMouse(host, QEvent::MouseButtonRelease, start - QPointF(60, 0), ms += 200);
  ASSERT_TRUE(settled());
  EXPECT_EQ(rowsThatDiffer(), "");
}

// A row let go glides to its rest, or springs back to a page, as the mouse leaves it: a flick that
// coasts, a pager let go still between pages, a pager pulled past its start (which follows the
// mouse at half speed). Every step of the glide lies on whole points, so the last frame's pixels
// move: a card's middle that never crosses the strip coming into view is not drawn again. At rest
// the row draws no frame, asks for none, and leaves no timer running.
TEST_F(ScreenScrollTest, AGlideMovesWholePixelsAndDrawsNothingAtRest) {
  struct Scrolls : ScrollViewDelegate {
    const LifeGuard& lifeGuard() const { return guard; }
    void scrollViewDidScroll(ScrollView& v) override { offsets.push_back(v.contentOffset()); }
    std::vector<Point> offsets;
    LifeGuard guard;
  };
  const struct {
    const char* what;
    bool paging;
    double offsetBefore;
    double moveBy;     // points each move of the mouse, five moves
    int restMs;        // the mouse held still before its release
    std::size_t kept;  // the card whose middle the glide only moves
  } cases[] = {
      {"a flick coasting on", false, 0, -12, 0, 0},
      {"a pager let go still between pages", true, 0, -20, 200, 1},
      {"a pager pulled past its start", true, 0, 13, 200, 0},
  };
  ui::ScreenHost& host = *ui::ScreenHost::instance();
  View::setAnimationsInstant(false);
  struct Restore {
    ~Restore() { View::setAnimationsInstant(true); }
  } restore;
  unsigned long ms = uitest::windowClockStart();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    row_->setPagingEnabled(c.paging);
    row_->setContentOffset({c.offsetBefore, 0});
    ASSERT_TRUE(noFrameWaiting());
    const std::size_t timersBefore = kit::runningTimers().size();
    Scrolls scrolls;
    row_->setDelegate(&scrolls);
    const QPointF start(150, 200);
    QPointF at = start;
    uitest::sendPlatformMouse(host, QEvent::MouseButtonPress, at, ms += 1000);
    for (int move = 0; move < 5; ++move)
      uitest::sendPlatformMouse(host, QEvent::MouseMove, at += QPointF(c.moveBy, 0), ms += 16);
    ASSERT_TRUE(noFrameWaiting());
    const int keptDraws = middles_[c.kept]->draws;
    scrolls.offsets.clear();
    uitest::sendPlatformMouse(host, QEvent::MouseButtonRelease, at, ms += static_cast<unsigned long>(c.restMs) + 8);
    ASSERT_TRUE(row_->isDecelerating()) << "no glide to look at";
    ASSERT_TRUE(testsupport::spinUntil([&] { return !row_->isDecelerating(); }));
    ASSERT_GT(scrolls.offsets.size(), 2u);
    const auto betweenPixels = std::count_if(scrolls.offsets.begin(), scrolls.offsets.end(),
                                             [](const Point& o) { return o.x != std::round(o.x); });
    EXPECT_EQ(betweenPixels, 0) << "steps between pixels, of " << scrolls.offsets.size();
    if (c.paging) {
      EXPECT_EQ(row_->contentOffset().x, 0);
    }
    EXPECT_EQ(middles_[c.kept]->draws, keptDraws) << "the glide drew afresh what it moved";
    // At rest: the glide's last step is on the display, and nothing more comes.
    ASSERT_TRUE(noFrameWaiting());
    const unsigned paints = ui::screenPaintCount(), asked = ui::redrawRequestCount();
    ASSERT_TRUE(noFrameWaiting());
    EXPECT_EQ(ui::screenPaintCount(), paints);
    EXPECT_EQ(ui::redrawRequestCount(), asked);
    EXPECT_EQ(kit::runningTimers().size(), timersBefore) << "a timer runs at rest";
    EXPECT_EQ(rowsThatDiffer(), "");
    row_->setDelegate(nullptr);
  }
}

}  // namespace
