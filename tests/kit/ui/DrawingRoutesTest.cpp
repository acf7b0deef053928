// The painter's quicker routes leave every pixel as Qt's own drawing leaves it: a solid fill, a
// picture (antialiasing or smoothing turned off where they change nothing), a rounded fill and a
// border (their corners' rows traced alone, cut to the columns a strip drawn again needs), each
// drawn both ways under every painter state; text drawn from the glyphs shaped when it was laid
// out, beside Qt's drawText, which shapes it again; a picture decoded into the screen's formats;
// text drawn from the picture kept of it, beside Qt's drawing of its glyphs onto nothing and of that
// layer onto the canvas; and a picture view drawn without the background it hides.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ui/PainterImpl.h"
#include "kit/qt/ui/TextEngine.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/UiFixture.h"

namespace {

using namespace kit;

// Where a clip to a curve comes from: a rounded view around, or the view's own drawing.
enum class CurvedClip { None, AroundTheView, TheViewsOwn };

// A painter state a view's drawing can be in: a transform, and a clip; and the strip of the device
// drawn again (a scroll's), to which the painter is then clipped as the screen's paint is.
struct PainterState {
  const char* name;
  std::function<void(QPainter&)> set;
  CurvedClip curve = CurvedClip::None;
  QRect strip = {};
};

// What is drawn: once by the kit's route (told whether the view's own drawing clipped to a curve),
// once by Qt's plain one.
struct Drawing {
  const char* name;
  std::function<void(QPainter&, bool)> kitRoute;
  std::function<void(QPainter&)> plainRoute;
};

QImage picture(int width, int height, bool withAlpha) {
  QImage image(width, height, withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256, withAlpha ? (x * 9) % 256 : 255));
  return image;
}

int pixelsThatDiffer(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  return differing;
}

QImage drawn(const PainterState& state, const std::function<void(QPainter&, bool)>& draw) {
  QImage canvas(96, 80, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(QColor(250, 240, 230));
  QPainter p(&canvas);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  if (!state.strip.isNull()) {
    p.setClipRect(state.strip);
    ui::redrawnArea() = {&p, state.strip};
  }
  state.set(p);
  const bool around = state.curve == CurvedClip::AroundTheView;
  if (around) ++ui::curvedClipsInForce();
  draw(p, state.curve == CurvedClip::TheViewsOwn);
  if (around) --ui::curvedClipsInForce();
  ui::redrawnArea() = {};
  return canvas;
}

std::vector<PainterState> states() {
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(6, 5, 70, 60), 14, 14);
  return {
      {"no clip", [](QPainter&) {}},
      {"moved by whole points", [](QPainter& p) { p.translate(7, 3); }},
      {"moved by half a point", [](QPainter& p) { p.translate(0.5, 0); }},
      {"twice the scale", [](QPainter& p) { p.scale(2, 2); }},
      {"a clip on whole pixels", [](QPainter& p) { p.setClipRect(QRectF(9, 4, 50, 61)); }},
      {"a clip off the pixel grid", [](QPainter& p) { p.setClipRect(QRectF(9.5, 4.25, 50, 61)); }},
      {"a rounded view's clip", [=](QPainter& p) { p.setClipPath(rounded); }, CurvedClip::AroundTheView},
      {"a clip inside a rounded view's clip",
       [=](QPainter& p) {
         p.setClipPath(rounded);
         p.setClipRect(QRectF(0, 20, 96, 30), Qt::IntersectClip);
       },
       CurvedClip::AroundTheView},
      {"the view's own rounded clip", [=](QPainter& p) { p.setClipPath(rounded); }, CurvedClip::TheViewsOwn},
      {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }},
      // A strip crosses the shapes below at their left corners, their middle and their right ones.
      {"a strip across the left corners", [](QPainter&) {}, CurvedClip::None, QRect(8, 0, 13, 80)},
      {"a strip across the middle", [](QPainter&) {}, CurvedClip::None, QRect(40, 0, 13, 80)},
      {"a strip across the right corners", [](QPainter&) {}, CurvedClip::None, QRect(66, 0, 13, 80)},
      {"a strip, moved by whole points", [](QPainter& p) { p.translate(7, 3); }, CurvedClip::None,
       QRect(13, 0, 13, 80)},
      {"a strip, at twice the scale", [](QPainter& p) { p.scale(2, 2); }, CurvedClip::None, QRect(30, 0, 13, 80)},
      {"a strip inside a rounded view's clip", [=](QPainter& p) { p.setClipPath(rounded, Qt::IntersectClip); },
       CurvedClip::AroundTheView, QRect(8, 0, 13, 80)},
  };
}

// Text laid out in `box` and drawn glyph by glyph in `color`, centred in the box's height, as the
// painter's text is set.
void drawGlyphsInBox(QPainter& p, const char* words, const Font& font, const QRectF& box, TextAlignment align,
                     const QColor& color) {
  const ui::TextLines lines =
      ui::layoutText(QString::fromUtf8(words), font, box.width(), box.height(), LineBreakMode::WordWrap, 0);
  p.setPen(color);
  ui::drawTextLines(p, lines, box.x(), box.y() + (box.height() - lines.height()) / 2, box.width(), align);
}

std::vector<Drawing> drawings() {
  const QImage opaque = picture(40, 30, false), seeThrough = picture(40, 30, true), tall = picture(20, 200, true);
  auto fill = [](QRectF r, QColor c) {
    return Drawing{"", [=](QPainter& p, bool ownCurve) { ui::fillSolidRect(p, r, c, ownCurve); },
                   [=](QPainter& p) { p.fillRect(r, c); }};
  };
  auto pictureAt = [](QRectF r, QImage image) {
    return Drawing{"", [=](QPainter& p, bool ownCurve) { ui::drawPicture(p, r, image, ownCurve); },
                   [=](QPainter& p) { p.drawImage(r, image); }};
  };
  auto rounded = [](QRectF r, double radius, QColor c) {
    return Drawing{"", [=](QPainter& p, bool ownCurve) { ui::fillRoundedRect(p, r, radius, c, ownCurve); },
                   [=](QPainter& p) {
                     QPainterPath path;
                     path.addRoundedRect(r, radius, radius);
                     p.fillPath(path, c);
                   }};
  };
  auto border = [](QRectF r, double radius, double width, QColor c) {
    return Drawing{"", [=](QPainter& p, bool ownCurve) { ui::strokeRoundedBorder(p, r, radius, width, c, ownCurve); },
                   [=](QPainter& p) {
                     QPainterPath path;
                     const QRectF middle = r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
                     const double middleRadius = std::max(0.0, radius - width / 2);
                     if (middleRadius > 0)
                       path.addRoundedRect(middle, middleRadius, middleRadius);
                     else
                       path.addRect(middle);
                     p.setPen(QPen(c, width));
                     p.setBrush(Qt::NoBrush);
                     p.drawPath(path);
                   }};
  };
  // Text, from its kept picture, and as Qt draws its glyphs onto nothing and then that layer over
  // what `under` drew first (faded, glyph by glyph).
  auto text = [](const char* words, QRectF box, Font font, TextAlignment align, QColor c,
                 std::function<void(QPainter&)> under = {}) {
    const auto mode = LineBreakMode::WordWrap;
    return Drawing{"",
                   [=](QPainter& p, bool ownCurve) {
                     if (under) under(p);
                     ui::drawText(p, {words, font, box, align, mode, 0, c, ownCurve});
                   },
                   [=](QPainter& p) {
                     if (under) under(p);
                     auto glyphs = [&](QPainter& on) { drawGlyphsInBox(on, words, font, box, align, c); };
                     if (p.opacity() < 1) return glyphs(p);
                     QImage layer(p.device()->width(), p.device()->height(), QImage::Format_ARGB32_Premultiplied);
                     layer.fill(Qt::transparent);
                     QPainter onLayer(&layer);
                     onLayer.setTransform(p.transform());
                     glyphs(onLayer);
                     onLayer.end();
                     const QTransform space = p.transform();
                     p.resetTransform();
                     p.drawImage(0, 0, layer);
                     p.setTransform(space);
                   }};
  };
  std::vector<Drawing> all = {
      fill({10, 8, 40, 30}, QColor(20, 120, 40)),
      fill({10.5, 8.25, 40, 30}, QColor(20, 120, 40)),
      fill({0, 0, 96, 80}, QColor(0, 0, 255, 128)),
      pictureAt({12, 9, 40, 30}, opaque),
      pictureAt({12.5, 9, 40, 30}, opaque),
      pictureAt({12, 9, 60, 45}, opaque),
      pictureAt({12, 9, 40, 30}, seeThrough),
      pictureAt({-20, 30, 40, 30}, opaque),
      pictureAt({30, -60, 20, 200}, tall),
      rounded({5, 4, 70, 70}, 9, QColor(200, 60, 40)),
      rounded({5.5, 4.25, 70, 70}, 9, QColor(200, 60, 40)),
      rounded({5, 4, 70, 70}, 12, QColor(0, 0, 255, 128)),
      border({5, 4, 70, 70}, 9, 1, QColor(40, 40, 40)),
      border({5, 4, 70, 70}, 12, 2, QColor(40, 40, 40, 160)),
      border({5, 4, 70, 70}, 0, 1, QColor(40, 40, 40)),
      border({5.5, 4, 70, 70}, 9, 1, QColor(40, 40, 40)),
      text("红烧肉 Lumora 家常做法 fine", {6, 10, 80, 56}, Font::system(14), TextAlignment::Left, QColor(40, 30, 20)),
      text("清蒸鲈鱼 AVA", {6.3, 10.6, 70, 30}, Font::boldSystem(17), TextAlignment::Center, QColor(200, 30, 30)),
      text("肥而不腻 WAVE fi", {-8, 20, 90, 40}, Font::system(12.5), TextAlignment::Right, QColor(0, 0, 200, 120)),
      text("入口即化 Tofu", {6, 12, 80, 30}, Font::boldSystem(15), TextAlignment::Left, QColor(255, 255, 255),
           [seeThrough](QPainter& p) { p.drawImage(QRectF(10, 9, 60, 45), seeThrough); }),
      // Glyphs whose ink reaches past their advance and above the line (a box as tight as the text).
      text("jÅǺf", {20, 30, 10, 12}, Font::boldSystem(22), TextAlignment::Left, QColor(20, 20, 20)),
  };
  const char* names[] = {"a fill on whole pixels",
                         "a fill off the grid",
                         "a see-through fill over everything",
                         "a picture pixel for pixel",
                         "a picture half a pixel over",
                         "a picture scaled up",
                         "a see-through picture",
                         "a picture partly outside",
                         "a picture taller than a band",
                         "a rounded fill",
                         "a rounded fill off the grid",
                         "a see-through rounded fill",
                         "a rounded border",
                         "a wide see-through border",
                         "a square border",
                         "a border off the grid",
                         "text",
                         "bold text off the grid",
                         "see-through text partly outside",
                         "text over a see-through picture",
                         "text whose ink overhangs its box"};
  for (std::size_t i = 0; i < all.size(); ++i) all[i].name = names[i];
  return all;
}

TEST(DrawingRoutesTest, EveryFillAndPictureLeavesThePixelsQtsOwnDrawingLeaves) {
  for (const PainterState& state : states())
    for (const Drawing& drawing : drawings()) {
      SCOPED_TRACE(std::string(drawing.name) + ", " + state.name);
      const QImage kit = drawn(state, drawing.kitRoute);
      const QImage plain = drawn(state, [&](QPainter& p, bool) { drawing.plainRoute(p); });
      EXPECT_EQ(pixelsThatDiffer(kit, plain), 0) << "pixels differ from Qt's own drawing";
    }
}

class DrawingTextTest : public uitest::UiTest {};

// On a device of two pixels a point, which Qt scales behind the painter's transform, text is drawn
// glyph by glyph at the device's pixels, not from a picture at the points'.
TEST_F(DrawingTextTest, TextOnADeviceOfTwoPixelsAPointIsDrawnAtItsPixels) {
  const char* words = "红烧肉 Lumora";
  const QRectF box(4.5, 6, 80, 24);
  auto draw = [&](bool glyphByGlyph) {
    QImage canvas(192, 96, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QColor ink(40, 30, 20);
    if (glyphByGlyph) {
      drawGlyphsInBox(p, words, Font::system(14), box, TextAlignment::Left, ink);
    } else {
      ui::drawText(p, {words, Font::system(14), box, TextAlignment::Left, LineBreakMode::WordWrap, 0, ink, false});
    }
    return canvas;
  };
  EXPECT_EQ(pixelsThatDiffer(draw(false), draw(true)), 0);
}

// Qt's drawText at each line's baseline, placed by its measured width, as text was drawn before.
void drawTextAsQtDoes(QPainter& p, const ui::TextLines& lines, const Font& font, double x, double y, double width,
                      TextAlignment align) {
  const QFont qf = ui::qtFont(font);
  const QFontMetricsF fm(qf);
  p.setFont(qf);
  double top = y;
  for (const QString& line : lines.lines) {
    double lx = x;
    if (align != TextAlignment::Left) {
      const double w = fm.horizontalAdvance(line);
      lx = align == TextAlignment::Center ? x + (width - w) / 2 : x + width - w;
    }
    p.drawText(QPointF(lx, top + lines.ascent), line);
    top += lines.lineHeight;
  }
}

TEST_F(DrawingTextTest, ShapedLinesLeaveThePixelsQtsDrawTextLeaves) {
  // A line kept whole (one line, clipped) keeps the spaces at its ends, which count in its width.
  const char* texts[] = {"红烧肉 家常做法",
                         "Lumora 3.2 — fine",
                         "肥而不腻，入口即化！（推荐）",
                         "a",
                         "第一行很长很长的菜谱简介会折到下一行再下一行",
                         "  清蒸 鲈鱼   "};
  const Font fonts[] = {Font::system(14), Font::boldSystem(17), Font::system(12.5)};
  const TextAlignment aligns[] = {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right};
  for (const char* text : texts)
    for (const Font& font : fonts)
      for (const TextAlignment align : aligns)
        for (const double x : {4.0, 4.5})
          for (const bool oneLine : {false, true}) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(font.size) + (font.bold ? " bold" : "") + ", x " +
                         std::to_string(x) + ", alignment " + std::to_string(static_cast<int>(align)) +
                         (oneLine ? ", one line" : ", wrapped"));
            const ui::TextLines lines =
                ui::layoutText(QString::fromUtf8(text), font, 150, 0,
                               oneLine ? LineBreakMode::Clip : LineBreakMode::WordWrap, oneLine);
            auto draw = [&](bool shaped) {
              QImage canvas(160, 120, QImage::Format_ARGB32_Premultiplied);
              canvas.fill(Qt::white);
              QPainter p(&canvas);
              p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
              p.setPen(QColor(40, 30, 20));
              if (shaped)
                ui::drawTextLines(p, lines, x, 3.25, 150, align);
              else
                drawTextAsQtDoes(p, lines, font, x, 3.25, 150, align);
              return canvas;
            };
            EXPECT_EQ(pixelsThatDiffer(draw(true), draw(false)), 0) << "pixels differ from Qt's drawText";
          }
}

// A picture is kept in the formats the screen is drawn in, a large one converted a few rows at a
// time: every pixel as Qt's own conversion of the whole leaves it, across the seams.
TEST(DecodedPictureTest, DecodedPicturesTakeTheScreensFormatsPixelForPixel) {
  struct Case {
    const char* name;
    QImage::Format stored, shown;
  };
  const std::vector<Case> cases = {
      {"straight alpha", QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied},
      {"a palette", QImage::Format_Indexed8, QImage::Format_RGB32},
      {"grey", QImage::Format_Grayscale8, QImage::Format_RGB32},
  };
  // 210,000 pixels: more than Qt converts in one piece.
  QImage drawn(700, 300, QImage::Format_ARGB32);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) drawn.setPixel(x, y, qRgba(x * 7, y * 3, x + y, (x * y) % 256));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The opaque kinds from the picture without its alpha.
    const bool alpha = c.shown == QImage::Format_ARGB32_Premultiplied;
    const QImage source = alpha ? drawn : drawn.convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(source.convertToFormat(c.stored).save(&buffer, "PNG"));
    auto image = Image::decode(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    ASSERT_TRUE(image.has_value());
    const QImage shown = toQImage(*image);
    EXPECT_EQ(shown.format(), c.shown);
    EXPECT_TRUE(shown == QImage::fromData(png, "PNG").convertToFormat(c.shown)) << "pixels differ from Qt's conversion";
  }
}

// A picture view whose own drawing hides its background leaves it undrawn: the pixels are those
// of the same view with its background drawn under the picture, whatever the picture, its fit,
// the view's place, fading and corners.
class DrawnWithItsBackground : public ImageView {
 public:
  using ImageView::ImageView;
  bool drawingHidesBackground() const override { return false; }
};

class PictureViewDrawingTest : public uitest::UiTest {};

TEST_F(PictureViewDrawingTest, APictureThatHidesItsBackgroundLeavesThePixelsOfBoth) {
  struct Case {
    const char* name;
    bool opaque;
    ContentMode mode;
    Rect frame;
    std::function<void(ImageView&)> dress;
  };
  const std::vector<Case> cases = {
      {"an opaque picture scaled to fill", true, ContentMode::ScaleToFill, {6, 5, 60, 40}, {}},
      {"an opaque picture filling and cut", true, ContentMode::ScaleAspectFill, {6, 5, 30, 40}, {}},
      {"an opaque picture fitted inside", true, ContentMode::ScaleAspectFit, {6, 5, 30, 40}, {}},
      {"a see-through picture", false, ContentMode::ScaleToFill, {6, 5, 60, 40}, {}},
      {"a view off the pixel grid", true, ContentMode::ScaleToFill, {6.5, 5.25, 60, 40}, {}},
      {"a faded view", true, ContentMode::ScaleToFill, {6, 5, 60, 40}, [](ImageView& v) { v.setAlpha(0.5); }},
      {"a rounded view",
       true,
       ContentMode::ScaleToFill,
       {6, 5, 60, 40},
       [](ImageView& v) {
         v.setCornerRadius(9);
         v.setClipsToBounds(true);
       }},
  };
  auto render = [](const Case& c, std::shared_ptr<ImageView> view) {
    auto holder = std::make_shared<View>(Rect{0, 0, 80, 60});
    holder->setBackgroundColor(Color::white());
    view->setFrame(c.frame);
    view->setBackgroundColor(Color::rgb(200, 30, 30));
    view->setContentMode(c.mode);
    view->setImage(fromQImage(picture(40, 30, !c.opaque)));
    if (c.dress) c.dress(*view);
    holder->addSubview(view);
    return toQImage(holder->renderImage());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage drawn = render(c, std::make_shared<ImageView>());
    const QImage expected = render(c, std::make_shared<DrawnWithItsBackground>());
    EXPECT_EQ(pixelsThatDiffer(drawn, expected), 0) << "the background shows where it was left out";
  }
}

}  // namespace
