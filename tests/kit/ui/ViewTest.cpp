// The view tree: order, tags, hit testing through transforms and hidden views, coordinates, layout
// passes, autoresizing, animations (instant and real), dumps and drawn pixels.

#include <gtest/gtest.h>

#include <QColor>
#include <QBuffer>
#include <QImage>

#include <chrono>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>

#include "kit/ui/UiFixture.h"
#include "kit/Timer.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/AnimationClock.h"
#include "kit/ui/Animator.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "support/Spin.h"

namespace {

using namespace kit;

class ViewTest : public uitest::UiTest {};

std::vector<const View*> order(const View& v) {
  std::vector<const View*> out;
  for (auto& s : v.subviews()) out.push_back(s.get());
  return out;
}

TEST_F(ViewTest, SubviewOrderTagsAndMoves) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubviewBelow(c, a.get());
  EXPECT_EQ(order(*root), (std::vector<const View*>{c.get(), a.get(), b.get()}));
  root->bringSubviewToFront(c.get());
  root->sendSubviewToBack(b.get());
  EXPECT_EQ(order(*root), (std::vector<const View*>{b.get(), a.get(), c.get()}));
  root->insertSubviewAbove(b, a.get());  // a move within the same parent
  EXPECT_EQ(order(*root), (std::vector<const View*>{a.get(), b.get(), c.get()}));

  // A view has one superview: adding it elsewhere takes it out of the first.
  auto other = std::make_shared<View>();
  other->addSubview(b);
  EXPECT_EQ(b->superview(), other.get());
  EXPECT_EQ(order(*root), (std::vector<const View*>{a.get(), c.get()}));
  // A view cannot go inside its own subtree.
  b->addSubview(other);
  a->addSubview(a);
  EXPECT_EQ(other->superview(), nullptr);
  EXPECT_TRUE(a->subviews().empty());

  // Tags: the view itself first, then depth first in subview order.
  c->setTag(5);
  auto inner = std::make_shared<View>();
  inner->setTag(5);
  a->addSubview(inner);
  EXPECT_EQ(root->viewWithTag(5), inner.get());
  EXPECT_EQ(c->viewWithTag(5), c.get());
  EXPECT_EQ(root->viewWithTag(9), nullptr);
  EXPECT_TRUE(inner->isDescendantOf(root.get()));

  // A removed view lives on while someone holds it.
  std::weak_ptr<View> weak = c;
  c.reset();
  root->viewWithTag(5);
  root->subviews().back()->removeFromSuperview();
  EXPECT_TRUE(weak.expired());
}

TEST_F(ViewTest, HitTestSkipsHiddenInertAndTransparentViewsAndFollowsTransforms) {
  auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
  auto box = std::make_shared<View>(Rect{50, 50, 100, 40});
  root->addSubview(box);
  EXPECT_EQ(root->hitTest({60, 60}), box.get());
  EXPECT_EQ(root->hitTest({60, 100}), root.get());
  EXPECT_EQ(root->hitTest({300, 10}), nullptr);
  for (int variant = 0; variant < 3; ++variant) {
    box->setHidden(variant == 0);
    box->setUserInteractionEnabled(variant != 1);
    box->setAlpha(variant == 2 ? 0 : 1);
    EXPECT_EQ(root->hitTest({60, 60}), root.get()) << variant;
  }
  box->setAlpha(1);
  // Turned a quarter about its centre (100, 70), the box now covers x 80..120, y 20..120.
  box->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  EXPECT_EQ(root->hitTest({100, 110}), box.get());
  EXPECT_EQ(root->hitTest({60, 70}), root.get());
  const Point p = box->convertPointFrom({100, 110}, root.get());
  EXPECT_NEAR(p.x, 90, 1e-9);
  EXPECT_NEAR(p.y, 20, 1e-9);
}

TEST_F(ViewTest, CoordinatesFollowFramesAndScrollOffsets) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
  auto scroller = std::make_shared<View>(Rect{10, 20, 100, 100});
  scroller->setBounds({{0, 200}, {100, 100}});  // scrolled down by 200
  auto child = std::make_shared<View>(Rect{5, 210, 10, 10});
  root->addSubview(scroller);
  scroller->addSubview(child);
  EXPECT_EQ(child->convertPointTo({0, 0}, root.get()), (Point{15, 30}));
  EXPECT_EQ(root->convertPointTo({15, 30}, child.get()), (Point{0, 0}));
  EXPECT_EQ(child->convertRectTo(child->bounds(), nullptr), (Rect{15, 30, 10, 10}));
}

class CountingView : public View {
 public:
  using View::View;
  int layouts = 0;
  void layoutSubviews() override { ++layouts; }
};

TEST_F(ViewTest, LayoutRunsOncePerPassAndFollowsSizeChanges) {
  auto v = std::make_shared<CountingView>(Rect{0, 0, 100, 100});
  window().addSubview(v);
  simulate::layoutAll();
  const int first = v->layouts;
  EXPECT_EQ(first, 1);
  v->setNeedsLayout();
  v->setNeedsLayout();
  simulate::layoutAll();
  EXPECT_EQ(v->layouts, 2);
  v->setFrame({10, 10, 100, 100});  // a move alone needs no layout
  simulate::layoutAll();
  EXPECT_EQ(v->layouts, 2);
  v->setFrame({10, 10, 120, 100});
  simulate::layoutAll();
  EXPECT_EQ(v->layouts, 3);
  // The pass also runs by itself on the next turn of the loop.
  v->setNeedsLayout();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(v->layouts) == 4; }));
}

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
  struct Case {
    unsigned mask;
    Rect expected;
  } cases[] = {
      {Autoresizing::None, {10, 10, 80, 30}},
      {Autoresizing::FlexibleWidth, {10, 10, 180, 30}},
      {Autoresizing::FlexibleLeftMargin, {110, 10, 80, 30}},
      {Autoresizing::FlexibleSize, {10, 10, 180, 130}},
      {Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin, {10, 60, 80, 30}},
  };
  for (const Case& c : cases) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 50});
    auto child = std::make_shared<View>(Rect{10, 10, 80, 30});
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame({0, 0, 200, 150});
    EXPECT_EQ(child->frame(), c.expected) << c.mask;
  }
}

TEST_F(ViewTest, InstantAnimationsApplyAndCompleteAtOnce) {
  auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
  bool done = false, finished = false;
  View::animate(
      0.5,
      [&] {
        v->setFrame({100, 0, 10, 10});
        v->setAlpha(0.5);
      },
      [&](bool f) {
        done = true;
        finished = f;
      });
  EXPECT_TRUE(done);
  EXPECT_TRUE(finished);
  EXPECT_EQ(v->frame().x(), 100);
  EXPECT_EQ(v->alpha(), 0.5);
}

TEST_F(ViewTest, RealAnimationsMoveWhatIsDrawnAndCompleteLater) {
  View::setAnimationsInstant(false);
  auto v = std::make_shared<View>(Rect{0, 0, 20, 20});
  v->setBackgroundColor(Color::red());
  window().addSubview(v);
  bool done = false;
  View::animate(
      0.3, 0, AnimationCurve::Linear,
      [&] {
        v->setFrame({200, 0, 20, 20});
      },
      [&](bool f) { done = f; });
  EXPECT_EQ(v->frame().x(), 200);  // the model value changes at once
  EXPECT_FALSE(done);
  ASSERT_TRUE(testsupport::spinUntil([&] { return done; }));
  // A delayed animation with nothing to animate still completes after its time.
  bool empty = false;
  View::animate(
      0.05, [] {}, [&](bool) { empty = true; });
  EXPECT_FALSE(empty);
  ASSERT_TRUE(testsupport::spinUntil([&] { return empty; }));
  View::setAnimationsInstant(true);
}

TEST_F(ViewTest, AnimationsRunOnAnInstalledClock) {
  View::setAnimationsInstant(false);
  TestClock clock;
  setAnimationClock(&clock);
  struct Restore {
    ~Restore() {
      setAnimationClock(nullptr);
      View::setAnimationsInstant(true);
    }
  } restore;
  auto v = std::make_shared<View>(Rect{0, 0, 20, 20});
  window().addSubview(v);
  bool done = false;
  View::animate(
      0.4, 0, AnimationCurve::Linear,
      [&] {
        v->setFrame({200, 0, 20, 20});
      },
      [&](bool f) { done = f; });
  ASSERT_TRUE(testsupport::timersTurned());  // the animator looked at the clock standing still
  EXPECT_NEAR(ui::Animator::shared().presentationFrame(*v).x(), 0, 0.01) << "real time does not move it";
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_NEAR(ui::Animator::shared().presentationFrame(*v).x(), 100, 0.01);
  ASSERT_TRUE(testsupport::timersTurned());  // no completion before the end
  EXPECT_FALSE(done);
  clock.advance(std::chrono::milliseconds(201));
  ASSERT_TRUE(testsupport::spinUntil([&] { return done; }));
  EXPECT_FALSE(ui::Animator::shared().animating(*v));
}

TEST_F(ViewTest, OwnedAnimationCompletionsAreDroppedOnceTheOwnerIsGone) {
  View::setAnimationsInstant(false);
  auto v = std::make_shared<View>(Rect{0, 0, 20, 20});
  window().addSubview(v);
  auto owner = std::make_optional<LifeGuard>();
  bool ownedRan = false, unownedRan = false, keptRan = false;
  LifeGuard keeps;
  View::animate(
      *owner, 0.1,
      [&] {
        v->setFrame({100, 0, 20, 20});
      },
      [&](bool) { ownedRan = true; });
  View::animate(
      keeps, 0.1, 0, AnimationCurve::Linear, [&] { v->setAlpha(0.5); }, [&](bool) { keptRan = true; });
  View::animate(
      0.1, [] {}, [&](bool) { unownedRan = true; });
  owner.reset();
  // The owned animation started first with the same time, so it has ended once the kept one has.
  ASSERT_TRUE(testsupport::spinUntil([&] { return unownedRan && keptRan; }));
  EXPECT_FALSE(ownedRan);
  View::setAnimationsInstant(true);
}

TEST_F(ViewTest, CutShortAnimationsStillCompleteOnTheNextTurn) {
  View::setAnimationsInstant(false);
  auto v = std::make_shared<View>(Rect{0, 0, 20, 20});
  window().addSubview(v);
  struct Case {
    const char* name;
    std::function<void()> cut;
  };
  const std::vector<Case> cases = {
      {"a plain frame change",
       [&] {
         v->setFrame({50, 0, 20, 20});
       }},
      {"a new animation of the frame", [&] { View::animate(0.3, [&] {
                                               v->setFrame({60, 0, 20, 20});
                                             }); }},
  };
  for (const Case& c : cases) {
    std::optional<bool> finished;
    View::animate(
        10,
        [&] {
          v->setFrame({200, 0, 20, 20});
        },
        [&](bool f) {
          finished = f;
          v->setAlpha(0.5);  // a change of its own, outside any animation
        });
    c.cut();
    EXPECT_FALSE(finished) << c.name << ": ran inside the call that cut it";
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished.has_value(); })) << c.name;
    EXPECT_FALSE(*finished) << c.name;
    EXPECT_EQ(ui::Animator::shared().presentationAlpha(*v), 0.5) << c.name << ": the completion's change was animated";
    v->removeAllAnimations();
    v->setAlpha(1);
  }
  View::setAnimationsInstant(true);
}

TEST(FormatPoints, WholeNumbersBareOthersToTwoDecimalsAnyValueSafe) {
  const std::vector<std::pair<double, std::string>> cases = {{100, "100"},
                                                             {8.5, "8.5"},
                                                             {-3.25, "-3.25"},
                                                             {2.0 / 3, "0.67"},
                                                             {-0.001, "0"},
                                                             {-0.0, "0"},
                                                             {1e20, "100000000000000000000"},
                                                             {std::numeric_limits<double>::infinity(), "inf"},
                                                             {std::numeric_limits<double>::quiet_NaN(), "nan"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(formatPoints(value), text) << value;
}

// A view asks for a frame only while it shows: not in no window, under a hidden view or where a
// clipping view around it hides all it draws. A frame animation off its window stops turning, and goes on where it was once back.
TEST_F(ViewTest, OnlyViewsOnScreenAskForFrames) {
  auto holder = std::make_shared<View>(Rect{0, 0, 100, 100});
  window().addSubview(holder);
  auto label = std::make_shared<Label>(Rect{0, 0, 50, 20});
  const auto framesAskedBy = [](const std::function<void()>& change) {
    const unsigned before = ui::redrawRequestCount();
    change();
    return ui::redrawRequestCount() - before;
  };
  EXPECT_EQ(framesAskedBy([&] { label->setText("in no window"); }), 0u);
  holder->addSubview(label);
  EXPECT_EQ(framesAskedBy([&] { label->setText("shown"); }), 1u);
  holder->setHidden(true);
  EXPECT_EQ(framesAskedBy([&] { label->setText("under a hidden view"); }), 0u);
  holder->setHidden(false);
  holder->setClipsToBounds(true);
  label->setClipsToBounds(true);  // all it draws stays in its bounds, and those are out of the holder's
  label->setFrame({150, 0, 50, 20});
  EXPECT_EQ(framesAskedBy([&] { label->setText("clipped away"); }), 0u);

  auto loading = std::make_shared<ImageView>(Rect{0, 0, 30, 30});
  std::vector<Image> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(imageNamed("loading_img_" + std::to_string(i) + ".png"));
  loading->setAnimationImages(frames);
  loading->setAnimationDuration(0.08);
  holder->addSubview(loading);
  loading->startAnimating();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(loading->currentFrameIndex()) > 0; }));
  loading->removeFromSuperview();  // as a table's recycled cell
  const int stoppedAt = loading->currentFrameIndex();
  ASSERT_TRUE(testsupport::timersTurned());  // a frame timer still running has ticked
  EXPECT_EQ(loading->currentFrameIndex(), stoppedAt);
  EXPECT_TRUE(loading->isAnimating());
  holder->addSubview(loading);
  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(loading->currentFrameIndex()) != stoppedAt; }));
}

// A view that animates on a timer (a spinner, a frame animation) runs it only while it shows: taken
// off its window, hidden, or under a hidden view, it makes no work, and it turns again once shown,
// still animating. The loading notice's spinner stops when the notice goes.
TEST_F(ViewTest, AnimatingViewsRunTimersOnlyWhileShown) {
  const auto running = [] { return kit::runningTimers().size(); };
  const std::size_t idle = running();
  struct Way {
    const char* name;
    std::function<void(View&holder, const std::shared_ptr<View>&animated)> hide, show;
  };
  const std::vector<Way> ways = {
      {"taken off its window", [](View&, const auto& v) { v->removeFromSuperview(); },
       [](View& holder, const auto& v) { holder.addSubview(v); }},
      {"hidden", [](View&, const auto& v) { v->setHidden(true); }, [](View&, const auto& v) { v->setHidden(false); }},
      {"under a hidden view", [](View& holder, const auto&) { holder.setHidden(true); },
       [](View& holder, const auto&) { holder.setHidden(false); }},
  };
  const auto spinner = [] {
    auto s = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
    s->setHidesWhenStopped(false);
    return std::pair<std::shared_ptr<View>, std::function<void()>>{s, [s] { s->startAnimating(); }};
  };
  const auto frames = [] {
    auto v = std::make_shared<ImageView>(Rect{0, 0, 30, 30});
    std::vector<Image> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(imageNamed("loading_img_" + std::to_string(i) + ".png"));
    v->setAnimationImages(pictures);
    return std::pair<std::shared_ptr<View>, std::function<void()>>{v, [v] { v->startAnimating(); }};
  };
  for (const auto& make : {std::function(spinner), std::function(frames)}) {
    for (const Way& way : ways) {
      auto holder = std::make_shared<View>(Rect{0, 0, 100, 100});
      window().addSubview(holder);
      auto [animated, start] = make();
      holder->addSubview(animated);
      start();
      EXPECT_EQ(running(), idle + 1) << animated->className() << " turns where it shows";
      way.hide(*holder, animated);
      EXPECT_EQ(running(), idle) << animated->className() << " " << way.name;
      way.show(*holder, animated);
      EXPECT_EQ(running(), idle + 1) << animated->className() << " shown again after " << way.name;
      holder->removeFromSuperview();
      EXPECT_EQ(running(), idle) << animated->className() << " with its holder taken away";
    }
  }

  ProgressHud::show();
  EXPECT_EQ(running(), idle + 1) << "the loading notice's spinner turns";
  ProgressHud::dismiss();
  EXPECT_EQ(running(), idle) << "the notice went and its spinner still turns";
}

TEST_F(ViewTest, DumpShowsClassFrameTagTextPictureAndHidden) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 100});
  auto label = std::make_shared<Label>(Rect{10, 8.5, 260, 30});
  label->setText("爱心时间: \"20\"分钟");
  label->setTag(1001);
  auto picture = std::make_shared<ImageView>(Rect{0, 0, 16, 16});
  picture->setImage(imageNamed("arrow_right.png"));  // not shipped: still named in the dump
  picture->setHidden(true);
  auto band = std::make_shared<View>(Rect{0, 61, 320, 39});
  band->setBackgroundPattern(imageNamed("list_name_bg.jpg"));
  band->setAlpha(0.25);
  root->addSubview(label);
  root->addSubview(picture);
  root->addSubview(band);
  EXPECT_EQ(root->dumpTree(),
            "View (0,0 320x100)\n"
            "  Label (10,8.5 260x30) tag=1001 text=\"爱心时间: \\\"20\\\"分钟\"\n"
            "  ImageView (0,0 16x16) image=\"arrow_right.png\" hidden\n"
            "  View (0,61 320x39) pattern=\"list_name_bg.jpg\" alpha=0.25\n");
}

QColor pixel(const std::string& path, int x, int y) { return QImage(QString::fromStdString(path)).pixelColor(x, y); }

// An alert's panel and its buttons hide the page behind: over a red page and over a green one,
// the screen shows the same colours at the panel's margin and inside its button.
TEST_F(ViewTest, AnAlertsPanelHidesThePageBehindIt) {
  auto page = std::make_shared<View>(window().bounds());
  window().addSubview(page);
  auto alert = AlertView::make("网络不可用", "请检查网络设置", {}, "确定");
  alert->show();
  simulate::layoutAll();
  Button* ok = uitest::findButton(*alert, "确定");
  ASSERT_NE(ok, nullptr);
  const double mid = ok->bounds().height() / 2;
  const Point points[] = {ok->convertPointTo({-5, mid}, nullptr), ok->convertPointTo({6, mid}, nullptr)};
  std::vector<QColor> seen[2];
  const Color grounds[] = {Color::red(), Color::rgb(0, 255, 0)};
  for (int i = 0; i < 2; ++i) {
    page->setBackgroundColor(grounds[i]);
    const std::string path = scratchPath("alert-over-page-" + std::to_string(i) + ".png");
    ASSERT_TRUE(Screen::snapshot(path));
    for (const Point& p : points)
      seen[i].push_back(pixel(path, static_cast<int>(p.x * Screen::scale()), static_cast<int>(p.y * Screen::scale())));
  }
  EXPECT_EQ(seen[0][0], seen[1][0]) << "the panel's margin";
  EXPECT_EQ(seen[0][1], seen[1][1]) << "the button";
  ASSERT_TRUE(simulate::tap(*ok));
  page->removeFromSuperview();
}

TEST_F(ViewTest, SnapshotDrawsCornersClipsAlphaAndCustomPaths) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  root->setBackgroundColor(Color::red());
  root->setCornerRadius(20);
  root->setClipsToBounds(true);
  auto half = std::make_shared<View>(Rect{50, 50, 100, 100});  // clipped at the root's edge
  half->setBackgroundColor(Color::rgb(0, 0, 255));
  half->setAlpha(0.5);
  root->addSubview(half);
  const std::string path = scratchPath("view_corners.png");
  ASSERT_TRUE(root->snapshot(path));
  // 2x scale: 200 x 200 pixels.
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(200, 200));
  EXPECT_EQ(pixel(path, 1, 1).alpha(), 0);           // cut off by the round corner
  EXPECT_EQ(pixel(path, 40, 100), QColor(Qt::red));  // plain background
  const QColor mixed = pixel(path, 150, 150);        // half blue over red
  EXPECT_NEAR(mixed.red(), 128, 2);
  EXPECT_NEAR(mixed.blue(), 127, 2);
}

// A background on whole pixels reaches exactly its frame's edges; one on half a pixel shares its
// edge pixel with what lies under it.
TEST_F(ViewTest, BackgroundsFillTheirFramesToTheEdgePixel) {
  auto root = std::make_shared<View>(Rect{0, 0, 40, 40});
  root->setBackgroundColor(Color::white());
  auto whole = std::make_shared<View>(Rect{10, 10, 10, 10});
  whole->setBackgroundColor(Color::rgb(0, 128, 0));
  root->addSubview(whole);
  auto half = std::make_shared<View>(Rect{25.25, 10, 5, 5});
  half->setBackgroundColor(Color::rgb(0, 0, 255));
  root->addSubview(half);
  const std::string path = scratchPath("view_edges.png");
  ASSERT_TRUE(root->snapshot(path));
  // 2x scale: the whole view covers pixels 20 to 39 each way.
  for (const auto& [x, y] : {std::pair{20, 20}, {39, 39}, {20, 39}, {39, 20}})
    EXPECT_EQ(pixel(path, x, y), QColor(0, 128, 0)) << x << "," << y;
  for (const auto& [x, y] : {std::pair{19, 20}, {40, 39}, {20, 19}, {39, 40}})
    EXPECT_EQ(pixel(path, x, y), QColor(Qt::white)) << x << "," << y;
  // The half view starts at pixel 50.5: pixel 50 is half blue over white.
  const QColor edge = pixel(path, 50, 25);
  EXPECT_NEAR(edge.red(), 128, 2);
  EXPECT_EQ(pixel(path, 51, 25), QColor(0, 0, 255));
}

TEST_F(ViewTest, ContentModesPlacePictures) {
  const Rect box{0, 0, 100, 50};
  struct Case {
    ContentMode mode;
    Rect expected;
  } cases[] = {
      {ContentMode::ScaleToFill, {0, 0, 100, 50}},
      {ContentMode::ScaleAspectFit, {25, 0, 50, 50}},
      {ContentMode::ScaleAspectFill, {0, -25, 100, 100}},
      {ContentMode::Center, {40, 15, 20, 20}},
      {ContentMode::TopLeft, {0, 0, 20, 20}},
      {ContentMode::BottomRight, {80, 30, 20, 20}},
  };
  for (const Case& c : cases) EXPECT_EQ(contentRect(c.mode, {20, 20}, box), c.expected) << static_cast<int>(c.mode);
}

// A picture made here (the app's pictures are not needed for the kit's own tests).
Image square(int side, QColor colour, bool leftHalfClear = false) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(colour);
  if (leftHalfClear)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side / 2; ++x) image.setPixelColor(x, y, Qt::transparent);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return *Image::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

TEST_F(ViewTest, MaskKeepsOnlyItsOpaqueParts) {
  auto v = std::make_shared<View>(Rect{0, 0, 40, 40});
  v->setBackgroundColor(Color::rgb(0, 128, 0));
  v->setMask(square(10, Qt::black, true));
  const std::string path = scratchPath("masked.png");
  ASSERT_TRUE(v->snapshot(path));
  EXPECT_EQ(pixel(path, 10, 40).alpha(), 0);
  EXPECT_EQ(pixel(path, 70, 40), QColor(0, 128, 0));
}

TEST_F(ViewTest, ButtonCentresPictureAndTitleTogether) {
  Button b({0, 0, 200, 40});
  b.setImage(square(20, Qt::red));
  b.setTitle("收藏");
  b.titleLabel().setFont(Font::system(16));
  b.layoutIfNeeded();
  const double titleWidth = measureText("收藏", Font::system(16)).width;
  const double left = (200 - 20 - titleWidth) / 2;
  EXPECT_EQ(b.imageView().frame(), (Rect{left, 10, 20, 20}));
  EXPECT_EQ(b.titleLabel().frame().x(), left + 20);
  // A label laid onto the button by a screen shows in dumps; the button's own parts do not.
  auto extra = std::make_shared<Label>(Rect{0, 0, 200, 40});
  extra->setText("更多");
  b.addSubview(extra);
  EXPECT_EQ(b.dumpTree(), "Button (0,0 200x40) title=\"收藏\"\n  Label (0,0 200x40) text=\"更多\"\n");
}

class RoundPanel : public View {
 public:
  using View::View;
  void draw(Painter& p, const Rect& r) override {
    Path path;
    path.moveTo({r.minX(), r.midY()})
        .arcTo({r.minX(), r.minY()}, {r.midX(), r.minY()}, 4)
        .arcTo({r.maxX(), r.minY()}, {r.maxX(), r.midY()}, 4)
        .arcTo({r.maxX(), r.maxY()}, {r.midX(), r.maxY()}, 4)
        .arcTo({r.minX(), r.maxY()}, {r.minX(), r.midY()}, 4)
        .close();
    p.setFillColor(Color::white());
    p.fillPath(path);
  }
};

TEST_F(ViewTest, CustomDrawingWithArcsToPoints) {
  auto panel = std::make_shared<RoundPanel>(Rect{0, 0, 40, 40});
  const std::string path = scratchPath("round_panel.png");
  ASSERT_TRUE(panel->snapshot(path));
  EXPECT_EQ(pixel(path, 0, 0).alpha(), 0);  // the corner is rounded away
  EXPECT_EQ(pixel(path, 40, 40), QColor(Qt::white));
  EXPECT_EQ(pixel(path, 40, 1).alpha(), 255);  // the straight edge is filled to the border
}

}  // namespace
