// lumora-package-pictures: draws the pictures of the app package from manifest files, so that no
// picture has to be committed. Usage: lumora-package-pictures [--1x] OUTPUT_DIR MANIFEST...
// With --1x every picture is drawn once at its own size (pictures served by the stand-ins).
//
// One picture per line, fields separated by white space:
//   file width height kind colour1 [colour2] [label...]
// Sizes are in points. Each picture is written at 1x and, for phone pictures, also as "name@2x.ext"
// at twice the size (the phone screen has two pixels per point). A name that already carries "@2x"
// is drawn at 2x only; a tablet picture ("_ipad", "~ipad") at 1x only.
// Kinds:
//   solid     colour1 over the whole picture
//   gradient  vertical colour1 -> colour2
//   icon      a rounded glyph in colour1 on a transparent ground, the label centred under it in
//             colour2 when given, else colour1 (or alone in a rounded frame when the picture is too
//             small for both); the glyph follows
//             the file name (home, search, favourites, shopping list, microphone, bell, share arrow,
//             a share network's mark with its initial, else a ring)
//   button    a rounded rectangle colour1 -> colour2 with the label centred
//   photo     a plate of food in colour1 / colour2 tones, the label as a caption band
// Colours: RRGGBB or RRGGBBAA hex (with or without "#" or "0x"), "r,g,b[,a]" (0..255), or a colour
// name ("white", "transparent"). "#" starts a comment, except where it starts a hex colour.
// PNG files keep transparency; JPEG files get a white ground.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

constexpr int kMaxPoints = 2048;

struct Picture {
  QString file;
  int width = 0;
  int height = 0;
  QString kind;
  QColor colour1;
  std::optional<QColor> colour2;
  QString label;
};

// Hex (6 or 8 digits, RGBA), "r,g,b[,a]". Names only when allowNames is set.
std::optional<QColor> parseColour(QString token, bool allowNames) {
  static const QRegularExpression hex(QStringLiteral("^(?:#|0x)?([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  static const QRegularExpression triple(QStringLiteral("^(\\d{1,3}),(\\d{1,3}),(\\d{1,3})(?:,(\\d{1,3}))?$"));
  if (auto m = hex.match(token); m.hasMatch()) {
    const QString digits = m.captured(1);
    const uint value = digits.left(6).toUInt(nullptr, 16);
    const int alpha = digits.size() == 8 ? digits.mid(6, 2).toInt(nullptr, 16) : 255;
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff, alpha);
  }
  if (auto m = triple.match(token); m.hasMatch()) {
    auto part = [&](int i, int fallback) { return m.captured(i).isEmpty() ? fallback : m.captured(i).toInt(); };
    const int r = part(1, 0), g = part(2, 0), b = part(3, 0), a = part(4, 255);
    if (std::max({r, g, b, a}) > 255) return std::nullopt;
    return QColor(r, g, b, a);
  }
  if (allowNames && QColor::isValidColorName(token)) return QColor::fromString(token);
  return std::nullopt;
}

// Splits a line into fields, dropping a comment: a "#" field that is no hex colour starts one.
QStringList fieldsOf(const QString& line) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  QStringList fields;
  for (const QString& f : line.split(space, Qt::SkipEmptyParts)) {
    if (f.startsWith(u'#') && (fields.isEmpty() || !parseColour(f, false))) break;
    fields << f;
  }
  return fields;
}

// Fills `out` from the fields of one line, or returns what is wrong with it.
QString parsePicture(const QStringList& f, Picture& out) {
  if (f.size() < 5) return QStringLiteral("needs at least: file width height kind colour1");
  bool okW = false, okH = false;
  out.file = f[0];
  out.width = f[1].toInt(&okW);
  out.height = f[2].toInt(&okH);
  if (!okW || !okH || out.width <= 0 || out.height <= 0 || out.width > kMaxPoints || out.height > kMaxPoints)
    return QStringLiteral("bad size");
  // A name may sit in folders of the package ("SinaWeibo.bundle/images/close.png"), never outside it.
  for (const QString& part : out.file.split(u'/'))
    if (part.isEmpty() || part.startsWith(u'.'))
      return QStringLiteral("the file must be a relative path of plain names");
  out.kind = f[3].toLower();
  static const QStringList kinds = {QStringLiteral("solid"), QStringLiteral("gradient"), QStringLiteral("icon"),
                                    QStringLiteral("button"), QStringLiteral("photo")};
  if (!kinds.contains(out.kind)) return QStringLiteral("unknown kind ") + f[3];
  auto c1 = parseColour(f[4], true);
  if (!c1) return QStringLiteral("bad colour ") + f[4];
  out.colour1 = *c1;
  int next = 5;
  // Kinds that blend two colours also take a colour name second; the others only unmistakable
  // colours, so that a label word is never read as a colour.
  const bool blends = out.kind == u"gradient" || out.kind == u"button" || out.kind == u"photo";
  if (next < f.size()) {
    if (auto c2 = parseColour(f[next], blends)) {
      out.colour2 = *c2;
      ++next;
    }
  }
  out.label = f.mid(next).join(u' ');
  return {};
}

QColor secondColour(const Picture& p) { return p.colour2.value_or(p.colour1.darker(130)); }

bool isDark(const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue() < 175; }

QFont labelFont(double pixelSize, bool bold = false) {
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(std::max(6, static_cast<int>(std::lround(pixelSize))));
  font.setBold(bold);
  return font;
}

// The largest font (up to `pixelSize`) at which `text` fits into `width`.
QFont fittingFont(const QString& text, double pixelSize, double width, bool bold = false) {
  QFont font = labelFont(pixelSize, bold);
  while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(text) > width)
    font.setPixelSize(font.pixelSize() - 1);
  return font;
}

// The share networks' marks: each its own shape with its initial, in the picture's colour (grey for
// a network not bound yet, so that the shape and the initial still tell them apart).
struct NetworkMark {
  const char16_t* namePart;
  const char16_t* initial;
  enum Shape { Circle, Square, Bubble, Diamond, TwinBubbles } shape;
};

const NetworkMark* networkMarkFor(const QString& name) {
  static const NetworkMark marks[] = {
      {u"vanu", u"V", NetworkMark::Circle},   {u"sina", u"新", NetworkMark::Square},
      {u"qzone", u"Q", NetworkMark::Diamond}, {u"shtc", u"腾", NetworkMark::Bubble},
      {u"qq_", u"腾", NetworkMark::Bubble},   {u"shwx", u"微", NetworkMark::TwinBubbles},
  };
  if (name.startsWith(u"icon-")) return nullptr;  // the share screen's buttons carry their names
  for (const NetworkMark& m : marks)
    if (name.contains(QString::fromUtf16(m.namePart))) return &m;
  return nullptr;
}

void drawNetworkMark(QPainter& p, const NetworkMark& mark, QPointF c, double s, const QColor& colour) {
  const double r = s * 0.44;
  QPainterPath shape;
  switch (mark.shape) {
    case NetworkMark::Circle:
      shape.addEllipse(c, r, r);
      break;
    case NetworkMark::Square:
      shape.addRoundedRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), r * 0.3, r * 0.3);
      break;
    case NetworkMark::Diamond:
      shape.moveTo(c.x(), c.y() - r * 1.1);
      shape.lineTo(c.x() + r * 1.1, c.y());
      shape.lineTo(c.x(), c.y() + r * 1.1);
      shape.lineTo(c.x() - r * 1.1, c.y());
      shape.closeSubpath();
      break;
    case NetworkMark::Bubble:
      shape.addEllipse(c + QPointF(0, -r * 0.1), r, r * 0.85);
      shape.moveTo(c + QPointF(-r * 0.5, r * 0.5));
      shape.lineTo(c + QPointF(-r * 0.75, r * 1.05));
      shape.lineTo(c + QPointF(-r * 0.05, r * 0.7));
      shape.closeSubpath();
      break;
    case NetworkMark::TwinBubbles:
      shape.addEllipse(c + QPointF(-r * 0.25, -r * 0.2), r * 0.72, r * 0.6);
      shape.addEllipse(c + QPointF(r * 0.3, r * 0.25), r * 0.62, r * 0.52);
      break;
  }
  shape.setFillRule(Qt::WindingFill);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(shape);
  const QString initial = QString::fromUtf16(mark.initial);
  p.setPen(Qt::white);
  p.setFont(fittingFont(initial, r * 1.1, r * 1.5, true));
  p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, initial);
}

// A microphone: the capsule, the holder's arc under it and the stand.
void drawMicrophone(QPainter& p, QPointF c, double s, const QColor& colour) {
  const double w = s * 0.3, h = s * 0.5;
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(c.x() - w / 2, c.y() - s * 0.45, w, h), w / 2, w / 2);
  p.setBrush(Qt::NoBrush);
  const QRectF arc(c.x() - w * 0.95, c.y() - s * 0.3, w * 1.9, h * 0.95);
  p.drawArc(arc, 180 * 16, 180 * 16);
  p.drawLine(QPointF(c.x(), arc.bottom()), QPointF(c.x(), c.y() + s * 0.4));
  p.drawLine(QPointF(c.x() - w * 0.6, c.y() + s * 0.42), QPointF(c.x() + w * 0.6, c.y() + s * 0.42));
}

// A bell: the dome, its rim and the clapper.
void drawBell(QPainter& p, QPointF c, double s, const QColor& colour) {
  QPainterPath bell;
  const double top = c.y() - s * 0.38, rim = c.y() + s * 0.24, half = s * 0.36;
  bell.moveTo(c.x() - half, rim);
  bell.cubicTo(c.x() - half * 0.6, rim - s * 0.1, c.x() - half * 0.75, top, c.x(), top);
  bell.cubicTo(c.x() + half * 0.75, top, c.x() + half * 0.6, rim - s * 0.1, c.x() + half, rim);
  bell.closeSubpath();
  p.setBrush(colour);
  p.drawPath(bell);
  p.drawEllipse(QPointF(c.x(), rim + s * 0.1), s * 0.07, s * 0.07);
  p.drawLine(QPointF(c.x(), top), QPointF(c.x(), top - s * 0.06));
}

// Sharing: a box open at the top with an arrow rising out of it.
void drawShareArrow(QPainter& p, QPointF c, double s) {
  p.setBrush(Qt::NoBrush);
  QPainterPath box;
  box.moveTo(c.x() - s * 0.15, c.y() - s * 0.08);
  box.lineTo(c.x() - s * 0.34, c.y() - s * 0.08);
  box.lineTo(c.x() - s * 0.34, c.y() + s * 0.4);
  box.lineTo(c.x() + s * 0.34, c.y() + s * 0.4);
  box.lineTo(c.x() + s * 0.34, c.y() - s * 0.08);
  box.lineTo(c.x() + s * 0.15, c.y() - s * 0.08);
  p.drawPath(box);
  p.drawLine(QPointF(c.x(), c.y() + s * 0.18), QPointF(c.x(), c.y() - s * 0.42));
  p.drawLine(QPointF(c.x(), c.y() - s * 0.44), QPointF(c.x() - s * 0.16, c.y() - s * 0.27));
  p.drawLine(QPointF(c.x(), c.y() - s * 0.44), QPointF(c.x() + s * 0.16, c.y() - s * 0.27));
}

void drawGlyph(QPainter& p, const QString& file, const QRectF& box, const QColor& colour) {
  const double s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  QPen pen(colour, std::max(1.5, s * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QString name = file.toLower();
  static const QRegularExpression shareButton(QStringLiteral("^share([_~]ipad)?(@2x)?\\.png$"));
  if (const NetworkMark* mark = networkMarkFor(name)) {
    drawNetworkMark(p, *mark, c, s, colour);
  } else if (name.contains(u"voice")) {
    drawMicrophone(p, c, s, colour);
  } else if (name.contains(u"alarm") || name.contains(u"remind")) {
    drawBell(p, c, s, colour);
  } else if (shareButton.match(name).hasMatch()) {
    drawShareArrow(p, c, s);
  } else if (name.contains(u"search")) {
    const double r = s * 0.3;
    const QPointF lens = c + QPointF(-s * 0.08, -s * 0.08);
    p.drawEllipse(lens, r, r);
    p.drawLine(lens + QPointF(r * 0.72, r * 0.72), c + QPointF(s * 0.42, s * 0.42));
  } else if (name.contains(u"collect") || name.contains(u"fav") || name.contains(u"like")) {
    QPainterPath heart;
    const double w = s * 0.9, top = c.y() - s * 0.3;
    heart.moveTo(c.x(), c.y() + s * 0.42);
    heart.cubicTo(c.x() - w * 0.7, c.y(), c.x() - w * 0.55, top - s * 0.2, c.x(), top + s * 0.05);
    heart.cubicTo(c.x() + w * 0.55, top - s * 0.2, c.x() + w * 0.7, c.y(), c.x(), c.y() + s * 0.42);
    p.drawPath(heart);
  } else if (name.contains(u"shop") || name.contains(u"list") || name.contains(u"cart")) {
    const QRectF sheet(c.x() - s * 0.32, c.y() - s * 0.42, s * 0.64, s * 0.84);
    p.drawRoundedRect(sheet, s * 0.08, s * 0.08);
    for (int i = 0; i < 3; ++i) {
      const double y = sheet.top() + sheet.height() * (0.3 + 0.22 * i);
      p.drawLine(QPointF(sheet.left() + s * 0.13, y), QPointF(sheet.right() - s * 0.13, y));
    }
  } else if (name.contains(u"main") || name.contains(u"home")) {
    QPainterPath house;
    house.moveTo(c.x() - s * 0.42, c.y() - s * 0.02);
    house.lineTo(c.x(), c.y() - s * 0.42);
    house.lineTo(c.x() + s * 0.42, c.y() - s * 0.02);
    p.drawPath(house);
    p.drawRoundedRect(QRectF(c.x() - s * 0.3, c.y() - s * 0.1, s * 0.6, s * 0.5), s * 0.05, s * 0.05);
  } else {
    p.drawEllipse(c, s * 0.38, s * 0.38);
    p.setBrush(colour);
    p.drawEllipse(c, s * 0.14, s * 0.14);
  }
}

void drawIcon(QPainter& p, const Picture& pic, double w, double h) {
  if (pic.label.isEmpty()) {
    drawGlyph(p, pic.file, QRectF(0, 0, w, h).adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.1), pic.colour1);
    return;
  }
  if (pic.height >= 36) {  // room for a glyph above its label
    const double labelHeight = h * 0.3;
    drawGlyph(p, pic.file, QRectF(0, h * 0.08, w, h - labelHeight - h * 0.1), pic.colour1);
    // A pale glyph may stand for a state (a network not bound yet); its label must still read.
    p.setPen(pic.colour2.value_or(pic.colour1));
    p.setFont(fittingFont(pic.label, labelHeight * 0.75, w * 0.9));
    p.drawText(QRectF(0, h - labelHeight - h * 0.04, w, labelHeight), Qt::AlignCenter, pic.label);
    return;
  }
  const QRectF frame = QRectF(0, 0, w, h).adjusted(1.5, 1.5, -1.5, -1.5);
  p.setPen(QPen(pic.colour1, std::max(1.0, h * 0.06)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, h * 0.3, h * 0.3);
  p.setFont(fittingFont(pic.label, h * 0.5, w * 0.85));
  p.drawText(frame, Qt::AlignCenter, pic.label);
}

void drawButton(QPainter& p, const Picture& pic, double w, double h, double scale) {
  const QRectF body = QRectF(0, 0, w, h).adjusted(scale, scale, -scale, -scale);
  const double radius = std::min(h * 0.3, 10 * scale);
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0, pic.colour1);
  fill.setColorAt(1, secondColour(pic));
  p.setPen(QPen(secondColour(pic).darker(115), scale));
  p.setBrush(fill);
  p.drawRoundedRect(body, radius, radius);
  // A soft highlight over the upper half.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawRoundedRect(QRectF(body.left() + scale, body.top() + scale, body.width() - 2 * scale, body.height() / 2),
                    radius, radius);
  if (pic.label.isEmpty()) return;
  const QColor base = pic.colour1;
  p.setPen(isDark(base) ? QColor(Qt::white) : QColor(70, 60, 50));
  p.setFont(fittingFont(pic.label, h * 0.45, w * 0.85, true));
  p.drawText(body, Qt::AlignCenter, pic.label);
}

void drawPlate(QPainter& p, QPointF c, double r, const QColor& tone1, const QColor& tone2) {
  QColor steamColour = tone2.darker(110);
  steamColour.setAlpha(110);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  p.drawEllipse(c + QPointF(r * 0.05, r * 0.08), r * 1.02, r * 1.02);
  p.setBrush(QColor(252, 252, 250));
  p.drawEllipse(c, r, r);
  p.setPen(QPen(QColor(225, 220, 210), std::max(1.0, r * 0.03)));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, r * 0.78, r * 0.78);
  p.setPen(Qt::NoPen);
  // The dish: overlapping rounded pieces in the two tones.
  const QPointF pieces[] = {{-0.28, -0.12}, {0.18, -0.22}, {0.26, 0.14}, {-0.1, 0.22}, {0.0, -0.02}, {-0.32, 0.16}};
  for (std::size_t i = 0; i < std::size(pieces); ++i) {
    const QColor base = (i % 2 == 0 ? tone1 : tone2);
    const QPointF at = c + QPointF(pieces[i].x() * r, pieces[i].y() * r);
    const double size = r * (0.26 + 0.04 * static_cast<double>(i % 3));
    QRadialGradient shade(at - QPointF(size * 0.3, size * 0.3), size * 1.3);
    shade.setColorAt(0, base.lighter(130));
    shade.setColorAt(1, base.darker(115));
    p.setBrush(shade);
    p.drawEllipse(at, size, size * 0.8);
  }
  // Green garnish.
  p.setBrush(QColor(96, 160, 72));
  const QPointF leaves[] = {{-0.05, -0.3}, {0.32, -0.02}, {-0.2, 0.36}, {0.1, 0.3}};
  for (const QPointF& leaf : leaves) p.drawEllipse(c + QPointF(leaf.x() * r, leaf.y() * r), r * 0.07, r * 0.045);
  // Chopsticks beside the plate.
  p.setPen(QPen(QColor(150, 105, 60), std::max(1.5, r * 0.05), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(r * 1.15, -r * 0.8), c + QPointF(r * 1.3, r * 0.9));
  p.drawLine(c + QPointF(r * 1.28, -r * 0.82), c + QPointF(r * 1.43, r * 0.86));
  // Steam.
  p.setPen(QPen(steamColour, std::max(1.0, r * 0.035), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int i = -1; i <= 1; ++i) {
    QPainterPath steam;
    const double x = c.x() + i * r * 0.25;
    steam.moveTo(x, c.y() - r * 1.05);
    steam.cubicTo(x - r * 0.1, c.y() - r * 1.2, x + r * 0.1, c.y() - r * 1.3, x, c.y() - r * 1.45);
    p.drawPath(steam);
  }
}

// Large pictures (launch and guide pages) carry their caption as a title band at the top, leaving
// the bottom free for buttons laid over them; small ones (recipe photos) as a band at the bottom.
void drawPhoto(QPainter& p, const Picture& pic, double w, double h) {
  const QColor tone1 = pic.colour1, tone2 = secondColour(pic);
  QLinearGradient ground(0, 0, 0, h);
  ground.setColorAt(0, tone1.lighter(175));
  ground.setColorAt(1, tone2.lighter(150));
  p.fillRect(QRectF(0, 0, w, h), ground);
  const bool caption = !pic.label.isEmpty();
  const bool titleOnTop = pic.height >= 300;
  QRectF scene(0, 0, w, h), band;
  if (caption) {
    const double bandH = h * (titleOnTop ? 0.2 : 0.22);
    band = titleOnTop ? QRectF(0, 0, w, bandH) : QRectF(0, h - bandH, w, bandH);
    scene = titleOnTop ? QRectF(0, bandH, w, h - bandH) : QRectF(0, 0, w, h - bandH);
  }
  const double r = std::min(scene.width(), scene.height()) * (titleOnTop ? 0.3 : 0.36);
  const QPointF c(scene.center().x(), scene.top() + scene.height() * (titleOnTop ? 0.45 : 0.52));
  drawPlate(p, c, r, tone1, tone2);
  if (!caption) return;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, titleOnTop ? 150 : 200));
  p.drawRect(band);
  p.setPen(tone2.darker(170));
  p.setFont(fittingFont(pic.label, band.height() * (titleOnTop ? 0.26 : 0.32), w * 0.9, true));
  p.drawText(band, Qt::AlignCenter, pic.label);
}

QImage draw(const Picture& pic, double scale, bool jpeg) {
  const int pw = static_cast<int>(std::lround(pic.width * scale));
  const int ph = static_cast<int>(std::lround(pic.height * scale));
  QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
  image.fill(jpeg ? Qt::white : Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double w = pw, h = ph;
  if (pic.kind == u"solid") {
    p.fillRect(image.rect(), pic.colour1);
  } else if (pic.kind == u"gradient") {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, pic.colour1);
    g.setColorAt(1, secondColour(pic));
    p.fillRect(image.rect(), g);
  } else if (pic.kind == u"icon") {
    drawIcon(p, pic, w, h);
  } else if (pic.kind == u"button") {
    drawButton(p, pic, w, h, scale);
  } else {
    drawPhoto(p, pic, w, h);
  }
  if (!pic.label.isEmpty() && (pic.kind == u"solid" || pic.kind == u"gradient")) {
    p.setPen(isDark(pic.colour1) ? QColor(Qt::white) : QColor(90, 80, 70));
    p.setFont(fittingFont(pic.label, h * 0.4, w * 0.9));
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, pic.label);
  }
  return image;
}

// The files one manifest line makes: (name, scale).
QList<QPair<QString, double>> outputsOf(const QString& file, bool singleScale) {
  if (singleScale) return {{file, 1.0}};
  if (file.contains(QStringLiteral("@2x"))) return {{file, 2.0}};
  if (file.contains(QStringLiteral("_ipad"), Qt::CaseInsensitive) || file.contains(QStringLiteral("~ipad")))
    return {{file, 1.0}};
  const qsizetype dot = file.lastIndexOf(u'.');
  const QString doubled =
      dot < 0 ? file + QStringLiteral("@2x") : file.left(dot) + QStringLiteral("@2x") + file.mid(dot);
  return {{file, 1.0}, {doubled, 2.0}};
}

bool writePicture(const QDir& out, const Picture& pic, bool singleScale) {
  for (const auto& [name, scale] : outputsOf(pic.file, singleScale)) {
    const bool jpeg = !name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    const QString path = out.filePath(name);
    // A name may hold folders ("SinaWeibo.bundle/images/close.png").
    if (!QFileInfo(path).absoluteDir().mkpath(QStringLiteral("."))) {
      std::fprintf(stderr, "lumora-package-pictures: cannot make the folder of %s\n", qPrintable(path));
      return false;
    }
    if (!draw(pic, scale, jpeg).save(path, jpeg ? "JPEG" : "PNG", jpeg ? 90 : -1)) {
      std::fprintf(stderr, "lumora-package-pictures: cannot write %s\n", qPrintable(path));
      return false;
    }
  }
  return true;
}

// Draws every picture of one manifest; false (after saying why) on the first bad line.
bool runManifest(const QString& manifestPath, const QDir& out, bool singleScale, int& count) {
  QFile manifest(manifestPath);
  if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "lumora-package-pictures: cannot read %s\n", qPrintable(manifestPath));
    return false;
  }
  QTextStream lines(&manifest);
  lines.setEncoding(QStringConverter::Utf8);
  for (int number = 1; !lines.atEnd(); ++number) {
    const QStringList fields = fieldsOf(lines.readLine());
    if (fields.isEmpty()) continue;
    Picture pic;
    if (const QString error = parsePicture(fields, pic); !error.isEmpty()) {
      std::fprintf(stderr, "%s:%d: %s\n", qPrintable(manifestPath), number, qPrintable(error));
      return false;
    }
    if (!writePicture(out, pic, singleScale)) return false;
    ++count;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool singleScale = argc > 1 && std::string_view(argv[1]) == "--1x";
  const int first = singleScale ? 2 : 1;  // index of OUTPUT_DIR
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: lumora-package-pictures [--1x] OUTPUT_DIR MANIFEST...\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QDir out(QString::fromLocal8Bit(argv[first]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "lumora-package-pictures: cannot create %s\n", argv[first]);
    return 1;
  }
  int count = 0;
  for (int i = first + 1; i < argc; ++i)
    if (!runManifest(QString::fromLocal8Bit(argv[i]), out, singleScale, count)) return 1;
  std::printf("lumora-package-pictures: %d pictures in %s\n", count, argv[first]);
  return 0;
}
