// Text layout on the bundled WenQuanYi Micro Hei face. Hinting is off so that advances are the
// font's own (fractional) metrics: the same numbers offscreen and on any desktop.

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "kit/Log.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ui/PainterImpl.h"
#include "kit/qt/ui/TextEngine.h"
#include "kit/ui/TextLayout.h"

namespace kit::ui {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kFamily = "WenQuanYi Micro Hei";

const QString& family() {
  static const QString name = [] {
    ensureGuiApplication();
    // Usually the face is installed on the system already; registering its file once more would
    // read every face in it on the way to the first frame.
    if (QFontDatabase::hasFamily(QString::fromUtf8(kFamily))) return QString::fromUtf8(kFamily);
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(kFontFile));
    if (id < 0) {
      kit::log(LogLevel::Warning, "font %s not found: text falls back to the system font (install fonts-wqy-microhei)",
               kFontFile);
      return QString::fromUtf8(kFamily);
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.contains(QString::fromUtf8(kFamily)) ? QString::fromUtf8(kFamily) : families.value(0);
  }();
  return name;
}

Qt::TextElideMode elideFor(LineBreakMode mode) {
  switch (mode) {
    case LineBreakMode::HeadTruncation:
      return Qt::ElideLeft;
    case LineBreakMode::MiddleTruncation:
      return Qt::ElideMiddle;
    case LineBreakMode::TailTruncation:
      return Qt::ElideRight;
    default:
      return Qt::ElideNone;
  }
}

bool wraps(LineBreakMode mode) { return mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap; }

// Chinese line breaking: closing punctuation never starts a line, opening punctuation never ends one.
bool isClosingPunctuation(QChar c) {
  static const QString closing = QStringLiteral("，。、；：？！）」』】》〉〕］｝”’…,.;:?!)]}");
  return closing.contains(c);
}
bool isOpeningPunctuation(QChar c) {
  static const QString opening = QStringLiteral("（「『【《〈〔［｛“‘([{");
  return opening.contains(c);
}

// Where a line of `para` from `start` with `length` units should end instead, so that the break
// falls between two characters that may be parted: the characters before a forbidden break move to
// the next line. A line that would keep nothing keeps its length (a run of punctuation wider than
// the line breaks where it must).
int lengthKeepingPunctuation(const QString& para, int start, int length) {
  auto forbidden = [&](int n) {
    const int end = start + n;
    if (end >= para.size()) return false;
    return isClosingPunctuation(para[end]) || isOpeningPunctuation(para[end - 1]) || para[end].isLowSurrogate();
  };
  int n = length;
  while (n > 1 && forbidden(n)) --n;
  return forbidden(n) ? length : n;
}

// A wrapped line ends before the spaces it broke at. A plain loop: a regular expression would be
// compiled again for every line laid out.
QString withoutTrailingSpace(QString line) {
  qsizetype end = line.size();
  while (end > 0 && line.at(end - 1).isSpace()) --end;
  line.truncate(end);
  return line;
}

// Lines of one paragraph wrapped to `width`; each entry is (start, length) into the paragraph.
std::vector<std::pair<int, int>> wrapParagraph(const QString& para, const QFont& font, double width, bool anywhere) {
  std::vector<std::pair<int, int>> out;
  if (para.isEmpty()) {
    out.emplace_back(0, 0);
    return out;
  }
  QTextLayout layout(para, font);
  QTextOption option;
  option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setCacheEnabled(false);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    const int kept = lengthKeepingPunctuation(para, line.textStart(), line.textLength());
    if (kept != line.textLength()) line.setNumColumns(kept);
    out.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return out;
}

}  // namespace

void ensureGuiApplication() {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      kit::log(LogLevel::Error, "views need the GUI application: make kit::Application before the core starts");
    return;
  }
  static int argc = 1;
  static char name[] = "lumora";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

void readFontConfiguration() {
  // Qt's font database takes fontconfig's current configuration, which this loads once.
  if (!FcInit()) kit::log(LogLevel::Warning, "the font configuration could not be read");
}

void prepareFonts() {
  // Measuring a line also makes Qt look up the faces Chinese text falls back on, which it remembers
  // for every thread (the face itself each thread opens for its own).
  QFont font(family());
  font.setPixelSize(14);
  (void)QFontMetricsF(font).horizontalAdvance(QStringLiteral("家常菜谱 Lumora"));
}

QFont qtFont(const Font& font) {
  QFont f(family());
  if (font.size == std::floor(font.size) && font.size > 0)
    f.setPixelSize(static_cast<int>(font.size));
  else
    f.setPointSizeF(font.size > 0 ? font.size : 1);  // only on 72-dpi surfaces (ours)
  f.setBold(font.bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

namespace {

// Shapes a line once, as QPainter::drawText would each time it draws it; its width is the shaped
// glyphs' advance, which QFontMetricsF::horizontalAdvance would shape the line again to find.
ShapedLine shapeLine(const QString& line, const QFont& font) {
  ShapedLine shaped;
  QTextLayout layout(line, font);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine text = layout.createLine();
  layout.endLayout();
  if (!text.isValid()) return shaped;
  shaped.ascent = text.ascent();
  shaped.advance = text.horizontalAdvance();
  shaped.runs = text.glyphRuns();
  return shaped;
}

TextLines layoutTextAfresh(const QString& text, const Font& font, double width, double maxHeight, LineBreakMode mode,
                           int maxLines) {
  const QFont qf = qtFont(font);
  const QFontMetricsF fm(qf);
  TextLines out;
  out.lineHeight = std::ceil(fm.height());
  out.ascent = fm.ascent();

  int allowed = maxLines > 0 ? maxLines : 1 << 20;
  if (maxHeight > 0) allowed = std::min(allowed, std::max(1, static_cast<int>(std::floor(maxHeight / out.lineHeight))));

  const bool wrapping = width > 0 && (maxLines != 1 || wraps(mode));
  const QStringList paragraphs = text.split(QChar('\n'));
  bool truncated = false;
  for (int pi = 0; pi < paragraphs.size() && !truncated; ++pi) {
    const QString& para = paragraphs[pi];
    if (!wrapping) {
      // One line per paragraph; a single-line label shows only the first.
      if (static_cast<int>(out.lines.size()) >= allowed) {
        truncated = true;
        break;
      }
      out.lines << (maxLines == 1 ? QString(text).replace(QChar('\n'), QChar(' ')) : para);
      if (maxLines == 1) break;
      continue;
    }
    for (auto [start, length] : wrapParagraph(para, qf, width, mode == LineBreakMode::CharacterWrap)) {
      if (static_cast<int>(out.lines.size()) >= allowed) {
        truncated = true;
        break;
      }
      const bool last = static_cast<int>(out.lines.size()) == allowed - 1;
      if (last && (start + length < para.size() || pi + 1 < paragraphs.size()) && elideFor(mode) != Qt::ElideNone) {
        // The last line that fits takes the rest of the text, truncated.
        QString rest = para.mid(start);
        for (int k = pi + 1; k < paragraphs.size(); ++k) rest += QChar(' ') + paragraphs[k];
        out.lines << fm.elidedText(rest, elideFor(mode), width);
        truncated = true;
        break;
      }
      out.lines << withoutTrailingSpace(para.mid(start, length));
    }
  }
  if (!wrapping && width > 0 && elideFor(mode) != Qt::ElideNone) {
    for (QString& line : out.lines) line = fm.elidedText(line, elideFor(mode), width);
  }
  for (const QString& line : out.lines) {
    out.shaped << shapeLine(line, qf);
    out.width = std::max(out.width, out.shaped.back().advance);
  }
  return out;
}

// What one layout was asked for: the same question always has the same lines.
struct LayoutQuestion {
  QString text;
  Font font;
  double width = 0, maxHeight = 0;
  LineBreakMode mode = LineBreakMode::WordWrap;
  int maxLines = 0;
  bool operator==(const LayoutQuestion&) const = default;
};

struct LayoutQuestionHash {
  std::size_t operator()(const LayoutQuestion& q) const {
    return qHashMulti(0, q.text, q.font.size, q.font.bold, q.width, q.maxHeight, static_cast<int>(q.mode), q.maxLines);
  }
};

// A view drawn again (each frame of a scroll, for the labels in the strip that came into view)
// lays out the same text in the same box: its lines are remembered rather than shaped again. A
// bounded memory, per thread (workers measure text too), started afresh when full.
constexpr std::size_t kRememberedLayouts = 512;

}  // namespace

TextLines layoutText(const QString& text, const Font& font, double width, double maxHeight, LineBreakMode mode,
                     int maxLines) {
  thread_local std::unordered_map<LayoutQuestion, TextLines, LayoutQuestionHash> remembered;
  LayoutQuestion question{text, font, width, maxHeight, mode, maxLines};
  if (auto found = remembered.find(question); found != remembered.end()) return found->second;
  TextLines lines = layoutTextAfresh(text, font, width, maxHeight, mode, maxLines);
  if (remembered.size() >= kRememberedLayouts) remembered.clear();
  remembered.emplace(std::move(question), lines);
  return lines;
}

namespace {

// The part of the painter's space that the renderer is drawing again, widened by `margin` on each
// side; everything when it draws the whole, or its space is turned.
QRectF shownPart(const QPainter& p, double margin) {
  const std::optional<QRectF> part = redrawnPartIn(p);
  if (!part) return QRectF(-1e9, -1e9, 2e9, 2e9);
  return part->adjusted(-margin, -margin, margin, margin);
}

// The glyphs of `run` from the first to the last one whose origin lies within [left, right] (the
// whole run when all do); an empty run when none does.
QGlyphRun glyphsWithin(const QGlyphRun& run, double originX, double left, double right) {
  const QList<QPointF> positions = run.positions();
  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < positions.size(); ++i) {
    const double at = originX + positions[i].x();
    if (at < left || at > right) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first == 0 && last == positions.size() - 1) return run;
  QGlyphRun part = run;
  if (first < 0) {
    part.clear();
    return part;
  }
  part.setGlyphIndexes(run.glyphIndexes().mid(first, last - first + 1));
  part.setPositions(positions.mid(first, last - first + 1));
  return part;
}

}  // namespace

void drawTextLines(QPainter& p, const TextLines& lines, double x, double y, double width, TextAlignment align) {
  // Qt clips each glyph it is handed on its own, at a cost: a label across a scroll's strip hands
  // it only the glyphs near the strip. A glyph's ink lies within a line's height of its origin.
  const QRectF shown = shownPart(p, lines.lineHeight);
  double top = y;
  for (const ShapedLine& line : lines.shaped) {
    double lx = x;
    if (align != TextAlignment::Left)
      lx = align == TextAlignment::Center ? x + (width - line.advance) / 2 : x + width - line.advance;
    const QPointF origin(lx, top + lines.ascent - line.ascent);
    if (top <= shown.bottom() && top + lines.lineHeight >= shown.top()) {
      for (const QGlyphRun& run : line.runs) {
        const QGlyphRun part = glyphsWithin(run, origin.x(), shown.left(), shown.right());
        if (!part.isEmpty()) p.drawGlyphRun(origin, part);
      }
    }
    top += lines.lineHeight;
  }
}

}  // namespace kit::ui

namespace kit {

double Font::lineHeight() const { return std::ceil(QFontMetricsF(ui::qtFont(*this)).height()); }

double Font::ascender() const { return QFontMetricsF(ui::qtFont(*this)).ascent(); }

Size measureText(std::string_view text, const Font& font) {
  QString s = toQString(text);
  s.replace(QChar('\n'), QChar(' '));
  const QFontMetricsF fm(ui::qtFont(font));
  if (s.isEmpty()) return {0, 0};
  return {std::ceil(fm.horizontalAdvance(s)), std::ceil(fm.height())};
}

Size measureText(std::string_view text, const Font& font, Size constraint, LineBreakMode mode, int maxLines) {
  if (text.empty()) return {0, 0};
  const ui::TextLines lines = ui::layoutText(toQString(text), font, constraint.width, constraint.height,
                                             mode == LineBreakMode::Clip ? LineBreakMode::WordWrap : mode, maxLines);
  return {std::ceil(lines.width), std::ceil(lines.height())};
}

std::vector<std::size_t> wrappedLineStarts(std::string_view text, const Font& font, double width) {
  std::vector<std::size_t> starts;
  const QFont qf = ui::qtFont(font);
  std::size_t paragraph = 0;
  for (;;) {
    const std::size_t end = text.find('\n', paragraph);
    const std::string_view para = text.substr(paragraph, end == std::string_view::npos ? end : end - paragraph);
    if (width <= 0 || para.empty()) {
      starts.push_back(paragraph);
    } else {
      const QString q = toQString(para);
      // Qt counts UTF-16 units; each line's start goes back to a byte offset of the paragraph.
      for (auto [start, length] : ui::wrapParagraph(q, qf, width, false))
        starts.push_back(paragraph + static_cast<std::size_t>(q.left(start).toUtf8().size()));
    }
    if (end == std::string_view::npos) break;
    paragraph = end + 1;
  }
  return starts;
}

}  // namespace kit
