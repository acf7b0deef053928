// Time per frame of scrolling the tablet home's row of 10 recipe cards end to end, every picture
// from the disk cache: each frame moves the row 13 points and draws the window into an image. Beside
// it a bare Qt scroll area moves 10 same-sized pictures on the same stride. Both run offscreen in
// one process (aim: the home within twice the bare view's time).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../Comparison.h"
#include "kit/EventLoop.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/qt/ui/Render.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "store/DiskCache.h"
#include "tablet/screens/MainViewController_iPad.h"

namespace {

constexpr int kCards = 10;
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kStep = 13;  // points per frame
constexpr int kCardSide = 370, kStride = 383;

std::string pictureUrl(int i) { return "http://127.0.0.1:9/pics/card" + std::to_string(i) + ".jpg"; }

// A recipe list reply of 10 recipes and their pictures, in the disk cache.
void fillCache() {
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

bool everyCardShowsItsPicture(MainViewController_iPad& home) {
  for (const auto& card : home.subjectViews())
    if (!card || card->sImageView().image().isNull()) return false;
  return true;
}

void BM_TabletHomeRowScroll(benchmark::State& state) {
  auto home = std::make_shared<MainViewController_iPad>();
  auto nav = std::make_shared<kit::NavigationController>(home);
  auto window = std::make_shared<kit::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  kit::ScrollView& row = home->scrollView();
  // Once along the whole row, so that every card is made and its picture decoded.
  const double maxOffset = row.contentSize().width - row.frame().width();
  for (double x = 0; x <= maxOffset; x += kStride) row.setContentOffset({x, 0});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!everyCardShowsItsPicture(*home) && std::chrono::steady_clock::now() < deadline)
    kit::processEventsOnce(std::chrono::milliseconds(10));
  if (!everyCardShowsItsPicture(*home)) state.SkipWithError("the cards' pictures did not arrive");
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  double offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > maxOffset ? 0 : offset + kStep;
    row.setContentOffset({offset, 0});
    window->layoutIfNeeded();
    QPainter p(&image);
    kit::ui::renderView(p, *window);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  window->setHidden(true);
}
BENCHMARK(BM_TabletHomeRowScroll)->Unit(benchmark::kMicrosecond);

void BM_QtPictureRowScroll(benchmark::State& state) {
  QScrollArea area;
  auto* strip = new QWidget;
  strip->resize(kStride * kCards + 13, 600);
  QImage picture(kCardSide, kCardSide, QImage::Format_RGB32);
  for (int i = 0; i < kCards; ++i) {
    picture.fill(QColor::fromHsv(i * 36, 120, 220));
    auto* label = new QLabel(strip);
    label->setPixmap(QPixmap::fromImage(picture));
    label->setGeometry(kStride * i + 13, 0, kCardSide, kCardSide);
  }
  area.setWidget(strip);
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.resize(kWidth, kHeight);
  area.show();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = area.horizontalScrollBar();
  int offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > bar->maximum() ? 0 : offset + kStep;
    bar->setValue(offset);
    area.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QtPictureRowScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A home of its own, offline, so that only the cache answers.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("lumora-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("LUMORA_HOME", home.c_str(), 1);
  kit::Application app(argc, argv, {.idiom = kit::Idiom::Tablet});
  kit::View::setAnimationsInstant(true);
  kit::Settings::setOverride("network.kind", "none");
  kit::Reachability::shared().refresh();
  fillCache();
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_TabletHomeRowScroll", "BM_TabletHomeRowScroll", "BM_QtPictureRowScroll",
                        "BM_QtPictureRowScroll", 2, "");
  });
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
