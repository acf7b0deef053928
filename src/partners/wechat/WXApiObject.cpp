/*
 * Fills a message's thumbnail; a failed encode keeps the old bytes.
 */
#include "partners/wechat/WXApiObject.h"

void WXMediaMessage::setThumbImage(const kit::Image& image) {
  if (image.isNull()) return;
  if (auto jpeg = image.encodeJpeg(60)) thumbData = std::move(*jpeg);
}
