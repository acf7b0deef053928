#include "kit/qt/Convert.h"

#include <algorithm>
#include <cstring>

#include "kit/qt/ImageImpl.h"

namespace kit {

QString toQString(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string fromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QByteArray toQByteArray(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string fromQByteArray(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QImage toQImage(const Image& image) { return image.impl() ? image.impl()->image : QImage(); }

namespace {

// `source` in the format `to`, converted on the calling thread. Qt converts a picture of more than
// 2^17 pixels in pieces on its global thread pool and waits for them; a few rows at a time it
// converts them itself, as a decoding worker should (and Qt's pool, unseen by the race checker,
// does not show it races of Qt's own).
QImage convertedHere(const QImage& source, QImage::Format to) {
  constexpr qsizetype kPixelsAtOnce = qsizetype(1) << 16;
  const int rowsAtOnce = static_cast<int>(std::max<qsizetype>(1, kPixelsAtOnce / std::max(1, source.width())));
  if (source.height() <= rowsAtOnce) return source.convertToFormat(to);
  QImage out(source.size(), to);
  if (out.isNull()) return out;
  out.setDevicePixelRatio(source.devicePixelRatio());
  for (int top = 0; top < source.height(); top += rowsAtOnce) {
    const int rows = std::min(rowsAtOnce, source.height() - top);
    QImage band(source.constScanLine(top), source.width(), rows, source.bytesPerLine(), source.format());
    band.setColorTable(source.colorTable());
    const QImage converted = band.convertToFormat(to);
    const auto rowBytes = static_cast<std::size_t>(std::min(out.bytesPerLine(), converted.bytesPerLine()));
    for (int y = 0; y < rows; ++y) std::memcpy(out.scanLine(top + y), converted.constScanLine(y), rowBytes);
  }
  return out;
}

}  // namespace

Image fromQImage(QImage image) {
  if (image.isNull()) return Image();
  // Kept in the formats the screen is drawn in: Qt copies or blends those a row at a time, and
  // converts any other (a PNG's straight alpha, a palette, grey) piece by piece on every draw.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
    // Out of memory for the copy, the picture stays as it came: slower to draw, but shown.
    QImage converted =
        convertedHere(image, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!converted.isNull()) image = std::move(converted);
  }
  return Image(std::make_shared<const Image::Impl>(Image::Impl{std::move(image)}));
}

}  // namespace kit
