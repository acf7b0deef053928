// Text drawn from a picture of it kept between draws.
//
// Qt blends each glyph into the screen on its own. A glyph that a clip cuts (a scroll's strip cuts
// most of the glyphs it crosses) makes Qt set up that clip's rows over the whole device first, the
// largest part of a label's cost in a strip. The text's glyphs blended once onto nothing make a
// picture that is the same whatever lies under it, and Qt clips a picture to a rectangle without
// setting anything up. Text is drawn this way wherever it can be, so that a strip and the whole
// screen drawn afresh blend it alike: where glyphs' ink overlaps, blending them one by one over the
// screen and blending their picture round a pixel apart.

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QTransform>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <unordered_map>

#include "kit/qt/Convert.h"
#include "kit/qt/ui/PainterImpl.h"
#include "kit/qt/ui/TextEngine.h"

namespace kit::ui {
namespace {

// What a picture of text was drawn for: the same question always has the same pixels.
struct PictureQuestion {
  std::string text;
  Font font;
  double width = 0, height = 0;  // the box the text is set in
  TextAlignment align = TextAlignment::Left;
  LineBreakMode mode = LineBreakMode::WordWrap;
  int maxLines = 0;
  quint64 color = 0;
  double scaleX = 1, scaleY = 1;  // device pixels to a point
  double phaseX = 0, phaseY = 0;  // where in its device pixel the box's origin lies
  bool operator==(const PictureQuestion&) const = default;
};

struct PictureQuestionHash {
  std::size_t operator()(const PictureQuestion& q) const {
    return qHashMulti(0, QByteArrayView(q.text.data(), static_cast<qsizetype>(q.text.size())), q.font.size, q.font.bold,
                      q.width, q.height, static_cast<int>(q.align), static_cast<int>(q.mode), q.maxLines, q.color,
                      q.scaleX, q.scaleY, q.phaseX, q.phaseY);
  }
};

// The text's pixels, premultiplied, and where the picture's top left lies in device pixels from the
// pixel the box's origin lies in; none when the text leaves no ink. `glyphByGlyph`: too large for a
// picture, it is drawn glyph by glyph.
struct TextPicture {
  QImage pixels;
  QPoint offset;
  bool glyphByGlyph = false;
};

// A bounded memory, per thread, started afresh when full: a screen's labels take a few megabytes.
// Each entry counts its text and its bookkeeping besides its pixels, so that texts too large for a
// picture, or that leave no ink, still fill it.
constexpr qsizetype kRememberedBytes = 12 << 20;
constexpr qsizetype kEntryBytes = 256;
// Text that would need a larger picture (a long article) is drawn glyph by glyph each time.
constexpr qsizetype kLargestPicture = 1 << 20;

// Whether `p` blends text as a picture of it would: on the raster engine, in a space only moved and
// scaled (not turned or flipped) whose units its transform maps to device pixels (a screen of more
// than one pixel a point scales behind it), at full strength, over what lies under it.
bool blendsAsAPicture(const QPainter& p) {
  const QTransform& t = p.transform();
  const QPaintEngine* engine = p.paintEngine();
  return engine && engine->type() == QPaintEngine::Raster && p.device() && p.device()->devicePixelRatio() == 1 &&
         t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 && p.opacity() >= 1 &&
         p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Draws the lines the box `rect` holds, as the painter's text is drawn: centred in its height.
void drawLinesInBox(QPainter& p, const TextLines& lines, const QRectF& rect, TextAlignment align) {
  ui::drawTextLines(p, lines, rect.x(), rect.y() + (rect.height() - lines.height()) / 2, rect.width(), align);
}

// Draws `t` glyph by glyph in its colour.
void drawGlyphs(QPainter& p, const TextToDraw& t, const TextLines& lines) {
  // The pen alone changes: put back as it was, cheaper than a save of the painter's whole state.
  const QPen pen = p.pen();
  p.setPen(t.color);
  drawLinesInBox(p, lines, t.rect, t.align);
  p.setPen(pen);
}

// The part of the box's space the lines' ink may reach, from the box's origin: each glyph's ink
// lies within half a line's height of the line it is set on, and a line wider than the box runs
// past it as its alignment says.
QRectF inkReach(const TextLines& lines, const QRectF& rect, TextAlignment align) {
  double left = 0;
  if (align == TextAlignment::Center) left = std::min(0.0, (rect.width() - lines.width) / 2);
  if (align == TextAlignment::Right) left = std::min(0.0, rect.width() - lines.width);
  const double right = std::max(rect.width(), left + lines.width);
  const double top = (rect.height() - lines.height()) / 2;
  const double margin = std::ceil(lines.lineHeight / 2) + 2;
  return QRectF(left, top, right - left, lines.height()).adjusted(-margin, -margin, margin, margin);
}

// The picture cut to the pixels its ink reaches: the margin left for it is mostly empty, and
// blending an empty pixel still costs.
TextPicture inkOnly(TextPicture picture) {
  const QImage& pixels = picture.pixels;
  const int width = pixels.width(), height = pixels.height();
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    int first = 0;
    while (first < width && row[first] == 0) ++first;
    if (first == width) continue;
    int last = width - 1;
    while (row[last] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (bottom < 0) return {QImage(), picture.offset};
  const QRect ink(left, top, right - left + 1, bottom - top + 1);
  return {pixels.copy(ink), picture.offset + ink.topLeft()};
}

TextPicture pictureOfText(const PictureQuestion& q, const TextLines& lines, const QRectF& box, const QColor& color) {
  const QRectF ink = inkReach(lines, box, q.align);
  const double left = std::floor(q.phaseX + q.scaleX * ink.left()), top = std::floor(q.phaseY + q.scaleY * ink.top());
  const double width = std::ceil(q.phaseX + q.scaleX * ink.right()) - left;
  const double height = std::ceil(q.phaseY + q.scaleY * ink.bottom()) - top;
  // Compared as the text asks for it, before any of it is turned into a pixel count.
  constexpr double kLongestSide = 1 << 16, kFarthest = 1 << 30;
  if (!(width <= kLongestSide && height <= kLongestSide && width * height * 4 <= kLargestPicture &&
        std::abs(left) < kFarthest && std::abs(top) < kFarthest))
    return {.glyphByGlyph = true};
  const QPoint offset(static_cast<int>(left), static_cast<int>(top));
  TextPicture picture{QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied),
                      offset};
  if (picture.pixels.isNull()) return {.glyphByGlyph = true};
  picture.pixels.fill(Qt::transparent);
  QPainter p(&picture.pixels);
  p.setTransform(QTransform(q.scaleX, 0, 0, q.scaleY, q.phaseX - offset.x(), q.phaseY - offset.y()));
  p.setPen(color);
  drawLinesInBox(p, lines, box, q.align);
  p.end();
  return inkOnly(std::move(picture));
}

// The remembered picture for `q`, drawn now from the lines `layout` gives when there is none.
template <typename Layout>
const TextPicture& pictureFor(PictureQuestion&& q, const Layout& layout, const QRectF& box, const QColor& color) {
  thread_local std::unordered_map<PictureQuestion, TextPicture, PictureQuestionHash> remembered;
  thread_local qsizetype rememberedBytes = 0;
  if (auto found = remembered.find(q); found != remembered.end()) return found->second;
  TextPicture picture = pictureOfText(q, layout(), box, color);
  const qsizetype bytes = picture.pixels.sizeInBytes() + static_cast<qsizetype>(q.text.size()) + kEntryBytes;
  if (rememberedBytes + bytes > kRememberedBytes) {
    remembered.clear();
    rememberedBytes = 0;
  }
  rememberedBytes += bytes;
  return remembered.emplace(std::move(q), std::move(picture)).first->second;
}

// Blends the part of `picture` that the part being drawn again shows (all of it when the whole is
// drawn), its top left at device pixel `at`.
void blendPicture(QPainter& p, const QImage& picture, QPoint at, bool clippedToCurve) {
  QRect shown(at, picture.size());
  if (const RedrawnArea& area = redrawnArea(); area.painter == &p) shown &= area.onDevice;
  if (shown.isEmpty()) return;
  const QPoint from = shown.topLeft() - at;
  // The rows shown, as a picture of their own without a copy.
  const QImage part(picture.constScanLine(from.y()) + from.x() * 4, shown.width(), shown.height(),
                    picture.bytesPerLine(), picture.format());
  const QTransform space = p.transform();
  p.setTransform(QTransform());
  ui::drawPicture(p, QRectF(shown), part, clippedToCurve);
  p.setTransform(space);
}

}  // namespace

void drawText(QPainter& p, const TextToDraw& t) {
  if (t.text.empty()) return;
  auto layout = [&] {
    return layoutText(toQString(t.text), t.font, t.rect.width(), t.rect.height(), t.mode, t.maxLines);
  };
  const QTransform& m = p.transform();
  const QPointF origin = m.map(t.rect.topLeft());
  // Far off the device (a row of a long list) its place is no device pixel's.
  constexpr double kFar = 1 << 28;
  if (!blendsAsAPicture(p) || !(std::abs(origin.x()) < kFar && std::abs(origin.y()) < kFar))
    return drawGlyphs(p, t, layout());
  const QPoint pixel(static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())));
  PictureQuestion q{std::string(t.text),
                    t.font,
                    t.rect.width(),
                    t.rect.height(),
                    t.align,
                    t.mode,
                    t.maxLines,
                    t.color.rgba64(),
                    m.m11(),
                    m.m22(),
                    origin.x() - pixel.x(),
                    origin.y() - pixel.y()};
  const TextPicture& picture = pictureFor(std::move(q), layout, QRectF(0, 0, t.rect.width(), t.rect.height()), t.color);
  if (picture.glyphByGlyph) return drawGlyphs(p, t, layout());
  if (picture.pixels.isNull()) return;
  blendPicture(p, picture.pixels, pixel + picture.offset, t.clippedToCurve);
}

}  // namespace kit::ui
