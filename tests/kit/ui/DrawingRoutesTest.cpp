// The painter's quicker routes for a solid fill and a picture (antialiasing or smoothing turned off
// where they change nothing) leave every pixel as Qt's own antialiased, smoothed drawing leaves it:
// each fill and picture below is drawn both ways under every painter state, and compared.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <string>
#include <vector>

#include "kit/qt/ui/PainterImpl.h"

namespace {

using namespace kit;

// Where a clip to a curve comes from: a rounded view around, or the view's own drawing.
enum class CurvedClip { None, AroundTheView, TheViewsOwn };

// A painter state a view's drawing can be in: a transform, and a clip.
struct PainterState {
  const char* name;
  std::function<void(QPainter&)> set;
  CurvedClip curve = CurvedClip::None;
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

QImage drawn(const PainterState& state, const std::function<void(QPainter&, bool)>& draw) {
  QImage canvas(96, 80, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(QColor(250, 240, 230));
  QPainter p(&canvas);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  state.set(p);
  const bool around = state.curve == CurvedClip::AroundTheView;
  if (around) ++ui::curvedClipsInForce();
  draw(p, state.curve == CurvedClip::TheViewsOwn);
  if (around) --ui::curvedClipsInForce();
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
  };
}

std::vector<Drawing> drawings() {
  const QImage opaque = picture(40, 30, false), seeThrough = picture(40, 30, true);
  auto fill = [](QRectF r, QColor c) {
    return Drawing{"", [=](QPainter& p, bool ownCurve) { ui::fillSolidRect(p, r, c, ownCurve); },
                   [=](QPainter& p) { p.fillRect(r, c); }};
  };
  auto pictureAt = [](QRectF r, QImage image) {
    return Drawing{"", [=](QPainter& p, bool) { ui::drawPicture(p, r, image); },
                   [=](QPainter& p) { p.drawImage(r, image); }};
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
  };
  const char* names[] = {"a fill on whole pixels", "a fill off the grid", "a see-through fill over everything",
                         "a picture pixel for pixel", "a picture half a pixel over", "a picture scaled up",
                         "a see-through picture", "a picture partly outside"};
  for (std::size_t i = 0; i < all.size(); ++i) all[i].name = names[i];
  return all;
}

TEST(DrawingRoutesTest, EveryFillAndPictureLeavesThePixelsQtsOwnDrawingLeaves) {
  for (const PainterState& state : states())
    for (const Drawing& drawing : drawings()) {
      SCOPED_TRACE(std::string(drawing.name) + ", " + state.name);
      const QImage kit = drawn(state, drawing.kitRoute);
      const QImage plain = drawn(state, [&](QPainter& p, bool) { drawing.plainRoute(p); });
      int differing = 0;
      for (int y = 0; y < kit.height(); ++y)
        for (int x = 0; x < kit.width(); ++x) differing += kit.pixel(x, y) != plain.pixel(x, y);
      EXPECT_EQ(differing, 0) << "pixels differ from Qt's own drawing";
    }
}

}  // namespace
