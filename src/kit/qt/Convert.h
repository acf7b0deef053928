#pragma once
// The one place where kit types and Qt types turn into each other. Qt-side code only.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <string>
#include <string_view>

#include "kit/Image.h"

namespace kit {

QString toQString(std::string_view utf8);
std::string fromQString(const QString& text);
QByteArray toQByteArray(std::string_view bytes);
std::string fromQByteArray(const QByteArray& bytes);
QImage toQImage(const Image& image);  // a null QImage for a null Image
Image fromQImage(QImage image);       // a null Image for a null QImage

}  // namespace kit
