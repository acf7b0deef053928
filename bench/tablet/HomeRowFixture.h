#pragma once
// What the tablet home's row benches share: a recipe list reply of 10 recipes and their pictures in
// the disk cache (so that, offline, only the cache answers), the row's measures, and a bare Qt strip
// of the same-sized pictures on the same stride.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "store/DiskCache.h"
#include "tablet/screens/MainViewController_iPad.h"

namespace bench::homerow {

constexpr int kCards = 10;
constexpr int kStep = 13;  // points per frame
constexpr int kCardSide = 370, kStride = 383;

inline std::string pictureUrl(int i) { return "http://127.0.0.1:9/pics/card" + std::to_string(i) + ".jpg"; }

// A recipe list reply of 10 recipes and their pictures, in the disk cache.
inline void fillCache() {
  std::string xml = "<xml><result>0000</result><total>10</total>";
  QImage picture(600, 450, QImage::Format_RGB32);
  for (int i = 0; i < kCards; ++i) {
    xml += "<cookbook><cb-id>b" + std::to_string(i) + "</cb-id><cb-name>红烧肉 " + std::to_string(i) +
           "</cb-name><cb-brief>家常做法，肥而不腻。</cb-brief><user-name>小厨</user-name><make-time>30分钟</make-time>"
           "<cb-middle-pic>" +
           pictureUrl(i) + "</cb-middle-pic><effect-list><effect>开胃</effect></effect-list></cookbook>";
    picture.fill(QColor::fromHsv(i * 36, 120, 220));
    QPainter p(&picture);
    p.drawEllipse(100, 50, 400, 350);
    p.end();
    auto encoded = kit::Image::fromPremultipliedPixels(
        picture.width(), picture.height(),
        std::vector<std::uint32_t>(
            reinterpret_cast<const std::uint32_t*>(picture.constBits()),
            reinterpret_cast<const std::uint32_t*>(picture.constBits()) + picture.width() * picture.height()));
    DiskCache::sharedCache().setData(md5(pictureUrl(i)), *encoded.encodeJpeg());
  }
  xml += "</xml>";
  DiskCache::sharedCache().setString(md5(NetworkUtils::creatRequestWIFI(MainViewController_iPad::kServicePath)), xml);
}

inline bool everyCardShowsItsPicture(MainViewController_iPad& home) {
  for (const auto& card : home.subjectViews())
    if (!card || card->sImageView().image().isNull()) return false;
  return true;
}

// Once along the whole row, so that every card is made and its picture decoded. False when the
// pictures did not all arrive within the kit's wait bound.
inline bool walkRowUntilEveryPictureShows(MainViewController_iPad& home) {
  kit::ScrollView& row = home.scrollView();
  const double maxOffset = row.contentSize().width - row.frame().width();
  for (double x = 0; x <= maxOffset; x += kStride) row.setContentOffset({x, 0});
  row.setContentOffset({0, 0});
  return kit::waitUntil([&] { return everyCardShowsItsPicture(home); });
}

// A strip of 10 same-sized pictures on the row's stride, for a QScrollArea.
inline QWidget* makeBarePictureStrip() {
  auto* strip = new QWidget;
  strip->resize(kStride * kCards + 13, 600);
  QImage picture(kCardSide, kCardSide, QImage::Format_RGB32);
  for (int i = 0; i < kCards; ++i) {
    picture.fill(QColor::fromHsv(i * 36, 120, 220));
    auto* label = new QLabel(strip);
    label->setPixmap(QPixmap::fromImage(picture));
    label->setGeometry(kStride * i + 13, 0, kCardSide, kCardSide);
  }
  return strip;
}

}  // namespace bench::homerow
