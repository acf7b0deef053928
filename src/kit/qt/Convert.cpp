#include "kit/qt/Convert.h"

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

Image fromQImage(QImage image) {
  if (image.isNull()) return Image();
  // Kept in the formats the screen is drawn in: Qt copies or blends those a row at a time, and
  // converts any other (a PNG's straight alpha, a palette, grey) piece by piece on every draw.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return Image(std::make_shared<const Image::Impl>(Image::Impl{std::move(image)}));
}

}  // namespace kit
